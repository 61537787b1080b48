// What the filter dialogs of the ledgers and the trial balance look up in the
// year's chart: an account typed as an alias, a dotted code or an undotted code,
// and the first and last accounts of a range. And what the listings page and the
// journal book's filter ask of the year before a dialog opens: whether there is
// anything to list, and the first and last dates and numbers of its entries.
//
// Those are read at the ends of a tag, never by a walk of the year: a year of a
// hundred thousand entries opens its dialogs as fast as an empty one.
#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace informes {

struct CuentaHallada {
    bool hallada = false;
    QString codigo;   // dotted, trimmed
    QString detalle;  // trimmed
};

// The account a field's text names under the client's mask: shorter than 4
// characters (trimmed) an alias, never 0 (the alias of the accounts without
// one); as long as a dotted code a code; as long as an undotted code that code
// with its dots (when several fit, the last decides).
// `soloImputables` leaves out summary accounts.
CuentaHallada buscarCuenta(const QString& carpeta, const QString& mask, const QString& texto, bool soloImputables);
// The first or last account in code order (`soloImputables`: among postable ones).
CuentaHallada extremo(const QString& carpeta, bool ultimo, bool soloImputables);
// Whether some account's code begins with the text, as a seek finds it.
bool hayCodigo(const QString& carpeta, const QString& texto);

// Whether the year has an entry (an asientos record with an ID): the highest ID.
bool hayAsientos(const QString& carpeta);
// Whether the chart has an account (a record with a code): the highest code.
bool hayCuentas(const QString& carpeta);

// The first and last dates of the numbered entries (NUMERO > 0): the first that
// is a date, the last as the date order ends. Invalid where there is none.
struct FechasAsientos {
    QDate primera, ultima;
};
FechasAsientos fechasAsientos(const QString& carpeta);

// The lowest and highest entry numbers above 0; both 0 when there is none.
// Nothing when the table cannot be read (another workstation holds it).
struct NumerosAsientos {
    int primero = 0, ultimo = 0;
};
std::optional<NumerosAsientos> numerosAsientos(const QString& carpeta);

}  // namespace informes
