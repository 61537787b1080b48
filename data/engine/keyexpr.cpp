/*
 * Parses the small key grammar into a list of terms, then turns raw record bytes into keys whose
 * memcmp order is their sort order. `parse` reads tokens from a `Lexer`, matches field names
 * without regard to case, and fixes the key's type, length and the record bytes it needs.
 * `evaluate` then reads each term's field at its offset. Numbers are read by trying a plain
 * integer, then a `Decimal`, then a digit split of any length, and end in `encodeNumber`'s
 * sign-flipped double. Text terms fill a blank-padded buffer. The free functions encode and decode
 * single values for lookups and listings.
 */
#include "keyexpr.h"

#include <QLocale>
#include <charconv>
#include <cstring>

#include "dbf.h"
#include "error.h"

namespace engine {

namespace {

// Subsystem name carried by every error this file raises.
const char* const kSubsystem = "CDX";

// Builds the single error kind for grammar refusals, keeping the whole expression text so the
// caller can report which key failed.
AppError refused(const QString& expression, const QString& why) {
    return AppError(KindExpression, kSubsystem, CdxExpression,
                    QString("Key expression not accepted (%1)").arg(why), QString(),
                    expression);
}

// Tokens of the grammar. Anything else is a refusal at the character it starts at.
struct Token {
    // A `Number` token carries its digits in `value`, and a `Name` token carries its spelling in
    // `text`; the other kinds carry neither.
    enum Kind { End, Name, Number, LParen, RParen, Comma, Plus } kind = End;
    QString text;
    int value = 0;
};

// Splits the expression into tokens one call at a time; `parse` pulls the next token only after
// consuming the current one.
class Lexer {
public:
    Lexer(const QString& text) : text_(text) {}

    // Returns a token of kind `End` once only blanks or tabs remain, so the parser can test for
    // the end like any other token.
    Token next() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
        Token t;
        if (pos_ >= text_.size()) return t;
        QChar c = text_[pos_];
        // A name may start with any letter, but only ASCII letters, digits and '_' continue it. A
        // non-ASCII letter such as 'é' therefore ends the scan at once and is refused below.
        if (c.isLetter() || c == '_') {
            int start = pos_;
            while (pos_ < text_.size() &&
                   (isAsciiAlnum(text_[pos_]) || text_[pos_] == '_'))
                ++pos_;
            if (pos_ == start) throw refused(text_, "unexpected character " + QString(c));
            t.kind = Token::Name;
            t.text = text_.mid(start, pos_ - start);
            return t;
        }
        if (c >= '0' && c <= '9') {
            int start = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            // Four or more digits are refused here, so a width given to Str is at most 999; the
            // key-length check in `parse` bounds it further.
            if (pos_ - start > 3) throw refused(text_, "width too large");
            t.kind = Token::Number;
            t.value = text_.mid(start, pos_ - start).toInt();
            return t;
        }
        // The character is consumed before the switch, so each single-character token leaves the
        // lexer past itself.
        ++pos_;
        switch (c.unicode()) {
            case '(': t.kind = Token::LParen; return t;
            case ')': t.kind = Token::RParen; return t;
            case ',': t.kind = Token::Comma; return t;
            case '+': t.kind = Token::Plus; return t;
            default: throw refused(text_, "unexpected character " + QString(c));
        }
    }

private:
    static bool isAsciiAlnum(QChar c) {
        ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    }
    // Held by reference, so the lexer must not outlive the string it was built with; `parse` keeps
    // both within one call.
    const QString& text_;
    int pos_ = 0;
};

AppError notANumber(const FieldDesc& f) {
    return AppError(KindCorrupt, kSubsystem, CdxNotANumber, QString("Field %1 does not hold a number").arg(f.name));
}

// The parts of a number text of any length (blanks and NULs around it), for the
// texts of 19 digits or more that other programs write and a Decimal cannot hold.
struct NumberText {
    bool negative = false;
    QByteArray whole, fraction;
};

// Returns false and leaves `out` untouched when `isNumberText` rejects the bytes. On success it
// trims blanks and NULs from both ends and splits the rest at the point.
bool splitNumber(const char* p, int n, NumberText* out) {
    if (!isNumberText(p, n)) return false;
    int i = 0;
    while (p[i] == ' ' || p[i] == '\0') ++i;
    while (p[n - 1] == ' ' || p[n - 1] == '\0') --n;
    // A leading '+' is consumed but leaves `negative` false; only '-' sets it.
    if (p[i] == '-' || p[i] == '+') out->negative = p[i++] == '-';
    for (bool point = false; i < n; ++i) {
        if (p[i] == '.') point = true;
        else (point ? out->fraction : out->whole).append(p[i]);
    }
    return true;
}

// The nearest double to a number text: what a numeric key holds.
double parseDouble(const QByteArray& text) {
    double value = 0;
    std::from_chars(text.constData(), text.constData() + text.size(), value);
    return value;
}

// An empty part reads as "0", so "-.5" becomes "-0.5" and "5." becomes "5.0" before parsing.
double toDouble(const NumberText& t) {
    return parseDouble((t.negative ? "-" : "") + (t.whole.isEmpty() ? "0" : t.whole) + "." +
                       (t.fraction.isEmpty() ? "0" : t.fraction));
}

double toDouble(const Decimal& d) {
    // Up to 2^53 units and 10^22 both operands are exact doubles and IEEE division
    // rounds once, so equal decimals at different scales give the same double; a
    // longer number is read from its text, which rounds once too.
    constexpr qint64 exact = qint64(1) << 53;
    // Example: units 12345 at scale 2 passes this test and gives 12345 / 100 = 123.45.
    if (d.units <= exact && d.units >= -exact && d.scale <= 22) {
        double p = 1;
        for (int i = 0; i < d.scale; ++i) p *= 10;
        return double(d.units) / p;
    }
    return parseDouble(d.toString().toLatin1());
}

// The plain text of a number at `decimals` places, rounded half away from zero, for
// any number of digits: the text Str() gives.
QByteArray plainText(const NumberText& t, int decimals) {
    // Pads or cuts the fraction to `decimals` places. When it cuts, the first dropped digit
    // decides rounding, so "12.345" at 2 places gives "12.35".
    QByteArray fraction = t.fraction;
    bool up = false;
    if (fraction.size() > decimals) {
        up = fraction[decimals] >= '5';
        fraction.truncate(decimals);
    } else {
        fraction.append(QByteArray(decimals - fraction.size(), '0'));
    }
    QByteArray digits = t.whole + fraction;
    // Carry ripples through trailing nines. For "9.99" at 1 place, the digits "99" become "00",
    // then take a leading '1', giving "10.0".
    if (up) {
        int i = digits.size() - 1;
        for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
        if (i < 0) digits.prepend('1');
        else digits[i] = char(digits[i] + 1);
    }
    // Strips leading zeros but keeps at least one digit before the point; the prepend below
    // restores it when there were too few digits.
    int lead = 0;
    while (lead < digits.size() - decimals - 1 && digits[lead] == '0') ++lead;
    digits.remove(0, lead);
    if (digits.size() < decimals + 1) digits.prepend(QByteArray(decimals + 1 - digits.size(), '0'));
    // A result that rounds to all zeros drops its minus, so -0.001 at 2 places gives "0.00", not
    // "-0.00".
    const bool zero = digits.count('0') == digits.size();
    if (decimals > 0) digits.insert(digits.size() - decimals, '.');
    if (t.negative && !zero) digits.prepend('-');
    return digits;
}

// The field's text when it already is the number's plain form: an integer field
// holding blanks, an optional minus and digits without a leading zero. Keys are
// built for every record write, and this is nearly always the case.
bool plainInteger(const char* p, int width, const char** start, int* size) {
    // Example for width 5: "  -42" gives start at the '-' and size 3. "   07", "   -0" and an
    // all-blank field are rejected, while "    0" is accepted.
    int i = 0;
    while (i < width && p[i] == ' ') ++i;
    const int first = i;
    if (i < width && p[i] == '-') ++i;
    const int digits = i;
    while (i < width && p[i] >= '0' && p[i] <= '9') ++i;
    if (i != width || i == digits) return false;
    if (p[digits] == '0' && (width - digits > 1 || digits != first)) return false;  // "07", "-0"
    *start = p + first;
    *size = width - first;
    return true;
}

// The number's plain text: in place in the record when it already is, else built in
// `spare`. Keys are built for every record a tag build reads, so the common case
// allocates nothing.
const char* numberText(const char* record, const FieldDesc& f, QByteArray& spare, int* size) {
    const char* start;
    // Only a zero-decimal field can be used in place. Any other field is rescaled or rebuilt so
    // that its text always shows exactly `f.decimals` places.
    if (f.decimals == 0 && plainInteger(record + f.offset, f.width, &start, size)) return start;
    Decimal d, atScale;
    NumberText parts;
    // A `Decimal` is tried first. Texts it cannot hold, or cannot rescale, fall back to the digit
    // split, which handles any length.
    if (Decimal::parse(record + f.offset, f.width, &d) && d.rescale(f.decimals, &atScale))
        spare = atScale.toString().toLatin1();
    else if (splitNumber(record + f.offset, f.width, &parts))
        spare = plainText(parts, f.decimals);
    else
        throw notANumber(f);
    *size = spare.size();
    // The pointer aims either into `record` or into `spare`, so the caller must keep both alive
    // and leave `spare` unchanged while it uses the text.
    return spare.constData();
}

// The value of a plain integer field of at most 18 digits, which a double and a
// qint64 both hold exactly; false for any other field text.
bool plainIntegerValue(const char* record, const FieldDesc& f, qint64* value) {
    const char* start;
    int size;
    if (f.decimals != 0 || !plainInteger(record + f.offset, f.width, &start, &size)) return false;
    const bool negative = *start == '-';
    if (negative) ++start, --size;
    // Longer digit runs return false, so the caller falls back to the `Decimal` and text paths
    // instead of overflowing the accumulator.
    if (size > 18) return false;
    qint64 v = 0;
    for (int i = 0; i < size; ++i) v = v * 10 + (start[i] - '0');
    *value = negative ? -v : v;
    return true;
}

void putBigEndian64(quint64 v, char* out) {
    for (int i = 7; i >= 0; --i) {
        out[i] = char(v & 0xff);
        v >>= 8;
    }
}

void encodeNumber(double value, char* out) {
    // Comparing -0.0 with 0 is true, so this assignment replaces -0.0 with +0.0 and both get the
    // same key bytes.
    if (value == 0) value = 0;  // -0 and +0 are one key
    quint64 bits;
    std::memcpy(&bits, &value, 8);
    // Negatives invert every bit, and non-negatives only set the sign bit. For example, 1.0
    // (0x3FF0…) becomes 0xBFF0… and -1.0 (0xBFF0…) becomes 0x400F…, so big-endian memcmp puts -1
    // before 1.
    if (bits >> 63)
        bits = ~bits;
    else
        bits |= quint64(1) << 63;
    putBigEndian64(bits, out);
}

}  // namespace

// Grammar: terms joined by '+', where each term is a field name or str/dtos/hb_ntos applied to one
// field. Str may take a width after a comma. Anything else throws through `refused`.
KeyExpression KeyExpression::parse(const QString& text, const FieldList& fields) {
    KeyExpression e;
    e.text_ = text;
    Lexer lex(text);
    Token tok = lex.next();

    // Throws unless the current token has the wanted kind, then advances; used for the closing ')'
    // and the '+' between terms.
    auto expect = [&](Token::Kind kind, const char* what) {
        if (tok.kind != kind) throw refused(text, QString("expected ") + what);
        tok = lex.next();
    };
    auto fieldNamed = [&](const QString& name) -> int {
        for (int i = 0; i < fields.size(); ++i)
            if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
        throw refused(text, "no field " + name);
    };

    for (;;) {
        if (tok.kind != Token::Name) throw refused(text, "expected a field or function");
        QString name = tok.text;
        tok = lex.next();
        Term term;
        if (tok.kind == Token::LParen) {
            tok = lex.next();
            QString fn = name.toLower();
            if (fn == "str")
                term.op = Op::Str;
            else if (fn == "dtos")
                term.op = Op::Dtos;
            else if (fn == "hb_ntos")
                term.op = Op::Ntos;
            else
                throw refused(text, "unknown function " + name);
            if (tok.kind != Token::Name) throw refused(text, "expected a field in " + name);
            term.fieldIndex = fieldNamed(tok.text);
            term.field = fields[term.fieldIndex];
            tok = lex.next();
            // dtos accepts only a 'D' field; Str and hb_ntos accept only an 'N' field.
            char want = term.op == Op::Dtos ? 'D' : 'N';
            if (term.field.type != want)
                throw refused(text, QString("%1 needs a field of type %2").arg(name).arg(want));
            // dtos always gives 8 characters. Str defaults to the field's width, and hb_ntos
            // reserves that width even though `evaluate` may write fewer characters.
            term.width = term.op == Op::Dtos ? 8 : term.field.width;
            if (term.op == Op::Str && tok.kind == Token::Comma) {
                tok = lex.next();
                if (tok.kind != Token::Number || tok.value < 1)
                    throw refused(text, "expected a width in " + name);
                term.width = tok.value;
                tok = lex.next();
            }
            expect(Token::RParen, "\")\"");
        } else {
            term.op = Op::Field;
            term.fieldIndex = fieldNamed(name);
            term.field = fields[term.fieldIndex];
            term.width = term.field.width;
            // A bare field must be character, numeric, date or logical. Whether a non-text field
            // may be combined with others is decided after the loop.
            if (QByteArray("CNDL").indexOf(term.field.type) < 0)
                throw refused(text, "field " + name + " cannot be a key");
        }
        e.terms_.append(term);
        // Keeps the furthest byte any used field reaches, which `evaluate(QByteArray)` checks
        // before reading.
        e.recordLength_ = std::max(e.recordLength_, term.field.offset + term.field.width);
        if (tok.kind == Token::End) break;
        expect(Token::Plus, "\"+\" or the end");
    }

    // Only a lone bare non-character field yields a typed key. "dtos(D)" alone is an 8-byte
    // character key, not a date key.
    if (e.terms_.size() == 1 && e.terms_[0].op == Op::Field && e.terms_[0].field.type != 'C') {
        switch (e.terms_[0].field.type) {
            case 'N': e.type_ = KeyType::Numeric; e.length_ = 8; break;
            case 'D': e.type_ = KeyType::Date; e.length_ = 8; break;
            default: e.type_ = KeyType::Logical; e.length_ = 1; break;
        }
        return e;
    }
    // Every other key is text: its length is the sum of term widths. For example, NAME (C, 20) +
    // STR(AMOUNT, 10) gives 30.
    for (const Term& t : e.terms_) {
        if (t.op == Op::Field && t.field.type != 'C')
            throw refused(text, "\"+\" joins texts only; " + t.field.name + " is not a text");
        e.length_ += t.width;
    }
    if (e.length_ < 1 || e.length_ > kMaxKeyLength)
        throw refused(text, QString("key length %1 outside 1-%2").arg(e.length_).arg(kMaxKeyLength));
    return e;
}

// Compares raw field bytes only. A false result does not prove the keys differ: two different
// invalid dates both give 8 blanks under dtos.
bool KeyExpression::sameKey(const char* a, const char* b) const {
    for (const Term& t : terms_)
        if (std::memcmp(a + t.field.offset, b + t.field.offset, size_t(t.field.width)) != 0) return false;
    return true;
}

bool KeyExpression::usesField(int index) const {
    for (const Term& t : terms_)
        if (t.fieldIndex == index) return true;
    return false;
}

void KeyExpression::evaluate(const char* record, char* key) const {
    // The typed key path always has exactly one term, as `parse` guarantees.
    if (type_ != KeyType::Character) {
        const FieldDesc& f = terms_[0].field;
        switch (type_) {
            case KeyType::Numeric: {
                qint64 v;
                Decimal d;
                NumberText parts;
                double value;
                // Reads through fallbacks of growing cost, and throws `notANumber` only when even
                // the digit split rejects the bytes.
                if (plainIntegerValue(record, f, &v)) value = double(v);
                else if (Decimal::parse(record + f.offset, f.width, &d)) value = toDouble(d);
                else if (splitNumber(record + f.offset, f.width, &parts)) value = toDouble(parts);
                else throw notANumber(f);
                encodeNumber(value, key);
                break;
            }
            case KeyType::Date: {
                // Keyed as it reads: a date that does not exist is the empty date.
                const QDate date = decodeDate(record + f.offset);
                encodeNumber(date.isValid() ? double(date.toJulianDay()) : 0.0, key);
                break;
            }
            default: {
                char c = record[f.offset];
                // Anything other than T, t, Y or y, blanks included, is keyed as 'F'.
                key[0] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
            }
        }
        return;
    }
    // Terms are written one after another. `key` must hold `length_` bytes, because only that many
    // are ever written.
    char* out = key;
    for (const Term& t : terms_) {
        const FieldDesc& f = t.field;
        switch (t.op) {
            case Op::Field:
                std::memcpy(out, record + f.offset, size_t(f.width));
                out += f.width;
                break;
            case Op::Dtos: {
                if (decodeDate(record + f.offset).isValid())
                    std::memcpy(out, record + f.offset, 8);
                else
                    std::memset(out, ' ', 8);
                out += 8;
                break;
            }
            case Op::Str: {
                QByteArray spare;
                int size;
                const char* s = numberText(record, f, spare, &size);
                if (size > t.width)
                    throw AppError(KindDataWidth, kSubsystem, CdxKeyWidth,
                                   QString("%1 of field %2 does not fit in %3 characters of key %4")
                                       .arg(QString::fromLatin1(s, size), f.name)
                                       .arg(t.width)
                                       .arg(text_));
                // Str right-aligns its text in the term's width; "12.5" in width 6 becomes "
                // 12.5".
                std::memset(out, ' ', size_t(t.width - size));
                std::memcpy(out + t.width - size, s, size_t(size));
                out += t.width;
                break;
            }
            case Op::Ntos: {
                // The text is as long as the number needs; the term reserves the
                // field's width so that the widest value of the field is never cut.
                QByteArray spare;
                int size;
                const char* s = numberText(record, f, spare, &size);
                if (size > t.width)
                    throw AppError(KindDataWidth, kSubsystem, CdxKeyWidth,
                                   QString("%1 of field %2 is wider than the field")
                                       .arg(QString::fromLatin1(s, size), f.name));
                // Writes the text without padding, so the following terms shift left. The blanks
                // that make up the key's length are added once at the end.
                std::memcpy(out, s, size_t(size));
                out += size;
                break;
            }
        }
    }
    // hb_ntos leaves the key short of its length; the rest is blank as in any text key.
    std::memset(out, ' ', size_t(key + length_ - out));
}

// The only entry point that checks the record is long enough; the pointer overload trusts its
// caller.
QByteArray KeyExpression::evaluate(const QByteArray& record) const {
    if (record.size() < recordLength_)
        throw AppError(KindArgument, kSubsystem, CdxShortRecord,
                       QString("A record of %1 bytes is too short for key %2")
                           .arg(record.size())
                           .arg(text_));
    QByteArray key(length_, ' ');
    evaluate(record.constData(), key.data());
    return key;
}

QByteArray numberKey(double value) {
    QByteArray key(8, '\0');
    encodeNumber(value, key.data());
    return key;
}

QByteArray numberKey(const Decimal& value) { return numberKey(toDouble(value)); }

QByteArray dateKey(const QDate& date) {
    return numberKey(date.isValid() ? double(date.toJulianDay()) : 0.0);
}

QByteArray logicalKey(bool value) { return QByteArray(1, value ? 'T' : 'F'); }

// Undoes `encodeNumber`: a set top bit marks a value that was non-negative, so it is cleared;
// otherwise every bit is inverted. A key of the wrong size reads as 0, the same value as the empty
// date.
double numberFromKey(const QByteArray& key) {
    if (key.size() != 8) return 0;
    quint64 bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | quint8(key[i]);
    if (bits >> 63)
        bits &= ~(quint64(1) << 63);
    else
        bits = ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QDate dateFromKey(const QByteArray& key) {
    double jd = numberFromKey(key);
    // A damaged key may hold any double, NaN included: only day numbers of the
    // years 1-9999 are dates.
    if (!(jd >= 1721426 && jd <= 5373484)) return QDate();
    return QDate::fromJulianDay(qint64(jd));
}

// Any other key type falls through the switch and returns the bytes unchanged.
QByteArray keyDisplay(KeyType type, const QByteArray& key) {
    switch (type) {
        case KeyType::Character: return key;
        case KeyType::Logical: return key.left(1);
        case KeyType::Date: {
            QDate d = dateFromKey(key);
            return d.isValid() ? d.toString("yyyyMMdd").toLatin1() : QByteArray(8, ' ');
        }
        case KeyType::Numeric:
            // Shortest round-trip digits in fixed notation, so 123.45 shows as "123.45" rather
            // than in exponent form.
            return QByteArray::number(numberFromKey(key), 'f', QLocale::FloatingPointShortest);
    }
    return key;
}

}  // namespace engine
