/*
 * Plain helpers that need no window. mesesEnEjercicio counts a fiscal year's months from the years
 * and months of its two dates. isNumber tests a value against the numeric Qt types and the
 * engine's Decimal. indexOfSubArray searches a list of rows backwards through the private
 * exactEquals, which builds on isNumber and numberValue. codifica applies a per-byte transform to
 * text in code page 850, driven by the two constants of the header.
 */
#include "datautil.h"

#include "engine/codepage.h"
#include "engine/field.h"

namespace datautil {

// Example: 1 July 2023 to 30 June 2024 gives (2024 - 2023) * 12 + 6 + 1 - 7 = 12. An end month
// before the start month of the same year gives 0 or less.
int mesesEnEjercicio(const QDate& start, const QDate& end) {
    // Counted across the years between, so a period longer than a year (an
    // irregular first year) is not folded back into twelve months.
    return (end.year() - start.year()) * 12 + end.month() + 1 - start.month();
}

bool isNumber(const QVariant& v) {
    switch (static_cast<QMetaType::Type>(v.userType())) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return v.userType() == qMetaTypeId<engine::Decimal>();
    }
}

namespace {
bool isDecimal(const QVariant& v) { return v.userType() == qMetaTypeId<engine::Decimal>(); }

// A number as a double, the exact decimal of N fields included.
double numberValue(const QVariant& v) {
    return isDecimal(v) ? v.value<engine::Decimal>().toString().toDouble() : v.toDouble();
}

bool exactEquals(const QVariant& a, const QVariant& b) {
    const bool aText = a.userType() == QMetaType::QString;
    const bool bText = b.userType() == QMetaType::QString;
    // A text only ever equals another text, compared as it stands, so the text "5" never equals
    // the number 5.
    if (aText || bText) return aText && bText && a.toString() == b.toString();
    if (!isNumber(a) || !isNumber(b)) return !isNumber(a) && !isNumber(b) && a == b;
    // Two decimals compare exactly. A decimal against any other number compares through its text
    // turned into a double.
    if (isDecimal(a) && isDecimal(b)) return a.value<engine::Decimal>() == b.value<engine::Decimal>();
    return numberValue(a) == numberValue(b);
}
}  // namespace

int indexOfSubArray(const QVector<QVariantList>& rows, int col, const QVariant& value) {
    if (col < 1) return 0;
    // The walk runs from the end, so the last matching row wins. The answer is 1-based, and 0
    // means no row matched.
    for (int i = rows.size() - 1; i >= 0; --i) {
        const QVariantList& row = rows[i];
        if (row.size() >= col && exactEquals(row[col - 1], value)) return i + 1;
    }
    return 0;
}

QString codifica(const QString& text) {
    QByteArray bytes = engine::toCp850(text);
    int offset = kCodificaInicio;
    for (char& c : bytes) {
        // Example with start 255 and step 1: a first byte of 65 becomes 190, and 255 - 190 gives
        // 65 back. That is why one function both encodes and decodes.
        c = static_cast<char>((offset - static_cast<unsigned char>(c)) & 0xFF);
        offset += kCodificaPaso;
    }
    return engine::fromCp850(bytes);
}

}  // namespace datautil
