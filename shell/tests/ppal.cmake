# The main window controller, offscreen; the program itself under Xvfb.
target_link_libraries(test_ppal PRIVATE numerova_ppal numerova_testsupport)

add_test(NAME prepare_folder
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/prepare_folder.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:prepare-folder>)
add_test(NAME install_deps
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install_deps.sh ${CMAKE_SOURCE_DIR})
add_test(NAME run_script
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_script.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:prepare-folder>)

# The real program on a virtual display; the picture lands in build/shell/screens/.
find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_test(NAME numerova_xvfb
           COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x800x24"
                   bash ${CMAKE_CURRENT_SOURCE_DIR}/numerova_xvfb.sh ${CMAKE_SOURCE_DIR}
                   ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/shell/screens/numerova-main.png)
  set_tests_properties(numerova_xvfb PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=xcb")
endif()
