/*
 * Smoke test: builds the form, runs init, and expects a widget.
 */
#include "ui_main.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { ui_main f; f.init(); EXPECT_TRUE(f.widget()); }
