// Field descriptors and the exact decimal value of N fields.
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVector>

namespace engine {

// One field of a table as its header describes it.
struct FieldDesc {
    QString name;      // upper case, at most 10 characters
    char type = 'C';   // 'C' text, 'N' number, 'D' date (YYYYMMDD), 'L' logical, 'M' memo
    int width = 0;     // bytes in the record
    int decimals = 0;  // digits after the point (N only)
    int offset = 0;    // from the start of the record, the deletion flag being byte 0
};

using FieldList = QVector<FieldDesc>;

// The value of an N field with decimals: units of 10^-scale, exact. Amounts are
// kept as cents (scale 2) throughout the program; no binary floating point is
// ever used to add or round money.
struct Decimal {
    qint64 units = 0;
    int scale = 0;

    // Parses the text of an N field ("  -12.50", "7", "", ".5"); blank text is 0.
    // Returns false for text that is not a decimal number or does not fit 64 bits.
    static bool parse(const QByteArray& text, Decimal* out);
    // The same on the bytes of a field, without allocating. Blanks and NUL bytes
    // around the number are padding (writers fill fields with either).
    static bool parse(const char* text, int size, Decimal* out);
    static Decimal fromCents(qint64 cents) { return Decimal{cents, 2}; }

    // The value at another scale, rounding half away from zero when digits drop.
    // False when it does not fit 64 bits there (another program's 19-digit text
    // brought to more decimals).
    bool rescale(int newScale, Decimal* out) const;
    // The same for a value known to fit; one that does not is held at the largest
    // magnitude of its sign rather than wrapped. Inline for the common case of a
    // field read at its own scale, once per record of a walk.
    Decimal rescaled(int newScale) const { return newScale == scale ? *this : rescaledApart(newScale); }
    qint64 cents() const { return rescaled(2).units; }
    // "-12.50": the plain text, with exactly `scale` decimals.
    QString toString() const;
    bool operator==(const Decimal& o) const;
    bool operator!=(const Decimal& o) const { return !(*this == o); }
    bool operator<(const Decimal& o) const;

private:
    Decimal rescaledApart(int newScale) const;
};

}  // namespace engine

Q_DECLARE_METATYPE(engine::Decimal)
