/*
 * Helpers shared by the tests: paths fixed at build time, running child processes under a time
 * limit, forcing file-size errors by lowering a limit, laying out field lists, polling waits on a
 * thread's sleep or a child's output file, and a recursive copy. Each wait polls until its
 * condition holds or its timeout passes and never blocks indefinitely.
 */
#include "testsupport.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <sys/resource.h>
#include <sys/syscall.h>

namespace testsupport {

QString fixturesDir() { return QString(NUMEROVA_FIXTURES_DIR) + "/other-programs"; }
QString binaryDir() { return QString(NUMEROVA_BINARY_DIR); }
QString sourceDir() { return QString(NUMEROVA_SOURCE_DIR); }
QString shippedProgramFolder() { return QString(NUMEROVA_PROGRAM_FOLDER); }

RunResult run(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    RunResult r;
    // After 120 seconds the child is killed and reaped; exitCode keeps its default and err says
    // "timed out".
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    // A crash reports -1 rather than whatever exit code Qt holds.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

RunResult python(const QString& script, const QStringList& args) {
    // The script runs inline via -c; the following args become its sys.argv[1:].
    return run("/usr/bin/python3", QStringList{"-c", script} + args);
}

engine::AppError errorWithFileLimit(qint64 limit, const std::function<void()>& op) {
    rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) {
        ADD_FAILURE() << "getrlimit";
        return engine::AppError(0, "", 0, "");
    }
    rlimit small = saved;
    small.rlim_cur = rlim_t(limit);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error the code can report instead
    // of killing the test process; both limit and handler are restored after op.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) ADD_FAILURE() << "setrlimit";
    const engine::AppError e = errorOf(op);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    return e;
}

engine::FieldList fields(std::initializer_list<engine::FieldDesc> list) {
    engine::FieldList out;
    // Offsets start at 1 and follow each other: widths 10 and 8 give offsets 1 and 11.
    int offset = 1;
    for (engine::FieldDesc f : list) {
        f.offset = offset;
        offset += f.width;
        out.append(f);
    }
    return out;
}

bool waitUntilPausing(pid_t tid, int timeoutMs) {
    // The number of the system call a thread sleeps in heads its syscall file.
    const QString file = QString("/proc/self/task/%1/syscall").arg(tid);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // The first space-separated field is the system call number.
        const QByteArray call = readFile(file).split(' ').value(0).trimmed();
        if (call == QByteArray::number(SYS_nanosleep) || call == QByteArray::number(SYS_clock_nanosleep))
            return true;
        QThread::yieldCurrentThread();
    }
    return false;
}

QString waitForOutput(const QProcess& child, const QString& file, const QRegularExpression& pattern,
                      int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(readFile(file)));
        if (match.hasMatch()) return match.captured(1);
        // Checked after the match, so output written just before exit still counts.
        if (child.state() == QProcess::NotRunning) return {};
        QThread::msleep(10);
    }
    return {};
}

bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        // Folders are created and files copied; QFile::copy refuses an existing target, which
        // stops the copy with false.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target)) return false;
    }
    return true;
}

}  // namespace testsupport
