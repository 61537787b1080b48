// The table, its rows and the changes of the kill-point tests, shared by the test
// and its writer (crash_child.cpp).
#pragma once

#include <QString>
#include <QVector>

#include "engine/cdx.h"
#include "engine/field.h"
#include "testsupport.h"

namespace crashrows {

struct Row {
    QString code, name;
    int seq = 0;
    QString note;
};

constexpr int kInitialRows = 40;
constexpr quint32 kChangedRecord = 2;
constexpr quint32 kMemoRecord = 3;
// Past one batch of an exclusive appender's records (4 MiB), so that a batch
// reaches the file before the close writes the keys.
constexpr int kBulkRows = 19000;

inline engine::FieldList fields() {
    return testsupport::fields({{"CODE", 'C', 10, 0}, {"NAME", 'C', 30, 0}, {"SEQ", 'N', 8, 0},
                                {"NOTE", 'M', 10, 0}, {"PAD", 'C', 180, 0}});
}

// The names run against the codes, so that each tag has its own order.
inline Row initial(int i) {
    return Row{QString("C%1").arg(i * 10, 5, 10, QChar('0')), QString("Name %1").arg(1000 - i), i,
               QString("note %1").arg(i)};
}
inline Row appended() { return Row{"C99999", "Appended", 99999, "appended note"}; }
inline Row changed() { return Row{"C00015", "Changed", 0, {}}; }
inline QString longNote() { return QString("long note ").repeated(150); }
inline Row bulk(int i) {
    return Row{QString("B%1").arg(i, 6, 10, QChar('0')), QString("Bulk %1").arg(kBulkRows - i),
               100000 + i, {}};
}

inline QVector<engine::TagDefinition> tags() {
    return {{"CODE", "CODE"}, {"NAMESEQ", "NAME + STR(SEQ, 8)"}, {"SEQ", "STR(SEQ, 8)"}};
}

}  // namespace crashrows
