// Fuzzes a whole table as the program opens it: a sound DBF with its memo file and
// its index file of five tags (text, number, date, joined text, logical) is damaged
// at the places the input names, then opened, walked both ways and sought in every
// tag, its fields and memos read, written and appended to, and checked. Whatever
// the damage, the engine must refuse it with an AppError or carry on: never a
// crash, a read of memory it does not own, or a walk without end.
#include <cstdint>
#include <cstdlib>

#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "fuzz_tablefiles.h"

using namespace engine;
using fuzztable::fileOf;

namespace {

void exercise(Table& t) {
    TableIndex* index = t.indexes();
    if (!index) return;
    const qint64 bound = fuzztable::walkBound();
    for (const QString& tag : fuzztable::tagsOf(*index)) {
        t.setOrderTag(tag);
        qint64 steps = 0;
        for (t.goTop(); !t.eof(); t.skip()) {
            if (++steps > bound) std::abort();
            if (steps < 500)
                for (int pos = 1; pos <= t.fieldCount(); ++pos) t.value(pos);
        }
        t.goBottom();
        for (int back = 0; !t.bof() && back < 50; ++back) t.skip(-1);
        t.seek(QString("12"));
        t.seek(QVariant::fromValue(Decimal::fromCents(-12550)));
        t.seek(QDate(2021, 3, 4));
        t.seek(true, true);
        if (!t.eof()) {
            t.setValue("CODIGO", "FUZZ");
            t.setValue("NOTA", QString("otra nota ").repeated(60));
            t.setValue("FECHA", QDate(2024, 2, 29));
        }
    }
    t.append();
    t.setValue("CODIGO", "NUEVO");
    t.setValue("IMPORTE", 77);
    t.setValue("NOTA", "memo nuevo");
    t.flush();
    index->check();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzztable::writeDamaged(data, size);
    try {
        Table t;
        if (t.open(fileOf(0))) exercise(t);
    } catch (const AppError&) {
    }
    return 0;
}
