// A window pictured for the documentation by the capture programs, which run on
// a real X server and link QtWidgets and QtTest themselves.
#pragma once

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

}  // namespace testsupport
