// What the filter dialogs of the ledgers and the trial balance look up in the
// year's chart: an account typed as an alias, a dotted code or an undotted code,
// and the first and last accounts of a range.
#pragma once

#include <QString>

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

}  // namespace informes
