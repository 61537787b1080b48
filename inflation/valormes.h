// The index value a restatement divides by. A month without its value, or with
// a value of 0, would make the term minus the amount it restates; both the entry
// and the adjusted balances refuse it instead, naming the index, the month and
// the account that needs it.
#pragma once

#include "indices.h"

namespace inflation {

// The value of index `id` (named `nombre`) dated `mes`, the first day of a month,
// into `v`; refused when there is none or it is 0.
Resultado valorNecesario(const QVector<ValorIndice>& valores, const QDate& mes, const QString& nombre, qint64 id,
                         const QString& cuenta, qint64* v);

}  // namespace inflation
