// The plain helpers behind Dataman.
#include "datautil.h"

#include <QTextCodec>
#include <gtest/gtest.h>

#include "engine/field.h"

using namespace datautil;

TEST(DataUtil, MesesEnEjercicio) {
    struct Case {
        QDate start, end;
        int months;
    } cases[] = {
        {{2024, 1, 1}, {2024, 12, 31}, 12},
        {{2023, 7, 1}, {2024, 6, 30}, 12},
        {{2024, 7, 1}, {2024, 12, 31}, 6},
        {{2024, 3, 1}, {2024, 3, 31}, 1},
        {{2024, 3, 31}, {2024, 3, 1}, 1},   // days are ignored
        {{2023, 12, 1}, {2024, 1, 31}, 2},
        {{2023, 7, 1}, {2024, 12, 31}, 18}, // a long first year stays long
    };
    for (const Case& c : cases)
        EXPECT_EQ(mesesEnEjercicio(c.start, c.end), c.months)
            << c.start.toString(Qt::ISODate).toStdString() << " " << c.end.toString(Qt::ISODate).toStdString();
}

TEST(DataUtil, NumberToBoolean) {
    EXPECT_FALSE(numberToBoolean(0));
    EXPECT_FALSE(numberToBoolean(-0.0));
    EXPECT_TRUE(numberToBoolean(1));
    EXPECT_TRUE(numberToBoolean(-3));
    EXPECT_TRUE(numberToBoolean(0.01));
}

TEST(DataUtil, IndexOfSubArrayFindsTheLastExactMatch) {
    const QVector<QVariantList> rows{
        {1, QStringLiteral("1.1"), QStringLiteral("Caja")},
        {2, QStringLiteral("1.1 "), QStringLiteral("Banco")},
        {3, QStringLiteral("1.1"), QStringLiteral("Caja")},
        {4},
        {5, 12},
        {6, QVariant::fromValue(engine::Decimal{1250, 2})},  // an amount read from an N field
    };
    struct Case {
        int col;
        QVariant value;
        int position;
    } cases[] = {
        {3, QStringLiteral("Caja"), 3},   // the later of two rows
        {2, QStringLiteral("1.1 "), 2},   // trailing blanks count
        {2, QStringLiteral("1.1"), 3},
        {2, QStringLiteral("1"), 0},      // a prefix is not equal
        {1, 4, 4},
        {1, 4.0, 4},                      // numbers by value
        {2, QStringLiteral("12"), 0},     // a text never equals a number
        {2, 12, 5},
        {2, QVariant::fromValue(engine::Decimal{125, 1}), 6},  // exact decimals by value
        {2, 12.5, 6},
        {2, QVariant::fromValue(engine::Decimal{1200, 2}), 5},
        {9, 1, 0},                        // no row that long
        {0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(indexOfSubArray(rows, c.col, c.value), c.position)
            << "col " << c.col << " value " << c.value.toString().toStdString();
    EXPECT_EQ(indexOfSubArray({}, 1, 1), 0);
}

TEST(DataUtil, CodificaDecodesStoredNamesAndIsItsOwnInverse) {
    EXPECT_EQ(codifica(QString()), QString());

    // Every character of code page 850 at every position survives the round trip.
    QTextCodec* cp850 = QTextCodec::codecForName("IBM850");
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(static_cast<char>(i));
    const QString text = cp850->toUnicode(all);
    const QString stored = codifica(text);
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_EQ(codifica(stored), text);

    // A stored name built byte by byte from the rule decodes to the name.
    const QByteArray name = "PEREZ Y CIA S.A.";
    QByteArray bytes;
    for (int i = 0; i < name.size(); ++i)
        bytes.append(static_cast<char>(
            (kCodificaInicio + i * kCodificaPaso - static_cast<unsigned char>(name[i])) & 0xFF));
    EXPECT_EQ(codifica(cp850->toUnicode(bytes)), QString::fromLatin1(name));
    EXPECT_NE(cp850->toUnicode(bytes), QString::fromLatin1(name));
}
