# The child process of the concurrent index tests (another workstation writing).
add_executable(index_child ${CMAKE_CURRENT_LIST_DIR}/index_child.cpp)
target_link_libraries(index_child PRIVATE numerova_testsupport numerova_engine Qt5::Core)
