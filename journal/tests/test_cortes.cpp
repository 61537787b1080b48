// A process killed at each write of a journal operation in turn: after every
// kill the year's recovery brings it to the state before or after the
// operation, with totals that match the lines, and the entry is wholly there or
// wholly absent.
#include "cortes_diario.h"
#include "engine/error.h"

#include <QProcess>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "3.1.1.01.01", "4.1.1.01.01",
                            "5.1.1.01.01"};

struct Caso {
    const char* op;
    QStringList args;
};

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillPointRecoversToBeforeOrAfter) {
    const Caso caso = GetParam();
    Cliente base(111220, {2024, 2025}, kHojas);
    base.configen(2024, "1.0.0.00.00", "3.0.0.00.00", "3.1.1.01.01");
    {
        journal::Diario d = base.diario(2024);
        const QDate f[] = {QDate(2024, 3, 1), QDate(2024, 1, 15), QDate(2024, 1, 15)};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(d.guardar(asiento(f[i], {debe("1.1.1.01.01", 10000 * (i + 1)),
                                                 debe("5.1.1.01.01", c("1.50")),
                                                 haber("4.1.1.01.01", 10000 * (i + 1) + 150)},
                                          10 - i))
                            .ok());
    }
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
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUMEROVA_CORTE", QString::number(corte));
        p.setProcessEnvironment(env);
        p.start(DIARIO_CHILD, QStringList{programa, QString::number(base.id()), QString::number(year), caso.op} + caso.args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit;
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

const Caso kCasos[] = {
    {"alta", {"7"}},  {"modificar", {"2"}}, {"baja", {"3"}},     {"recalculo", {}},
    {"renumeracion", {}}, {"cierre", {}},   {"apertura", {}},
};

INSTANTIATE_TEST_SUITE_P(Journal, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });

}  // namespace
