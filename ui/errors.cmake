# The global error handler and the error report: numerova_errors.
# libdw (elfutils) turns the return addresses captured with an error into the
# names and line numbers of the report's "Called from" lines.
include_guard(GLOBAL)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw)

add_library(numerova_errors STATIC
  ${CMAKE_CURRENT_LIST_DIR}/errorsys.h
  ${CMAKE_CURRENT_LIST_DIR}/errorsys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/errorreport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/callers.cpp)
target_include_directories(numerova_errors PUBLIC ${CMAKE_CURRENT_LIST_DIR})
# The report lists the frames whose source lies under this tree.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/callers.cpp PROPERTIES
  COMPILE_DEFINITIONS NUMEROVA_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
target_link_libraries(numerova_errors
  PUBLIC numerova_data numerova_engine Qt5::Core Qt5::Widgets
  PRIVATE numerova_http Qt5::Network PkgConfig::LIBDW)

if(NUMEROVA_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/errors.cmake)
endif()
