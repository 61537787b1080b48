# The main window controller ppal and the program itself (numerova).

# ppal is one class, the top floor: its methods for each page of the main window
# are a file of paginas/, each reading the page, calling the subsystem's logic and
# windows, and showing the result. Nothing below includes the shell.
add_library(numerova_ppal STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ppal.h
  ${CMAKE_CURRENT_LIST_DIR}/ppal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppal_paginas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ppal_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/clientes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/cuentas.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/asientos.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/listados.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/inflacion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/migrar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paginas/copias.cpp)
target_include_directories(numerova_ppal PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(numerova_ppal PUBLIC
  numerova_shell_forms numerova_wiring numerova_data numerova_dataman numerova_clients
  numerova_accounts_ui numerova_journal_ui numerova_reports_ui numerova_inflation_ui
  numerova_migration_ui numerova_backup_ui
  Qt5::Widgets Qt5::PrintSupport)

add_executable(numerova ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(numerova PRIVATE numerova_ppal numerova_errors numerova_version)
# build/numerova, where scripts/run finds it.
set_target_properties(numerova PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
