// Index key expressions and the byte form of keys.
//
// The tags of our tables are keyed by a small, fixed language: a field name, Str(n),
// Str(n, w), dtos(d), hb_ntos(n) and "+" joining texts. This file parses exactly that
// and nothing more: a key expression read from an index file is data, and anything
// outside the grammar is refused with a KindExpression error instead of being guessed
// at. Evaluation works on the raw record bytes as they sit in the DBF file (code page
// 850), so a character key is the on-disk text and sorts by its bytes.
//
// Key bytes are order-preserving: comparing two keys of one tag with memcmp gives
// their order.
//   character  the text, blank-padded to the key length
//   numeric    8 bytes: the IEEE double, big-endian, with the sign bit set for a
//              value >= 0 and every bit inverted for a negative value
//   date       the numeric form of the Julian day number; the empty date is 0 and
//              sorts before every real date
//   logical    one byte, 'T' or 'F'
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVector>

#include "field.h"

namespace engine {

enum class KeyType : char { Character = 'C', Numeric = 'N', Date = 'D', Logical = 'L' };

// The widest key we build. Other programs go to 240 bytes, which we read; keeping our
// keys to 100 bytes guarantees that a full leaf page always splits into two pages
// that each fit, whatever the compression of its keys.
constexpr int kMaxKeyLength = 100;

class KeyExpression {
public:
    // Parses `text` against the fields of a table. Throws AppError(KindExpression)
    // naming the expression for anything outside the grammar, an unknown field, a
    // function applied to a field of the wrong type, or a key too long for a page.
    static KeyExpression parse(const QString& text, const FieldList& fields);

    const QString& text() const { return text_; }
    KeyType type() const { return type_; }
    int length() const { return length_; }

    // True when the key depends on field `index` of the field list; a write that
    // touches none of these fields leaves the record's key unchanged.
    bool usesField(int index) const;
    // True when records `a` and `b` hold the same bytes in every field the key uses,
    // so that their keys are equal without computing them.
    bool sameKey(const char* a, const char* b) const;

    // The key of a record. `record` is the raw record (deletion flag at byte 0) and
    // must cover every field the expression uses; `key` receives length() bytes.
    // A number that does not fit the width Str asks for, or field bytes that are not
    // a number or a date, raise AppError (KindDataWidth / KindCorrupt): a key of
    // asterisks would collide with others and put records out of order.
    void evaluate(const char* record, char* key) const;
    QByteArray evaluate(const QByteArray& record) const;

    // Bytes of record the used fields reach to; a shorter record cannot be keyed.
    int recordLength() const { return recordLength_; }

private:
    enum class Op { Field, Str, Dtos, Ntos };
    struct Term {
        Op op;
        FieldDesc field;
        int fieldIndex;
        int width;  // characters this term contributes to a character key
    };

    QString text_;
    KeyType type_ = KeyType::Character;
    int length_ = 0;
    int recordLength_ = 0;  // bytes of record the used fields need
    QVector<Term> terms_;
};

// Order-preserving encodings of non-character keys.
QByteArray numberKey(double value);
QByteArray numberKey(const Decimal& value);
QByteArray dateKey(const QDate& date);  // a null date gives the empty-date key
QByteArray logicalKey(bool value);

// The values back from their keys (for listings and checks).
double numberFromKey(const QByteArray& key);
QDate dateFromKey(const QByteArray& key);  // the empty-date key gives a null date

// The readable form of a key: character keys as their bytes, numbers in plain
// decimal notation, dates as YYYYMMDD (8 blanks for the empty date), logicals T/F.
QByteArray keyDisplay(KeyType type, const QByteArray& key);

}  // namespace engine
