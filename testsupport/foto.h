// A window pictured for the documentation by the capture programs, which run on
// a real X server and link QtWidgets, QtTest and the program's forms themselves.
#pragma once

#include "appresources.h"
#include "conventions.h"

#include <QApplication>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cstdio>

namespace testsupport {

// Lets the window settle, saves its picture to `file` and says so on stdout.
inline bool foto(QWidget* w, const QString& file) {
    QApplication::processEvents();
    QTest::qWait(300);
    const bool ok = w->grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", file.toUtf8().constData());
    return ok;
}

// Shows the window, waits until the server has it on screen, and pictures it.
inline bool mostrar(QWidget* w, const QString& file) {
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowExposed(w)) std::printf("window not shown\n");
    return foto(w, file);
}

// As the program starts: its images, its fonts and their size, so the pictures
// show what a user sees.
inline void comoElPrograma() {
    conventions::useProgramLocale();
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();
}

}  // namespace testsupport
