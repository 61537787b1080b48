// The journal's buttons of the main window, offscreen: the questions and
// refusals they show, the snackbar notices, the reorganisation stopped by a table
// held open, and the recovery that selecting a year runs.
#include "ventana_ppal.h"

#include "identidad.h"
#include "pendiente.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>

using namespace anio;

namespace {

class Pagina : public ConPpal {
protected:
    // Clicks through QTest so the button's signal runs as a user's click would.
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
};

TEST_F(Pagina, ButtonsAskRefuseAndNotify) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 8));
    ASSERT_TRUE(g.ok());

    // The questions hook answers with responder. With false, the first recalculation is declined.
    // The success notice is checked only after the second press, answered true.
    responder = false;
    click(p->btnRecalcularBalance);
    EXPECT_EQ(preguntas.value(0), "¿Está seguro de que desea recalcular el balance?");
    responder = true;
    click(p->btnRecalcularBalance);
    EXPECT_EQ(p->oSnackLbl->text(), "Recálculo realizado con éxito");

    click(p->btnRenumerar);
    EXPECT_EQ(p->oSnackLbl->text(), "Renumerado realizado correctamente");
    // The entry was saved as number 8. It is the only entry, so renumbering makes it 1.
    EXPECT_EQ(cli.diario(2024).leer(g.id).numero, 1);

    click(p->btnAsientosCierre);
    EXPECT_EQ(preguntas.last(), "¿Crear asientos de cierre?");
    EXPECT_EQ(alertas.value(0), "Debe configurar las cuentas patrimoniales antes de cerrar el ejercicio");
    // With no earlier year, the opening entry is refused.
    click(p->btnAsientoApertura);
    EXPECT_EQ(alertas.value(1), "No existe ejercicio anterior");
}

TEST_F(Pagina, ReorganisationStopsAtATableHeldOpen) {
    click(p->btnReorganizar);
    EXPECT_EQ(p->oSnackLbl->text(), "Se ha reorganizado correctamente");

    const QString anio = cli.year(2024);
    // Both index files are removed so the next reorganisation has to rebuild them.
    ASSERT_TRUE(QFile::remove(QDir(cli.clientFolder(1)).filePath("periodo.cdx")));
    ASSERT_TRUE(QFile::remove(QDir(anio).filePath("balance.cdx")));
    {
        dbserver abierta(QDir(anio).filePath("asientos"));  // as an open entry dialog holds it
        click(p->btnReorganizar);
    }
    EXPECT_EQ(alertas.value(0), "No se pudo completar el proceso ya que el sistema está abierto en otra terminal");
    // The year's balance.cdx stays missing while periodo.cdx is back. So the reorganisation
    // rebuilt the client's index, then stopped at the held table before reaching the year's.
    EXPECT_TRUE(QFile::exists(QDir(cli.clientFolder(1)).filePath("periodo.cdx")));
    EXPECT_FALSE(QFile::exists(QDir(anio).filePath("balance.cdx")));

    // With the table released, the same button rebuilds balance.cdx and leaves the entries ordered
    // by id.
    click(p->btnReorganizar);
    EXPECT_TRUE(QFile::exists(QDir(anio).filePath("balance.cdx")));
    dbserver asientos(QDir(anio).filePath("asientos"), QDir(anio).filePath("asientos"));
    EXPECT_EQ(asientos.table()->orderTag().toLower(), "id");
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

// Counts the progress windows shown.
class Mostradas : public QObject {
public:
    int n = 0;
    // Returns false so every event still reaches its target. Only Show events of progress dialogs
    // are counted.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QProgressDialog*>(o)) ++n;
        return false;
    }
};

// While a long operation runs, its progress window is up and blocks every window
// of the program: the button that started it, clicked again, does nothing.
TEST_F(Pagina, WhileALongOperationRunsItsButtonClickedAgainDoesNothing) {
    cli.sinPostear(2024, 2100, "1.1.1.01.01", "2.1.1.01.01");
    p->MainWindow->resize(1000, 600);
    p->MainWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p->MainWindow));
    Mostradas mostradas;
    // Installed on the application so it sees the Show event of any progress dialog, whichever
    // widget creates it.
    qApp->installEventFilter(&mostradas);

    QPushButton* boton = nullptr;
    int vistas = 0;  // times the operation was caught running
    QStringList faltas;
    // Guards against re-entry: the simulated click can process events, and the zero-interval timer
    // could then fire again inside its own handler.
    bool dentro = false;
    // Fires whenever events are processed, the progress window's repaints among them.
    QTimer espia;
    QObject::connect(&espia, &QTimer::timeout, [&] {
        QProgressDialog* ventana = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QProgressDialog*>(w)) ventana = static_cast<QProgressDialog*>(w);
        if (!ventana || dentro) return;
        dentro = true;
        ++vistas;
        if (QApplication::activeModalWidget() != ventana || ventana->windowModality() != Qt::ApplicationModal)
            faltas << "the progress window does not block the others";
        // Sent to the main window's handle at the button's centre, mapped into window coordinates.
        // The click therefore goes through window-level delivery, where an application-modal
        // dialog blocks it, rather than straight to the button widget.
        QTest::mouseClick(p->MainWindow->windowHandle(), Qt::LeftButton, {},
                          boton->mapTo(p->MainWindow, boton->rect().center()));
        dentro = false;
    });
    // A zero interval fires on every pass of the event loop, including those the operation makes
    // while painting its progress window.
    espia.start(0);

    struct Caso {
        const char* pagina;
        QPushButton* boton;
        const char* aviso;
    };
    for (const Caso& caso : {Caso{"asientos", p->btnRecalcularBalance, "Recálculo realizado con éxito"},
                             Caso{"asientos", p->btnRenumerar, "Renumerado realizado correctamente"},
                             Caso{"config", p->btnReorganizar, "Se ha reorganizado correctamente"}}) {
        SCOPED_TRACE(caso.aviso);
        p->showFrame(caso.pagina);
        boton = caso.boton;
        ASSERT_TRUE(boton->isVisible());
        // Reset for each case, so the counts below belong to this button alone.
        mostradas.n = vistas = 0;
        click(boton);
        QTest::qWait(50);  // whatever was queued meanwhile comes now
        EXPECT_GT(vistas, 0);
        // Exactly one progress window means the clicks made while it ran started no second
        // operation.
        EXPECT_EQ(mostradas.n, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(p->oSnackLbl->text(), caso.aviso);
        EXPECT_TRUE(faltas.isEmpty()) << faltas.join('\n').toStdString();
    }
    espia.stop();
    qApp->removeEventFilter(&mostradas);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('\n').toStdString();
    EXPECT_TRUE(cli.verificar(2024).isEmpty());
}

TEST_F(Pagina, SelectingTheYearUndoesASaveCutShort) {
    const journal::Guardado g = cli.diario(2024).guardar(
        asiento(QDate(2024, 3, 1), {debe("1.1.1.01.01", 500), haber("2.1.1.01.01", 500)}, 8));
    // As a workstation that died before it could finish this save would leave it.
    const journal::DatosPeriodo per = cli.diario(2024).datosPeriodo();
    // The identity written below is built from this year's client, period dates and the seal read
    // from the year's folder. It matches the year, so the record is undone.
    const journal::Ejercicio anio{cli.id(), 2024, per.fechaIni, per.fechaFin};
    journal::Pendiente(cli.year(2024))
        .escribir(QJsonObject{{"op", "alta"},
                              {"ids", QJsonArray{QString::number(g.id)}},
                              {"ultidasi", "0"},
                              {"ultnumasi", "0"},
                              {"ejercicio", journal::identidad(anio, journal::leerSello(cli.year(2024)))}});
    // Before the year is selected, the check reports the half-finished save.
    EXPECT_FALSE(cli.verificar(2024).isEmpty());
    ASSERT_TRUE(p->oSesion->seleccionarPeriodo(2024).ok());
    EXPECT_EQ(cli.diario(2024).leer(g.id).id, 0);
    EXPECT_TRUE(cli.balance(2024).isEmpty());
    // The expected "0/0" matches the zeros the record holds for ultidasi and ultnumasi.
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
    p->seleccionarPeriodo(2024);
    ASSERT_EQ(alertas.size(), 1);
    EXPECT_TRUE(alertas[0].startsWith("El registro de una operación inconclusa del ejercicio 2024 no corresponde"))
        << alertas[0].toStdString();
    // The alert names the file the record was set aside into.
    EXPECT_TRUE(alertas[0].contains(QDir(cli.year(2024)).filePath("diario.pendiente.apartado")));
    EXPECT_EQ(cli.diario(2024).leer(g.id).id, g.id);
    // Selecting the same year again raises no second alert about the record.
    p->seleccionarPeriodo(2024);
    EXPECT_EQ(alertas.size(), 1);
}

}  // namespace
