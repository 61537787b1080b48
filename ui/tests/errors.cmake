# Tests of the error handler. errors_abort_child is the small program that the
# abort test starts as a child process.
include_guard(GLOBAL)

add_executable(errors_abort_child ${CMAKE_CURRENT_LIST_DIR}/errors_abort_child.cpp)
target_link_libraries(errors_abort_child PRIVATE numerova_errors Qt5::Widgets Qt5::Network)

numerova_add_gtest(errors_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/errors_tests.cpp
  LIBS numerova_errors numerova_testsupport Qt5::Widgets Qt5::Network GTest::gtest Threads::Threads
  DEFS ERRORS_ABORT_CHILD="$<TARGET_FILE:errors_abort_child>"
  DEPENDS errors_abort_child)

# The real box on a virtual 1280 x 800 screen; the picture lands in build/shell/screens/.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME errors_box_xvfb
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                   bash ${CMAKE_CURRENT_LIST_DIR}/errors_box_xvfb.sh $<TARGET_FILE:errors_abort_child>
                   ${CMAKE_BINARY_DIR}/shell/screens/error-box.png)
  set_tests_properties(errors_box_xvfb PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
