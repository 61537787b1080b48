// The byte-level codecs: code page 850, the text of N/D/L fields, and the
// validation of DBF and FPT headers. These are what every table read and
// write rests on, so each case is a value an accountant could hit.
#include "engine/bytes.h"
#include "engine/codepage.h"
#include "engine/dbf.h"
#include "engine/fpt.h"
#include "testsupport.h"

#include <QDate>

using namespace engine;
using testsupport::errorOf;
using testsupport::field;

// ---------------------------------------------------------------- code page 850

TEST(CodePage850, SpanishLettersMapToTheirBytes) {
    // Each case pairs a character, written as UTF-8 in the source, with the one code page 850 byte
    // it must encode to and decode from.
    const struct {
        const char* utf8;
        unsigned char byte;
    } cases[] = {
        {"ñ", 0xA4}, {"Ñ", 0xA5}, {"á", 0xA0}, {"é", 0x82}, {"í", 0xA1}, {"ó", 0xA2},
        {"ú", 0xA3}, {"ü", 0x81}, {"Á", 0xB5}, {"É", 0x90}, {"Í", 0xD6}, {"Ó", 0xE0},
        {"Ú", 0xE9}, {"Ü", 0x9A}, {"¿", 0xA8}, {"¡", 0xAD}, {"º", 0xA7}, {"ª", 0xA6},
    };
    // Both directions are checked for each character, so a mapping that worked only one way fails
    // on that character's own line.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(toCp850(text), QByteArray(1, char(c.byte))) << c.utf8;
        EXPECT_EQ(fromCp850(QByteArray(1, char(c.byte))), text) << c.utf8;
    }
    const QString sentence = QString::fromUtf8("Año fiscal: CAÑADA DE GÓMEZ, pingüino, ¿Útil?");
    // The flag starts false, so the EXPECT_TRUE below passes only if toCp850 itself sets it on a
    // lossless encoding.
    bool lossless = false;
    EXPECT_EQ(fromCp850(toCp850(sentence, &lossless)), sentence);
    EXPECT_TRUE(lossless);
}

// Every byte decodes (foreign tables may hold any), matches Python's cp850
// codec, and encodes back to itself.
TEST(CodePage850, AllBytesDecodeAsPythonDoesAndRoundTrip) {
    // All 256 byte values in order: decoding them and encoding the result must give the same 256
    // bytes back, so no two bytes share a character.
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = char(i);
    const QString text = fromCp850(all);
    EXPECT_EQ(toCp850(text), all);
    // Python's standard cp850 codec decodes the same bytes and writes them as UTF-8; ASSERT_EQ
    // stops the test if the interpreter failed rather than comparing against empty output.
    auto ref = testsupport::python("import sys; sys.stdout.buffer.write(bytes(range(256)).decode('cp850').encode('utf-8'))");
    ASSERT_EQ(ref.exitCode, 0) << ref.err.constData();
    EXPECT_EQ(text, QString::fromUtf8(ref.out.constData(), ref.out.size()));
}

TEST(CodePage850, CharactersOutsideThePageBecomeOneQuestionMark) {
    // Starts true, the opposite of the other test, so the EXPECT_FALSE below shows toCp850 clears
    // it once a character has no byte.
    bool lossless = true;
    // A euro sign and an emoji (a surrogate pair) each become one '?'.
    EXPECT_EQ(toCp850(QString::fromUtf8("5 € 😀 ñ"), &lossless), QByteArray("5 ? ? \xA4"));
    EXPECT_FALSE(lossless);
}

// ---------------------------------------------------------------- N fields

struct NumberCase {
    // Width counts every character, including the sign and the decimal point; decimals is how many
    // of them follow the point.
    int width, decimals;
    QVariant value;
    const char* text;  // expected field text, or nullptr when it must not fit
};

TEST(NumberField, WritesExactTextRoundingHalfAwayFromZero) {
    // Each value is encoded into a field of the given width and decimals. Halves round away from
    // zero, as in "2.5" to 3 and "-0.00005" to -0.0001, while "0.000049999" stays below the half
    // and gives 0.0000. The widest 64-bit value fits a 20-wide field with one leading blank.
    const NumberCase cases[] = {
        {16, 2, QVariant::fromValue(Decimal::fromCents(-123456)), "        -1234.56"},
        {16, 2, QVariant(qlonglong(0)), "            0.00"},
        {8, 2, QVariant(QString("12.345")), "   12.35"},
        {8, 2, QVariant(QString("-12.345")), "  -12.35"},
        {8, 2, QVariant(QString(" 7 ")), "    7.00"},
        {8, 2, QVariant(2.675), "    2.68"},   // the double nearest 2.675 lies below it
        {8, 2, QVariant(-0.005), "   -0.01"},
        {8, 2, QVariant(0.1 + 0.2), "    0.30"},
        {8, 2, QVariant(0.05), "    0.05"},
        {5, 0, QVariant(42), "   42"},
        {5, 0, QVariant(-9999), "-9999"},
        {5, 0, QVariant(QString("2.5")), "    3"},
        {5, 0, QVariant(100000), nullptr},
        {5, 0, QVariant(-10000), nullptr},
        {5, 2, QVariant(QString("99.995")), nullptr},  // rounds to 100.00: six characters
        {20, 0, QVariant(qlonglong(9223372036854775807LL)), " 9223372036854775807"},
        {20, 0, QVariant(QString("99999999999999999999")), nullptr},
        {16, 2, QVariant(1e300), nullptr},
        {12, 4, QVariant(QString("0.000049999")), "      0.0000"},
        {12, 4, QVariant(QString("-0.00005")), "     -0.0001"},
    };
    for (const NumberCase& c : cases) {
        const FieldDesc f = field("IMPORTE", 'N', c.width, c.decimals);
        // Prefilling with '#' lets a refused value prove that encodeField left the buffer
        // untouched.
        QByteArray out(c.width, '#');
        if (c.text) {
            encodeField(f, c.value, out.data());
            EXPECT_EQ(out, QByteArray(c.text)) << c.value.toString().toStdString();
        } else {
            // A value that does not fit must raise KindDataWidth rather than be cut or written as
            // asterisks.
            AppError e = errorOf([&] { encodeField(f, c.value, out.data(), "x.dbf"); });
            EXPECT_EQ(e.kind, KindDataWidth) << c.value.toString().toStdString();
            EXPECT_EQ(out, QByteArray(c.width, '#')) << "nothing written";
        }
    }
}

TEST(NumberField, RefusesValuesThatAreNotNumbers) {
    const FieldDesc f = field("IMPORTE", 'N', 10, 2);
    QByteArray out(10, ' ');
    // A comma decimal separator, letters, a boolean and a date are all refused with KindArgument,
    // not read as zero.
    for (const QVariant& v : {QVariant(QString("12,50")), QVariant(QString("abc")), QVariant(true),
                              QVariant(QDate(2024, 1, 1))})
        EXPECT_EQ(errorOf([&] { encodeField(f, v, out.data()); }).kind, KindArgument)
            << v.toString().toStdString();
}

TEST(NumberField, ReadsExactValues) {
    const FieldDesc amount = field("IMPORTE", 'N', 10, 2);
    const FieldDesc count = field("ITEM", 'N', 5, 0);
    // The text is read to an exact Decimal counted in cents, so "-1234.56" gives -123456 with no
    // double in between.
    EXPECT_EQ(decodeField(amount, "  -1234.56", "x").value<Decimal>().cents(), -123456);
    EXPECT_EQ(decodeField(amount, "       .05", "x").value<Decimal>().cents(), 5);
    // An all-blank numeric field reads as zero, for both decimal and whole-number fields.
    EXPECT_EQ(decodeField(amount, "          ", "x").value<Decimal>().cents(), 0);
    EXPECT_EQ(decodeField(amount, "        12", "x").value<Decimal>(), Decimal::fromCents(1200));
    EXPECT_EQ(decodeField(field("BIG", 'N', 20, 2), "  999999999999999999", "x").value<Decimal>(),
              (Decimal{999999999999999999LL, 0}));  // exact, without overflowing into cents
    // The widest numbers the table writes read back; one beyond 64 bits is refused.
    const FieldDesc wide = field("ID", 'N', 20, 0);
    // A field with no decimals reads as qlonglong, not Decimal; both signs of the 19-digit
    // extremes that still fit in 64 bits read back exactly.
    EXPECT_EQ(decodeField(wide, " 9223372036854775807", "x"), QVariant(qlonglong(9223372036854775807LL)));
    EXPECT_EQ(decodeField(wide, "-9223372036854775807", "x"), QVariant(qlonglong(-9223372036854775807LL)));
    // One more than the largest 64-bit value cannot be held, so it is refused as damage instead of
    // wrapping.
    EXPECT_EQ(errorOf([&] { decodeField(wide, " 9223372036854775808", "x"); }).kind, KindCorrupt);
    EXPECT_EQ(decodeField(count, "   42", "x"), QVariant(qlonglong(42)));
    EXPECT_EQ(decodeField(count, "     ", "x"), QVariant(qlonglong(0)));
    // Asterisks are another program's overflow: an error, not a silent zero.
    AppError e = errorOf([&] { decodeField(amount, "**********", "libro.dbf"); });
    EXPECT_EQ(e.kind, KindCorrupt);
    EXPECT_EQ(e.fileName, "libro.dbf");
}

TEST(NumberField, EveryCentAmountRoundTrips) {
    const FieldDesc f = field("IMPORTE", 'N', 16, 2);
    // The amounts cover zero, both signs, a whole-unit boundary and values with many digits; each
    // is written to a 16-wide N(16,2) field and must decode to the same cents.
    for (qint64 cents : {0LL, 1LL, -1LL, 99LL, -100LL, 123456789LL, -999999999999LL, 9999999999999LL}) {
        QByteArray out(16, ' ');
        encodeField(f, QVariant::fromValue(Decimal::fromCents(cents)), out.data());
        EXPECT_EQ(decodeField(f, out.constData(), "x").value<Decimal>().cents(), cents) << out.constData();
    }
}

// ---------------------------------------------------------------- D, L, C, memo refs

TEST(OtherFields, DatesLogicalsAndTextReadAndWrite) {
    const FieldDesc d = field("FECHA", 'D', 8);
    const FieldDesc l = field("CERRADO", 'L', 1);
    const FieldDesc c = field("DETALLE", 'C', 6);
    QByteArray out(8, ' ');
    // 29 February 2024 exists because 2024 is a leap year, so it is written as yyyyMMdd and read
    // back unchanged.
    encodeField(d, QDate(2024, 2, 29), out.data());
    EXPECT_EQ(out, "20240229");
    EXPECT_EQ(decodeField(d, out.constData(), "x").toDate(), QDate(2024, 2, 29));
    // An invalid QDate writes eight blanks, and blanks read back as a null date.
    encodeField(d, QDate(), out.data());
    EXPECT_EQ(out, "        ");
    EXPECT_TRUE(decodeField(d, "        ", "x").toDate().isNull());
    EXPECT_TRUE(decodeField(d, "20230230", "x").toDate().isNull());  // no such day
    EXPECT_EQ(errorOf([&] { encodeField(d, QString("2024-01-01"), out.data()); }).kind, KindArgument);

    // Only 'T', 't' and 'Y' of these read as true; 'F', a blank and an unknown byte such as '?'
    // all read as false.
    for (auto [byte, value] : {std::pair{'T', true}, {'t', true}, {'Y', true}, {'F', false}, {' ', false}, {'?', false}})
        EXPECT_EQ(decodeField(l, &byte, "x").toBool(), value) << byte;
    char b = ' ';
    encodeField(l, true, &b);
    EXPECT_EQ(b, 'T');

    QByteArray text(6, '#');
    // "Peña Hnos" has nine characters but the field is six wide, so only "Peña H" is stored, with
    // the ñ as its single byte.
    encodeField(c, QString::fromUtf8("Peña Hnos"), text.data());
    EXPECT_EQ(text, QByteArray("Pe\xA4" "a H"));  // cut to the width
    // The shorter text overwrites the whole field; the four bytes after "ab" become blanks, and
    // decoding keeps them.
    encodeField(c, QString("ab"), text.data());
    EXPECT_EQ(decodeField(c, text.constData(), "x").toString(), "ab    ");  // padded as stored

    const FieldDesc m = field("NOTA", 'M', 10);
    char ref[10];
    // A memo block number is stored right-justified in the reference field's ten characters; a
    // blank reference reads as block 0, and a non-digit inside the digits is refused as damage.
    encodeMemoRef(m, 1234, ref);
    EXPECT_EQ(QByteArray(ref, 10), "      1234");
    EXPECT_EQ(decodeMemoRef(m, ref, "x"), 1234u);
    EXPECT_EQ(decodeMemoRef(m, "          ", "x"), 0u);
    EXPECT_EQ(errorOf([&] { decodeMemoRef(m, "   12x4   ", "x"); }).kind, KindCorrupt);
}

// ---------------------------------------------------------------- headers

namespace {
QByteArray sampleHeader() {
    // FECHA and NOTA take their default widths, 8 and 10, which the record length below relies on.
    FieldList fields{field("CODIGO", 'C', 15), field("IMPORTE", 'N', 16, 2), field("FECHA", 'D'),
                     field("NOTA", 'M')};
    prepareFieldList(fields);
    DbfHeader h;
    h.version = kDbfVersionFoxMemo;
    h.fields = fields;
    // One leading byte per record plus the four field widths: 1 + 15 + 16 + 8 + 10 = 50.
    h.recordLength = 1 + 15 + 16 + 8 + 10;
    h.lastUpdate = QDate(2024, 5, 1);
    return encodeDbfHeader(h);
}
}  // namespace

TEST(DbfHeaderDecoder, ReadsWhatItWrites) {
    const QByteArray bytes = sampleHeader();
    DbfHeader h = decodeDbfHeader(bytes.constData(), bytes.size(), "t.dbf");
    EXPECT_EQ(h.version, kDbfVersionFoxMemo);
    EXPECT_EQ(h.codePageMark, kCodePage850Mark);
    // A 32-byte file header, one 32-byte descriptor for each of the four fields, and one
    // terminator byte: 161.
    EXPECT_EQ(h.headerLength, 32 + 4 * 32 + 1);
    EXPECT_EQ(h.recordLength, 50);
    ASSERT_EQ(h.fields.size(), 4);
    EXPECT_EQ(h.fields[1].name, "IMPORTE");
    // IMPORTE follows the leading record byte and the 15 bytes of CODIGO, so it starts at offset
    // 16.
    EXPECT_EQ(h.fields[1].offset, 16);
    EXPECT_EQ(h.fields[1].decimals, 2);
    EXPECT_EQ(h.lastUpdate, QDate(2024, 5, 1));
    EXPECT_TRUE(h.hasMemo());
}

TEST(DbfHeaderDecoder, RefusesDamagedHeadersNamingTheFile) {
    // Each case damages a fresh copy of the sample header in one way. Descriptor n starts at byte
    // 32 + 32·n, its type byte at 11, its width at 16 and its decimals at 17, so the date case
    // gives FECHA a width of 9 and the decimals case gives IMPORTE as many decimals as its width.
    const struct {
        const char* what;
        std::function<void(QByteArray&)> damage;
    } cases[] = {
        {"truncated below 32 bytes", [](QByteArray& b) { b.truncate(20); }},
        {"truncated header", [](QByteArray& b) { b.truncate(b.size() - 40); }},
        {"not a table", [](QByteArray& b) { b[0] = 'H'; }},
        {"record length off", [](QByteArray& b) { putLe16(b.data() + 10, 60); }},
        {"descriptors past the header", [](QByteArray& b) { putLe16(b.data() + 8, 32 + 2 * 32); }},
        {"no terminator", [](QByteArray& b) { b[b.size() - 1] = 'X'; }},
        {"unknown type", [](QByteArray& b) { b[32 + 11] = 'Q'; }},
        {"date width", [](QByteArray& b) { b[32 + 2 * 32 + 16] = 9; }},
        {"decimals >= width", [](QByteArray& b) { b[32 + 32 + 17] = 16; }},
        {"header length too small", [](QByteArray& b) { putLe16(b.data() + 8, 10); }},
    };
    for (const auto& c : cases) {
        QByteArray bytes = sampleHeader();
        c.damage(bytes);
        // Whatever the damage, the error must be KindCorrupt and carry the file name given to the
        // decoder.
        AppError e = errorOf([&] { decodeDbfHeader(bytes.constData(), bytes.size(), "libro.dbf"); });
        EXPECT_EQ(e.kind, KindCorrupt) << c.what;
        EXPECT_EQ(e.fileName, "libro.dbf") << c.what;
    }
}

TEST(DbfHeaderDecoder, DataSizeMustHoldEveryCountedRecord) {
    const QByteArray bytes = sampleHeader();
    DbfHeader h = decodeDbfHeader(bytes.constData(), bytes.size(), "t.dbf");
    h.recordCount = 3;
    // A file exactly the header plus three records passes; a longer file also passes, but one byte
    // short is refused because the last counted record would be cut.
    const qint64 exact = h.headerLength + 3 * h.recordLength;
    checkDbfDataSize(h, exact, "t.dbf");
    checkDbfDataSize(h, exact + 1 + h.recordLength, "t.dbf");  // an uncounted append left behind
    EXPECT_EQ(errorOf([&] { checkDbfDataSize(h, exact - 1, "t.dbf"); }).kind, KindCorrupt);
}

TEST(FptDecoder, HeaderAndBlockBounds) {
    QByteArray head(512, '\0');
    head[3] = 8;   // next free block 8
    head[7] = 64;  // 64-byte blocks: the header fills blocks 0-7
    FptHeader h = decodeFptHeader(head.constData(), head.size(), "m.fpt");
    EXPECT_EQ(h.blockSize, 64);
    EXPECT_EQ(h.firstBlock(), 8u);
    // A header shorter than 512 bytes is refused, and so is a block size of zero.
    EXPECT_EQ(errorOf([&] { decodeFptHeader(head.constData(), 100, "m.fpt"); }).kind, KindCorrupt);
    QByteArray zero = head;
    zero[7] = 0;
    EXPECT_EQ(errorOf([&] { decodeFptHeader(zero.constData(), 512, "m.fpt"); }).kind, KindCorrupt);

    // As the assertion below reads them, bytes 4 to 7 give a length of 5, which exactly matches
    // the five data bytes that follow.
    const char block[] = {0, 0, 0, 1, 0, 0, 0, 5, 'h', 'o', 'l', 'a', '!'};
    EXPECT_EQ(decodeMemoBlockHead(block, sizeof block, 8, h, "m.fpt").length, 5u);
    // With one byte removed, the stated length runs past the buffer, which is refused as damage
    // naming the file.
    AppError e = errorOf([&] { decodeMemoBlockHead(block, sizeof block - 1, 8, h, "m.fpt"); });
    EXPECT_EQ(e.kind, KindCorrupt);
    EXPECT_EQ(e.fileName, "m.fpt");
    // Four bytes are fewer than the eight-byte block head, so block 9 is refused; block 2 lies
    // inside blocks 0 to 7, which the header fills, so it cannot start a memo.
    EXPECT_EQ(errorOf([&] { decodeMemoBlockHead(block, 4, 9, h, "m.fpt"); }).kind, KindCorrupt);
    EXPECT_EQ(errorOf([&] { decodeMemoBlockHead(block, sizeof block, 2, h, "m.fpt"); }).kind, KindCorrupt);
}
