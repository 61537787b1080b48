/*
 * These tests pin down shared conventions for dates, month keys and text. They cover how
 * day-month-year text is read and written with two-digit years, how a month packs into a small
 * integer key and is read back inside a fiscal year, and how names compare and sort in Spanish.
 * Each case table is checked entry by entry, with the input streamed as the failure message.
 */
#include "conventions.h"

#include <gtest/gtest.h>

using namespace conventions;

// Digit groups split by any other characters are read as day, month and year. A year of one or two
// digits falls in 1950-2049 (50 becomes 1950, 49 becomes 2049). An impossible day, or fewer than
// three groups, gives the null date.
TEST(Dates, ReadsDayMonthYearSeparatedByAnyNonDigits) {
    struct Case {
        const char* text;
        QDate expected;  // null: the empty date
    } cases[] = {
        {"15-03-24", QDate(2024, 3, 15)},
        {"15/03/1924", QDate(1924, 3, 15)},
        {"1.3.5", QDate(2005, 3, 1)},
        {"31 12 49", QDate(2049, 12, 31)},
        {"01-01-50", QDate(1950, 1, 1)},
        {"01-01-99", QDate(1999, 1, 1)},
        {"01-01-00", QDate(2000, 1, 1)},
        {"  7 de 8 de 2031", QDate(2031, 8, 7)},
        {"01-01-0049", QDate(49, 1, 1)},      // a longer year is taken as written
        {"29-02-23", QDate()},                // no such day
        {"29-02-24", QDate(2024, 2, 29)},
        {"31-04-24", QDate()},
        {"00-01-24", QDate()},
        {"15-13-24", QDate()},
        {"15-03", QDate()},                   // two groups are not a date
        {"", QDate()},
        {"  -  -  ", QDate()},
        {"99999999999-1-1", QDate()},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDate(c.text), c.expected) << c.text;
}

TEST(Dates, FormatsTwoDigitYearsAndReadsThemBack) {
    // formatDate writes dd-MM-yy, and a null date gives the blank mask, which parseDate reads back
    // as null.
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), "05-03-24");
    EXPECT_EQ(formatDate(QDate(1987, 11, 30)), "30-11-87");
    EXPECT_EQ(formatDate(QDate()), "  -  -  ");
    // Stepping 37 days across the whole 1950-2049 window checks the round trip on varied days and
    // months; outside it, two digits would come back in the other century.
    for (QDate d(1950, 1, 1); d.year() < 2050; d = d.addDays(37))
        ASSERT_EQ(parseDate(formatDate(d)), d) << d.toString(Qt::ISODate).toStdString();
}

TEST(Dates, MonthNames) {
    EXPECT_EQ(monthName(1), "Enero");
    EXPECT_EQ(monthName(9), "Septiembre");
    EXPECT_EQ(monthName(12), "Diciembre");
    // Months outside 1-12 give an empty name rather than failing.
    EXPECT_EQ(monthName(0), "");
    EXPECT_EQ(monthName(13), "");
}

// The key is the two-digit year times 100 plus the month: March 2024 is 24*100+3 = 2403, and
// January 2000 is 1.
TEST(MonthKey, BothWays) {
    struct Case {
        QDate date;
        int mes;
    } cases[] = {
        {QDate(2024, 3, 15), 2403}, {QDate(2005, 3, 1), 503}, {QDate(2000, 1, 31), 1},
        {QDate(2049, 12, 1), 4912}, {QDate(2010, 10, 10), 1010},
        // Two-digit years keep to 1950-2049 here too.
        {QDate(1999, 12, 31), 9912}, {QDate(1950, 1, 1), 5001},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mesFromDate(c.date), c.mes);
        EXPECT_EQ(mesYear(c.mes), c.date.year());
        EXPECT_EQ(mesMonth(c.mes), c.date.month());
    }
}

TEST(MonthKey, AFiscalYearAcrossTheTurnOfTheCenturyListsItsMonthsInOrder) {
    const QVector<int> meses = mesesDelEjercicio(QDate(1999, 7, 1), QDate(2000, 6, 30));
    // The keys drop from 9912 to 1, so their order comes from the fiscal year, not from sorting
    // them; the loop checks that the months' dates rise.
    EXPECT_EQ(meses, (QVector<int>{9907, 9908, 9909, 9910, 9911, 9912, 1, 2, 3, 4, 5, 6}));
    for (int i = 1; i < meses.size(); ++i)
        EXPECT_LT(QDate(mesYear(meses[i - 1]), mesMonth(meses[i - 1]), 1),
                  QDate(mesYear(meses[i]), mesMonth(meses[i]), 1))
            << meses[i - 1] << " before " << meses[i];
    EXPECT_EQ(mesesDelEjercicio(QDate(2024, 3, 15), QDate(2024, 3, 20)), QVector<int>{2403});
    // An end before the start yields no months.
    EXPECT_TRUE(mesesDelEjercicio(QDate(2024, 3, 15), QDate(2024, 2, 1)).isEmpty());
}

TEST(MonthKey, KeysAreReadInsideTheFiscalYear) {
    const QDate ini(1999, 7, 1), fin(2000, 6, 30);
    EXPECT_EQ(mesEnEjercicio(9908, ini, fin), QDate(1999, 8, 1));
    EXPECT_EQ(mesEnEjercicio(2, ini, fin), QDate(2000, 2, 1));
    EXPECT_EQ(mesEnEjercicio(1, ini, fin), QDate(2000, 1, 1));
    // 9901 would be January 1999, before the July 1999 start, so it has no date inside this fiscal
    // year.
    EXPECT_FALSE(mesEnEjercicio(9901, ini, fin).isValid());
    EXPECT_EQ(mesEnEjercicio(503, QDate(2005, 1, 1), QDate(2005, 12, 31)), QDate(2005, 3, 1));
}

// Only trailing blanks are ignored; leading blanks and letter case still make texts differ.
TEST(Text, ComparisonIsExactUpToTrailingBlanks) {
    EXPECT_TRUE(textEquals("Caja", "Caja   "));
    EXPECT_TRUE(textEquals("", "   "));
    EXPECT_FALSE(textEquals("Caja", "Caja y Bancos"));
    EXPECT_FALSE(textEquals("Caja y Bancos", "Caja"));
    EXPECT_FALSE(textEquals(" Caja", "Caja"));
    EXPECT_FALSE(textEquals("caja", "Caja"));
}

TEST(Text, SpanishCollation) {
    QStringList names{"Ñandú SA", "Nogal SRL", "nube", "Zárate", "Álvarez", "Ocampo", "avila"};
    sortSpanish(names);
    // Accents and case do not affect the order, and Ñ sorts after every N word.
    EXPECT_EQ(names, (QStringList{"Álvarez", "avila", "Nogal SRL", "nube", "Ñandú SA", "Ocampo",
                                  "Zárate"}));
}
