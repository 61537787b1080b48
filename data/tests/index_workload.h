// A table with several tags and the random writes the index tests put it through:
// appends, writes of key fields and blankings, each under the record's lock, as the
// program's writers do. The model test runs it here; index_child runs it in other
// processes against the same table at the same time.
#pragma once

#include <QDate>
#include <QVector>
#include <random>
#include <vector>

#include "engine/cdx.h"
#include "engine/field.h"
#include "engine/table.h"
#include "testsupport.h"

namespace workload {

inline engine::FieldList fields() {
    return testsupport::fields({{"ID", 'N', 8, 0}, {"CUENTA", 'C', 15, 0}, {"FECHA", 'D', 8, 0},
                                {"IMPORTE", 'N', 12, 2}, {"ACTIVO", 'L', 1, 0}});
}

inline QVector<engine::TagDefinition> tags() {
    return {{"idcuenta", "Str(id, 8) + cuenta"},
            {"cuentafecha", "cuenta + dtos(fecha)"},
            {"id", "id"},
            {"importe", "importe"},
            {"fecha", "fecha"},
            {"activo", "activo"}};
}

inline QString randomCuenta(std::mt19937& rng) {
    return QString("%1.%2.%3").arg(1 + rng() % 3).arg(rng() % 4).arg(rng() % 10);
}

// Writes one random key field (or all of them) of the current, locked record.
inline void writeKeys(engine::Table& t, std::mt19937& rng, bool all) {
    const int which = int(rng() % 5);
    if (all || which == 0) t.setValue("ID", int(rng() % 300));
    if (all || which == 1) t.setValue("CUENTA", randomCuenta(rng));
    if (all || which == 2) t.setValue("FECHA", rng() % 5 ? QDate(2024, 1, 1).addDays(int(rng() % 60)) : QDate());
    if (all || which == 3)
        t.setValue("IMPORTE", QVariant::fromValue(engine::Decimal::fromCents(qint64(rng() % 20001) - 10000)));
    if (all || which == 4) t.setValue("ACTIVO", bool(rng() % 2));
}

inline void blank(engine::Table& t) {
    t.setValue("ID", 0);
    t.setValue("CUENTA", QString());
    t.setValue("FECHA", QDate());
    t.setValue("IMPORTE", 0);
    t.setValue("ACTIVO", false);
}

struct Tally {
    int appends = 0, writes = 0, blanks = 0, refused = 0;
};

// One random operation. Returns the record it changed (0: none, a lock refused).
inline quint32 randomOp(engine::Table& t, std::mt19937& rng, Tally& tally) {
    const quint32 count = t.recCount();
    const int op = int(rng() % 10);
    if (op < 4 || count == 0) {
        if (!t.append()) {
            ++tally.refused;
            return 0;
        }
        writeKeys(t, rng, true);
        ++tally.appends;
    } else {
        t.goTo(1 + rng() % count);
        if (!t.lockRecord()) {
            ++tally.refused;
            return 0;
        }
        if (op < 8) {
            writeKeys(t, rng, false);
            ++tally.writes;
        } else {
            blank(t);
            ++tally.blanks;
        }
    }
    const quint32 changed = t.recNo();
    t.unlockAll();
    return changed;
}

}  // namespace workload
