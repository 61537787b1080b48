// What the adjustment entry and the adjusted balances both restate, read one way
// for both: the accounts' monthly totals by month, the first line of an entry per
// account, and the index value a restatement divides by. A month without its
// value, or with a value of 0, would make the term minus the amount it restates;
// both refuse it instead, naming the index, the month and the account that needs it.
#pragma once

#include "centavos.h"
#include "diario.h"
#include "indices.h"
#include "razonajuste.h"

#include <QMap>

namespace inflation {

// The value of index `id` (named `nombre`) dated `mes`, the first day of a month,
// into `v`; refused when there is none or it is 0.
RazonAjuste valorNecesario(const QVector<ValorIndice>& valores, const QDate& mes, const QString& nombre, qint64 id,
                           const QString& cuenta, qint64* v);

// The index's latest value within the year from `ultimos` (ultimosValores) into
// `k`; refused, naming that value's month, when it is 0: every amount restated
// with it would come to nothing.
RazonAjuste ultimoNecesario(const QHash<qint64, qint64>& ultimos, const QVector<ValorIndice>& valores,
                            const QDate& ini, const QDate& fin, const QString& nombre, qint64 id,
                            const QString& cuenta, qint64* k);

// The chart's postable accounts that carry an index, in code order. A parent's
// totals are the sum of its children's: it is restated there, never itself.
struct CuentaIndexada {
    QString codigo, detalle;  // as stored
    qint64 indice = 0;
};
QVector<CuentaIndexada> cuentasIndexadas(const QString& carpeta);

// Each account's monthly totals, debit less credit in cents, by the month's first
// day, for the accounts in `cuentas`, by trimmed code. A month key carries two
// digits of the year, so it is read within the year's dates; a key of no month of
// the year (its dates changed after the entries were made) is refused, naming the
// account.
struct TotalesMensuales {
    RazonAjuste razon;
    bool ok() const { return razon.ok(); }
    QHash<QString, QMap<QDate, Centavos>> porCuenta;
};
TotalesMensuales totalesMensuales(const QString& carpeta, const QVector<CuentaIndexada>& cuentas, const QDate& ini,
                                  const QDate& fin);

// The IMPORTE of the first line of entry `id` for each trimmed account code.
QHash<QString, Centavos> primeraLineaPorCuenta(const journal::Diario& d, qint64 id);

}  // namespace inflation
