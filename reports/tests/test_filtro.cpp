// What the listings page and the journal book's filter read of a year before a
// dialog opens: whether there is an entry or an account, and the first and last
// dates and numbers of the entries, on tables whose tags hold blank records
// (deleted entries) and records without a number at their ends.
#include "anio.h"
#include "filtro.h"

#include <vector>

namespace {

struct Fila {
    qlonglong id = 0, numero = 0;
    QDate fecha;
};
const Fila kBlanco{};  // a deleted entry: every field blank

void escribir(const QString& anio, const std::vector<Fila>& filas) {
    dbserver t(QDir(anio).filePath("asientos"), QDir(anio).filePath("asientos"));
    ASSERT_TRUE(t.isOpen());
    for (const Fila& f : filas) {
        if (f.id == 0 && f.numero == 0 && !f.fecha.isValid()) {
            ASSERT_TRUE(t.Append());
            continue;
        }
        dbserver::Campos c{{"ID", f.id}, {"NUMERO", f.numero}, {"DETALLE", QString("Asiento")}};
        if (f.fecha.isValid()) c.append({"FECHA", f.fecha});
        ASSERT_TRUE(t.Append(c));
    }
}

TEST(FiltroDelAnio, EntriesAndTheirEndsAreReadPastBlankAndUnnumberedRecords) {
    const QDate d0102(2024, 1, 2), d0201(2024, 2, 1), d0301(2024, 3, 1), d0305(2024, 3, 5), d0702(2024, 7, 2);
    struct Caso {
        const char* nombre;
        std::vector<Fila> filas;
        bool hay;
        QDate primera, ultima;
        int primero, ultimo;
    };
    const std::vector<Caso> casos = {
        {"no record", {}, false, {}, {}, 0, 0},
        {"every entry deleted", {kBlanco, kBlanco, kBlanco}, false, {}, {}, 0, 0},
        {"one entry", {{7, 7, d0305}}, true, d0305, d0305, 7, 7},
        {"deleted entries around and between",
         {kBlanco, {1, 1, d0305}, kBlanco, {2, 2, d0102}, {3, 3, d0702}, kBlanco},
         true, d0102, d0702, 1, 3},
        {"numbers that do not follow the dates", {{1, 5, d0702}, {2, 2, d0201}}, true, d0201, d0702, 2, 5},
        {"a record without a number at each end of the dates",
         {{9, 0, QDate(2023, 12, 31)}, {1, 1, d0201}, {2, 2, d0301}, {10, 0, QDate(2025, 1, 1)}},
         true, d0201, d0301, 1, 2},
        {"only records without a number", {{9, 0, d0201}}, true, {}, {}, 0, 0},
        {"an entry without a date", {{1, 1, {}}, {2, 2, d0305}}, true, d0305, d0305, 1, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        anio::Cliente cli(111220, {2024}, {"1.1.1.01.01"});
        const QString anio = cli.year(2024);
        escribir(anio, c.filas);
        if (HasFatalFailure()) return;
        EXPECT_EQ(informes::hayAsientos(anio), c.hay);
        const informes::FechasAsientos f = informes::fechasAsientos(anio);
        EXPECT_EQ(f.primera, c.primera);
        EXPECT_EQ(f.ultima, c.ultima);
        const std::optional<informes::NumerosAsientos> n = informes::numerosAsientos(anio);
        ASSERT_TRUE(n.has_value());
        EXPECT_EQ(n->primero, c.primero);
        EXPECT_EQ(n->ultimo, c.ultimo);
    }
}

// The ends of the chart a range left empty takes, among every account or the
// postable ones, past blank records and a summary account at either end.
TEST(FiltroDelAnio, TheChartsEnds) {
    anio::Cliente cli(111220, {2024}, {"1.1.1.01.01", "5.1.1.01.01"});
    const QString anio = cli.year(2024);
    {
        dbserver t(QDir(anio).filePath("planctas"), QDir(anio).filePath("planctas"));
        ASSERT_TRUE(t.Append());  // a deleted account
        ASSERT_TRUE(t.Append({{"CODIGO", QString("6.0.0.00.00")}, {"NIVEL", qlonglong(1)},
                              {"SUBCUENTAS", qlonglong(1)}}));
    }
    EXPECT_TRUE(informes::hayCuentas(anio));
    struct Extremo {
        bool ultimo, soloImputables;
        const char* codigo;
    } extremos[] = {
        {false, false, "1.0.0.00.00"},
        {false, true, "1.1.1.01.01"},
        {true, false, "6.0.0.00.00"},
        {true, true, "5.1.1.01.01"},
    };
    for (const Extremo& x : extremos)
        EXPECT_EQ(informes::extremo(anio, x.ultimo, x.soloImputables).codigo, x.codigo)
            << x.ultimo << x.soloImputables;

    // Every account deleted: none at either end, and no account at all.
    {
        dbserver t(QDir(anio).filePath("planctas"), QDir(anio).filePath("planctas"));
        for (t.goTop(); !t.Eof(); t.skip(1)) {
            ASSERT_TRUE(t.RLock());
            t.delRec();
        }
    }
    EXPECT_FALSE(informes::hayCuentas(anio));
    for (const Extremo& x : extremos) EXPECT_FALSE(informes::extremo(anio, x.ultimo, x.soloImputables).hallada);
}

// Another workstation holding the table: nothing is proposed, and the numbers
// say they could not be read rather than that there are none.
TEST(FiltroDelAnio, ATableHeldElsewhereIsNotTakenForAnEmptyOne) {
    anio::Cliente cli(111220, {2024}, {"1.1.1.01.01"});
    const QString anio = cli.year(2024);
    escribir(anio, {{1, 1, QDate(2024, 3, 5)}});
    dbserver ajena(QDir(anio).filePath("asientos"), QDir(anio).filePath("asientos"), false);
    ASSERT_TRUE(ajena.isOpen());
    EXPECT_FALSE(informes::numerosAsientos(anio).has_value());
    EXPECT_FALSE(informes::fechasAsientos(anio).primera.isValid());
}

}  // namespace
