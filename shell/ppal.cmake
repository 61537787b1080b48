# The main window controller ppal, the wiring of handlers, and the program
# itself (numerova).

# Handlers attached by signal signature or event type; dialogs use it too.
add_library(numerova_wiring STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wiring.cpp ${CMAKE_CURRENT_LIST_DIR}/wiring.h)
target_include_directories(numerova_wiring PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(numerova_wiring PUBLIC Qt5::Core numerova_apperror)

# ppal is one class whose methods live with the subsystems they serve: the shell's
# files are here, and each subsystem's folder adds its ppal_*.cpp to this library
# and links its windows library to it (see accounts/CMakeLists.txt).
add_library(numerova_ppal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ppal.h
  ${CMAKE_CURRENT_LIST_DIR}/ppal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppal_paginas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppal_config.cpp
  ${CMAKE_SOURCE_DIR}/journal/ppal_asientos.cpp)
target_link_libraries(numerova_ppal PUBLIC
  numerova_shell_forms numerova_wiring numerova_data numerova_dataman numerova_clients
  numerova_journal_ui
  Qt5::Widgets Qt5::PrintSupport)

add_executable(numerova ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(numerova PRIVATE numerova_ppal numerova_errors numerova_version)
# build/numerova, where scripts/run finds it.
set_target_properties(numerova PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
