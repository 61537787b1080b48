# Tests of the error handler. errors_abort_child is the small program that the
# abort test starts as a child process.
include_guard(GLOBAL)

add_executable(errors_abort_child ${CMAKE_CURRENT_LIST_DIR}/errors_abort_child.cpp)
target_link_libraries(errors_abort_child PRIVATE numerova_errors Qt5::Widgets Qt5::Network)

add_executable(errors_tests ${CMAKE_CURRENT_LIST_DIR}/errors_tests.cpp)
target_link_libraries(errors_tests PRIVATE numerova_errors Qt5::Widgets Qt5::Network
                      GTest::gtest Threads::Threads)
target_compile_definitions(errors_tests PRIVATE
  ERRORS_ABORT_CHILD="$<TARGET_FILE:errors_abort_child>")
add_dependencies(errors_tests errors_abort_child)
gtest_discover_tests(errors_tests DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
