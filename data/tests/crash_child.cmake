# The writer of the kill-point tests and the library preloaded into it, which kills
# it at a chosen write.
add_executable(crash_child ${CMAKE_CURRENT_LIST_DIR}/crash_child.cpp)
target_include_directories(crash_child PRIVATE ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(crash_child PRIVATE numerova_testsupport numerova_engine Qt5::Core)
add_library(killwrite SHARED ${CMAKE_CURRENT_LIST_DIR}/killwrite.c)
target_link_libraries(killwrite PRIVATE ${CMAKE_DL_LIBS})
