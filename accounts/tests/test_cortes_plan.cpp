// The chart's changes killed before each of their writes in turn: a new account
// with its parent, the in-place edits, a deletion with its parent and settings,
// and the import of another year's chart. After every kill the next reader of
// the chart finds it whole (before or after the change, every parent counting
// its sub-accounts), the tables and the year pass the developer tool's checks,
// and the same change can be made again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "chart.h"
#include "chartimport.h"
#include "cortes.h"
#include "dbfread.h"
#include "dbserver.h"
#include "programfolder.h"
#include "testsupport.h"

using testsupport::cortes::filas;

namespace {

QStringList estado(const QString& anio) {
    return filas(QDir(anio).filePath("planctas.dbf")) + filas(QDir(anio).filePath("configen.dbf"));
}

struct Caso {
    const char* op;
    const char* anio;  // the year the change writes
};

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillLeavesTheChartWholeAndTheChangeRepeatable) {
    const Caso caso = GetParam();
    testsupport::ProgramFolder base;
    base.addClient(1, "ACME", "Acme SA", 111220, {2024});
    base.addClient(2, "OTRA", "Otra SA", 111220, {2024}, false);
    {
        // The settings name the account that changes code or goes.
        dbserver c(base.file("1/2024/configen"));
        c.goTop();
        ASSERT_TRUE(c.RLock());
        c.fieldsPut({{"CTAAJUSTE", QString("1.1.1.01.03")}});
    }
    const QString anioBase = base.file(caso.anio);
    const QStringList antes = estado(anioBase);

    const auto correr = [&](const QString& programa, int corte) {
        return testsupport::runKilledAt(PLAN_CHILD, {programa, caso.op}, corte, programa);
    };
    QTemporaryDir fin;
    ASSERT_TRUE(testsupport::copyTree(base.path(), fin.path()));
    const testsupport::KilledRun entero = correr(fin.path(), 0);
    ASSERT_EQ(entero.exitCode, 0) << entero.err.constData();
    const QStringList despues = estado(QDir(fin.path()).filePath(caso.anio));
    ASSERT_NE(antes, despues);
    // The chart as another program reads it: the same accounts.
    const QJsonArray leidas = testsupport::dbfread::records(QDir(fin.path()).filePath(QString(caso.anio) + "/planctas.dbf"));
    QStringList codigos;
    for (const QJsonValue& v : leidas)
        if (!v.toObject()["CODIGO"].toString().isEmpty()) codigos << v.toObject()["CODIGO"].toString();
    EXPECT_EQ(codigos.size(), filas(QDir(fin.path()).filePath(QString(caso.anio) + "/planctas.dbf")).size());

    int cortes = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        const testsupport::KilledRun k = correr(dir.path(), n);
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            break;
        }
        ++cortes;
        SCOPED_TRACE(QString("%1 cut at %2").arg(caso.op).arg(n).toStdString());
        const QString anio = QDir(dir.path()).filePath(caso.anio);
        // The next workstation shows the chart.
        accounts::Chart plan(anio, "111220");
        bool leido = false;
        plan.cuentas(&leido);
        EXPECT_TRUE(leido);
        const QStringList ahora = estado(anio);
        EXPECT_TRUE(ahora == antes || ahora == despues)
            << "against before:\n" << testsupport::cortes::diferencia(antes, ahora).toStdString()
            << "against after:\n" << testsupport::cortes::diferencia(despues, ahora).toStdString();
        QStringList problemas = testsupport::cortes::revisar(NUMEROVA_DB, {anio}, {anio});
        problemas += testsupport::cortes::pendientes(dir.path());
        EXPECT_TRUE(problemas.isEmpty()) << problemas.join('\n').toStdString();
        if (ahora == antes) {
            const testsupport::KilledRun otra = correr(dir.path(), 0);
            EXPECT_EQ(otra.exitCode, 0) << otra.err.constData();
            EXPECT_EQ(estado(anio), despues);
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(cortes, 0);
}

const Caso kCasos[] = {
    {"superior", "1/2024"}, {"subcuenta", "1/2024"}, {"alta", "1/2024"},     {"codigo", "1/2024"},
    {"detalle", "1/2024"},  {"alias", "1/2024"},     {"indice", "1/2024"},   {"eliminar", "1/2024"},
    {"importar", "2/2024"},
};

INSTANTIATE_TEST_SUITE_P(Chart, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });


// A new sub-account killed after its row was written but before its parent's
// count: a workstation that already lists the row edits it in place before the
// chart is next shown. An edit reported as done holds once the chart is shown;
// the dead change is not redone over it.
TEST(Cortes, AnEditReportedDoneIsNotUndoneByTheChangeADeadWriterLeft) {
    testsupport::ProgramFolder base;
    base.addClient(1, "ACME", "Acme SA", 111220, {2024});
    const auto codigos = [](const QString& anio) {
        QStringList out;
        for (const QString& f : filas(QDir(anio).filePath("planctas.dbf"))) out << f.section('|', 0, 0).section('=', 1);
        return out;
    };
    QString nueva;
    {
        QTemporaryDir fin;
        ASSERT_TRUE(testsupport::copyTree(base.path(), fin.path()));
        ASSERT_EQ(testsupport::runKilledAt(PLAN_CHILD, {fin.path(), "subcuenta"}, 0).exitCode, 0);
        for (const QString& c : codigos(QDir(fin.path()).filePath("1/2024")))
            if (!codigos(base.file("1/2024")).contains(c)) nueva = c;
    }
    ASSERT_FALSE(nueva.isEmpty());

    int editadas = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        if (!testsupport::runKilledAt(PLAN_CHILD, {dir.path(), "subcuenta"}, n, dir.path()).killed) break;
        SCOPED_TRACE(QString("cut at %1").arg(n).toStdString());
        const QString anio = QDir(dir.path()).filePath("1/2024");
        accounts::Chart plan(anio, "111220");
        const bool detalle = plan.cambiarDetalle(nueva, "Editada").ok();
        const bool indice = plan.asignarIndice(nueva, nueva, 3).ok();
        editadas += detalle || indice;
        for (const accounts::Cuenta& c : plan.cuentas()) {
            if (c.codigo != nueva) continue;
            if (detalle) {
                EXPECT_EQ(c.detalle, QString("Editada"));
            }
            if (indice) {
                EXPECT_EQ(c.indice, 3);
            }
        }
        EXPECT_EQ(testsupport::cortes::pendientes(dir.path()), QStringList());
        if (HasFailure()) break;
    }
    EXPECT_GT(editadas, 0);
}

}  // namespace
