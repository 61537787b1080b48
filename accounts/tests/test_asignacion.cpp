// One price index, or none, on every postable account of a code range of the
// shipped chart (mask 111220): the refusals in the order the user is told, the
// walk between the typed ends, the proposals of the first and last postable
// account, another workstation's locks, and a writer killed at each write. The
// chart is read back with dbfread, its index tag with index_dump.
#include "chart.h"
#include "dbfread.h"
#include "programfolder.h"
#include "tablas.h"

#include "engine/table.h"
#include "engine/tableindex.h"

#include <QMap>

using namespace accounts;
using testsupport::ProgramFolder;

namespace {

using Indices = QMap<QString, int>;  // code -> INDICE1

// Every account's index as an independent reader sees the file.
Indices leidos(const QString& dbf) {
    Indices out;
    for (const QString& line : testsupport::dbfread::rows(dbf, {"CODIGO", "INDICE1"})) {
        const QStringList v = line.split('|');
        const QString code = v.value(0).section('=', 1);
        if (!code.isEmpty()) out[code] = v.value(1).section('=', 1).toInt();
    }
    return out;
}

// The postable accounts of 1.1.1.02 (Bancos) start with index 4, so that a
// change of each row, and a clearing, shows.
const QStringList kBancos = {"1.1.1.02.01", "1.1.1.02.02", "1.1.1.02.03", "1.1.1.02.04"};

class Asignacion : public ::testing::Test {
protected:
    void SetUp() override {
        tablas::setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
        for (const QString& code : kBancos) ASSERT_TRUE(chart().cambiarIndice(code, 4));
    }
    QString year() const { return folder.yearFolder(1, 2024); }
    Chart chart() const { return Chart(year(), "111220"); }
    QString dbf() const { return year() + "/planctas.dbf"; }

    ProgramFolder folder;
};

struct Caso {
    const char* nombre;
    const char* desde;
    const char* hasta;
    int indice;
    QStringList cambian;  // the accounts that end with `indice`
    const char* error;    // the refusal, nothing written; null when it goes through
};

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

const Caso kCasos[] = {
    {"EnOrden", "1.1.1.01.02", "1.1.1.02.01", 7, {"1.1.1.01.02", "1.1.1.01.03", "1.1.1.02.01"}, nullptr},
    {"AlReves", "1.1.1.02.01", "1.1.1.01.02", 7, {"1.1.1.01.02", "1.1.1.01.03", "1.1.1.02.01"}, nullptr},
    {"ExtremosMadre", "1.1.1.00.00", "1.1.2.00.00", 7,
     QStringList{"1.1.1.01.01", "1.1.1.01.02", "1.1.1.01.03"} + kBancos, nullptr},
    // A longer code that begins with the higher text lies past it: 1.1.1.02.00
    // and its sub-accounts are left out.
    {"PrefijosLargoPasaElFinal", "1.1.1", "1.1.1.02", 7, {"1.1.1.01.01", "1.1.1.01.02", "1.1.1.01.03"}, nullptr},
    {"NingunoLimpia", "1.1.1.02.02", "1.1.1.02.04", 0, {"1.1.1.02.02", "1.1.1.02.03", "1.1.1.02.04"}, nullptr},
    {"BlancosAlrededor", "  1.1.1.01.01 ", "1.1.1.01.01   ", 7, {"1.1.1.01.01"}, nullptr},
    {"DesdeInexistente", "9", "1.1.1", 7, {}, "La cuenta 9 no existe"},
    {"HastaInexistente", "1.1.1", "1.1.9", 7, {}, "La cuenta 1.1.9 no existe"},
    {"AmbosInexistentesDesdePrimero", "8", "9", 7, {}, "La cuenta 8 no existe"},
    {"DesdeVacio", "", "9", 7, {}, "Debe completar los dos campos"},
    {"HastaEnBlanco", "1.1.1", "   ", 7, {}, "Debe completar los dos campos"},
};

class Rangos : public Asignacion, public ::testing::WithParamInterface<Caso> {};

TEST_P(Rangos, OnlyThePostableAccountsOfTheRangeChange) {
    const Caso& c = GetParam();
    Indices esperado = leidos(dbf());
    const QByteArray antes = testsupport::readFile(dbf()) + testsupport::readFile(year() + "/planctas.cdx");
    for (const QString& code : c.cambian) esperado[code] = c.indice;

    const Resultado r = chart().asignarIndice(c.desde, c.hasta, c.indice);
    if (c.error) {
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(testsupport::readFile(dbf()) + testsupport::readFile(year() + "/planctas.cdx"), antes);
        return;
    }
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(leidos(dbf()), esperado);
    // Another program's index reader finds every record under its new key, in order.
    const testsupport::RunResult dump =
        testsupport::run("/usr/bin/index_dump", {"--type=num", year() + "/planctas.cdx", "INDICE"});
    QStringList claves;
    int previa = -1;
    for (const QString& line : QString::fromLatin1(dump.out).split('\n', Qt::SkipEmptyParts)) {
        const int clave = line.section(' ', 0, 0).toInt();
        EXPECT_GE(clave, previa) << "keys out of order";
        previa = clave;
        claves << line.section(' ', 1, 1) + "=" + QString::number(clave);
    }
    QStringList registros;
    const QStringList filas = testsupport::dbfread::rows(dbf(), {"INDICE1"});
    for (int i = 0; i < filas.size(); ++i)
        registros << QString::number(i + 1) + "=" + QString::number(filas[i].section('=', 1).toInt());
    claves.sort();
    registros.sort();
    EXPECT_EQ(claves, registros);
}

INSTANTIATE_TEST_SUITE_P(Asignacion, Rangos, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

TEST_F(Asignacion, TheProposalsAreTheFirstAndLastPostableAccounts) {
    const Chart::Extremos e = chart().extremosImputables();
    EXPECT_EQ(e.primera, "1.1.1.01.01");  // the chart begins with summary accounts
    EXPECT_EQ(e.ultima, "5.6.1.01.01");
    ASSERT_TRUE(chart().eliminar("5.6.1.01.01"));
    // Its parent lost its only sub-account and is postable now.
    EXPECT_EQ(chart().extremosImputables().ultima, "5.6.1.01.00");
    folder.addYear(1, 2025, false);
    const Chart::Extremos vacio = Chart(folder.yearFolder(1, 2025), "111220").extremosImputables();
    EXPECT_TRUE(vacio.primera.isEmpty() && vacio.ultima.isEmpty());
}

TEST_F(Asignacion, AnotherWorkstationsLockStopsTheWholeRangeBeforeAnyWrite) {
    const QByteArray antes = testsupport::readFile(dbf());
    {
        dbserver other(year() + "/planctas", year() + "/planctas");
        other.setOrder("codigo");
        ASSERT_TRUE(tablas::buscarCodigo(other, "1.1.1.02.03"));
        ASSERT_TRUE(other.RLock());
        EXPECT_EQ(chart().asignarIndice("1.1.1.01.01", "1.1.1.02.04", 7).error,
                  "La cuenta está siendo modificada en otra terminal, intente nuevamente");
    }
    EXPECT_EQ(testsupport::readFile(dbf()), antes);
    EXPECT_TRUE(chart().asignarIndice("1.1.1.01.01", "1.1.1.02.04", 7));
    EXPECT_EQ(chart().cuenta("1.1.1.02.03").indice, 7);
}

// A writer killed at each of its writes in turn: once the next workstation has
// opened the chart, every account holds its old or its new index, never a torn
// row, the index file holds against the records, and applying again completes
// the range.
TEST_F(Asignacion, AKilledAssignmentLeavesEachAccountOldOrNew) {
    const QString desde = "1.1.1", hasta = "1.1.2.01.03";
    ASSERT_TRUE(chart().cambiarIndice("1.1.1.01.02", 7));  // already there: not written again
    const Indices antes = leidos(dbf());
    Indices despues = antes;
    for (auto it = despues.begin(); it != despues.end(); ++it)
        if (it.key() >= "1.1.1" && it.key() <= hasta && chart().cuenta(it.key()).subcuentas == 0) it.value() = 7;
    ASSERT_NE(antes, despues);

    QTemporaryDir dir;
    const QString work = dir.path();
    auto restaurar = [&] {
        for (const char* ext : {".dbf", ".cdx"}) {
            QFile::remove(work + "/planctas" + ext);
            ASSERT_TRUE(QFile::copy(year() + "/planctas" + ext, work + "/planctas" + ext));
        }
        QFile::remove(work + "/planctas.rdo");
    };
    int cortes = 0;
    for (int n = 1;; ++n) {
        restaurar();
        const testsupport::KilledRun k = testsupport::runKilledAt(ASIGNAR_CHILD, {work, desde, hasta, "7"}, n);
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            EXPECT_EQ(leidos(work + "/planctas.dbf"), despues);
            break;
        }
        ++cortes;
        Indices ahora;
        for (const Cuenta& c : Chart(work, "111220").cuentas()) ahora[c.codigo] = c.indice;
        for (auto it = ahora.cbegin(); it != ahora.cend(); ++it)
            EXPECT_TRUE(it.value() == antes.value(it.key()) || it.value() == despues.value(it.key()))
                << "cut at " << n << ": " << it.key().toStdString() << " = " << it.value();
        EXPECT_EQ(ahora.keys(), antes.keys()) << "cut at " << n;
        {
            engine::Table t;
            ASSERT_TRUE(t.open(work + "/planctas.dbf", engine::OpenMode::Shared));
            ASSERT_TRUE(t.indexes());
            const QStringList problemas = t.indexes()->check();
            EXPECT_TRUE(problemas.isEmpty()) << "cut at " << n << ":\n" << problemas.join('\n').toStdString();
        }
        EXPECT_TRUE(Chart(work, "111220").asignarIndice(desde, hasta, 7));
        EXPECT_EQ(leidos(work + "/planctas.dbf"), despues) << "cut at " << n;
        if (HasFailure()) break;
    }
    EXPECT_GT(cortes, 9);  // more than one write per account of the range
}

}  // namespace
