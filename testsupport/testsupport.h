// Helpers shared by the tests: where the sources, the build and the fixtures are,
// running programs (the independent readers among them), files as bytes, and
// building small tables.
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
#include <sys/types.h>
#include <initializer_list>
#include <ostream>
#include <gtest/gtest.h>

// Failures show texts as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace testsupport {

// The tables written by other programs (data/tests/fixtures/other-programs).
QString fixturesDir();
QString binaryDir();
QString sourceDir();
// The ready program folder the build writes.
QString shippedProgramFolder();

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and returns what it printed.
RunResult run(const QString& program, const QStringList& args, const QString& workDir = {});
RunResult python(const QString& script, const QStringList& args = {});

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

// Fields with their offsets in the record laid out one after another behind the
// deletion flag, as a table's header holds them.
engine::FieldList fields(std::initializer_list<engine::FieldDesc> list);

// Waits until thread `tid` of this process is asleep in a pause (a nanosleep), as
// a lock waiter is between its asks; false when that has not happened within
// timeoutMs.
bool waitUntilPausing(pid_t tid, int timeoutMs = 10000);

// Copies a folder and everything below it; false when any copy fails.
bool copyTree(const QString& from, const QString& to);

}  // namespace testsupport
