#include "field.h"

#include <limits>

namespace engine {

namespace {
qint64 pow10(int n) {
    qint64 p = 1;
    while (n-- > 0) p *= 10;
    return p;
}
}  // namespace

bool Decimal::parse(const QByteArray& raw, Decimal* out) {
    const QByteArray text = raw.trimmed();
    return parse(text.constData(), text.size(), out);
}

bool Decimal::parse(const char* p, int n, Decimal* out) {
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    int end = n;
    while (end > i && (p[end - 1] == ' ' || p[end - 1] == '\0')) --end;
    Decimal d;
    if (i == end) {
        *out = d;
        return true;
    }
    bool negative = false;
    if (p[i] == '-' || p[i] == '+') {
        negative = p[i] == '-';
        ++i;
    }
    bool point = false, any = false;
    for (; i < end; ++i) {
        char c = p[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        const int digit = c - '0';
        if (d.units > (std::numeric_limits<qint64>::max() - digit) / 10) return false;
        d.units = d.units * 10 + digit;
        if (point) ++d.scale;
    }
    if (!any) return false;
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
