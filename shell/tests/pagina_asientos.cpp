// The entries page of the main window: its rows, and adding, modifying and
// deleting entries from it.
#include "ventana_ppal.h"
#include "textos.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

using namespace anio;

namespace {

class PaginaAsientos : public ConPpal {
protected:
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Asientos") w->close();
        ConPpal::TearDown();
    }
    qint64 alta(int numero, const QDate& fecha, qint64 cents) {
        const journal::Guardado g = cli.diario(2024).guardar(
            asiento(fecha, {debe("1.1.1.01.01", cents), haber("2.1.1.01.01", cents)}, numero));
        EXPECT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
        return g.id;
    }
    QTreeWidgetItem* itemDeNumero(const QString& texto) {
        const auto found = p->treeAsientos->findItems(texto, Qt::MatchExactly, 0);
        return found.isEmpty() ? nullptr : found.first();
    }
    QDialog* dialogoAbierto() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->windowTitle() == "Asientos" && w->isVisible()) return qobject_cast<QDialog*>(w);
        return nullptr;
    }
};

TEST_F(PaginaAsientos, FilasOrdenadasComoTexto) {
    for (int n = 1; n <= 120; ++n) alta(n, QDate(2024, 3, 5), 1000 + n);
    p->llenarAsientos();
    ASSERT_EQ(p->treeAsientos->topLevelItemCount(), 120);
    p->treeAsientos->sortItems(0, Qt::AscendingOrder);
    QStringList orden;
    for (int i = 0; i < 120; ++i) orden << p->treeAsientos->topLevelItem(i)->text(0);
    EXPECT_EQ(orden.first(), "001");
    EXPECT_EQ(orden.value(9), "010");
    EXPECT_EQ(orden.last(), "120");
    const QTreeWidgetItem* it = itemDeNumero("007");
    ASSERT_NE(it, nullptr);
    EXPECT_EQ(it->text(2), "2024-03-05");
    EXPECT_EQ(it->text(3), "10.07");
    EXPECT_EQ(it->text(5), "0.00");
    EXPECT_EQ(it->data(0, Qt::UserRole).toLongLong(), cli.diario(2024).idDeNumero(7));
}

// Filled, the page stands in number order with its sort on: a header click, or
// a refill while another column sorts it, puts the items in that column's order.
TEST_F(PaginaAsientos, OrdenTrasLlenarYAlOrdenarPorOtraColumna) {
    // Saved out of number order, so record order is not number order.
    const struct {
        int numero;
        const char* detalle;
    } altas[] = {{3, "Banco"}, {1, "Compra"}, {12, "Apertura"}, {2, "Venta"}};
    for (const auto& a : altas) {
        const journal::Guardado g = cli.diario(2024).guardar(
            asiento(QDate(2024, 5, 5), {debe("1.1.1.01.01", 100), haber("2.1.1.01.01", 100)}, a.numero, a.detalle));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
    }
    QTreeWidget* t = p->treeAsientos;
    auto columna = [t](int c) {
        QStringList textos;
        for (int i = 0; i < t->topLevelItemCount(); ++i) textos << t->topLevelItem(i)->text(c);
        return textos;
    };
    p->llenarAsientos();  // as the window starts: the highest number first
    EXPECT_EQ(columna(0), QStringList({"12", "03", "02", "01"}));
    EXPECT_TRUE(t->isSortingEnabled());
    EXPECT_EQ(t->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(t->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    const struct {
        int columna;
        Qt::SortOrder sentido;
        QStringList numeros;
    } casos[] = {
        {1, Qt::AscendingOrder, {"12", "03", "01", "02"}},
        {1, Qt::DescendingOrder, {"02", "01", "03", "12"}},
        {0, Qt::DescendingOrder, {"12", "03", "02", "01"}},
        {0, Qt::AscendingOrder, {"01", "02", "03", "12"}},
    };
    for (const auto& c : casos) {
        const QString caso = QString("columna %1, sentido %2").arg(c.columna).arg(int(c.sentido));
        t->header()->setSortIndicator(c.columna, c.sentido);  // as a click on the header
        EXPECT_EQ(columna(0), c.numeros) << caso.toStdString();
        p->llenarAsientos();
        EXPECT_EQ(columna(0), c.numeros) << "refilled, " << caso.toStdString();
        EXPECT_EQ(t->header()->sortIndicatorSection(), c.columna) << caso.toStdString();
        EXPECT_EQ(t->header()->sortIndicatorOrder(), c.sentido) << caso.toStdString();
    }
}

// At the program's face, in the window's first size, no column cuts its widest
// text or its header: Qt's own measure of the items (all of them, few as they
// are) and of the header fits inside each column.
TEST_F(PaginaAsientos, EveryColumnShowsItsWidestTextAndHeaderWhole) {
    const struct {
        int numero;
        const char* detalle;
        qint64 centavos;
    } filas[] = {
        {1, "Asiento de apertura", 100},
        {2, "Asiento de RECPAM", 123456789},
        {5000, "Cierre de cuentas patrimoniales", 4400},
        {4999, "mmmmmmmmmmmmmmmmmmmm", 99999999},  // wide letters
        {4998, "iiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii", 1},  // narrow ones, the most of them
    };
    for (const auto& f : filas) {
        const journal::Guardado g = cli.diario(2024).guardar(asiento(
            QDate(2024, 5, 5), {debe("1.1.1.01.01", f.centavos), haber("2.1.1.01.01", f.centavos)}, f.numero,
            f.detalle));
        ASSERT_TRUE(g.ok()) << journal::mensaje(g.razon).texto.toStdString();
    }
    p->resize(1000, 600);
    p->show();
    p->showFrame("asientos");
    p->llenarAsientos();
    QApplication::processEvents();
    QTreeWidget* t = p->treeAsientos;
    const QAbstractItemView* vista = t;  // the tree's own measure, public from here
    ASSERT_EQ(t->topLevelItemCount(), 5);
    ASSERT_EQ(t->columnCount(), 6);
    for (int c = 0; c < t->columnCount(); ++c) {
        EXPECT_GE(t->columnWidth(c), vista->sizeHintForColumn(c)) << t->headerItem()->text(c).toStdString();
        EXPECT_GE(t->columnWidth(c), t->header()->sectionSizeHint(c)) << t->headerItem()->text(c).toStdString();
    }
    // Sorted by another column, the widths stay whole.
    t->sortItems(5, Qt::DescendingOrder);
    p->llenarAsientos();
    for (int c = 0; c < t->columnCount(); ++c)
        EXPECT_GE(t->columnWidth(c), vista->sizeHintForColumn(c)) << t->headerItem()->text(c).toStdString();
}

TEST_F(PaginaAsientos, AgregarModificarEliminar) {
    const qint64 a = alta(1, QDate(2024, 2, 1), 500);
    alta(2, QDate(2024, 2, 2), 700);
    p->llenarAsientos();

    // Modify: the dialog opens on the item's entry, by its ID.
    p->treeAsientos->setCurrentItem(itemDeNumero("1"));
    QTest::mouseClick(p->btnEditarAsiento, Qt::LeftButton);
    QDialog* w = dialogoAbierto();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->findChild<QLineEdit*>("numero")->text(), "1");
    EXPECT_TRUE(w->findChild<QLineEdit*>("numero")->isReadOnly());
    EXPECT_EQ(w->findChild<QTableWidget*>("tableWidget")->rowCount(), 2);
    w->close();

    // Delete: asked with the number, the entry reversed, its item gone.
    p->treeAsientos->setCurrentItem(itemDeNumero("1"));
    QTest::mouseClick(p->btnEliminarAsiento, Qt::LeftButton);
    EXPECT_EQ(preguntas.last(), "¿Está seguro de que desea eliminar el asiento 1?");
    EXPECT_EQ(cli.diario(2024).leer(a).id, 0);
    EXPECT_EQ(itemDeNumero("1"), nullptr);
    EXPECT_EQ(p->treeAsientos->topLevelItemCount(), 1);
    EXPECT_EQ(cli.verificar(2024), QStringList());

    // An entry another workstation deleted meanwhile: its item goes, nothing else.
    p->treeAsientos->setCurrentItem(itemDeNumero("2"));
    ASSERT_TRUE(cli.diario(2024).eliminarAsiento(cli.diario(2024).idDeNumero(2)).ok());
    QTest::mouseClick(p->btnEliminarAsiento, Qt::LeftButton);
    EXPECT_EQ(p->treeAsientos->topLevelItemCount(), 0);
    EXPECT_TRUE(alertas.isEmpty()) << alertas.join('|').toStdString();

    // A closed year: no new entry, no deletion.
    alta(3, QDate(2024, 2, 3), 900);
    p->llenarAsientos();
    cli.periodo(2024, [](dbserver& t) { t.set("CERRADO", true); });
    QTest::mouseClick(p->btnAgregarAsiento, Qt::LeftButton);
    EXPECT_EQ(alertas.value(0), "El ejercicio se encuentra cerrado");
    EXPECT_EQ(dialogoAbierto(), nullptr);
    p->treeAsientos->setCurrentItem(p->treeAsientos->topLevelItem(0));
    QTest::mouseClick(p->btnEliminarAsiento, Qt::LeftButton);
    EXPECT_EQ(alertas.value(1), "No se puede eliminar el asiento ya que el ejercicio se encuentra cerrado");
    EXPECT_GT(cli.diario(2024).idDeNumero(3), 0);
}

// An entry another workstation deleted: "modify" says so at once, as the save
// would, opens no window, and lists the entries as the table holds them now.
TEST_F(PaginaAsientos, ModificarUnAsientoQueOtraTerminalElimino) {
    const qint64 a = alta(1, QDate(2024, 2, 1), 500);
    p->llenarAsientos();
    alta(2, QDate(2024, 2, 2), 700);
    ASSERT_TRUE(cli.diario(2024).eliminarAsiento(a).ok());
    p->treeAsientos->setCurrentItem(itemDeNumero("1"));
    QTest::mouseClick(p->btnEditarAsiento, Qt::LeftButton);
    EXPECT_EQ(alertas, QStringList({"No se puede modificar el asiento ya que el mismo fue eliminado. "
                                    "Por favor cree un asiento nuevo"}));
    EXPECT_EQ(padres, QList<QObject*>({p->MainWindow}));
    EXPECT_EQ(dialogoAbierto(), nullptr);
    ASSERT_EQ(p->treeAsientos->topLevelItemCount(), 1);
    EXPECT_EQ(p->treeAsientos->topLevelItem(0)->text(0), "2");
}

}  // namespace
