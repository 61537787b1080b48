# Tests of the error handler. errors_abort_child is the small program that the
# abort test starts as a child process.
include_guard(GLOBAL)

add_executable(errors_abort_child ${CMAKE_CURRENT_LIST_DIR}/errors_abort_child.cpp)
target_link_libraries(errors_abort_child PRIVATE numerova_errors Qt5::Widgets Qt5::Network)

numerova_add_gtest(errors_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/errors_tests.cpp
  LIBS numerova_errors Qt5::Widgets Qt5::Network GTest::gtest Threads::Threads
  DEFS ERRORS_ABORT_CHILD="$<TARGET_FILE:errors_abort_child>"
  DEPENDS errors_abort_child)
