#include "field.h"

#include <limits>

namespace engine {

namespace {
// Products and quotients of a 64-bit value and 10^n for n up to 19 fit 128 bits, so the
// rescaling below is exact without overflow; wider gaps are settled without arithmetic.
__extension__ typedef __int128 Wide;
constexpr int kWideDigits = 19;

Wide pow10(int n) {
    Wide p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

int sign(qint64 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// -1, 0 or 1 as a is below, equal to or above b, for any two values however their
// scales differ.
int compare(const Decimal& a, const Decimal& b) {
    if (a.scale > b.scale) return -compare(b, a);
    const int gap = b.scale - a.scale;
    if (gap > kWideDigits) {
        // |b| < 10^19 / 10^b.scale <= 10^-a.scale <= |a| unless a is 0.
        return a.units != 0 ? sign(a.units) : -sign(b.units);
    }
    const Wide x = Wide(a.units) * pow10(gap), y = Wide(b.units);
    return x < y ? -1 : x > y ? 1 : 0;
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
    // Eighteen digits cannot overflow; past them each digit is checked.
    int digits = 0;
    for (; i < end; ++i) {
        char c = p[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') return false;
        any = true;
        const int digit = c - '0';
        if (++digits > 18 && d.units > (std::numeric_limits<qint64>::max() - digit) / 10) return false;
        d.units = d.units * 10 + digit;
        if (point) ++d.scale;
    }
    if (!any) return false;
    if (negative) d.units = -d.units;
    *out = d;
    return true;
}

bool Decimal::rescale(int newScale, Decimal* out) const {
    if (newScale == scale) {
        *out = *this;
        return true;
    }
    if (newScale > scale) {
        if (units == 0) {
            *out = Decimal{0, newScale};
            return true;
        }
        if (newScale - scale > kWideDigits) return false;
        const Wide v = Wide(units) * pow10(newScale - scale);
        if (v > std::numeric_limits<qint64>::max() || v < -std::numeric_limits<qint64>::max()) return false;
        *out = Decimal{qint64(v), newScale};
        return true;
    }
    if (scale - newScale > kWideDigits) {
        // Every 64-bit value is below half of 10^20: it rounds to 0.
        *out = Decimal{0, newScale};
        return true;
    }
    const Wide div = pow10(scale - newScale);
    Wide q = units / div;
    const Wide r = units % div;
    if (2 * (r < 0 ? -r : r) >= div) q += (units < 0 ? -1 : 1);
    *out = Decimal{qint64(q), newScale};
    return true;
}

Decimal Decimal::rescaledApart(int newScale) const {
    Decimal d;
    if (!rescale(newScale, &d))
        d = Decimal{units < 0 ? -std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::max(),
                    newScale};
    return d;
}

QString Decimal::toString() const {
    const quint64 a = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    QString digits = QString::number(a);
    if (scale > 0) {
        if (digits.size() <= scale) digits = QString(scale - digits.size() + 1, '0') + digits;
        digits.insert(digits.size() - scale, '.');
    }
    return units < 0 ? "-" + digits : digits;
}

bool Decimal::operator==(const Decimal& o) const { return compare(*this, o) == 0; }

bool Decimal::operator<(const Decimal& o) const { return compare(*this, o) < 0; }

}  // namespace engine
