// The entry dialog opened from the entries page, offscreen: the year the window
// was opened for.
#include "dialogo.h"
#include "ppal.h"
#include "sesion.h"

using namespace anio;

namespace {

// The window opened on 2024 keeps writing into 2024 while the main window moves
// to 2025 and the current directory goes elsewhere.
TEST_F(Dialogo, SigueEnElAnioConQueSeAbrio) {
    const QString previo = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cli.path()));
    ppal p(false);
    p.oSesion->seleccionarCliente(cli.id());
    p.nCurCli = cli.id();
    p.nPeriodoActual = 2024;
    QTest::mouseClick(p.btnAgregarAsiento, Qt::LeftButton);
    QDialog* w = nullptr;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (t->windowTitle() == "Asientos" && t->isVisible()) w = qobject_cast<QDialog*>(t);
    ASSERT_NE(w, nullptr);
    p.oSesion->seleccionarPeriodo(2025);
    p.nPeriodoActual = 2025;
    ASSERT_TRUE(QDir::setCurrent(cli.year(2025)));

    auto* grid = w->findChild<QTableWidget*>("tableWidget");
    w->findChild<QDateEdit*>("fecha")->setDate(QDate(2024, 6, 1));
    auto celda = [&](int r, int c) { return grid->cellWidget(r, c); };
    escribir(celda(0, 0), "1110101");
    enter(celda(0, 2));
    escribir(celda(0, 3), "10");
    escribir(celda(1, 0), "2110101");
    enter(celda(1, 2));
    enter(celda(1, 3));
    escribir(celda(1, 4), "10");
    QTest::mouseClick(w->findChild<QPushButton*>("btnguardar"), Qt::LeftButton);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('|').toStdString();
    EXPECT_GT(cli.diario(2024).idDeNumero(1), 0);
    EXPECT_EQ(cli.diario(2025).idDeNumero(1), 0);
    EXPECT_EQ(p.treeAsientos->topLevelItemCount(), 1);
    responder = true;
    w->close();
    QDir::setCurrent(previo);
}

}  // namespace
