// The line commands of the lock tests, run against one Table. The child
// process (table_child) reads them from stdin; the tests run the same commands
// on a Table of their own, so a case reads the same whichever holder it uses.
//
//   open PATH exclusive|shared|readonly   ok | neterr
//   goto N                                ok
//   rlock | flock                         ok | refused
//   unlock | close                        ok
//   append                                ok RECNO | neterr
//   set FIELD VALUE                       ok
//   get FIELD                             ok VALUE
//   count                                 ok N
//   fill TAG COUNT                        ok   (appends COUNT records PROC=TAG, SEQ=1..COUNT)
// Any AppError answers "error KIND DESCRIPTION".
#pragma once

#include "engine/error.h"
#include "engine/table.h"

#include <QStringList>

inline QString runTableCommand(engine::Table& t, const QString& line) {
    using namespace engine;
    const QStringList w = line.split(' ', Qt::SkipEmptyParts);
    if (w.isEmpty()) return "error empty";
    const QString& cmd = w[0];
    try {
        if (cmd == "open") {
            const OpenMode m = w.value(2) == "shared"     ? OpenMode::Shared
                               : w.value(2) == "readonly" ? OpenMode::ReadOnly
                                                          : OpenMode::Exclusive;
            if (t.open(w.value(1), m)) return "ok";
            return netErr() ? "neterr" : "error no flag";
        }
        if (cmd == "goto") {
            t.goTo(w.value(1).toUInt());
            return "ok";
        }
        if (cmd == "rlock") return t.lockRecord() ? "ok" : "refused";
        if (cmd == "flock") return t.lockFile() ? "ok" : "refused";
        if (cmd == "unlock") {
            t.unlockAll();
            return "ok";
        }
        if (cmd == "close") {
            t.close();
            return "ok";
        }
        if (cmd == "append") {
            if (t.append()) return QString("ok %1").arg(t.recNo());
            return netErr() && t.eof() ? "neterr" : "error no flag";
        }
        if (cmd == "set") {
            t.setValue(w.value(1), w.value(2));
            return "ok";
        }
        if (cmd == "get") return "ok " + t.value(w.value(1)).toString().trimmed();
        if (cmd == "count") return QString("ok %1").arg(t.recCount());
        if (cmd == "fill") {
            const int n = w.value(2).toInt();
            for (int i = 1; i <= n; ++i) {
                if (!t.append()) return QString("error append %1 refused").arg(i);
                t.setValue("PROC", w.value(1).toInt());
                t.setValue("SEQ", i);
            }
            t.unlockAll();
            return "ok";
        }
        return "error unknown command " + cmd;
    } catch (const AppError& e) {
        return QString("error %1 %2").arg(e.kind).arg(e.description);
    }
}
