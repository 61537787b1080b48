// Helpers shared by the tests: where the sources, the build and the fixtures are,
// running programs (the independent readers among them), files as bytes, and
// building small tables.
#pragma once

#include "centavos.h"
#include "engine/error.h"
#include "engine/table.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QPair>
#include <functional>
#include <sys/types.h>
#include <initializer_list>
#include <ostream>
#include <gtest/gtest.h>

// Failures show texts as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// And amounts as their printed text.
inline void PrintTo(Centavos c, std::ostream* os) { *os << c.impreso().toStdString(); }

namespace testsupport {

// What a long operation told of how far it got.
struct Avances {
    QVector<QPair<qint64, qint64>> dichos;  // (hecho, total) as told
    std::function<void(qint64, qint64)> avance() {
        return [this](qint64 hecho, qint64 total) { dichos << qMakePair(hecho, total); };
    }
    // Never backwards, never past its total, and ending at it.
    ::testing::AssertionResult enOrden() const {
        if (dichos.isEmpty()) return ::testing::AssertionFailure() << "nothing told";
        for (int i = 0; i < dichos.size(); ++i) {
            const qint64 h = dichos[i].first, t = dichos[i].second;
            const bool atras = i > 0 && h * dichos[i - 1].second < dichos[i - 1].first * t;
            if (h < 0 || t <= 0 || h > t || atras)
                return ::testing::AssertionFailure() << "told " << h << " of " << t << " at " << i;
        }
        if (dichos.last().first != dichos.last().second)
            return ::testing::AssertionFailure() << "ended at " << dichos.last().first << " of " << dichos.last().second;
        return ::testing::AssertionSuccess();
    }
};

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

// A writer run with killwrite preloaded (crash_child.cmake), killed (SIGKILL) just
// before its `killAt`th write to a table, memo, index or redo file, or to any file
// below the folder `under` when one is given; 0 never kills.
struct KilledRun {
    bool killed = false;
    int exitCode = -1;
    int writes = -1;  // the writes it counted, when it was not killed
    QByteArray out;
    QByteArray err;
};
inline KilledRun runKilledAt(const QString& program, const QStringList& args, int killAt,
                             const QString& under = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", binaryDir() + "/data/tests/libkillwrite.so");
    env.insert("NUMEROVA_KILL_AT", QString::number(killAt));
    env.insert("NUMEROVA_KILL_REPORT", "1");
    if (!under.isEmpty()) env.insert("NUMEROVA_KILL_UNDER", QDir(under).canonicalPath());
    p.setProcessEnvironment(env);
    p.start(program, args);
    KilledRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the writer did not end";
        return r;
    }
    r.killed = p.exitStatus() == QProcess::CrashExit;
    if (!r.killed) r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    const int at = r.err.lastIndexOf("writes ");
    if (!r.killed && at >= 0) r.writes = r.err.mid(at + 7).trimmed().toInt();
    return r;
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

// The AppError an operation raises while no file may grow past `limit` bytes,
// as on a full disk; fails the test when it raises none.
engine::AppError errorWithFileLimit(qint64 limit, const std::function<void()>& op);

// Fields with their offsets in the record laid out one after another behind the
// deletion flag, as a table's header holds them.
engine::FieldList fields(std::initializer_list<engine::FieldDesc> list);

// Waits until thread `tid` of this process is asleep in a pause (a nanosleep), as
// a lock waiter is between its asks; false when that has not happened within
// timeoutMs.
bool waitUntilPausing(pid_t tid, int timeoutMs = 10000);

// Waits until a child writes a line matching `pattern` into `file` (children that
// pick their own port tell it this way): the first captured group, or empty when
// the child ended or timeoutMs passed first.
QString waitForOutput(const QProcess& child, const QString& file, const QRegularExpression& pattern,
                      int timeoutMs = 10000);

// Copies a folder and everything below it; false when any copy fails.
bool copyTree(const QString& from, const QString& to);

}  // namespace testsupport
