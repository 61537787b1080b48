// Monthly totals: the year's balance table, one row per account and month key
// (mes.h) with DEBE and HABER, for every postable account that has lines and for
// every ancestor of it under the client's mask.
//
// The rule it keeps: for every account and month, DEBE is the sum of the debits
// and HABER the sum of the credits (as positive amounts) of the lines of that
// account and its descendants dated in that month. The closing entries are the
// one exception: they post gross totals (every closed account's credits of the
// year to its debit side and its debits to its credit side), so there only the
// net DEBE - HABER follows the lines.
//
// Amounts are cents (centavos.h) throughout; nothing here goes through a binary
// floating-point number.
//
// The functions that write take an open balance table on which the caller holds
// the file lock (the journal's operations lock the whole year, diario.h): under
// that lock a blank row found by a seek stays blank until it is taken.
#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "avance.h"
#include "centavos.h"

class dbserver;

namespace journal {

// The code itself, then its parent, the parent's parent and so on up to the
// first level, by the client's mask.
QStringList cadena(const QString& code, const QString& mask);

struct Movimiento {
    Centavos debe;
    Centavos haber;
    bool operator==(const Movimiento& o) const { return debe == o.debe && haber == o.haber; }
    bool operator!=(const Movimiento& o) const { return !(*this == o); }
};

// Changes to the totals, by account code and month key. A change may be
// negative (a reversal).
using Clave = QPair<QString, int>;
using Totales = QMap<Clave, Movimiento>;

// Adds the posting of one signed amount (debit positive) of an account in a
// month to the account and each of its ancestors; `signo` -1 adds its reversal.
void postear(Totales& totales, const QString& code, Centavos importe, int mes, const QString& mask,
             int signo = 1);

// The key text of a row in the tag cuentames: the code padded to 15, then the
// month right-aligned in 4.
QString claveCuentaMes(const QString& code, int mes);

// What applying changes to the table needs to know before it writes: for each
// key, the record holding it (0: none yet) and the totals it will hold.
struct Plan {
    struct Fila {
        Clave clave;
        quint32 recno = 0;
        Movimiento nuevo;
        bool reversion = false;  // the change lowered the row: blank it when it reaches 0/0
    };
    QVector<Fila> filas;
};

// Reads the rows the changes touch and computes what they will hold. Raises the
// engine's data-width error, before anything is written, when a total would not
// fit its field.
Plan planear(dbserver& balance, const Totales& cambios);

// Writes a plan: each row once. A row lowered to 0/0 by a reversal is blanked,
// which frees it; a missing row takes a blank row found by a seek (checked to be
// blank), else a new record when `reusar` is false or no blank row is left.
void aplicar(dbserver& balance, const Plan& plan, bool reusar = true);

// The totals the lines of a year give: every line with ID > 0 whose id `vivo`
// accepts, each posted in the month of its own date. The lines it refuses are
// listed in `huerfanas` (record numbers). One pass over the records' bytes; the
// ancestors are added once per account and month, not once per line. `avance`
// is told the records passed of the table's records.
Totales desdeLineas(dbserver& asimovim, const QString& mask, const std::function<bool(qint64)>& vivo,
                    QVector<quint32>* huerfanas, const Avance& avance = {});

}  // namespace journal
