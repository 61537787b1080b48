// The month key of the monthly totals: the last two digits of the year followed
// by the two-digit month, read as a number (March 2024 is 2403, March 2005 is 503,
// January 2000 is 1). It carries no century: within one fiscal-year table the
// months of 1999 (9901..9912) sort after those of 2000 (1..12).
#pragma once

#include <QDate>

namespace journal {

inline int mesClave(const QDate& fecha) {
    return fecha.isValid() ? (fecha.year() % 100) * 100 + fecha.month() : 0;
}

}  // namespace journal
