/*
 * Lists the postable accounts of a chart in a two-column tree and closes with the chosen row's
 * record number. The constructor loads the rows into lista_, fills the tree, then wires a double
 * click and the Enter key to listo. completarTree stores each row's recno on its item. listo
 * rebuilds the row from the item and asks lista_ to confirm it. A row that fails confirmation
 * refills the tree and keeps the dialog open.
 */
#include "NuevoListaCuentas.h"

#include "chart.h"

#include <dataman.h>

namespace {
// The role under column 0 that carries each item's record number, which listo reads back.
constexpr int kRecno = Qt::UserRole;
}

NuevoListaCuentas::NuevoListaCuentas(QWidget* parent, const QString& cPlan)
    : lista_(accounts::cuentasImputables(cPlan.isEmpty() ? QStringLiteral("planctas") : cPlan)) {
    init(parent);
    setHeaders();
    completarTree();
    oWiring_.connect(tree_cuentas, "itemDoubleClicked(QTreeWidgetItem*,int)",
                     [this](const shell::SignalArgs& a) { listo(a.pointer<QTreeWidgetItem>(0)); });
    oWiring_.connect(tree_cuentas, QEvent::KeyPress,
                     [this](QEvent* e) { return tecla(static_cast<QKeyEvent*>(e)); });
}

void NuevoListaCuentas::setHeaders() {
    tree_cuentas->setColumnCount(2);
    tree_cuentas->setHeaderLabels({QStringLiteral("Código"), QStringLiteral("Detalle")});
}

bool NuevoListaCuentas::completarTree() {
    // Cleared first so that a refill after a refused choice shows no duplicate rows.
    tree_cuentas->clear();
    bool leido = true;
    for (const accounts::FilaLista& row : lista_.cargar(&leido)) {
        auto* item = new QTreeWidgetItem(tree_cuentas, row.textos);
        item->setData(0, kRecno, row.recno);
    }
    if (!leido) Dataman().Alerta(tablaOcupada(), QStringLiteral("Error"));
    return leido;
}

void NuevoListaCuentas::listo(QTreeWidgetItem* oItem) {
    if (!oItem) return;
    accounts::FilaLista row;
    row.recno = oItem->data(0, kRecno).toUInt();
    row.textos << oItem->text(0) << oItem->text(1);
    const quint32 recno = lista_.confirmar(row);
    // Zero from confirmar means the chosen row no longer matches the chart, so no record number is
    // answered.
    if (recno == 0) {
        // Refilled first: a chart another workstation holds is told as such by the
        // refill, and says nothing about the account chosen.
        if (completarTree())
            Dataman().Alerta(QStringLiteral("La cuenta elegida fue modificada o eliminada en otra terminal; "
                                            "la lista se actualizó"),
                             QStringLiteral("Error"));
        return;
    }
    done(int(recno));
}

bool NuevoListaCuentas::tecla(QKeyEvent* oEvento) {
    // Without a current item, Enter returns false and is left to the tree.
    if ((oEvento->key() == Qt::Key_Return || oEvento->key() == Qt::Key_Enter) && tree_cuentas->currentItem()) {
        listo(tree_cuentas->currentItem());
        return true;
    }
    return false;
}
