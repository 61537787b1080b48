/*
 * A dialog showing the ledger of one account: the constructor sorts the tree, fills it for the
 * first account, widens the window to fit its columns and wires the double-click and the two
 * buttons. completarTree reloads the rows and totals for any code from the folder fixed at
 * construction, and sets lbl_cuenta, which anterior and siguiente then read as the current
 * account. How an entry is opened is held in one function-local static shared by every window and
 * installed through setAbrirAsiento.
 */
#include "mayor.h"

#include "informes.h"
#include "mayorcuenta.h"

#include <QApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

namespace {
// One opener for every Mayor window; it stays empty until setAbrirAsiento is called, and
// modificarAsiento does nothing while it is.
Mayor::AbrirAsiento& abrir() {
    static Mayor::AbrirAsiento f;
    return f;
}
}  // namespace

void Mayor::setAbrirAsiento(AbrirAsiento f) { abrir() = std::move(f); }

// carpeta_ is worked out once from program, client and period; every later read of the ledger and
// its neighbours uses it.
Mayor::Mayor(const QString& cCuenta, int cliente, int periodo, const QString& cPrograma)
    : nCurCli(cliente), nPeriodoActual(periodo), carpeta_(informes::Ejercicio{cPrograma, cliente, periodo}.carpeta()) {
    init(nullptr);
    tree_mayor->setHeaderLabels({"Asiento", "Fecha", "Detalle", "Debe", "Haber", "Saldo"});
    // Sorting is on before the first row, so the rows come sorted as the header
    // shows: the entry numbers as texts, descending.
    tree_mayor->setSortingEnabled(true);
    // Compared as text, "9" sorts above "10" in this descending order.
    tree_mayor->sortByColumn(0, Qt::DescendingOrder);
    completarTree(cCuenta);
    // The first size shows every column whole, within the screen.
    int ancho = 2 * tree_mayor->frameWidth() + tree_mayor->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < tree_mayor->columnCount(); ++c) ancho += tree_mayor->columnWidth(c);
    // The layout is activated so the dialog and tree widths are current; afuera is then what the
    // dialog spends outside the tree.
    if (Dialog->layout()) Dialog->layout()->activate();
    const int afuera = Dialog->width() - tree_mayor->width();
    const QScreen* pantalla = Dialog->screen() ? Dialog->screen() : QApplication::primaryScreen();
    // Without a screen the cap equals the wanted width. The window only grows: with ancho 900,
    // afuera 40 and a screen 800 wide, it becomes 800 wide.
    const int tope = pantalla ? pantalla->availableGeometry().width() : ancho + afuera;
    if (Dialog->width() < ancho + afuera) Dialog->resize(std::min(ancho + afuera, tope), Dialog->height());
    oWiring_.connect(tree_mayor, "itemDoubleClicked(QTreeWidgetItem*,int)",
                     [this](const shell::SignalArgs& a) { modificarAsiento(a.pointer<QTreeWidgetItem>(0)); });
    oWiring_.connect(btn_anterior, "clicked()", [this] { anterior(); });
    oWiring_.connect(btn_siguiente, "clicked()", [this] { siguiente(); });
}

void Mayor::completarTree(const QString& cCuenta) {
    // Cleared first, so moving to another account replaces the rows instead of adding to them.
    tree_mayor->clear();
    const informes::LedgerCuenta m = informes::mayorDeCuenta(carpeta_, cCuenta);
    for (const informes::FilaCuenta& f : m.filas) {
        auto* it = new QTreeWidgetItem(tree_mayor);
        it->setText(0, QString::number(f.numero));
        it->setData(0, kIdRole, f.id);
        it->setText(1, f.fecha.toString("yyyy/MM/dd"));
        it->setText(2, f.detalle);
        it->setText(3, informes::montoPantalla(f.debe, f.conDebe));
        it->setText(4, informes::montoPantalla(f.haber, f.conHaber));
        // Each row's balance is its own debit minus its own credit, not a running total.
        it->setText(5, informes::montoPantalla(f.debe - f.haber));
    }
    lbl_detallecuenta->setText(m.detalle);
    lbl_cuenta->setText(m.codigo);
    lbl_debe->setText(informes::montoPantalla(m.debe));
    lbl_haber->setText(informes::montoPantalla(m.haber));
    lbl_saldo->setText(informes::montoPantalla(m.debe - m.haber));
    // Columns are refitted after every reload, since another account's texts may be wider or
    // narrower.
    ajustarColumnas();
}

// Each column as wide as its heading and its widest text, the detail up to a
// third of the screen.
void Mayor::ajustarColumnas() {
    const QScreen* pantalla = Dialog->screen() ? Dialog->screen() : QApplication::primaryScreen();
    const int tercio = pantalla ? pantalla->availableGeometry().width() / 3 : 400;
    for (int c = 0; c < tree_mayor->columnCount(); ++c) {
        tree_mayor->resizeColumnToContents(c);
        // The detail column is cut to the larger of a third of the screen and its heading: on a
        // screen 1800 wide, 900 pixels of content become 600.
        if (c == 2)
            tree_mayor->setColumnWidth(
                c, std::min(tree_mayor->columnWidth(c), std::max(tercio, tree_mayor->header()->sectionSizeHint(c))));
    }
}

void Mayor::modificarAsiento(QTreeWidgetItem* item) {
    if (!item || !abrir()) return;
    // The dialog is given as parent, so what the opener shows can belong to this window.
    abrir()(Dialog, nCurCli, nPeriodoActual, item->data(0, kIdRole).toLongLong());
}

void Mayor::siguiente() {
    // An empty code means no neighbour in that direction; the window then keeps its account.
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), true);
    if (!c.isEmpty()) completarTree(c);
}

void Mayor::anterior() {
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), false);
    if (!c.isEmpty()) completarTree(c);
}
