// Posting and reversal of lines on the monthly totals, for masks of several
// shapes: every level of the account's chain gets the amount in the line's
// month, a reversal takes it off again and frees the row it emptied.
#include "anio.h"
#include "textos.h"

using namespace anio;

namespace {

struct Forma {
    int mask;
    QString hoja;           // a postable account at the mask's deepest level
    QStringList cadena;     // the account and its ancestors
    QString contra;         // another postable account
};

const Forma kFormas[] = {
    {111220, "1.1.1.01.01", {"1.1.1.01.01", "1.1.1.01.00", "1.1.1.00.00", "1.1.0.00.00", "1.0.0.00.00"}, "2.1.1.01.01"},
    {222000, "01.01.01", {"01.01.01", "01.01.00", "01.00.00"}, "02.01.01"},
    {323000, "001.01.001", {"001.01.001", "001.01.000", "001.00.000"}, "002.01.001"},
    {111111, "1.1.1.1.1.1", {"1.1.1.1.1.1", "1.1.1.1.1.0", "1.1.1.1.0.0", "1.1.1.0.0.0", "1.1.0.0.0.0", "1.0.0.0.0.0"},
     "2.1.1.1.1.1"},
};

class Masks : public ::testing::TestWithParam<Forma> {};

TEST_P(Masks, PostingReachesEveryAncestorAndReversalFreesTheRows) {
    const Forma f = GetParam();
    Cliente cli(f.mask, {2005}, {f.hoja, f.contra});
    journal::Diario d = cli.diario(2005);

    // 15 March 2005 is month 503; a credit goes to HABER.
    const journal::Guardado g1 =
        d.guardar(asiento(QDate(2005, 3, 15), {debe(f.hoja, c("100.00")), haber(f.contra, c("100.00"))}));
    ASSERT_TRUE(g1.ok()) << journal::mensaje(g1.razon).texto.toStdString();
    QMap<QString, QString> b = cli.balance(2005);
    for (const QString& code : f.cadena) EXPECT_EQ(b.value(code + " 503"), "100.00/0.00") << code.toStdString();
    EXPECT_EQ(b.value(f.contra + " 503"), "0.00/100.00");
    const int filas = b.size();

    // A second line of the account in the month adds to the same rows.
    const journal::Guardado g2 =
        d.guardar(asiento(QDate(2005, 3, 31), {debe(f.contra, c("40.00")), haber(f.hoja, c("40.00"))}, 2));
    ASSERT_TRUE(g2.ok());
    b = cli.balance(2005);
    EXPECT_EQ(b.size(), filas);
    for (const QString& code : f.cadena) EXPECT_EQ(b.value(code + " 503"), "100.00/40.00");
    EXPECT_TRUE(cli.verificar(2005).isEmpty()) << cli.verificar(2005).join('\n').toStdString();

    // Reversing the first entry leaves the second's credit; reversing both frees
    // every row, and a later posting reuses them instead of appending.
    ASSERT_TRUE(d.eliminarAsiento(g1.id).ok());
    b = cli.balance(2005);
    for (const QString& code : f.cadena) EXPECT_EQ(b.value(code + " 503"), "0.00/40.00");
    ASSERT_TRUE(d.eliminarAsiento(g2.id).ok());
    EXPECT_TRUE(cli.balance(2005).isEmpty());
    const quint32 records = cli.registros(2005, "balance");
    ASSERT_TRUE(d.guardar(asiento(QDate(2005, 4, 1), {debe(f.hoja, 1), haber(f.contra, 1)})).ok());
    EXPECT_EQ(cli.registros(2005, "balance"), records);
    EXPECT_TRUE(cli.verificar(2005).isEmpty()) << cli.verificar(2005).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Journal, Masks, ::testing::ValuesIn(kFormas),
                         [](const ::testing::TestParamInfo<Forma>& i) { return std::to_string(i.param.mask); });

// The reversal of a line uses that line's own month: an entry whose lines were
// written in two months (as a year converted from elsewhere may hold) comes off
// both months, not twice off the first line's.
TEST(Totales, ReversalUsesEachLinesOwnMonth) {
    Cliente cli(111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01"});
    journal::Diario d = cli.diario(2024);
    const journal::Guardado g =
        d.guardar(asiento(QDate(2024, 1, 10), {debe("1.1.1.01.01", c("5.00")), haber("2.1.1.01.01", c("5.00"))}));
    ASSERT_TRUE(g.ok());
    {
        dbserver mov(QDir(cli.year(2024)).filePath("asimovim"), QDir(cli.year(2024)).filePath("asimovim"));
        mov.setOrder("iditem");
        ASSERT_TRUE(mov.seek(QString("%1%2").arg(g.id, 8).arg(2, 4)));
        ASSERT_TRUE(mov.RLock());
        mov.set("FECHA", QDate(2024, 2, 10));
    }
    ASSERT_TRUE(d.recalcularBalance().ok());
    EXPECT_EQ(cli.balance(2024).value("2.1.1.01.01 2402"), "0.00/5.00");
    ASSERT_TRUE(d.eliminarAsiento(g.id).ok());
    EXPECT_TRUE(cli.balance(2024).isEmpty());
}

// modificaBalance appends a row per level for a month not yet there, even with
// blank rows to reuse; shouldClose compares the account's sums over the year.
TEST(Totales, ModificaBalanceAndShouldClose) {
    Cliente cli(111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01", "4.1.1.01.01"});
    journal::Diario d = cli.diario(2024);
    const journal::Guardado g =
        d.guardar(asiento(QDate(2024, 5, 2), {debe("1.1.1.01.01", c("500.00")), haber("2.1.1.01.01", c("500.00"))}));
    ASSERT_TRUE(d.eliminarAsiento(g.id).ok());  // ten blank rows now
    const quint32 antes = cli.registros(2024, "balance");
    ASSERT_TRUE(d.modificaBalance("1.1.1.01.01", c("500.00"), 2406).ok());
    EXPECT_EQ(cli.registros(2024, "balance"), antes + 5);
    EXPECT_TRUE(d.shouldClose("1.1.1.01.01"));
    ASSERT_TRUE(d.modificaBalance("1.1.1.01.01", -c("500.00"), 2407).ok());
    EXPECT_FALSE(d.shouldClose("1.1.1.01.01"));
    EXPECT_FALSE(d.shouldClose("4.1.1.01.01"));  // no rows at all
    // An amount of 0 still makes its rows.
    ASSERT_TRUE(d.modificaBalance("4.1.1.01.01", Centavos(), 2408).ok());
    EXPECT_EQ(cli.balance(2024).value("4.1.1.01.01 2408"), "0.00/0.00");
}

// What the journal writes is read the same by an independent DBF reader.
TEST(Totales, IndependentReaderSeesTheTotals) {
    Cliente cli(111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01"});
    ASSERT_TRUE(cli.diario(2024)
                    .guardar(asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", c("1234567.89")),
                                                         haber("2.1.1.01.01", c("1234567.89"))}))
                    .ok());
    const QStringList rows = testsupport::dbfread::rows(QDir(cli.year(2024)).filePath("balance.dbf"),
                                                         {"CUENTA", "MES", "DEBE", "HABER"});
    EXPECT_TRUE(rows.contains("CUENTA=1.0.0.00.00|MES=2403|DEBE=1234567.89|HABER=0.0")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.contains("CUENTA=2.1.1.01.01|MES=2403|DEBE=0.0|HABER=1234567.89"));
}

}  // namespace

namespace {

// A reversal whose rows are missing passes over them rather than writing
// negative totals.
TEST(Totales, ReversalWithoutItsRowsLeavesNoNegativeTotals) {
    Cliente cli(111220, {2024}, {"1.1.1.01.01", "2.1.1.01.01"});
    journal::Diario d = cli.diario(2024);
    const journal::Guardado g =
        d.guardar(asiento(QDate(2024, 6, 1), {debe("1.1.1.01.01", 900), haber("2.1.1.01.01", 900)}));
    {
        dbserver bal(QDir(cli.year(2024)).filePath("balance"));
        ASSERT_TRUE(bal.Lock());
        bal.vaciar();
    }
    ASSERT_TRUE(d.eliminarAsiento(g.id).ok());
    EXPECT_TRUE(cli.balance(2024).isEmpty());
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

}  // namespace
