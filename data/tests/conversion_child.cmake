# The start-up conversion run as a process of its own, for the kill-point test of
# test_conversion.cpp (killwrite, from crash_child.cmake, preloaded into it).
add_executable(conversion_child ${CMAKE_CURRENT_LIST_DIR}/conversion_child.cpp)
target_link_libraries(conversion_child PRIVATE numerova_data Qt5::Core)
