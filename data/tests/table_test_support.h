// Helpers shared by the engine tests: a scratch folder, running the independent
// readers, and building small tables.
#pragma once

#include "engine/error.h"
#include "engine/table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>

// Failures show texts as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

inline QString fixturesDir() { return QString(NUMEROVA_FIXTURES_DIR) + "/other-programs"; }
inline QString binaryDir() { return QString(NUMEROVA_BINARY_DIR); }
inline QString sourceDir() { return QString(NUMEROVA_SOURCE_DIR); }

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and returns what it printed.
inline RunResult run(const QString& program, const QStringList& args, const QString& workDir = {}) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    RunResult r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline RunResult python(const QString& script, const QStringList& args = {}) {
    return run("/usr/bin/python3", QStringList{"-c", script} + args);
}

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The AppError an operation raises; fails the test when it raises none.
inline engine::AppError errorOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const engine::AppError& e) {
        return e;
    }
    ADD_FAILURE() << "no AppError raised";
    return engine::AppError(0, "", 0, "");
}

inline engine::FieldDesc field(const char* name, char type, int width = 0, int decimals = 0) {
    engine::FieldDesc f;
    f.name = name;
    f.type = type;
    f.width = width;
    f.decimals = decimals;
    return f;
}

}  // namespace testsupport
