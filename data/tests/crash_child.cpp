// The writer of the kill-point tests (test_crash.cpp), run with killwrite preloaded:
//
//   crash_child OPERATION TABLE
//
// performs one operation on TABLE and prints "done N" after its Nth step, so that
// the test knows which steps were reported written before the kill. The rows and
// the operations are those of crash_rows.h.
#include <QCoreApplication>
#include <cstdio>

#include "crash_rows.h"
#include "engine/error.h"
#include "engine/tableindex.h"

using namespace engine;

namespace {

void done(int step) {
    printf("done %d\n", step);
    fflush(stdout);
}

void setRow(Table& t, const crashrows::Row& r, int fields) {
    if (fields > 0) t.setValue("CODE", r.code);
    if (fields > 1) t.setValue("NAME", r.name);
    if (fields > 2) t.setValue("SEQ", r.seq);
    if (fields > 3) t.setValue("NOTE", r.note);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString op = argv[1];
    const QString path = argv[2];
    Table t;
    try {
        if (op == "append") {
            t.open(path, OpenMode::Shared);
            const crashrows::Row r = crashrows::appended();
            t.append();
            done(1);
            for (int f = 1; f <= 4; ++f) {
                setRow(t, r, f);
                done(f + 1);
            }
        } else if (op == "keychange") {
            t.open(path, OpenMode::Shared);
            t.goTo(crashrows::kChangedRecord);
            t.lockRecord();
            const crashrows::Row r = crashrows::changed();
            t.setValue("CODE", r.code);
            done(1);
            t.setValue("NAME", r.name);
            done(2);
        } else if (op == "appendwhole") {
            t.open(path, OpenMode::Shared);
            const crashrows::Row r = crashrows::appended();
            t.append({{1, r.code}, {2, r.name}, {3, r.seq}, {4, r.note}});
            done(1);
        } else if (op == "rewrite" || op == "rewritelocked") {
            // A key, another tag's key and a memo of one record in one change; under
            // the file lock the table reads ahead and writes it the same way.
            t.open(path, OpenMode::Shared);
            if (op == "rewritelocked") {
                if (!t.lockFile()) return 3;
                for (t.goTop(); !t.eof(); t.skip()) {
                }
            }
            t.goTo(crashrows::kChangedRecord);
            t.lockRecord();
            const crashrows::Row r = crashrows::changed();
            t.setValues({{1, r.code}, {2, r.name}, {4, crashrows::longNote()}});
            done(1);
        } else if (op == "memo") {
            t.open(path, OpenMode::Shared);
            t.goTo(crashrows::kMemoRecord);
            t.lockRecord();
            t.setValue("NOTE", crashrows::longNote());
            done(1);
        } else if (op == "bulk") {
            t.open(path, OpenMode::Exclusive);
            for (int i = 0; i < crashrows::kBulkRows; ++i) {
                t.append();
                setRow(t, crashrows::bulk(i), 3);
            }
            t.close();
            done(1);
        } else if (op == "rebuild" || op == "sharedbuild" || op == "firstbuild") {
            t.open(path, op == "sharedbuild" ? OpenMode::Shared : OpenMode::Exclusive);
            if (op == "sharedbuild" && !t.lockFile()) return 3;
            t.createTags(crashrows::tags());
            t.close();
            done(1);
        } else {
            return 2;
        }
        t.close();
    } catch (const AppError& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
