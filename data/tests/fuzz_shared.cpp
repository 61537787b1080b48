// Fuzzes a table as the workstations of a shared folder open it: the damaged
// table of fuzz_table (fuzz_tablefiles.h, the same inputs) opened shared by two
// objects, which conflict as two workstations do. One walks every tag both ways,
// skips back and forth from seeks and walks under a filter, so that its steps are
// served by the read-ahead over the index's leaves; the other writes a key and
// appends between its steps, so that what was read ahead goes stale. Whatever the
// damage, the engine must refuse it with an AppError or carry on: never a crash,
// a read of memory it does not own, or a walk without end.
#include <cstdint>
#include <cstdlib>

#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "fuzz_tablefiles.h"

using namespace engine;
using fuzztable::fileOf;

namespace {

// The other workstation: a record's key changed (under its lock) and a record
// appended, each moving entries of every tag.
void otherWrites(Table& other, quint32 recno) {
    other.goTo(recno);
    if (!other.eof() && other.lockRecord()) {
        other.setValue("CODIGO", QString::number(recno % 97));
        other.setValue("FECHA", QDate(2020, 6, 1).addDays(int(recno % 300)));
    }
    if (other.append()) other.setValue("IMPORTE", QString::number(recno % 500));
    other.unlockAll();
}

void walk(Table& t, Table& other) {
    TableIndex* index = t.indexes();
    if (!index) return;
    const qint64 bound = fuzztable::walkBound();
    quint32 written = 1;
    for (const QString& tag : fuzztable::tagsOf(*index)) {
        t.setOrderTag(tag);
        qint64 steps = 0;
        for (t.goTop(); !t.eof(); t.skip()) {
            if (++steps > bound) std::abort();
            if (steps < 300)
                for (int pos = 1; pos <= t.fieldCount(); ++pos) t.value(pos);
            if (steps % 97 == 5) otherWrites(other, written += 53);
        }
        steps = 0;
        for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) {
            if (++steps > bound) std::abort();
            t.value(1);
            if (steps % 89 == 7) otherWrites(other, written += 31);
        }
        // Back and forth from a place a seek found: each turn reads ahead afresh.
        t.seek(QString("12"), true);
        t.seek(QVariant::fromValue(Decimal::fromCents(-12550)), true);
        t.seek(QDate(2021, 3, 4), true);
        t.seek(true, true);
        for (int n : {3, -5, 40, -41, 1, -1, 200, -400}) t.skip(n);
        // Under a filter most steps pass over records read ahead without stopping.
        t.setFilter([](const Table& r) { return r.recNo() % 11 == 0; }, "recno() % 11 = 0");
        steps = 0;
        for (t.goTop(); !t.eof(); t.skip()) {
            if (++steps > bound) std::abort();
        }
        for (t.goBottom(); !t.bof() && !t.eof(); t.skip(-1)) {
            if (++steps > 2 * bound) std::abort();
        }
        t.clearFilter();
    }
    index->check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzztable::writeDamaged(data, size);
    try {
        Table t, other;
        if (t.open(fileOf(0), OpenMode::Shared) && other.open(fileOf(0), OpenMode::Shared)) walk(t, other);
    } catch (const AppError&) {
    }
    return 0;
}
