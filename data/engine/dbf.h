// The DBF table file: its header, its field descriptors and the text form of
// each field type in a record.
//
// We write the FoxPro 2 layout and read it and its dBASE III relatives. All
// multi-byte numbers in the header are little-endian and decoded by hand. A
// decoder is given the bytes and their count and checks every length against
// that count before it reads; it never trusts a header field it has not
// validated, so a damaged or foreign file is refused with an AppError of kind
// KindCorrupt naming the file, never read out of bounds.
//
// Header (32 bytes):
//
//   OFFSET SIZE DESCRIPTION
//   0      1    version: 0x03 no memo, 0xF5 FoxPro 2 with FPT memo (what we write);
//               0x83 and 0x8B (dBASE III/IV with memo) are read too
//   1      3    date of last update: year - 1900, month, day
//   4      4    record count (uint32 LE)
//   8      2    header length: bytes before the first record (uint16 LE)
//   10     2    record length, deletion flag included (uint16 LE)
//   12     16   reserved (zero)
//   28     1    table flags: 0x01 when the table has a structural CDX (its
//               same-named index file, which other programs then open with it);
//               we set and clear that bit with the file, other bits stay zero
//   29     1    code page mark: 0x02 = code page 850 (what we write), 0x01 = 437,
//               0x03 = 1252, 0x00 = unmarked
//   30     2    reserved (zero)
//
// Field descriptors follow, 32 bytes each, until a 0x0D terminator byte:
//
//   OFFSET SIZE DESCRIPTION
//   0      11   name, ASCII, NUL-padded (at most 10 characters)
//   11     1    type: C text, N number, F number (read as N), D date, L logical,
//               M memo
//   12     4    offset of the field in the record (FoxPro; others write 0). Not
//               trusted: offsets are recomputed from the widths
//   16     1    width in bytes
//   17     1    decimals (N only)
//   18     14   reserved (zero)
//
// The header length may exceed the terminator (some writers reserve space);
// records start at the header length in any case.
//
// Records: `record count` records of `record length` bytes each, then an
// optional 0x1A end-of-file byte. Byte 0 of a record is the deletion flag (' '
// live, '*' deleted by another program; we never delete), then the fields in
// descriptor order:
//
//   TYPE WIDTH  TEXT IN THE RECORD
//   C    1-254  code page 850 text, blank-padded on the right
//   N    1-20   number right-aligned, blank-padded on the left, '-' sign, '.' and
//               exactly `decimals` digits after it; all blanks = no value (0)
//   D    8      YYYYMMDD; all blanks = empty date (so is any text that is not a
//               date that exists, which other writers leave)
//   L    1      'T' or 'F' (also 'Y'/'N', '?', blank = false on reading)
//   M    10     block number in the FPT file as right-aligned digits; blank or 0
//               = no memo (FoxPro 2 writes the number as text, not binary)
#pragma once

#include "field.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariant>

namespace engine {

constexpr unsigned char kDbfVersionPlain = 0x03;
constexpr unsigned char kDbfVersionFoxMemo = 0xF5;
constexpr unsigned char kCodePage850Mark = 0x02;
constexpr int kDbfHeaderPrefix = 32;
constexpr int kFieldDescSize = 32;

struct DbfHeader {
    unsigned char version = kDbfVersionPlain;
    QDate lastUpdate;
    quint32 recordCount = 0;
    int headerLength = 0;
    int recordLength = 0;
    unsigned char codePageMark = kCodePage850Mark;
    FieldList fields;

    bool hasMemo() const;
};

// The length of the header declared by its first 32 bytes, or an AppError when
// fewer than 32 bytes are there. The caller then reads that many bytes.
int declaredHeaderLength(const char* data, qint64 size, const QString& fileName);

// Decodes and validates the header from [data, data + size), which must hold
// the whole header (declaredHeaderLength bytes). Throws KindCorrupt naming fileName.
DbfHeader decodeDbfHeader(const char* data, qint64 size, const QString& fileName);

// Checks that a file of fileSize bytes holds every record the header counts.
// Bytes beyond them are tolerated: an append that died between writing its
// record and its count leaves one, and the next append overwrites it.
void checkDbfDataSize(const DbfHeader& header, qint64 fileSize, const QString& fileName);

// Checks a field list for a new table (names, types, widths), upper-cases the
// names and fills the offsets. Throws KindArgument.
void prepareFieldList(FieldList& fields);

// Header bytes for a new table with these (prepared) fields and no records,
// terminator included.
QByteArray encodeDbfHeader(const DbfHeader& header);

// The header's last-update date and record count: the 7 bytes at offset 1.
void encodeCountAndDate(quint32 count, const QDate& date, char* out);

// Byte 28 of the header and its structural-index bit.
constexpr int kDbfFlagsOffset = 28;
constexpr unsigned char kDbfFlagStructuralIndex = 0x01;

// Sets or clears the structural-index bit of the table open on `fd` (read and
// write), leaving the other bits as they are; writes nothing when the bit is
// already right. The caller holds the table exclusively or locked whole.
void writeStructuralIndexFlag(int fd, bool on, const QString& fileName);

// A record of blanks: every field's empty value.
QByteArray blankRecord(int recordLength);

// Value of a non-memo field from its bytes in a record (field.width bytes at
// data): C as QString padded to the width; N as qlonglong when it has no
// decimals, else as Decimal at the field's scale; D as QDate (null when blank);
// L as bool. An N field whose text is not a number raises KindCorrupt naming
// fileName: a wrong amount read as 0 would be worse than the error.
QVariant decodeField(const FieldDesc& field, const char* data, const QString& fileName);

// The date of the 8 bytes of a D field; null when they are blank or not a date
// that exists (another writer's junk, "20230230"). Reading and keying both take
// such a field for the empty date.
QDate decodeDate(const char* data);

// True when the text of an N field (blanks and NULs around it) is a number, however
// many digits it has: a sign, digits and at most one point.
bool isNumberText(const char* data, int size);

// The block number a memo field holds; 0 for none. A field that holds no
// number raises KindCorrupt.
quint32 decodeMemoRef(const FieldDesc& field, const char* data, const QString& fileName);
void encodeMemoRef(const FieldDesc& field, quint32 block, char* out);

// Writes a value into field.width bytes at out. An invalid QVariant writes the
// field's blank. Accepted values:
//   C: any value with a text form; cut or blank-padded to the width. A character
//      code page 850 lacks, in the part kept, raises KindDataWidth (never a '?').
//   N: qlonglong/int and other integers, Decimal, double (taken at its shortest
//      decimal form), numeric text; rounded half away from zero to the field's
//      decimals. Too wide for the field: KindDataWidth (never asterisks).
//   D: QDate (null = blank) or text YYYYMMDD / blank
//   L: bool, integers (0 = false), text T/F/Y/N
// Any other value raises KindArgument. M fields are written by the table.
void encodeField(const FieldDesc& field, const QVariant& value, char* out,
                 const QString& fileName = {});

// Raises the refusal of a text for C or M field `field` when the part of it that
// the field keeps has a character code page 850 lacks; nothing otherwise.
void requireStorableText(const FieldDesc& field, const QVariant& value, const QString& fileName = {});

// A value as an exact number at `decimals` places, rounding half away from zero.
// Returns false for values that are not numbers.
bool toDecimal(const QVariant& value, int decimals, Decimal* out);

// The number right-aligned in `width` bytes with exactly `decimals` decimals.
// False when it does not fit.
bool formatNumber(const Decimal& value, int width, int decimals, char* out);

}  // namespace engine
