/*
 * Window for a year's template entries. It lists them in one tree, shows the lines of the one
 * double-clicked in a second frame, and deletes the selected one after asking. Each list item
 * keeps the template's number in kNumeroRole, so lookups and deletion go by number and not by the
 * shown text. The two frames alternate: visualizarAsiento hides the list and shows the lines, and
 * atras reverses that. Reads and deletions go through journal::Plantillas built for the folder
 * passed to the constructor.
 */
#include "AsientosTipo.h"

#include "chart.h"
#include "plantillas.h"
#include "resultado.h"

#include <QHash>
#include <dataman.h>

namespace {
constexpr int kNumeroRole = Qt::UserRole;
}

AsientosTipo::AsientosTipo(const QString& cCarpetaAnio) : cCarpeta_(cCarpetaAnio) {
    init(nullptr);
    // The window opens on the list; the lines frame shows only after a double click.
    frame_movimientos->hide();
    setHeaders();
    completarTree();
    oWiring_.connect(tree_asientos, "itemDoubleClicked(QTreeWidgetItem*,int)", [this](const shell::SignalArgs& a) {
        if (auto* item = a.pointer<QTreeWidgetItem>(0)) visualizarAsiento(item->data(0, kNumeroRole).toInt());
    });
    oWiring_.connect(btn_eliminar, "clicked()", [this] { confirmarBaja(); });
    oWiring_.connect(btn_atras, "clicked()", [this] { atras(); });
}

void AsientosTipo::setHeaders() {
    tree_asientos->setColumnCount(2);
    tree_asientos->setHeaderLabels({"Número", "Detalle"});
    tree_movimientos->setColumnCount(3);
    tree_movimientos->setHeaderLabels({"Cuenta", "Denominación", "Detalle"});
}

void AsientosTipo::completarTree() {
    QVector<journal::Plantilla> lista;
    // If reading fails, the alert is shown and the loop below adds whatever `lista` holds.
    if (!journal::Plantillas(cCarpeta_).lista(&lista))
        Dataman().Alerta(tablaOcupada(), "Error");
    for (const journal::Plantilla& p : lista) {
        auto* item = new QTreeWidgetItem(tree_asientos, {QString::number(p.numero), p.detalle});
        item->setData(0, kNumeroRole, p.numero);
    }
}

void AsientosTipo::visualizarAsiento(int nNumero) {
    tree_movimientos->clear();
    QHash<QString, QString> nombres;
    // An empty mask is passed because only the names are needed here.
    const QString mascara;  // the names only: codes are compared as stored
    for (const accounts::Cuenta& c : accounts::Chart(cCarpeta_, mascara).cuentas())
        nombres.insert(c.codigo.trimmed(), c.detalle.trimmed());
    for (const journal::LineaPlantilla& l : journal::Plantillas(cCarpeta_).leer(nNumero).lineas)
        new QTreeWidgetItem(tree_movimientos, {l.cuenta, nombres.value(l.cuenta), l.detalle});
    frame_asientos->hide();
    frame_movimientos->show();
}

void AsientosTipo::atras() {
    frame_movimientos->hide();
    frame_asientos->show();
}

void AsientosTipo::confirmarBaja() {
    QTreeWidgetItem* item = tree_asientos->currentItem();
    if (!item) return;
    // Declining the question leaves the template and the list untouched.
    if (Dataman().confirmar("¿Desea dar de baja el asiento tipo " + item->text(0) + "?", "Confirmación", Dialog))
        eliminar(item->data(0, kNumeroRole).toInt());
}

void AsientosTipo::eliminar(int nNumero) {
    const Resultado r = journal::Plantillas(cCarpeta_).eliminar(nNumero);
    // When Plantillas refuses the deletion, its error is shown and the list keeps the item.
    if (!r.ok()) return void(Dataman().Alerta(r.error, "Error"));
    QTreeWidgetItem* item = tree_asientos->currentItem();
    // The item is removed only if the current item is still the one just deleted, so a selection
    // changed meanwhile is kept.
    if (item && item->data(0, kNumeroRole).toInt() == nNumero) delete item;
}
