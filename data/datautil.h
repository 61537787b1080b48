// The plain helpers behind Dataman that need no window: months of a fiscal year,
// the logical value of a number, a search in a list of rows, and the decoding of
// client names as the earlier product stores them.
#pragma once

#include <QDate>
#include <QString>
#include <QVariantList>
#include <QVector>

namespace datautil {

// Months covered by a fiscal year from `start` to `end`, both months counted and
// days ignored: 1 January to 31 December is 12, 1 July 2023 to 30 June 2024 is 12,
// a start and end in the same month is 1.
int mesesEnEjercicio(const QDate& start, const QDate& end);

// Whether a value is a number of any of the types the program passes around,
// the exact decimal of N fields included.
bool isNumber(const QVariant& v);

// False for 0, true for any other number.
inline bool numberToBoolean(double n) { return n != 0; }

// The position (first row = 1) of the last row whose element at column `col`
// (first column = 1) equals `value` exactly; 0 when no row does. Texts compare
// exactly (trailing blanks count), numbers by value, and a text never equals a
// number. Rows too short for the column are passed over.
int indexOfSubArray(const QVector<QVariantList>& rows, int col, const QVariant& value);

// The earlier product keeps client names with each character replaced by
// (offset - code) mod 256 in code page 850, the offset growing by a fixed step
// from one position to the next. The same operation decodes a stored name, so
// codifica(codifica(x)) == x, and the length is kept.
//
// The start value and step are a setting of the earlier product's files, not a
// choice of ours: confirm them against real files of that product before relying
// on the migration's client names.
constexpr int kCodificaInicio = 255;
constexpr int kCodificaPaso = 1;
QString codifica(const QString& text);

}  // namespace datautil
