#include "arbolasientos.h"

#include <QFontMetrics>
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
    // One line per entry: the view needs not measure each row to lay them out.
    tree->setUniformRowHeights(true);
    QVector<QString> largo(tree->columnCount());
    if (const QTreeWidgetItem* h = tree->headerItem())
        for (int c = 0; c < largo.size(); ++c) largo[c] = h->text(c);
    QList<QTreeWidgetItem*> lote;
    lote.reserve(kLote);
    for (const FilaAsiento& f : filas) {
        const QStringList textos = textosFila(f, ancho);
        for (int c = 0; c < largo.size() && c < textos.size(); ++c)
            if (textos[c].size() > largo[c].size()) largo[c] = textos[c];
        auto* item = new QTreeWidgetItem(textos);
        item->setData(0, kIdRole, f.id);
        lote << item;
        if (lote.size() == kLote) {
            tree->addTopLevelItems(lote);
            lote.clear();
        }
    }
    tree->addTopLevelItems(lote);
    if (!yaOrdenadas) tree->setSortingEnabled(ordenar);
    // Sized from the longest text of each column: asking the view would lay out
    // and measure the items one by one, the slowest step of the fill.
    const QFontMetrics fm(tree->font());
    for (int c = 0; c < largo.size(); ++c)
        tree->setColumnWidth(c, fm.horizontalAdvance(largo[c]) + 2 * fm.horizontalAdvance(QLatin1Char('M')));
    tree->setUpdatesEnabled(true);
}

}  // namespace journal
