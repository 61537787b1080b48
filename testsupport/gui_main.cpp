// The main of the shell's tests: a QApplication on the offscreen platform, with
// the compiled-in images and fonts registered and the locale set as the program
// does at start.
#include "appresources.h"

#include <conventions.h>

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    conventions::useProgramLocale();
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
