# The child process of the lock and concurrency tests (a second workstation).
add_executable(table_child ${CMAKE_CURRENT_LIST_DIR}/table_child.cpp)
target_link_libraries(table_child PRIVATE numerova_engine Qt5::Core)
