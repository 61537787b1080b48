// A process killed at each write of a journal operation in turn: after every
// kill the year's recovery brings it to the state before or after the
// operation, with totals that match the lines, and the entry is wholly there or
// wholly absent.
#include "cortes_diario.h"
#include "engine/error.h"
#include "pendiente.h"
#include "textos.h"

#include <QProcess>
#include <QRegularExpression>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "3.1.1.01.01", "4.1.1.01.01",
                            "5.1.1.01.01"};

struct Caso {
    const char* op;
    QStringList args;
};

// The year 2024 of `base` with its closing settings and three entries (ids 1..3).
void tresAsientos(Cliente& base) {
    base.configen(2024, "1.0.0.00.00", "3.0.0.00.00", "3.1.1.01.01");
    journal::Diario d = base.diario(2024);
    const QDate f[] = {QDate(2024, 3, 1), QDate(2024, 1, 15), QDate(2024, 1, 15)};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(d.guardar(asiento(f[i], {debe("1.1.1.01.01", 10000 * (i + 1)),
                                             debe("5.1.1.01.01", c("1.50")),
                                             haber("4.1.1.01.01", 10000 * (i + 1) + 150)},
                                      10 - i))
                        .ok());
}

// The child runs the operation on a year of the program folder, killed at its
// kill point `corte` (0: never); true when it ran to its end.
bool correrHijo(const QString& programa, int cliente, int year, const Caso& caso, int corte) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUMEROVA_CORTE", QString::number(corte));
    p.setProcessEnvironment(env);
    p.start(DIARIO_CHILD, QStringList{programa, QString::number(cliente), QString::number(year), caso.op} + caso.args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitStatus() == QProcess::NormalExit;
}

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillPointRecoversToBeforeOrAfter) {
    const Caso caso = GetParam();
    Cliente base(111220, {2024, 2025}, kHojas);
    tresAsientos(base);
    if (HasFatalFailure()) return;
    const int year = QString(caso.op) == "apertura" ? 2025 : 2024;
    if (year == 2025) {
        ASSERT_TRUE(base.diario(2024).cierres().ok());
    }
    if (QString(caso.op) == "recalculo") {
        // Totals gone astray, for the recalculation to mend.
        dbserver b(QDir(base.year(2024)).filePath("balance"));
        b.goTop();
        ASSERT_TRUE(b.RLock());
        b.set("DEBE", QVariant::fromValue(engine::Decimal::fromCents(1)));
    }
    auto correr = [&](const QString& programa, int corte) {
        return correrHijo(programa, base.id(), year, caso, corte);
    };
    const int muertes = cortes::cadaCorte(base.path(), base.id(), year, correr, [&](const QString& programa) {
        journal::Diario(programa, base.id(), year).recuperar();
    });
    EXPECT_GT(muertes, 3) << caso.op;
}

// A recalculation into empty totals appends every row, in blocks. Killed at each
// write of any file of the folder (not only between the operation's changes), the
// next use still finds the totals whole and matching the lines.
TEST(CortesRecalculo, AKillAtEachWriteOfTheAppendedTotalsLeavesThemWhole) {
    Cliente base(111220, {2024}, kHojas);
    base.configen(2024, "1.0.0.00.00", "3.0.0.00.00", "3.1.1.01.01");
    const QString balance = QDir(base.year(2024)).filePath("balance");
    const QByteArray dbfVacio = testsupport::readFile(balance + ".dbf");
    const QByteArray cdxVacio = testsupport::readFile(balance + ".cdx");
    {
        // Every month on every account: more rows than one block holds.
        journal::Diario d = base.diario(2024);
        for (int mes = 1; mes <= 12; ++mes)
            for (int i = 0; i + 1 < kHojas.size(); ++i)
                ASSERT_TRUE(d.guardar(asiento(QDate(2024, mes, 1 + i),
                                              {debe(kHojas[i], 1000 * mes), haber(kHojas[i + 1], 1000 * mes)},
                                              mes * 10 + i))
                                .ok());
    }
    testsupport::writeFile(balance + ".dbf", dbfVacio);
    testsupport::writeFile(balance + ".cdx", cdxVacio);
    ASSERT_GT(journal::verificarEjercicio(base.year(2024)).size(), 0u);

    auto correr = [&](const QString& programa, int corte) {
        const testsupport::KilledRun r = testsupport::runKilledAt(
            DIARIO_CHILD, {programa, QString::number(base.id()), "2024", "recalculo"}, corte, programa);
        return !r.killed && r.exitCode == 0;
    };
    // A dead writer's own redo file, a block of several rows among it, is
    // completed, never taken for one planted in the folder and set aside.
    QStringList avisos;
    const engine::NoticeHandler antes = engine::setNoticeHandler([&](const QString& t) { avisos << t; });
    const int muertes = cortes::cadaCorte(base.path(), base.id(), 2024, correr, [&](const QString& programa) {
        journal::Diario(programa, base.id(), 2024).recuperar();
    });
    engine::setNoticeHandler(antes);
    EXPECT_GT(muertes, 20);
    EXPECT_EQ(avisos, QStringList());
}

// The ways a colleague, or a copy of the folder put back, leaves the year's
// stamp other than the journal's record names it.
struct Alteracion {
    const char* que;
    std::function<void(const QString& sello)> hacer;
};
const Alteracion kAlteraciones[] = {
    {"changed", [](const QString& sello) { testsupport::writeFile(sello, QByteArray(32, '0')); }},
    {"removed", [](const QString& sello) { ASSERT_TRUE(QFile::remove(sello)); }},
    {"a link to the same stamp",
     [](const QString& sello) {
         const QString fuera = QFileInfo(sello).dir().filePath("../../sello.aparte");
         ASSERT_TRUE(QFile::rename(sello, fuera));
         ASSERT_TRUE(QFile::link(fuera, sello));
     }},
};

// The year after the next operation, told `aviso` (empty when none) and given
// whether it found a record: the totals the lines give, every entry the check
// finds at fault named by number and id, the entries said untouched only when
// nothing is at fault. Whether anything is.
bool comprobarAviso(const journal::Diario& d, const QString& aviso, bool anotado) {
    static const QRegularExpression deAsiento("entry id (\\d+)");
    EXPECT_EQ(!aviso.isEmpty(), anotado) << aviso.toStdString();
    const QStringList v = journal::verificarEjercicio(d.carpeta());
    for (const QString& h : v) {
        EXPECT_FALSE(h.startsWith("balance ")) << h.toStdString();
        const QRegularExpressionMatch m = deAsiento.match(h);
        if (!m.hasMatch()) continue;
        const qint64 id = m.captured(1).toLongLong();
        const QString nombrado = QString("Nº %1 (id %2)").arg(d.leer(id).numero).arg(id);
        EXPECT_TRUE(aviso.contains(nombrado)) << h.toStdString() << "\n" << aviso.toStdString();
    }
    EXPECT_EQ(aviso.contains("no se modificaron"), anotado && v.isEmpty()) << aviso.toStdString();
    return !v.isEmpty();
}

journal::Asiento otro(int dia) {
    return asiento(QDate(2024, 6, dia), {debe("1.1.1.01.02", c("5.00")), haber("2.1.1.01.01", c("5.00"))}, 20 + dia);
}

// A save killed at a write, whose record then no longer matches the year's
// stamp, is set aside unapplied by the next operation: the year keeps what the
// save wrote, with the monthly totals its lines give, and the operation's
// refusal names every entry the check still finds at fault.
TEST(CortesApartado, ASaveCutShortAndSetAsideLeavesTotalsMatchingAndNamesEachEntryAtFault) {
    const Caso guardados[] = {{"alta", {"7"}}, {"modificar", {"2"}}};
    Cliente base(111220, {2024}, kHojas);
    tresAsientos(base);
    if (HasFatalFailure()) return;
    int apartados = 0, conFaltas = 0;
    for (const Caso& caso : guardados) {
        // Each cut meets one way of tampering, in turn: every way meets cuts
        // all along the save, in a third of the time.
        for (int n = 1;; ++n) {
            QTemporaryDir dir;
            ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
            if (correrHijo(dir.path(), base.id(), 2024, caso, n)) break;  // no write left to cut
            const Alteracion& alt = kAlteraciones[n % 3];
            SCOPED_TRACE(QString("%1 cut at %2, stamp %3").arg(caso.op).arg(n).arg(alt.que).toStdString());
            journal::Diario d(dir.path(), base.id(), 2024);
            const bool anotado = journal::Pendiente(d.carpeta()).existe();
            alt.hacer(QDir(d.carpeta()).filePath("ejercicio.sello"));
            if (HasFatalFailure()) return;

            const journal::Guardado g = d.guardar(otro(1));
            conFaltas += comprobarAviso(d, g.ok() ? QString() : journal::mensaje(g.razon).texto, anotado);
            apartados += anotado;
            // Told once: the year works again.
            EXPECT_TRUE(g.ok() || d.guardar(otro(2)).ok());
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(apartados, 0);
    EXPECT_GT(conFaltas, 0);
}

// The operation that sets such a record aside, killed at each write while it
// mends the totals: the record stays until they are mended, so the next comer
// sets it aside in turn, the totals mended and the entries at fault named.
TEST(CortesApartado, AKillWhileTheTotalsAreMendedLeavesTheRecordForTheNextComer) {
    Cliente base(111220, {2024}, kHojas);
    tresAsientos(base);
    if (HasFatalFailure()) return;
    const Caso alta{"alta", {"7"}};
    // The first cut of a new entry that leaves totals apart from the lines.
    QTemporaryDir cortado;
    for (int n = 1;; ++n) {
        ASSERT_TRUE(QDir(cortado.path()).removeRecursively());
        ASSERT_TRUE(testsupport::copyTree(base.path(), cortado.path()));
        ASSERT_FALSE(correrHijo(cortado.path(), base.id(), 2024, alta, n)) << "no cut leaves the totals apart";
        const QStringList v = journal::verificarEjercicio(QDir(cortado.path()).filePath("7/2024"));
        if (std::any_of(v.cbegin(), v.cend(), [](const QString& h) { return h.startsWith("balance "); })) break;
    }
    const Caso siguiente{"alta", {"20"}};
    int muertes = 0;
    for (int m = 1;; ++m) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(cortado.path(), dir.path()));
        const Alteracion& alt = kAlteraciones[m % 3];
        SCOPED_TRACE(QString("recovery cut at %1, stamp %2").arg(m).arg(alt.que).toStdString());
        journal::Diario d(dir.path(), base.id(), 2024);
        alt.hacer(QDir(d.carpeta()).filePath("ejercicio.sello"));
        if (HasFatalFailure()) return;
        if (correrHijo(dir.path(), base.id(), 2024, siguiente, m)) break;  // refused, not killed
        ++muertes;
        const bool anotado = journal::Pendiente(d.carpeta()).existe();
        EXPECT_TRUE(anotado);
        comprobarAviso(d, d.recuperar().aviso, anotado);
        if (HasFailure()) return;
    }
    EXPECT_GT(muertes, 0);
}

const Caso kCasos[] = {
    {"alta", {"7"}},  {"modificar", {"2"}}, {"baja", {"3"}},     {"recalculo", {}},
    {"renumeracion", {}}, {"cierre", {}},   {"apertura", {}},
};

INSTANTIATE_TEST_SUITE_P(Journal, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });

}  // namespace
