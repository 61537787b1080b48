/*
 * Builds the rows a picker lists and later rechecks the row chosen. cargar() reads each row
 * passing the filter in tag order and keeps its record number beside its field texts; confirmar()
 * reopens the table and returns that number only if the record still passes the filter and shows
 * the same first text. Both go through textoCampo, so the comparison matches what was listed.
 */
#include "recordlist.h"

#include "campos.h"
#include "conventions.h"
#include "engine/field.h"
#include "tablas.h"

#include <QDate>
#include <QFileInfo>
#include <utility>

namespace accounts {

using namespace tablas;

QString textoCampo(const QVariant& value) {
    // Decimal is tested before the switch because its type id is registered at run time and cannot
    // be a case label.
    if (value.userType() == qMetaTypeId<engine::Decimal>()) return value.value<engine::Decimal>().toString();
    switch (value.userType()) {
        case QMetaType::QDate: return conventions::formatDate(value.toDate()).trimmed();
        case QMetaType::LongLong:
        case QMetaType::Int:
        case QMetaType::Double: return QString::number(value.toLongLong());
        case QMetaType::Bool: return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        default: return value.toString().trimmed();
    }
}

RecordList::RecordList(QString table, QStringList fields, QString tag, dbserver::Condition filter)
    : table_(std::move(table)), fields_(std::move(fields)), tag_(std::move(tag)), filter_(std::move(filter)) {
    // Template entries are numbered from 1; a row without number is a free one.
    if (!filter_ && QFileInfo(table_).completeBaseName().compare(QLatin1String("asitipo"), Qt::CaseInsensitive) == 0)
        filter_ = [](const dbserver& t) { return numero(t.get(campos::asitipo::NUMERO)) > 0; };
}

QVector<FilaLista> RecordList::cargar(bool* leido) const {
    QVector<FilaLista> rows;
    dbserver t(table_, table_);
    // Set before the early return, so a caller can tell a table it could not open from one with no
    // rows.
    if (leido) *leido = t.isOpen();
    if (!t.isOpen()) return rows;
    t.setOrder(tag_);
    if (filter_) t.setfilter(filter_, QStringLiteral("picker"));
    for (t.goTop(); !t.Eof(); t.skip(1)) {
        FilaLista row;
        row.recno = t.RecNo();
        for (const QString& f : fields_) row.textos << textoCampo(t.get(f));
        rows.append(row);
    }
    t.close();
    return rows;
}

quint32 RecordList::confirmar(const FilaLista& row) const {
    // A zero record number or no fields leaves nothing to compare, so the answer is 0.
    if (row.recno == 0 || fields_.isEmpty()) return 0;
    dbserver t(table_, table_);
    if (!t.isOpen()) return 0;
    t.goTo(row.recno);
    // The record must still be found at the same number before the filter and the first column's
    // text are checked.
    bool same = !t.Eof() && t.RecNo() == row.recno;
    if (same && filter_) same = filter_(t);
    if (same) same = textoCampo(t.get(fields_.first())) == row.textos.value(0);
    t.close();
    return same ? row.recno : 0;
}

RecordList cuentasImputables(const QString& planctas) {
    return RecordList(planctas, {campos::planctas::CODIGO, campos::planctas::DETALLE}, QStringLiteral("codigo"),
                      [](const dbserver& t) {
                          return numero(t.get(campos::planctas::SUBCUENTAS)) == 0 &&
                                 !texto(t.get(campos::planctas::CODIGO)).isEmpty();
                      });
}

}  // namespace accounts
