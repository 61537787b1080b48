# The wiring and the main window controller, offscreen; the program itself under
# Xvfb.
target_link_libraries(test_wiring PRIVATE numerova_wiring)
target_link_libraries(test_ppal PRIVATE numerova_ppal)
