// The rows a picker shows and the answer it gives.
//
// A picker lists the rows of one table in the order of a tag, under a filter,
// and answers with the record number of the row the user chose. The number is
// kept with each row when the list is made; the shown text is never sought again.
// Between the list and the choice another workstation may blank the record (a
// deleted account, entry or template) or reuse it for another row; confirmar()
// looks at the record once more and refuses such a stale answer, so a caller
// never goes to a record that is no longer the one the user saw.
#pragma once

#include "dbserver.h"

#include <QString>
#include <QStringList>
#include <QVector>

namespace accounts {

struct FilaLista {
    quint32 recno = 0;
    QStringList textos;  // one per field shown
};

// A field's value as a list shows it: a number as its digits (with its
// decimals), a date as "dd-mm-yy", a text without surrounding blanks.
QString textoCampo(const QVariant& value);

class RecordList {
public:
    // table: the table (a bare name, relative or absolute path); its index file
    // has the same name. An empty filter shows every row.
    RecordList(QString table, QStringList fields, QString tag, dbserver::Condition filter = {});

    // `leido`, when given, tells whether the table could be read at all (another
    // workstation may hold it), so a busy table is not taken for an empty one.
    QVector<FilaLista> cargar(bool* leido = nullptr) const;

    // The record number of `row` when the record still passes the filter and
    // still shows the same first column; 0 otherwise.
    quint32 confirmar(const FilaLista& row) const;

    const QString& tabla() const { return table_; }

private:
    QString table_;
    QStringList fields_;
    QString tag_;
    dbserver::Condition filter_;
};

// The postable accounts of a chart (SUBCUENTAS 0, a code), code and description.
RecordList cuentasImputables(const QString& planctas);

}  // namespace accounts
