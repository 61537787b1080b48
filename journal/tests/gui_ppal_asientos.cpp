// The journal's buttons of the main window, offscreen: the questions and
// refusals they show, the snackbar notices, the reorganisation stopped by a table
// held open, and the recovery that selecting a year runs.
#include "ventanas.h"

#include "identidad.h"
#include "pendiente.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace anio;

namespace {

// Reuses the ConPpal fixture, whose cli, p, responder, preguntas and alertas the tests below read;
// it adds only a click helper.
class Pagina : public ConPpal {
protected:
    // QTest sends a real left-button press and release, so the button's clicked handler runs as it
    // would for a user.
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(Pagina, ButtonsAskRefuseAndNotify) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 8));
    ASSERT_TRUE(g.ok());

    // With responder false the confirmation is answered no, so the first click only records its
    // question; the second click, answered yes, runs the recalculation and shows the snackbar.
    responder = false;
    click(p->btnRecalcularBalance);
    EXPECT_EQ(preguntas.value(0), "¿Está seguro de que desea recalcular el balance?");
    responder = true;
    click(p->btnRecalcularBalance);
    EXPECT_EQ(p->oSnackLbl->text(), "Recálculo realizado con éxito");

    // The only entry was saved with number 8, so renumbering must bring it to 1.
    click(p->btnRenumerar);
    EXPECT_EQ(p->oSnackLbl->text(), "Renumerado realizado correctamente");
    EXPECT_EQ(cli.diario(2024).leer(g.id).numero, 1);

    // The question is asked first and then the closing is refused, because this fixture configured
    // no patrimonial accounts.
    click(p->btnAsientosCierre);
    EXPECT_EQ(preguntas.last(), "¿Crear asientos de cierre?");
    EXPECT_EQ(alertas.value(0), "Debe configurar las cuentas patrimoniales antes de cerrar el ejercicio");
    // alertas keeps the order of the refusals, so the opening's refusal is at index 1, after the
    // closing's.
    click(p->btnAsientoApertura);
    EXPECT_EQ(alertas.value(1), "No existe ejercicio anterior");
}

TEST_F(Pagina, ReorganisationStopsAtATableHeldOpen) {
    // With no table held open, reorganising completes and shows its notice.
    click(p->btnReorganizar);
    EXPECT_EQ(p->oSnackLbl->text(), "Se ha reorganizado correctamente");

    const QString anio = cli.year(2024);
    // Removing one index from the client folder and one from the year folder shows which steps ran
    // before the process stopped.
    ASSERT_TRUE(QFile::remove(QDir(cli.clientFolder(1)).filePath("periodo.cdx")));
    ASSERT_TRUE(QFile::remove(QDir(anio).filePath("balance.cdx")));
    {
        // The table stays open only inside this block, while the click runs, and is released when
        // the block ends.
        dbserver abierta(QDir(anio).filePath("asientos"));  // as an open entry dialog holds it
        click(p->btnReorganizar);
    }
    EXPECT_EQ(alertas.value(0), "No se pudo completar el proceso ya que el sistema está abierto en otra terminal");
    // periodo.cdx is back while balance.cdx is still missing: the client folder's step ran, and
    // the balance index was not rebuilt after the held table stopped the process.
    EXPECT_TRUE(QFile::exists(QDir(cli.clientFolder(1)).filePath("periodo.cdx")));
    EXPECT_FALSE(QFile::exists(QDir(anio).filePath("balance.cdx")));

    // Once the table is released, a second run finishes, rebuilds the balance index, leaves
    // asientos ordered by id and leaves verificar with nothing to report.
    click(p->btnReorganizar);
    EXPECT_TRUE(QFile::exists(QDir(anio).filePath("balance.cdx")));
    dbserver asientos(QDir(anio).filePath("asientos"), QDir(anio).filePath("asientos"));
    EXPECT_EQ(asientos.table()->orderTag().toLower(), "id");
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

TEST_F(Pagina, SelectingTheYearUndoesASaveCutShort) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 8));
    // As a workstation that died before it could finish this save would leave it.
    const journal::DatosPeriodo per = cli.diario(2024).datosPeriodo();
    // The year's identity is built from its period dates and the folder's seal, so the pending
    // record below counts as this year's.
    const journal::Ejercicio anio{cli.id(), 2024, per.fechaIni, per.fechaFin};
    // An unfinished save of g.id whose counters were 0 before it: verificar must report the
    // mismatch until the year is selected.
    journal::Pendiente(cli.year(2024))
        .escribir(QJsonObject{{"op", "alta"},
                              {"ids", QJsonArray{QString::number(g.id)}},
                              {"ultidasi", "0"},
                              {"ultnumasi", "0"},
                              {"ejercicio", journal::identidad(anio, journal::leerSello(cli.year(2024)))}});
    EXPECT_FALSE(cli.verificar(2024).isEmpty());
    // Selecting the year undoes the save: the entry is gone, leer returns id 0, the balance is
    // empty and the counters return to the recorded 0/0.
    ASSERT_TRUE(p->oSesion->seleccionarPeriodo(2024).ok());
    EXPECT_EQ(cli.diario(2024).leer(g.id).id, 0);
    EXPECT_TRUE(cli.balance(2024).isEmpty());
    EXPECT_EQ(cli.contadores(2024), "0/0");
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

TEST_F(Pagina, SelectingTheYearTellsOnceOfARecordSetAside) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 8));
    // As an older version of the program wrote it: nothing proves it is this year's.
    journal::Pendiente(cli.year(2024)).escribir(QJsonObject{{"op", "alta"},
                                                            {"ids", QJsonArray{QString::number(g.id)}},
                                                            {"ultidasi", "0"},
                                                            {"ultnumasi", "0"}});
    // The record has no "ejercicio" key, so it cannot be matched to this year: the entry is kept
    // and a single alert names the diario.pendiente.apartado path.
    p->seleccionarPeriodo(2024);
    ASSERT_EQ(alertas.size(), 1);
    EXPECT_TRUE(alertas[0].startsWith("El registro de una operación inconclusa del ejercicio 2024 no corresponde"))
        << alertas[0].toStdString();
    EXPECT_TRUE(alertas[0].contains(QDir(cli.year(2024)).filePath("diario.pendiente.apartado")));
    EXPECT_EQ(cli.diario(2024).leer(g.id).id, g.id);
    // A second selection raises no new alert, so the record is no longer read where it was.
    p->seleccionarPeriodo(2024);
    EXPECT_EQ(alertas.size(), 1);
}

}  // namespace
