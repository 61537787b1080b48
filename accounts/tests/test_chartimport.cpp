// Chart import between clients of one mask: who is offered, the refusal when
// nobody is, a copy that matches its source, and sources or situations that must
// leave the current chart exactly as it was.
#include "chartimport.h"
#include "cortes.h"
#include "engine/tableindex.h"
#include "dbfread.h"
#include "programfolder.h"
#include "tablas.h"

using namespace accounts;
using namespace tablas;
using testsupport::ProgramFolder;

namespace {

// Opens the year's settings table, moves to its first row and returns one field as text, so each
// check reads the value as written to the file.
QString configen(const QString& year, const char* field) {
    dbserver c(year + "/configen", year + "/configen");
    c.goTop();
    return texto(c.get(field));
}

// Four clients share mask 111220 and client 3 has 112300; client 4 has no years, and client 5's
// 2024 year starts with an empty chart, the target of every import here.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2023, 2024});
        folder.addClient(2, "B2", "Beta SRL", 111220, {2022}, true);
        folder.addClient(3, "C3", "Gama SRL", 112300, {2023});
        folder.addClient(4, "D4", "Delta SA", 111220, {});
        folder.addClient(5, "E5", "Épsilon SA", 111220, {2024}, false);  // empty chart
    }
    QString target() const { return folder.yearFolder(5, 2024); }
    // Reads the chart's rows with the independent reader, blank rows included, so comparing two of
    // these lists compares the files row by row and column by column.
    QStringList chartOf(const QString& year) {
        return testsupport::dbfread::rows(year + "/planctas.dbf",
                                           {"CODIGO", "DETALLE", "ALIAS", "NIVEL", "SUBCUENTAS", "INDICE1"});
    }
    ProgramFolder folder;
};

TEST_F(ImportTest, OffersClientsOfTheSameMaskAndNeverTheCurrentYear) {
    struct Expect {
        int id;
        QVector<int> years;
    };
    // Compares the offered clients in order, each with its id and its list of years.
    auto check = [&](int client, int year, const QVector<Expect>& expected) {
        const QVector<ClienteOrigen> list = origenesImportacion(folder.path(), 111220, client, year);
        ASSERT_EQ(list.size(), expected.size()) << "client " << client;
        for (int i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].id, expected[i].id);
            EXPECT_EQ(list[i].periodos, expected[i].years) << "client " << list[i].id;
        }
    };
    // Client 1 sees its other year; client 4 is listed without years.
    check(1, 2024, {{1, {2023}}, {2, {2022}}, {4, {}}, {5, {2024}}});
    // Client 5 asking from 2024 still gets client 1's 2024: only the asking client's own year is
    // left out. Client 3 never appears because its mask differs.
    check(5, 2024, {{1, {2023, 2024}}, {2, {2022}}, {4, {}}});
    // Index 1 is client 2, since client 1 is listed first.
    EXPECT_EQ(origenesImportacion(folder.path(), 111220, 1, 2024)[1].nombre, "Beta SRL");
    // The only client of its mask, with one year: nothing to import.
    const QVector<ClienteOrigen> alone = origenesImportacion(folder.path(), 112300, 3, 2023);
    EXPECT_TRUE(alone.isEmpty());
    EXPECT_FALSE(hayOrigen(alone));
    // A list whose only client has no years offers nothing to import from, the same as an empty
    // list.
    EXPECT_FALSE(hayOrigen({ClienteOrigen{4, "D4", "Delta SA", {}}}));
}

TEST_F(ImportTest, TheCopyIsTheSourceChartWithItsIndexAndSettings) {
    const QString source = folder.yearFolder(2, 2022);
    {
        Chart c(source, "111220");
        ASSERT_TRUE(c.agregarCuentaSuperior());
        ASSERT_TRUE(c.eliminar("1.1.1.01.03"));  // leaves a blank row, copied too
        dbserver config(source + "/configen", source + "/configen");
        config.goTop();
        ASSERT_TRUE(config.RLock());
        config.set("CTARESUL", QString("3.2.2.01.01"));
        config.set("CTAAJUSTE", QString("5.4.1.01.01"));
    }
    // The import is checked against a target that starts with no accounts.
    ASSERT_TRUE(Chart(target(), "111220").cuentas().isEmpty());
    const Resultado r = importarPlan(folder.path(), 2, 2022, target(), "111220");
    ASSERT_TRUE(r) << r.error.toStdString();

    // Whole rows must match, including the blank row that the deletion left.
    EXPECT_EQ(chartOf(target()), chartOf(source));
    EXPECT_EQ(Chart(target(), "111220").cuenta("6.0.0.00.00").nivel, 1);
    engine::Table t;
    ASSERT_TRUE(t.open(target() + "/planctas.dbf", engine::OpenMode::ReadOnly));
    ASSERT_TRUE(t.indexes());
    // The copy's index must carry exactly the tags codigo and alias, and its check must report no
    // mismatch with the records.
    QStringList tags = t.indexes()->file(0)->tagNames();
    for (QString& s : tags) s = s.toLower();
    EXPECT_EQ(tags, QStringList({"codigo", "alias"}));
    EXPECT_EQ(t.indexes()->check(), QStringList());
    t.close();
    // No file named planctas_* may be left in the target folder after a successful import.
    EXPECT_EQ(QDir(target()).entryList({"planctas_*"}), QStringList());

    // CTADESDE comes out as the chart's first code and CTARESUL is taken from the source.
    // CTAAJUSTE stays blank even though the source set it.
    EXPECT_EQ(configen(target(), "CTADESDE"), "1.0.0.00.00");
    EXPECT_EQ(configen(target(), "CTARESUL"), "3.2.2.01.01");
    EXPECT_EQ(configen(target(), "CTAAJUSTE"), "");  // not an account setting taken over
}

// The source year holds a change of its chart killed half-way: an account's new
// code written, the setting that named it not yet. The import copies the source
// as that change leaves it, not a setting naming an account the copy lacks.
TEST_F(ImportTest, ASourceLeftHalfChangedIsCopiedAsItsChangeLeavesIt) {
    const QString source = folder.yearFolder(2, 2022);
    // Prepares the source with a chart change stopped after the new code is written and before
    // CTARESUL follows it.
    ASSERT_TRUE(testsupport::cortes::codigoCortado(source, "CTARESUL", true));
    const Resultado r = importarPlan(folder.path(), 2, 2022, target(), "111220");
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(Chart(target(), "111220").cuenta("1.1.1.01.09").codigo, "1.1.1.01.09");
    EXPECT_EQ(configen(target(), "CTARESUL"), "1.1.1.01.09");
    // Afterwards the source has no pending cut change left.
    EXPECT_EQ(testsupport::cortes::pendientes(source), QStringList());
}

// The cases run in order and their damage persists, so the first two both harm client 1's 2023
// chart. Each must leave the target's table and index byte for byte as they were, with no
// planctas_* work file behind.
TEST_F(ImportTest, AFailedImportLeavesTheCurrentChartAsItWas) {
    const QString damaged = folder.yearFolder(1, 2023);
    const QString target5 = target();
    const QByteArray dbf = testsupport::readFile(target5 + "/planctas.dbf");
    const QByteArray cdx = testsupport::readFile(target5 + "/planctas.cdx");
    ASSERT_FALSE(cdx.isEmpty());

    struct Case {
        const char* what;
        std::function<void()> prepare;
        int client, year;
        // Compared as a prefix because some messages go on, for example to name the offending
        // account.
        const char* message;  // the start of it
    } cases[] = {
        {"a source cut short",
         [&] {
             QFile f(damaged + "/planctas.dbf");
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // Halving the file leaves fewer bytes than the header's record count implies.
             f.resize(f.size() / 2);
         },
         1, 2023, "El plan de cuentas de origen está dañado"},
        {"a source whose header is garbage",
         [&] {
             QFile f(damaged + "/planctas.dbf");
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // The first 32 bytes of the table are overwritten.
             f.write(QByteArray(32, '\x7f'));
         },
         1, 2023, "El plan de cuentas de origen está dañado"},
        {"a source of another mask",
         [&] {
             // Codes built under mask 112300 do not fit 111220, so the import refuses at the first
             // such account.
             Chart other(folder.yearFolder(3, 2023), "112300");
             ASSERT_TRUE(other.alta("1", "Activo", 0));
             ASSERT_TRUE(other.alta("1.1", "Corriente", 0));
         },
         3, 2023, "El plan de cuentas de origen tiene la cuenta"},
        {"a source year without chart",
         [&] { QFile::remove(folder.yearFolder(2, 2022) + "/planctas.dbf"); }, 2, 2022,
         "El ejercicio de origen no tiene plan de cuentas"},
    };
    for (const Case& k : cases) {
        k.prepare();
        const Resultado r = importarPlan(folder.path(), k.client, k.year, target5, "111220");
        EXPECT_FALSE(r.ok()) << k.what;
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(k.message))) << k.what << ": " << r.error.toStdString();
        EXPECT_EQ(testsupport::readFile(target5 + "/planctas.dbf"), dbf) << k.what;
        EXPECT_EQ(testsupport::readFile(target5 + "/planctas.cdx"), cdx) << k.what;
        EXPECT_EQ(QDir(target5).entryList({"planctas_*"}), QStringList()) << k.what;
    }
}

// Even a plain open of the target's chart by someone else makes the import refuse with the
// busy-table message. A lock held on the source's chart also stops it.
TEST_F(ImportTest, ABusyOrNonEmptyChartIsNotReplaced) {
    {
        dbserver other(target() + "/planctas", target() + "/planctas");
        EXPECT_EQ(importarPlan(folder.path(), 2, 2022, target(), "111220").error,
                  tablaOcupada());
    }
    {
        dbserver other(folder.yearFolder(2, 2022) + "/planctas", folder.yearFolder(2, 2022) + "/planctas");
        ASSERT_TRUE(other.Lock());
        EXPECT_FALSE(importarPlan(folder.path(), 2, 2022, target(), "111220"));
    }
    // The settings taken over with the chart: when they cannot be written, or
    // read, the chart is not replaced without them.
    struct Busy {
        QString settings;
        bool exclusive;  // else a lock of their row
    } busy[] = {{target(), false}, {target(), true}, {folder.yearFolder(2, 2022), true}};
    for (const Busy& b : busy) {
        {
            // An exclusive open is requested with false. An empty QVariant opens the table shared,
            // so the row lock below can be taken.
            dbserver other(b.settings + "/configen", b.settings + "/configen", b.exclusive ? QVariant(false) : QVariant());
            ASSERT_TRUE(other.isOpen());
            other.goTop();
            if (!b.exclusive) {
                ASSERT_TRUE(other.RLock());
            }
            EXPECT_FALSE(importarPlan(folder.path(), 2, 2022, target(), "111220")) << b.settings.toStdString();
        }
        EXPECT_TRUE(Chart(target(), "111220").cuentas().isEmpty()) << b.settings.toStdString();
        EXPECT_EQ(configen(target(), "CTADESDE"), "") << b.settings.toStdString();
    }
    EXPECT_TRUE(Chart(target(), "111220").cuentas().isEmpty());
    // Client 1's 2024 chart has accounts, so the import is refused and the file must stay
    // unchanged.
    const QByteArray full = testsupport::readFile(folder.yearFolder(1, 2024) + "/planctas.dbf");
    const Resultado r = importarPlan(folder.path(), 2, 2022, folder.yearFolder(1, 2024), "111220");
    EXPECT_EQ(r.error, "El plan de cuentas actual no está vacío; la importación no lo reemplaza");
    EXPECT_EQ(testsupport::readFile(folder.yearFolder(1, 2024) + "/planctas.dbf"), full);
}

}  // namespace
