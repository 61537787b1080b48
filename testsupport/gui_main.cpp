// The main of the tests with windows: a QApplication on the offscreen platform,
// with the compiled-in images and fonts registered, the locale set and the
// chart's pickers handed over as the program does at start.
#include "appresources.h"
#include "pickers.h"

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
    accounts::entregarSelectores();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
