// A second workstation for the lock tests: it holds one Table and obeys one
// command per line on stdin, answering one line on stdout, so a test can put it
// in any state and know when it got there without sleeping.
//
//   open PATH exclusive|shared|readonly   ok | neterr | error TEXT
//   goto N                                ok
//   rlock | flock                         ok | refused
//   unlock | close                        ok
//   append                                ok RECNO | neterr
//   set FIELD VALUE                       ok | error TEXT
//   get FIELD                             ok VALUE
//   count                                 ok N
//   fill TAG COUNT                        ok   (appends COUNT records PROC=TAG, SEQ=1..COUNT)
#include "engine/error.h"
#include "engine/table.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

using namespace engine;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Table t;
    std::string line;
    auto answer = [](const QString& s) {
        std::cout << s.toStdString() << std::endl;  // endl flushes: the test waits for it
    };
    while (std::getline(std::cin, line)) {
        const QStringList w = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        if (w.isEmpty()) continue;
        const QString cmd = w[0];
        try {
            if (cmd == "open") {
                OpenMode m = w[2] == "shared" ? OpenMode::Shared
                             : w[2] == "readonly" ? OpenMode::ReadOnly : OpenMode::Exclusive;
                answer(t.open(w[1], m) ? "ok" : netErr() ? "neterr" : "error");
            } else if (cmd == "goto") {
                t.goTo(w[1].toUInt());
                answer("ok");
            } else if (cmd == "rlock") {
                answer(t.lockRecord() ? "ok" : "refused");
            } else if (cmd == "flock") {
                answer(t.lockFile() ? "ok" : "refused");
            } else if (cmd == "unlock") {
                t.unlockAll();
                answer("ok");
            } else if (cmd == "close") {
                t.close();
                answer("ok");
            } else if (cmd == "append") {
                answer(t.append() ? QString("ok %1").arg(t.recNo()) : QString("neterr"));
            } else if (cmd == "set") {
                t.setValue(w[1], w[2]);
                answer("ok");
            } else if (cmd == "get") {
                answer("ok " + t.value(w[1]).toString().trimmed());
            } else if (cmd == "count") {
                answer(QString("ok %1").arg(t.recCount()));
            } else if (cmd == "fill") {
                const int n = w[2].toInt();
                for (int i = 1; i <= n; ++i) {
                    if (!t.append()) {
                        answer(QString("error append %1 refused").arg(i));
                        break;
                    }
                    t.setValue("PROC", w[1].toInt());
                    t.setValue("SEQ", i);
                }
                t.unlockAll();
                answer("ok");
            } else if (cmd == "quit") {
                break;
            } else {
                answer("error unknown command");
            }
        } catch (const AppError& e) {
            answer(QString("error %1 %2").arg(e.kind).arg(e.description));
        }
    }
    return 0;
}
