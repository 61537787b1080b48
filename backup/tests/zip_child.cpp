// A second process for the backup's tests, driven through its standard input
// and output so the tests never wait on a clock.
//
//   zip_child hold <table> <offset> <bytes>
//       Opens the table shared, locks record 1 as any workstation does before a
//       write, writes the first half of <bytes> at <offset>, says "HELD", and on
//       a line from its input writes the second half, unlocks and says "DONE".
//       It then stays until its input closes.
//   zip_child backup <program folder> <yyyyMMddHHmmss> <files before stopping>
//       Makes a backup and, once it has stored that many files, says "MID" and
//       waits for ever (the test kills it there).
#include "engine/table.h"
#include "zipcopia.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int hold(const QString& table, off_t offset, const QByteArray& bytes) {
    engine::Table t;
    if (!t.open(table, engine::OpenMode::Shared) || !t.lockRecord(1)) return 2;
    const int fd = ::open(table.toLocal8Bit().constData(), O_WRONLY);
    const int half = bytes.size() / 2;
    if (fd < 0 || ::pwrite(fd, bytes.constData(), size_t(half), offset) != half) return 3;
    say("HELD");
    std::string line;
    std::getline(std::cin, line);
    if (::pwrite(fd, bytes.constData() + half, size_t(bytes.size() - half), offset + half) != bytes.size() - half)
        return 4;
    ::close(fd);
    t.unlockAll();
    say("DONE");
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

int backup(const QString& folder, const QString& when, int stopAfter) {
    int stored = 0;
    QString last;
    copias::Opciones o;
    o.avance = [&](const QString& text) {
        if (text == last) return;
        last = text;
        if (++stored > stopAfter) {
            say("MID");
            for (;;) ::pause();
        }
    };
    const auto r = copias::crearCopia(folder, QDateTime::fromString(when, "yyyyMMddHHmmss"), o);
    say(r.ok() ? "OK" : "FAILED");
    return r.ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 5 && a[1] == "hold") return hold(a[2], a[3].toLongLong(), a[4].toLatin1());
    if (a.size() == 5 && a[1] == "backup") return backup(a[2], a[3], a[4].toInt());
    return 64;
}
