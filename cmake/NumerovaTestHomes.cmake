# Every test runs with a HOME and XDG folders of its own, never the user's: the
# file dialogs' history, the launcher's remembered folder, the cloud drive's
# authorisation and whatever Qt keeps there land in
# <build>/test-homes/<test>/{home,config,data,cache,runtime}. The test
# numerova.homes (testsupport/hogares.py) empties and makes those folders before
# the tests that use them run, so no test finds what an earlier run left.
#
# Read by CMake (the tests added with add_test) and by ctest (the tests GoogleTest
# finds once built), with NUMEROVA_TEST_HOMES set to the folder of them all.

# numerova_aislar(TEST): TEST's HOME and XDG folders, and the fixture that makes them.
# ENVIRONMENT_MODIFICATION, not ENVIRONMENT, so that a test's own environment
# (QT_QPA_PLATFORM and the like) neither loses them nor is lost.
function(numerova_aislar prueba)
  string(REGEX REPLACE "[^A-Za-z0-9._-]" "_" carpeta "${prueba}")
  set(d "${NUMEROVA_TEST_HOMES}/${carpeta}")
  set_tests_properties("${prueba}" PROPERTIES
    ENVIRONMENT_MODIFICATION
      "HOME=set:${d}/home;XDG_CONFIG_HOME=set:${d}/config;XDG_DATA_HOME=set:${d}/data;XDG_CACHE_HOME=set:${d}/cache;XDG_RUNTIME_DIR=set:${d}/runtime"
    FIXTURES_REQUIRED numerova.homes)
endfunction()
