// A workstation killed at each write of the adjustment entry, or of its
// deletion, in turn: the next press of the adjustment button finds the year with
// the whole entry (lines, totals, the year's record of it, counters) or none of
// it, and then makes the entry or refuses it with its number.
#include "anio_ajuste.h"
#include "cortes_diario.h"
#include "textosajuste.h"

#include <QTemporaryDir>

using anio::c;

namespace {

class Cortes : public ::testing::TestWithParam<const char*> {};

TEST_P(Cortes, TheEntryIsWhollyThereOrAbsentAndCanBeMadeAgain) {
    const QString op = GetParam();
    anio::ClienteAjuste base;
    base.ipc();
    base.asignar("1.1.01", 1);
    base.asignar("1.1.02", 1);
    base.apertura(QDate(2023, 5, 1), c("200.00"), "1.1.02");
    base.guardar(QDate(2023, 11, 15), c("1000.00"));
    base.guardar(QDate(2024, 1, 10), c("250.00"), "2.1.01", "1.1.02");
    QStringList args{QString::number(base.id()), QString::number(base.anio()), op};
    if (op == "baja") {
        const inflation::Creado g = base.ajuste().crear();
        ASSERT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
        args << QString::number(g.id);
    }
    auto correr = [&](const QString& programa, int corte) {
        const testsupport::KilledRun r = testsupport::runKilledAt(AJUSTE_CHILD, QStringList{programa} + args, corte);
        if (!r.killed) {
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        return !r.killed;
    };
    // The year with the entry made by a run that was not cut.
    QTemporaryDir hecho;
    ASSERT_TRUE(testsupport::copyTree(base.path(), hecho.path()));
    if (op == "crear") {
        ASSERT_TRUE(correr(hecho.path(), 0));
    }
    const QStringList conAjuste = cortes::estado(hecho.path(), base.id(), base.anio());
    const journal::Diario diarioHecho(hecho.path(), base.id(), base.anio());
    const int numero = diarioHecho.leer(diarioHecho.datosPeriodo().idAjuste).numero;
    ASSERT_GT(numero, 0);

    auto siguienteUso = [&](const QString& programa) {
        inflation::Ajuste(programa, base.id(), base.anio()).comprobar();
    };
    auto luego = [&](const QString& programa, bool completo) {
        const bool hay = (op == "crear") == completo;
        journal::Diario d(programa, base.id(), base.anio());
        EXPECT_EQ(d.datosPeriodo().idAjuste > 0, hay);
        const inflation::Creado g = inflation::Ajuste(programa, base.id(), base.anio()).crear();
        if (hay) {
            EXPECT_EQ(inflation::mensaje(g.razon).texto,
                      QString("Ya existe asiento de RECPAM. Asiento nº %1").arg(numero));
            return;
        }
        ASSERT_TRUE(g.ok()) << inflation::mensaje(g.razon).texto.toStdString();
        EXPECT_EQ(d.datosPeriodo().idAjuste, g.id);
        EXPECT_TRUE(journal::verificarEjercicio(d.carpeta()).isEmpty());
        // Made again after a cut creation, it is the entry an uncut run makes.
        if (op == "crear") {
            EXPECT_EQ(cortes::estado(programa, base.id(), base.anio()), conAjuste);
        }
    };
    const int muertes = cortes::cadaCorte(base.path(), base.id(), base.anio(), correr, siguienteUso, luego);
    EXPECT_GT(muertes, 10);
}

INSTANTIATE_TEST_SUITE_P(Ajuste, Cortes, ::testing::Values("crear", "baja"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

}  // namespace
