// The migration page of the main window, offscreen, driven as a user drives it:
// the locations found on the volumes, the typed and browsed folder, the
// companies and year boxes that follow each choice, and the import's messages.
#include "ppal.h"

#include "dbfread.h"
#include "dbserver.h"
#include "programfolder.h"

#include <QDate>

#include "messages.h"
#include "sesion.h"
#include "ubicar.h"

#include <QApplication>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

namespace {

// Collects every item text of a combo box in display order, so a test can compare the whole list
// at once.
QStringList items(QComboBox* c) {
    QStringList out;
    for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
    return out;
}

// Each test gets a data set written by the Python script under the long location, and a short
// location that holds only a copy of its company file, so the short one has companies but no
// years.
class PaginaMigrar : public ::testing::Test {
protected:
    void SetUp() override {
        QProcess py;
        // The script gets the long location as its only argument and has up to sixty seconds; on a
        // nonzero exit its error output is shown with the failure.
        py.start("/usr/bin/python3", {ANTERIOR_PY, largo()});
        ASSERT_TRUE(py.waitForFinished(60000));
        ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        ASSERT_TRUE(QDir().mkpath(corto()));
        ASSERT_TRUE(QFile::copy(largo() + "/usuario.dbf", corto() + "/USUARIO.DBF"));
        // The lambda reads raices each time the volumes are asked for, so a test that reassigns
        // raices before opening the page changes what is found.
        migracion::fijarVolumenes([this] { return raices; });

        programa.addClient(7, "C7", "Cliente", 112200, {2020}, false);
        messages::MessageHook hook;
        // Each alert is stored as "title: text", which lets the tests compare full messages; the
        // ScopedHook stays alive for the whole fixture.
        hook.alerta = [this](const QString& text, const QString& title) { alertas << title + ": " + text; };
        scoped = std::make_unique<messages::ScopedHook>(hook);
        // The working folder is switched to the program folder before the window is built and
        // restored in TearDown.
        previo = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(programa.path()));
        p = std::make_unique<ppal>(false);
        p->oSesion->seleccionarCliente(7);
        p->nCurCli = 7;
        p->nPeriodoActual = 2020;
    }
    void TearDown() override {
        // The window is destroyed first, while the volume hook and working folder it was built
        // with are still in place.
        p.reset();
        migracion::fijarVolumenes({});
        QDir::setCurrent(previo);
    }
    QString largo() const { return volumen.path() + "/MORVANE/TLQ"; }
    QString corto() const { return volumen.path() + "/tlq"; }
    QStringList cajas() const {
        QStringList out;
        for (QCheckBox* c : p->aMigrarChecks) out << c->text();
        return out;
    }

    QTemporaryDir volumen, vacio;
    // The empty folder is listed first and contributes no location, so only the volume's two
    // folders are found, long one first.
    QStringList raices{vacio.path(), volumen.path()};
    testsupport::ProgramFolder programa;
    QStringList alertas;
    std::unique_ptr<messages::ScopedHook> scoped;
    QString previo;
    std::unique_ptr<ppal> p;
};

}  // namespace

TEST_F(PaginaMigrar, FoundLocationsFillCompaniesAndYearsAndImport) {
    QTest::mouseClick(p->btnMigrar, Qt::LeftButton);
    EXPECT_EQ(items(p->migrar_comboUbicaciones), (QStringList{largo(), corto()}));
    EXPECT_EQ(p->acOpcion, (QStringList{largo(), corto()}));
    EXPECT_TRUE(p->migrar_comboUbicaciones->isEnabled());
    EXPECT_FALSE(p->migrar_checkOtro->isChecked());
    EXPECT_FALSE(p->migrar_lineOtro->isEnabled());
    EXPECT_FALSE(p->migrar_btnExplorar->isEnabled());
    EXPECT_EQ(items(p->migrar_comboClientes),
              (QStringList{"1 - Ñandú Químicos S.A.", "2 - Peña & Cía", "3 - Irregular SRL"}));
    // Company 1 has the years 2018 and 2019; the layout count matching the box count shows the
    // previous boxes leave the layout rather than being hidden.
    EXPECT_EQ(cajas(), (QStringList{"2018", "2019"}));
    EXPECT_EQ(p->framemigrar_check->layout()->count(), 2);

    p->migrar_comboClientes->setCurrentIndex(1);
    EXPECT_EQ(cajas(), QStringList{"2019"});
    EXPECT_EQ(p->framemigrar_check->layout()->count(), 1);

    // The short location holds no years: its one company offers none.
    p->migrar_comboUbicaciones->setCurrentIndex(1);
    // The combo still lists three entries because USUARIO.DBF is a copy of the long location's
    // company file.
    EXPECT_EQ(items(p->migrar_comboClientes).size(), 3);
    EXPECT_TRUE(cajas().isEmpty());

    p->migrar_comboUbicaciones->setCurrentIndex(0);
    p->aMigrarChecks.at(1)->setChecked(true);  // 2019 of company 1
    // A screenshot of the page is saved only when this environment variable names the output file.
    if (qEnvironmentVariableIsSet("NUMEROVA_CAPTURA")) {
        p->MainWindow->resize(1100, 700);
        p->MainWindow->show();
        QTest::qWait(50);
        p->MainWindow->grab().save(qEnvironmentVariable("NUMEROVA_CAPTURA"));
    }
    // The current folder is recorded so the test can check the import puts it back.
    const QString antes = QDir::currentPath();
    p->migrar_btnmigrar->click();
    // The import of 2019 yields exactly two alerts: a verification note that names entry 3, then
    // the success message.
    ASSERT_EQ(alertas.size(), 2) << alertas.join("\n").toStdString();
    EXPECT_TRUE(alertas[0].startsWith("Verificación del ejercicio 2019: ")) << alertas[0].toStdString();
    EXPECT_TRUE(alertas[0].contains("asiento Nº 3")) << alertas[0].toStdString();
    EXPECT_EQ(alertas[1], "Migración correcta: Se han importado los datos correctamente");
    // The imported year lands in the 2019 folder of company 7 in the program folder.
    EXPECT_TRUE(QFileInfo::exists(programa.yearFolder(7, 2019) + "/asientos.dbf"));
    EXPECT_EQ(QDir::currentPath(), antes);

    // Nothing ticked.
    alertas.clear();
    p->aMigrarChecks.at(1)->setChecked(false);
    p->migrar_btnmigrar->click();
    EXPECT_EQ(alertas, QStringList{"Error: Debe seleccionar al menos un ejercicio para migrar"});
}

TEST_F(PaginaMigrar, TypedOrBrowsedFolderEnablesTheImportOnlyWhereTheDataIs) {
    QTest::mouseClick(p->btnMigrar, Qt::LeftButton);
    p->migrar_checkOtro->setChecked(true);
    EXPECT_TRUE(p->migrar_lineOtro->isEnabled());
    EXPECT_TRUE(p->migrar_btnExplorar->isEnabled());
    EXPECT_FALSE(p->migrar_comboUbicaciones->isEnabled());
    EXPECT_FALSE(p->migrar_btnmigrar->isEnabled());

    // The short location lacks teclas.dbf, so typing it leaves both the import button and the
    // company list disabled.
    QTest::keyClicks(p->migrar_lineOtro, corto());  // no teclas.dbf
    EXPECT_FALSE(p->migrar_btnmigrar->isEnabled());
    EXPECT_FALSE(p->migrar_comboClientes->isEnabled());

    // Browsing puts the folder into the line and fills the companies at once.
    QTimer::singleShot(0, [this] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->setDirectory(largo());
        auto* nombre = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(nombre, nullptr);
        nombre->setText(largo());
        QMetaObject::invokeMethod(d, "accept");
        if (d->isVisible()) static_cast<QDialog*>(d)->accept();
    });
    p->migrar_btnExplorar->click();
    // Canonical paths are compared because the dialog may hand back the folder in a different
    // spelling than largo().
    EXPECT_EQ(QDir(p->migrar_lineOtro->text()).canonicalPath(), QDir(largo()).canonicalPath()) << p->migrar_lineOtro->text().toStdString();
    EXPECT_TRUE(p->migrar_btnmigrar->isEnabled());
    EXPECT_EQ(items(p->migrar_comboClientes).size(), 3);
    EXPECT_EQ(cajas(), (QStringList{"2018", "2019"}));

    // Back to the found locations: their companies are loaded again.
    p->migrar_comboUbicaciones->setCurrentIndex(1);
    p->migrar_checkOtro->setChecked(false);
    EXPECT_FALSE(p->migrar_lineOtro->isEnabled());
    EXPECT_TRUE(p->migrar_comboUbicaciones->isEnabled());
    EXPECT_TRUE(p->migrar_btnmigrar->isEnabled());
    EXPECT_TRUE(cajas().isEmpty());
}

TEST_F(PaginaMigrar, NoDataOnAnyVolumeForcesTheTypedFolder) {
    // Reassigned before the click, so the lambda from SetUp now reports only the empty folder.
    raices = QStringList{vacio.path()};
    QTest::mouseClick(p->btnMigrar, Qt::LeftButton);
    EXPECT_TRUE(p->migrar_checkOtro->isChecked());
    EXPECT_FALSE(p->migrar_checkOtro->isEnabled());
    EXPECT_FALSE(p->migrar_comboUbicaciones->isEnabled());
    EXPECT_TRUE(p->migrar_lineOtro->isEnabled());
    EXPECT_TRUE(p->migrar_btnExplorar->isEnabled());
    EXPECT_TRUE(p->frame_migrar->isVisibleTo(p->MainWindow));
}

TEST_F(PaginaMigrar, AnImportIntoTheCurrentYearLeavesTheChartAndEntriesPagesShowingIt) {
    // Year 2019 is made current and both pages are visited while still empty, so the test shows
    // the import refreshes pages that were already displayed.
    programa.addYear(7, 2019, false);
    ASSERT_TRUE(p->oSesion->seleccionarPeriodo(2019).ok());
    p->nPeriodoActual = 2019;
    QTest::mouseClick(p->btnPlan, Qt::LeftButton);
    ASSERT_EQ(p->treePlan->topLevelItemCount(), 0);
    ASSERT_FALSE(p->btnImportarPlan->isHidden());  // an empty chart offers the import of one
    QTest::mouseClick(p->btnAsientos, Qt::LeftButton);
    ASSERT_EQ(p->treeAsientos->topLevelItemCount(), 0);

    QTest::mouseClick(p->btnMigrar, Qt::LeftButton);
    p->aMigrarChecks.at(1)->setChecked(true);  // 2019 of company 1, into the year's own folder
    p->migrar_btnmigrar->click();
    ASSERT_TRUE(alertas.contains("Migración correcta: Se han importado los datos correctamente"))
        << alertas.join("\n").toStdString();
    // After the import the chart shows two top-level accounts, the chart-import button is hidden
    // again, and two entries appear.
    EXPECT_EQ(p->treePlan->topLevelItemCount(), 2);  // Activo and Pasivo
    EXPECT_TRUE(p->btnImportarPlan->isHidden());
    EXPECT_EQ(p->treeAsientos->topLevelItemCount(), 2);
}
