/*
 * Decodes and encodes the fixed parts of a DBF table: the header with its field descriptors,
 * single field values within a record, memo block references and the structural-index flag byte. A
 * reader calls decodeDbfHeader, then checkDbfDataSize against the file size, then decodeField or
 * decodeMemoRef at each FieldDesc offset. A writer normalises its FieldList with prepareFieldList,
 * calls encodeDbfHeader, then fills records with encodeField. Numbers pass through Decimal by way
 * of toDecimal, roundedText and formatNumber, and text through the code page 850 functions, with
 * requireStorableText refusing characters the page lacks. Each failure raised here is an AppError:
 * KindCorrupt for damaged file bytes, KindArgument for unusable caller input and KindDataWidth for
 * values a field cannot hold.
 */
#include "dbf.h"

#include "codepage.h"
#include "bytes.h"
#include "error.h"
#include "fileio.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace engine {

namespace {

const char* const kSubsystem = "DBF";

// Used for damage to the header; damaged field values are thrown inline and tagged with the read
// operation instead.
[[noreturn]] void corrupt(const QString& fileName, const QString& what) {
    throw AppError(KindCorrupt, kSubsystem, DbfDamaged, what, fileName, "open");
}
[[noreturn]] void badArgument(const QString& what, const QString& fileName = {}) {
    throw AppError(KindArgument, kSubsystem, DbfArgument, what, fileName);
}

// Only these four version bytes are accepted; declaredHeaderLength rejects any other byte as not a
// DBF table.
bool knownVersion(unsigned char v) {
    return v == kDbfVersionPlain || v == kDbfVersionFoxMemo || v == 0x83 || v == 0x8B;
}

// Rounds the plain decimal text of a double ("-2.675") to `decimals` places,
// half away from zero, and parses it. The text is exact, so one look at the
// first dropped digit decides the rounding.
bool roundedText(std::string text, int decimals, Decimal* out) {
    size_t point = text.find('.');
    // Rounding happens only when the text has more fractional digits than decimals. Example:
    // "-2.675" at 2 decimals has 5 as its first dropped digit, so the text is cut to "-2.67" and
    // then carried to "-2.68". At 0 decimals the point goes too: "2.5" becomes "3".
    if (point != std::string::npos && text.size() - point - 1 > size_t(decimals)) {
        bool up = text[point + 1 + decimals] >= '5';
        text.resize(decimals == 0 ? point : point + 1 + decimals);
        if (up) {
            // Add one unit in the last place, carrying leftwards.
            int i = int(text.size()) - 1;
            for (; i >= 0; --i) {
                if (text[i] == '.') continue;
                if (text[i] == '-' || text[i] == '+') break;
                if (text[i] == '9') {
                    text[i] = '0';
                    continue;
                }
                ++text[i];
                break;
            }
            // A carry out of the first digit needs a new leading digit. "9.96" at 1 decimal is cut
            // to "9.9"; both nines become zero and i runs to -1, giving "10.0". For "-9.96" the
            // loop stops at the sign and the 1 goes in after it, giving "-10.0".
            if (i < 0 || text[i] == '-' || text[i] == '+') text.insert(size_t(i + 1), 1, '1');
        }
    }
    Decimal d;
    if (!Decimal::parse(text.data(), int(text.size()), &d)) return false;
    // The text may still hold fewer places than decimals ("5" or "1.2" at 3 decimals). toDecimal
    // rescales it to exactly decimals places, and its result is what the caller gets.
    return toDecimal(QVariant::fromValue(d), decimals, out);
}

}  // namespace

bool DbfHeader::hasMemo() const {
    for (const FieldDesc& f : fields)
        if (f.type == 'M') return true;
    return false;
}

// Needs only the fixed prefix, not the whole header. It checks the size and the version byte, then
// returns the 16-bit little-endian length at byte 8 unvalidated; decodeDbfHeader does the range
// checks.
int declaredHeaderLength(const char* data, qint64 size, const QString& fileName) {
    if (size < kDbfHeaderPrefix) corrupt(fileName, "Truncated table header");
    if (!knownVersion(quint8(data[0])))
        corrupt(fileName, QString("Not a DBF table (version byte 0x%1)")
                              .arg(quint8(data[0]), 2, 16, QChar('0')));
    return le16(data + 8);
}

DbfHeader decodeDbfHeader(const char* data, qint64 size, const QString& fileName) {
    const int declared = declaredHeaderLength(data, size, fileName);
    DbfHeader h;
    h.version = quint8(data[0]);
    // The year byte counts from 1900. Bytes that make no calendar date leave lastUpdate invalid
    // instead of failing the open.
    h.lastUpdate = QDate(1900 + quint8(data[1]), quint8(data[2]), quint8(data[3]));
    h.recordCount = le32(data + 4);
    h.headerLength = declared;
    h.recordLength = le16(data + 10);
    h.codePageMark = quint8(data[29]);

    // The header must hold at least the prefix plus the single terminator byte.
    if (h.headerLength < kDbfHeaderPrefix + 1)
        corrupt(fileName, QString("Header length %1 is too small").arg(h.headerLength));
    if (h.headerLength > size)
        corrupt(fileName, QString("Truncated table header: %1 of %2 bytes")
                              .arg(size).arg(h.headerLength));
    if (h.recordLength < 2) corrupt(fileName, QString("Record length %1 is too small").arg(h.recordLength));

    int pos = kDbfHeaderPrefix;
    // Field offsets start at 1, so byte 0 of each record belongs to no field.
    int offset = 1;
    for (;;) {
        // Descriptors are read until a 0x0D byte. Both checks keep every read inside the declared
        // header, which was already checked to lie within data.
        if (pos >= h.headerLength) corrupt(fileName, "Field descriptors run past the header");
        if (quint8(data[pos]) == 0x0D) break;
        if (pos + kFieldDescSize > h.headerLength)
            corrupt(fileName, "Field descriptors run past the header");
        const char* d = data + pos;
        // A name ends at a NUL within 11 bytes, but at most 10 characters are kept.
        int nameLen = 0;
        while (nameLen < 11 && d[nameLen] != '\0') ++nameLen;
        FieldDesc f;
        f.name = QString::fromLatin1(d, qMin(nameLen, 10)).toUpper();
        f.type = d[11];
        f.width = quint8(d[16]);
        f.decimals = quint8(d[17]);
        if (f.name.trimmed().isEmpty())
            corrupt(fileName, QString("Field %1 has no name").arg(h.fields.size() + 1));
        // Type F is read as N, so the rest of the engine sees only C, N, D, L and M.
        if (f.type == 'F') f.type = 'N';
        switch (f.type) {
            case 'C':
            case 'D':
            case 'L':
            case 'M': f.decimals = 0; break;
            case 'N': break;
            default:
                corrupt(fileName, QString("Field %1 has type '%2', which is not handled")
                                      .arg(f.name, QString::fromLatin1(&f.type, 1)));
        }
        bool widthOk = true;
        switch (f.type) {
            case 'C': widthOk = f.width >= 1; break;
            // Width is at most 20 and decimals at most 15, and decimals must stay below width.
            case 'N': widthOk = f.width >= 1 && f.width <= 20 && f.decimals < f.width &&
                                f.decimals <= 15; break;
            case 'D': widthOk = f.width == 8; break;
            case 'L': widthOk = f.width == 1; break;
            case 'M': widthOk = f.width == 10; break;
        }
        if (!widthOk)
            corrupt(fileName, QString("Field %1 (%2) has width %3.%4")
                                  .arg(f.name, QString::fromLatin1(&f.type, 1))
                                  .arg(f.width).arg(f.decimals));
        f.offset = offset;
        offset += f.width;
        h.fields.append(f);
        pos += kFieldDescSize;
    }
    if (h.fields.isEmpty()) corrupt(fileName, "The table has no fields");
    // The widths must add up exactly: fields C 10 and N 5 take offsets 1 and 11, so the record
    // length must be 16.
    if (offset != h.recordLength)
        corrupt(fileName, QString("Record length %1 does not match its fields (%2)")
                              .arg(h.recordLength).arg(offset));
    return h;
}

void checkDbfDataSize(const DbfHeader& h, qint64 fileSize, const QString& fileName) {
    // Computed in 64 bits because a 32-bit count times a 16-bit length can exceed the int range.
    // Example: a 97-byte header with 3 records of 16 bytes needs 145 bytes. A longer file passes.
    const qint64 need = qint64(h.headerLength) + qint64(h.recordCount) * h.recordLength;
    if (fileSize < need)
        corrupt(fileName, QString("The file holds %1 bytes; its %2 records of %3 bytes need %4")
                              .arg(fileSize).arg(h.recordCount).arg(h.recordLength).arg(need));
}

// Normalises caller-built fields in place before a table is created. Names are trimmed and
// upper-cased, widths are forced for D, L and M, decimals are cleared where they have no meaning,
// and offsets are assigned from 1 as decodeDbfHeader does.
void prepareFieldList(FieldList& fields) {
    if (fields.isEmpty()) badArgument("A table needs at least one field");
    if (fields.size() > 255) badArgument("A table has at most 255 fields");
    int offset = 1;
    for (int i = 0; i < fields.size(); ++i) {
        FieldDesc& f = fields[i];
        f.name = f.name.trimmed().toUpper();
        // A name is 1 to 10 characters from A-Z, 0-9 and _, and starts with a letter. Duplicates
        // are found by comparing against every earlier name.
        bool nameOk = !f.name.isEmpty() && f.name.size() <= 10 && f.name[0] >= 'A' && f.name[0] <= 'Z';
        for (QChar c : f.name)
            nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
        if (!nameOk) badArgument(QString("Invalid field name '%1'").arg(f.name));
        for (int j = 0; j < i; ++j)
            if (fields[j].name == f.name) badArgument(QString("Field %1 appears twice").arg(f.name));
        switch (f.type) {
            case 'C':
                if (f.width < 1 || f.width > 254) badArgument(QString("Field %1: width 1-254").arg(f.name));
                f.decimals = 0;
                break;
            case 'N':
                // Nonzero decimals must be at most width - 2: N 5.3 passes and N 4.3 is refused.
                if (f.width < 1 || f.width > 20 || f.decimals < 0 || f.decimals > 15 ||
                    (f.decimals > 0 && f.decimals > f.width - 2))
                    badArgument(QString("Field %1: width 1-20, decimals at most width - 2").arg(f.name));
                break;
            case 'D': f.width = 8; f.decimals = 0; break;
            case 'L': f.width = 1; f.decimals = 0; break;
            case 'M': f.width = 10; f.decimals = 0; break;
            default:
                badArgument(QString("Field %1: type must be C, N, D, L or M").arg(f.name));
        }
        f.offset = offset;
        offset += f.width;
    }
    // The record length, leading byte included, must fit the 16-bit slot that encodeDbfHeader
    // writes.
    if (offset > 65535) badArgument("Records longer than 65535 bytes");
}

// Writes seven bytes: the year offset, the month, the day, then the 32-bit little-endian count, so
// out must be the byte after the version. An invalid date is replaced by the fallback above, and
// the year offset is clamped to 0-255.
void encodeCountAndDate(quint32 count, const QDate& date, char* out) {
    QDate d = date.isValid() ? date : QDate(1900, 1, 1);
    out[0] = char(qBound(0, d.year() - 1900, 255));
    out[1] = char(d.month());
    out[2] = char(d.day());
    putLe32(out + 3, count);
}

QByteArray encodeDbfHeader(const DbfHeader& h) {
    // The header length is recomputed from the field count, the terminator byte included;
    // h.headerLength is not read.
    const int length = kDbfHeaderPrefix + kFieldDescSize * h.fields.size() + 1;
    // The buffer is zero-filled, so name padding and every byte not set below stay NUL.
    std::vector<char> out(size_t(length), '\0');
    char* p = out.data();
    p[0] = char(h.version);
    encodeCountAndDate(h.recordCount, h.lastUpdate, p + 1);
    putLe16(p + 8, quint16(length));
    putLe16(p + 10, quint16(h.recordLength));
    p[29] = char(h.codePageMark);
    char* d = p + kDbfHeaderPrefix;
    for (const FieldDesc& f : h.fields) {
        // After prepareFieldList names are plain ASCII of at most 10 characters, so the Latin-1
        // conversion changes nothing.
        QByteArray name = f.name.toLatin1().left(10);
        memcpy(d, name.constData(), size_t(name.size()));
        d[11] = f.type;
        // Each descriptor also records its field's offset within the record, at byte 12.
        putLe32(d + 12, quint32(f.offset));
        d[16] = char(f.width);
        d[17] = char(f.decimals);
        d += kFieldDescSize;
    }
    *d = 0x0D;
    return QByteArray(out.data(), length);
}

// Reads the flags byte and writes it back only when the bit has to change, so a file that already
// matches is not written.
void writeStructuralIndexFlag(int fd, bool on, const QString& fileName) {
    unsigned char flags = 0;
    io::readAt(fd, &flags, 1, kDbfFlagsOffset, fileName);
    const unsigned char wanted =
        on ? (flags | kDbfFlagStructuralIndex) : (flags & ~kDbfFlagStructuralIndex);
    if (wanted != flags) io::writeAt(fd, &wanted, 1, kDbfFlagsOffset, fileName);
}

QByteArray blankRecord(int recordLength) { return QByteArray(recordLength, ' '); }

QVariant decodeField(const FieldDesc& f, const char* p, const QString& fileName) {
    switch (f.type) {
        case 'C': {
            if (memchr(p, '\0', size_t(f.width))) {
                // Some writers pad with NULs; they read as the blanks they stand for.
                QByteArray copy(p, f.width);
                copy.replace('\0', ' ');
                return fromCp850(copy);
            }
            return fromCp850(p, f.width);
        }
        case 'N': {
            Decimal d;
            // When parsing fails, text that still has the form of a number is reported as having
            // too many digits, and anything else as not a number.
            if (!Decimal::parse(p, f.width, &d))
                throw AppError(KindCorrupt, kSubsystem, DbfNotANumber,
                               QString(isNumberText(p, f.width)
                                           ? "Field %1 holds '%2', a number of more digits than 18"
                                           : "Field %1 holds '%2', which is not a number")
                                   .arg(f.name, QString::fromLatin1(p, f.width).trimmed()),
                               fileName, "read");
            // Whole numbers in a field without decimals come back as qlonglong; every other value
            // stays a Decimal.
            if (f.decimals == 0 && d.scale == 0) return QVariant(qlonglong(d.units));
            // Brought to the field's scale unless that would overflow (another
            // program's 18-digit text): the value stays exact either way.
            Decimal atScale;
            // Example: "1.5" in an N 6.2 field is units 15 at scale 1 and becomes 150 at scale 2.
            if (d.scale < f.decimals && d.rescale(f.decimals, &atScale)) d = atScale;
            // A field with no decimals holding "12.00" still reads as qlonglong 12, while "12.5"
            // stays a Decimal.
            if (f.decimals == 0) {
                const Decimal whole = d.rescaled(0);
                if (whole == d) return QVariant(qlonglong(whole.units));
            }
            return QVariant::fromValue(d);
        }
        case 'D': return decodeDate(p);
        // Any other byte, a blank or '?' included, reads as false.
        case 'L': return QVariant(p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y');
        // Memo fields, like any unlisted type, give an invalid QVariant here; their block number
        // comes from decodeMemoRef.
        default: return QVariant();
    }
}

QDate decodeDate(const char* p) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        // Any non-digit, the blanks of an empty date included, gives a null QDate. Eight digits
        // that make no calendar date, such as month 13, give one too.
        if (p[i] < '0' || p[i] > '9') return QDate();
        v[i] = p[i] - '0';
    }
    const QDate date(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
    return date.isValid() ? date : QDate();
}

bool isNumberText(const char* p, int n) {
    // Blanks and NULs on either side are ignored. What remains must be an optional sign, then
    // digits with at most one point, with at least one digit: "-.5" passes, while "1.2.3" and a
    // lone "-" do not.
    int i = 0;
    while (i < n && (p[i] == ' ' || p[i] == '\0')) ++i;
    while (n > i && (p[n - 1] == ' ' || p[n - 1] == '\0')) --n;
    if (i < n && (p[i] == '-' || p[i] == '+')) ++i;
    bool point = false, digit = false;
    for (; i < n; ++i) {
        if (p[i] == '.' && !point) point = true;
        else if (p[i] >= '0' && p[i] <= '9') digit = true;
        else return false;
    }
    return digit;
}

quint32 decodeMemoRef(const FieldDesc& f, const char* p, const QString& fileName) {
    quint64 v = 0;
    bool digit = false;
    for (int i = 0; i < f.width; ++i) {
        char c = p[i];
        if (c == ' ' || c == '\0') {
            // Leading blanks are skipped. Once digits have started, the first blank ends the
            // number and the bytes after it are not examined. An all-blank field gives block 0.
            if (digit) break;  // trailing blanks end the number
            continue;
        }
        // Checking v before multiplying keeps it at most 429496729, so v * 10 + 9 stays far inside
        // 64 bits. It can still pass 32 bits by a little, which the check after the loop catches.
        if (c < '0' || c > '9' || v > 0xFFFFFFFFull / 10)
            throw AppError(KindCorrupt, kSubsystem, DbfMemoRef,
                           QString("Memo field %1 holds no block number").arg(f.name), fileName, "read");
        digit = true;
        v = v * 10 + quint64(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        throw AppError(KindCorrupt, kSubsystem, DbfMemoRef,
                       QString("Memo field %1 holds no block number").arg(f.name), fileName, "read");
    return quint32(v);
}

void encodeMemoRef(const FieldDesc& f, quint32 block, char* out) {
    memset(out, ' ', size_t(f.width));
    if (block == 0) return;
    // Digits are written backwards from the right end: block 42 in width 10 is eight blanks, then
    // 42. A quint32 has at most 10 digits, the width both header functions require for M.
    for (char* p = out + f.width; block && p > out; block /= 10) *--p = char('0' + block % 10);
}

// Brings a supported value to a Decimal of exactly decimals places. It returns false for
// unsupported types and for values that cannot be held.
bool toDecimal(const QVariant& v, int decimals, Decimal* out) {
    Decimal d;
    switch (v.userType()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::SChar:
            d = Decimal{v.toLongLong(), 0};
            break;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::UChar: {
            qulonglong u = v.toULongLong();
            // A value above the qint64 maximum has no Decimal.
            if (u > qulonglong(std::numeric_limits<qint64>::max())) return false;
            d = Decimal{qint64(u), 0};
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            double x = v.toDouble();
            // The 1e18 bound keeps the integer part within 18 digits.
            if (!std::isfinite(x) || std::fabs(x) >= 1e18) return false;
            // The shortest text that reads back as this double is the number the
            // caller meant (2.675, not 2.67499999...); rounding starts from it.
            char buf[400];
            auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
            if (r.ec != std::errc()) return false;
            return roundedText(std::string(buf, r.ptr), decimals, out);
        }
        case QMetaType::QString:
        case QMetaType::QByteArray: {
            // QString and QByteArray both go through toString. Trimming lets " 12.5 " parse, and
            // blank text is refused instead of being read as zero.
            QByteArray text = v.toString().trimmed().toLatin1();
            if (text.isEmpty()) return false;
            // Digits beyond the field's decimals are rounded off before parsing, so
            // a long fraction still fits the 64 bits of a Decimal.
            return roundedText(text.toStdString(), decimals, out);
        }
        default:
            if (v.userType() == qMetaTypeId<Decimal>()) {
                // Read in place: a copy out of the variant looks the type up under
                // a lock, once per value written.
                d = *static_cast<const Decimal*>(v.constData());
                if (d.scale < 0 || d.scale > 18) return false;
                break;
            }
            return false;
    }
    // Integer and Decimal inputs end here, where rescale moves them to decimals places; doubles
    // and text have already returned through roundedText.
    return d.rescale(decimals, out);
}

// Writes value right-aligned in width bytes with exactly decimals places. It returns false,
// leaving out untouched, when the text is longer than width or the value cannot be brought to that
// scale.
bool formatNumber(const Decimal& value, int width, int decimals, char* out) {
    Decimal d = value;
    if (d.scale != decimals) {
        if (!toDecimal(QVariant::fromValue(value), decimals, &d)) return false;
    }
    // Written from the last digit backwards, at least one digit before the point
    // (0.05, not .05).
    quint64 mag = d.units < 0 ? quint64(0) - quint64(d.units) : quint64(d.units);
    char text[48];
    char* end = text + sizeof text;
    char* p = end;
    // Example: units -5 at 2 decimals. The fraction loop writes 5, then 0, then '.', and then one
    // 0 before the point and the sign, giving "-0.05". In width 8 that is three blanks followed by
    // -0.05.
    for (int i = 0; i < decimals; ++i) {
        *--p = char('0' + mag % 10);
        mag /= 10;
    }
    if (decimals > 0) *--p = '.';
    do {
        *--p = char('0' + mag % 10);
        mag /= 10;
    } while (mag);
    if (d.units < 0) *--p = '-';
    const int len = int(end - p);
    if (len > width) return false;
    memset(out, ' ', size_t(width - len));
    memcpy(out + width - len, p, size_t(len));
    return true;
}

void requireStorableText(const FieldDesc& f, const QVariant& v, const QString& fileName) {
    // Only C and M fields hold text; other types and invalid values pass unchecked.
    if (!v.isValid() || (f.type != 'C' && f.type != 'M')) return;
    QString text = v.toString();
    // A C field keeps its first `width` characters (a surrogate pair is one).
    if (f.type == 'C') {
        // Truncating first means a lacking character past the field's width, which toCp850 never
        // wrote, raises no error. Counting a pair as one matches toCp850, which writes a single
        // '?' for a pair.
        int end = 0;
        for (int kept = 0; end < text.size() && kept < f.width; ++kept)
            end += text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate() ? 2 : 1;
        text.truncate(end);
    }
    const int at = firstLacking(text);
    if (at >= 0)
        throw AppError(KindDataWidth, kSubsystem, DbfCodePage,
                       QString("Field %1 cannot hold the character %2: code page 850 lacks it")
                           .arg(f.name, namedCharacter(text, at)),
                       fileName, "write");
}

// Writes v into the width bytes at out, and throws instead of writing a value the field cannot
// hold. An invalid QVariant clears the field to blanks.
void encodeField(const FieldDesc& f, const QVariant& v, char* out, const QString& fileName) {
    if (!v.isValid()) {
        memset(out, ' ', size_t(f.width));
        return;
    }
    switch (f.type) {
        case 'C': {
            if (!v.canConvert<QString>())
                badArgument(QString("Field %1 takes text").arg(f.name), fileName);
            bool exact = true;
            // A QString is read in place instead of being copied out by toString.
            const int n = v.userType() == QMetaType::QString
                              ? toCp850(*static_cast<const QString*>(v.constData()), out, f.width, &exact)
                              : toCp850(v.toString(), out, f.width, &exact);
            // Only a lossy conversion pays for this check. It finds the first lacking character
            // among those kept and throws, naming it.
            if (!exact) requireStorableText(f, v, fileName);
            memset(out + n, ' ', size_t(f.width - n));
            return;
        }
        case 'N': {
            Decimal d;
            if (!toDecimal(v, f.decimals, &d)) {
                // toDecimal refuses non-numbers and numbers beyond 64 bits; the
                // latter are too wide for any field.
                const QString text = v.toString().trimmed();
                bool tooWide = false;
                // The message depends on why toDecimal failed. A finite double can fail only by
                // being 1e18 or more, plain number text only by its size, and a ULongLong only by
                // passing the qint64 maximum; anything else is reported as not a number.
                switch (v.userType()) {
                    case QMetaType::Double:
                    case QMetaType::Float:
                        tooWide = std::isfinite(v.toDouble());
                        break;
                    case QMetaType::QString:
                    case QMetaType::QByteArray: {
                        int i = text.startsWith('-') || text.startsWith('+') ? 1 : 0;
                        int digits = 0, points = 0;
                        for (; i < text.size(); ++i) {
                            if (text[i].isDigit()) ++digits;
                            else if (text[i] == '.') ++points;
                            else break;
                        }
                        tooWide = i == text.size() && digits > 0 && points <= 1;
                        break;
                    }
                    default:
                        tooWide = v.userType() == QMetaType::ULongLong;
                }
                if (tooWide)
                    throw AppError(KindDataWidth, kSubsystem, DbfNumberWidth,
                                   QString("%1 does not fit field %2 (N %3.%4)")
                                       .arg(text, f.name).arg(f.width).arg(f.decimals), fileName, "write");
                badArgument(QString("Field %1 takes a number, not '%2'").arg(f.name, text), fileName);
            }
            // A number that converts but has more characters than the width is reported as the
            // same kind of error.
            if (!formatNumber(d, f.width, f.decimals, out))
                throw AppError(KindDataWidth, kSubsystem, DbfNumberWidth,
                               QString("%1 does not fit field %2 (N %3.%4)")
                                   .arg(d.toString(), f.name).arg(f.width).arg(f.decimals), fileName, "write");
            return;
        }
        case 'D': {
            QDate date;
            // A date comes as a QDate, a QDateTime or eight-character YYYYMMDD text. Empty text
            // leaves the date null, which gives a blank field.
            if (v.userType() == QMetaType::QDate || v.userType() == QMetaType::QDateTime) {
                date = v.toDate();
            } else if (v.userType() == QMetaType::QString || v.userType() == QMetaType::QByteArray) {
                QString text = v.toString().trimmed();
                if (!text.isEmpty()) {
                    date = QDate::fromString(text, "yyyyMMdd");
                    if (!date.isValid() || text.size() != 8)
                        badArgument(QString("Field %1: '%2' is not a date YYYYMMDD").arg(f.name, text), fileName);
                }
            } else {
                badArgument(QString("Field %1 takes a date").arg(f.name), fileName);
            }
            if (date.isNull()) {
                memset(out, ' ', 8);
                return;
            }
            // The year must fit four digits; year 987 is written as 0987.
            if (!date.isValid() || date.year() < 1 || date.year() > 9999)
                throw AppError(KindDataWidth, kSubsystem, DbfDateYear,
                               QString("Field %1: the year of %2 does not fit").arg(f.name, date.toString(Qt::ISODate)),
                               fileName, "write");
            int year, month, day;
            date.getDate(&year, &month, &day);
            for (int i = 3; i >= 0; --i, year /= 10) out[i] = char('0' + year % 10);
            out[4] = char('0' + month / 10);
            out[5] = char('0' + month % 10);
            out[6] = char('0' + day / 10);
            out[7] = char('0' + day % 10);
            return;
        }
        case 'L': {
            bool value = false;
            switch (v.userType()) {
                case QMetaType::Bool: value = v.toBool(); break;
                case QMetaType::Int:
                case QMetaType::LongLong:
                case QMetaType::UInt:
                // Integer types count as true when nonzero.
                case QMetaType::ULongLong: value = v.toLongLong() != 0; break;
                case QMetaType::QString:
                case QMetaType::QByteArray: {
                    QString t = v.toString().trimmed().toUpper();
                    if (t == "T" || t == "Y" || t == ".T.") value = true;
                    else if (t == "F" || t == "N" || t == ".F." || t.isEmpty()) value = false;
                    else badArgument(QString("Field %1 takes T or F, not '%2'").arg(f.name, t), fileName);
                    break;
                }
                default: badArgument(QString("Field %1 takes a logical").arg(f.name), fileName);
            }
            out[0] = value ? 'T' : 'F';
            return;
        }
        // Memo fields land here as well; encodeField writes no M value, only encodeMemoRef writes
        // block numbers.
        default:
            badArgument(QString("Field %1 cannot be written here").arg(f.name), fileName);
    }
}

}  // namespace engine
