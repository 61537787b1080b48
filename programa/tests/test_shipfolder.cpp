// Writing shipped tables from text: the CSV reading, and the refusal of every
// value a table could not hold exactly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "catalog.h"
#include "engine/error.h"
#include "engine/table.h"
#include "shipfolder.h"

namespace {

// Creates parent folders so nested sources such as 0/planctas/periodo.csv can be written. A failed
// ASSERT_TRUE here ends only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the AppError description, or an empty string when op throws nothing, so tests look for
// message fragments with indexOf.
QString refusal(const std::function<void()>& op) {
    try {
        op();
    } catch (const engine::AppError& e) {
        return e.description;
    }
    return {};
}

}  // namespace

TEST(ShipFolder, ParsesCsv) {
    struct Case {
        const char* text;
        QVector<QStringList> rows;
    };
    const Case cases[] = {
        {"A,B\n1,2\n", {{"A", "B"}, {"1", "2"}}},
        {"A,B\r\n1,2\r\n", {{"A", "B"}, {"1", "2"}}},
        {"A,B\n1,2", {{"A", "B"}, {"1", "2"}}},            // no final line break
        {"A\n\n1\n\n", {{"A"}, {"1"}}},                     // blank lines are no records
        {"A,B\n,\n", {{"A", "B"}, {"", ""}}},               // two empty fields
        {"A\n\"\"\n", {{"A"}, {""}}},                       // one empty quoted field
        {"A,B\n\"x, y\",\"say \"\"hi\"\"\"\n", {{"A", "B"}, {"x, y", "say \"hi\""}}},
        {"A\n\"two\nlines\"\n", {{"A"}, {"two\nlines"}}},
        {"A\n Río Grande \n", {{"A"}, {" Río Grande "}}},  // blanks are data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case is traced by its text, so a failing row is named in the test output.
        EXPECT_EQ(shipfolder::parseCsv(QString::fromUtf8(c.text), "t.csv"), c.rows);
    }
    EXPECT_NE(refusal([] { shipfolder::parseCsv("A\n\"open\n", "t.csv"); }).indexOf("t.csv:2"), -1);
    EXPECT_NE(refusal([] { shipfolder::parseCsv("A\n\"x\"y\n", "t.csv"); }).indexOf("after a closing"),
              -1);
}

TEST(ShipFolder, WritesRecordsExactly) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("datos.csv");
    // A token longer than any text field, with a line break, goes into the memo.
    const QString token = QString("ya29.") + QString(300, 'x') + "\nfin";
    // The header order differs from the catalogue's. Ñandú lies outside ASCII but inside code page
    // 850, and 20240229 is a leap day that must pass.
    writeFile(csv, ("ULTINDICE,TIPOHOJA,FECHACHECK,PARENTID,TOKEN\n1,2,20240229,Ñandú,\"" +
                    token + "\"\n").toUtf8());
    const QString dbf = dir.filePath("datos.dbf");
    writeFile(dir.filePath("datos.cdx"), "stale");  // a leftover index would not match
    ASSERT_EQ(shipfolder::writeTable(catalog::table("datos"), dbf, csv), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("datos.cdx")));

    engine::Table t;
    ASSERT_TRUE(t.open(dbf, engine::OpenMode::ReadOnly));
    ASSERT_EQ(t.recCount(), 1u);
    t.goTop();
    EXPECT_EQ(t.value("ULTINDICE").toLongLong(), 1);
    EXPECT_EQ(t.value("TIPOHOJA").toLongLong(), 2);
    EXPECT_EQ(t.value("FECHACHECK").toDate(), QDate(2024, 2, 29));
    // Compared trimmed, so any padding to the field width does not matter.
    EXPECT_EQ(t.value("PARENTID").toString().trimmed(), "Ñandú");
    EXPECT_EQ(t.value("TOKEN").toString(), token);
    // Fields absent from the header stay blank in the written record.
    EXPECT_TRUE(t.value("ULTCOPIA").toDate().isNull());
    EXPECT_TRUE(t.value("REFTOKEN").toString().isEmpty());
    // The field layout is the catalogue's, not the source's column order.
    ASSERT_EQ(t.fieldCount(), catalog::table("datos").fields.size());
    for (int i = 0; i < t.fieldCount(); ++i) {
        EXPECT_EQ(t.fields()[i].name, catalog::table("datos").fields[i].name);
        EXPECT_EQ(t.fields()[i].width, catalog::table("datos").fields[i].width);
    }
}

TEST(ShipFolder, EmptySourceGivesEmptyTableAndDecimalsKeepTheirScale) {
    QTemporaryDir dir;
    const QString dbf = dir.filePath("balance.dbf");
    // An empty csvPath gives a table with zero records. The same dbf is then rewritten from a
    // source, showing that writeTable replaces an existing table.
    ASSERT_EQ(shipfolder::writeTable(catalog::table("balance"), dbf, QString()), 0);
    engine::Table t;
    ASSERT_TRUE(t.open(dbf, engine::OpenMode::ReadOnly));
    EXPECT_EQ(t.recCount(), 0u);
    t.close();

    const QString csv = dir.filePath("balance.csv");
    writeFile(csv, "CUENTA,MES,DEBE,HABER\n1.1.1.01.01,2403,1234567890123.5,-0.01\n");
    ASSERT_EQ(shipfolder::writeTable(catalog::table("balance"), dbf, csv), 1);
    ASSERT_TRUE(t.open(dbf, engine::OpenMode::ReadOnly));
    t.goTop();
    // Cents count in hundredths: 1234567890123.5 is 123456789012350 cents, and -0.01 is -1.
    EXPECT_EQ(t.value("DEBE").value<engine::Decimal>().cents(), 123456789012350);
    EXPECT_EQ(t.value("HABER").value<engine::Decimal>().cents(), -1);
}

TEST(ShipFolder, RefusesWhatATableCannotHoldExactly) {
    struct Case {
        const char* table;
        const char* csv;
        const char* why;
    };
    const Case cases[] = {
        {"codprovi", "CPCODIGO,CPNOMBRE\nAB,Salta\n", "CPCODIGO = \"AB\": 2 characters in a field of 1"},
        {"codprovi", "CPCODIGO,CPNOMBRE\nA,Sal€ta\n", "outside code page 850"},
        {"codprovi", "CPCODIGO,NOMBRE\nA,Salta\n", "codprovi has no field NOMBRE"},
        {"codprovi", "CPCODIGO,cpcodigo\nA,B\n", "CPCODIGO twice"},
        {"codprovi", "CPCODIGO,CPNOMBRE\nA\n", ":2: 1 values for 2 fields"},
        {"balance", "CUENTA,DEBE\nx,1.005\n", "more than 2 decimals"},
        {"balance", "CUENTA,DEBE\nx,1e3\n", "not a number"},
        {"balance", "CUENTA,DEBE\nx, 12\n", "not a number"},
        {"balance", "CUENTA,MES\nx,12345\n", "wider than 4"},
        {"balance", "CUENTA,DEBE\nx,-1000000000000000\n", "wider than 18"},
        {"periodo", "PERIODO,FECHAINI\n2023,20230229\n", "not a date"},
        {"periodo", "PERIODO,FECHAINI\n2023,2023-01-01\n", "not a date"},
        {"periodo", "PERIODO,CERRADO\n2023,S\n", "not T or F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.csv);
        // Each case gets its own folder, so a table left by one case cannot satisfy the next
        // case's absence check.
        QTemporaryDir dir;
        const QString csv = dir.filePath("source.csv");
        writeFile(csv, QByteArray(c.csv));
        const QString dbf = dir.filePath("out.dbf");
        const QString why =
            refusal([&] { shipfolder::writeTable(catalog::table(c.table), dbf, csv); });
        EXPECT_NE(why.indexOf(QString::fromUtf8(c.why)), -1) << why.toStdString();
        // Values are all checked before Table::create, so every refusal must leave no dbf behind.
        EXPECT_FALSE(QFileInfo::exists(dbf)) << "a refused source must leave no table";
    }
}

TEST(ShipFolder, RefusesASourceThatFeedsNoShippedTable) {
    QTemporaryDir sources, out;
    // The chart folder is given a periodo source, which none of its tables matches.
    writeFile(QDir(sources.path()).filePath("0/planctas/periodo.csv"), "PERIODO\n2024\n");
    const QString why =
        refusal([&] { shipfolder::writeProgramFolder(sources.path(), out.path()); });
    EXPECT_NE(why.indexOf("periodo.csv"), -1) << why.toStdString();
    // The folder check runs before any output, so no table such as usuario.dbf may appear.
    EXPECT_FALSE(QFileInfo::exists(QDir(out.path()).filePath("usuario.dbf")));
}
