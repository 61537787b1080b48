/*
 * A dialog that lists the price indices for the user to pick one. It shows a "Ninguno" row with id
 * -1 first, then the indices from accounts::indicesPorId. Each exit goes through done():
 * "Cancelar" gives 0, while selecting or double-clicking gives the integer in the row's first
 * column.
 */
#include "listaindices.h"

#include "chart.h"

#include <QTreeWidgetItem>

ListaIndices::ListaIndices(const QString& programa, QWidget* parent) : programa_(programa) { init(parent); }

void ListaIndices::init(QWidget* parent) {
    ui_listaIndices::init(parent);
    oWiring_.connect(btn_cancelar, "clicked()", [this] { done(0); });
    oWiring_.connect(btn_seleccionar, "clicked()", [this] { seleccionarItem(); });
    oWiring_.connect(treeIndices, "itemDoubleClicked(QTreeWidgetItem*,int)", [this](const shell::SignalArgs& a) {
        if (auto* item = a.pointer<QTreeWidgetItem>(0)) done(item->text(0).toInt());
    });
    completarLista();
}

void ListaIndices::completarLista() {
    treeIndices->clear();
    treeIndices->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Nombre")});
    // Inserted first, so "Ninguno" always heads the list; its text "-1" becomes the result when
    // chosen.
    treeIndices->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("-1"), QStringLiteral("Ninguno")}));
    for (const accounts::IndicePrecios& i : accounts::indicesPorId(programa_))
        treeIndices->addTopLevelItem(new QTreeWidgetItem({QString::number(i.id), i.nombre}));
}

void ListaIndices::seleccionarItem() {
    // With no current row, pressing "Seleccionar" leaves the dialog open.
    if (QTreeWidgetItem* item = treeIndices->currentItem()) done(item->text(0).toInt());
}
