#include "field.h"

#include <limits>

namespace engine {

namespace {
qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
const int kMaxDigits = 18;
}  // namespace

bool Decimal::parse(const QByteArray& raw, Decimal* out) {
    QByteArray text = raw.trimmed();
    Decimal d;
    if (text.isEmpty()) {
        *out = d;
        return true;
    }
    int i = 0;
    bool negative = false;
    if (text[0] == '-' || text[0] == '+') {
        negative = text[0] == '-';
        ++i;
    }
    int digits = 0;
    bool seenPoint = false, seenDigit = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        seenDigit = true;
        if (digits > 0 || c != '0') ++digits;
        if (digits > kMaxDigits) return false;
        d.units = d.units * 10 + (c - '0');
        if (seenPoint) ++d.scale;
    }
    if (!seenDigit) return false;
    if (negative) d.units = -d.units;
    *out = d;
    return true;
}

Decimal Decimal::rescaled(int newScale) const {
    if (newScale == scale) return *this;
    if (newScale > scale) return Decimal{units * pow10(newScale - scale), newScale};
    qint64 div = pow10(scale - newScale);
    qint64 q = units / div, r = units % div;
    if (2 * (r < 0 ? -r : r) >= div) q += (units < 0 ? -1 : 1);
    return Decimal{q, newScale};
}

QString Decimal::toString() const {
    qint64 a = units < 0 ? -units : units;
    QString digits = QString::number(a);
    if (scale > 0) {
        if (digits.size() <= scale) digits = QString(scale - digits.size() + 1, '0') + digits;
        digits.insert(digits.size() - scale, '.');
    }
    return units < 0 ? "-" + digits : digits;
}

bool Decimal::operator==(const Decimal& o) const {
    int s = std::max(scale, o.scale);
    return rescaled(s).units == o.rescaled(s).units;
}

bool Decimal::operator<(const Decimal& o) const {
    int s = std::max(scale, o.scale);
    return rescaled(s).units < o.rescaled(s).units;
}

}  // namespace engine
