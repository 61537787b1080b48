#include "arbolasientos.h"

#include <QFontMetrics>
#include <QHash>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <array>

namespace journal {

namespace {
constexpr int kLote = 5000;

// A text's width summed glyph by glyph, without the face's kerning: never less
// than the text as laid out for the pairs a face draws closer, at a small part
// of the cost of laying out each of a large year's texts.
class Anchos {
public:
    explicit Anchos(const QFont& f) : fm_(f) { latin_.fill(-1); }
    int de(const QString& t) {
        int w = 0;
        for (const QChar ch : t) {
            const ushort u = ch.unicode();
            int& a = u < 256 ? latin_[u] : otros_[u];
            if (u >= 256 && a == 0) a = -1;
            if (a < 0) a = fm_.horizontalAdvance(ch);
            w += a;
        }
        return w;
    }
    int exacto(const QString& t) const { return fm_.horizontalAdvance(t); }

private:
    QFontMetrics fm_;
    std::array<int, 256> latin_;
    QHash<ushort, int> otros_;
};

}  // namespace

void llenarArbol(QTreeWidget* tree, const QVector<FilaAsiento>& filas) {
    tree->clear();
    const int ancho = anchoNumero(filas.isEmpty() ? 0 : filas.last().numero);
    // Items go in with sorting off: with it on, Qt inserts them one at a time and
    // then sorts the whole list again, comparing texts as the locale collates.
    // Rows come in number order, and zero-padded numbers of one width collate as
    // they count: sorted by number, the items go in in that order or the reverse
    // and already stand where a sort would put them. Equal numbers, which a sort
    // would keep in the order they came, are left to the sort.
    const bool ordenar = tree->isSortingEnabled();
    QHeaderView* const cabecera = tree->header();
    const int columnaOrden = cabecera->sortIndicatorSection();
    const Qt::SortOrder sentido = cabecera->sortIndicatorOrder();
    const bool porNumero =
        ordenar && columnaOrden == 0 &&
        std::adjacent_find(filas.cbegin(), filas.cend(), [](const FilaAsiento& a, const FilaAsiento& b) {
            return a.numero >= b.numero;
        }) == filas.cend();
    const bool alReves = porNumero && sentido == Qt::DescendingOrder;
    tree->setSortingEnabled(false);
    tree->setUpdatesEnabled(false);
    // One line per entry: the view needs not measure each row to lay them out.
    tree->setUniformRowHeights(true);
    // The widest text of each column in the view's font, in pixels: a proportional
    // face makes "Cierre de cuentas patrimoniales" wider than longer texts of
    // narrow letters, and a detail is as wide as its trailing blanks make it.
    Anchos anchos(tree->font());
    const int columnas = tree->columnCount();
    QVector<int> pixeles(columnas, -1);
    QVector<QTreeWidgetItem*> mayor(columnas, nullptr);
    QList<QTreeWidgetItem*> lote;
    lote.reserve(kLote);
    for (int i = 0, n = filas.size(); i < n; ++i) {
        const FilaAsiento& f = filas[alReves ? n - 1 - i : i];
        const QStringList textos = textosFila(f, ancho);
        auto* item = new QTreeWidgetItem(textos);
        for (int c = 0; c < columnas && c < textos.size(); ++c) {
            const int w = anchos.de(textos[c]);
            if (w > pixeles[c]) {
                pixeles[c] = w;
                mayor[c] = item;
            }
        }
        item->setData(0, kIdRole, f.id);
        lote << item;
        if (lote.size() == kLote) {
            tree->addTopLevelItems(lote);
            lote.clear();
        }
    }
    tree->addTopLevelItems(lote);
    if (porNumero) {
        // Sorting back on with no column to sort by, and the indicator then put
        // back quietly: the view does not compare every item again.
        const QSignalBlocker callado(cabecera);
        cabecera->setSortIndicator(-1, sentido);
        tree->setSortingEnabled(true);
        cabecera->setSortIndicator(columnaOrden, sentido);
    } else {
        tree->setSortingEnabled(ordenar);
    }
    // Each column as wide as the view's own delegate and style (margins, the
    // item padding of the page's style sheet) make its widest item, and its
    // header with the sort indicator: asking the view for the whole column would
    // lay out and measure the items one by one, the slowest step of the fill.
    QStyleOptionViewItem opcion;
    opcion.initFrom(tree);
    opcion.widget = tree;
    opcion.font = tree->font();
    for (int c = 0; c < columnas; ++c) {
        int w = cabecera->sectionSizeHint(c);
        if (mayor[c]) {
            const QModelIndex i = tree->model()->index(tree->indexOfTopLevelItem(mayor[c]), c);
            // The delegate's width of that item, with the glyph-by-glyph width
            // in place of its laid-out one where that is the larger.
            const QString texto = mayor[c]->text(c);
            int celda = tree->itemDelegate()->sizeHint(opcion, i).width() +
                        std::max(0, pixeles[c] - anchos.exacto(texto));
            if (c == 0 && tree->rootIsDecorated()) celda += tree->indentation();
            w = std::max(w, celda);
        }
        tree->setColumnWidth(c, w);
    }
    tree->setUpdatesEnabled(true);
}

}  // namespace journal
