#include "arbolasientos.h"

#include <QHeaderView>

namespace journal {

namespace {
constexpr int kLote = 5000;
}

void llenarArbol(QTreeWidget* tree, const QVector<FilaAsiento>& filas) {
    tree->clear();
    const int ancho = anchoNumero(filas.isEmpty() ? 0 : filas.last().numero);
    // Rows come in number order. Sorted by number ascending, Qt puts each new
    // item at the end after a binary search; any other order is cheaper sorted
    // once at the end than kept while adding.
    const bool ordenar = tree->isSortingEnabled();
    const bool yaOrdenadas = ordenar && tree->header()->sortIndicatorSection() == 0 &&
                             tree->header()->sortIndicatorOrder() == Qt::AscendingOrder;
    if (!yaOrdenadas) tree->setSortingEnabled(false);
    tree->setUpdatesEnabled(false);
    QList<QTreeWidgetItem*> lote;
    lote.reserve(kLote);
    for (const FilaAsiento& f : filas) {
        auto* item = new QTreeWidgetItem(textosFila(f, ancho));
        item->setData(0, kIdRole, f.id);
        lote << item;
        if (lote.size() == kLote) {
            tree->addTopLevelItems(lote);
            lote.clear();
        }
    }
    tree->addTopLevelItems(lote);
    if (!yaOrdenadas) tree->setSortingEnabled(ordenar);
    for (int c = 0; c < tree->columnCount(); ++c) tree->resizeColumnToContents(c);
    tree->setUpdatesEnabled(true);
}

}  // namespace journal
