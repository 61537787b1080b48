// The price-index picker of the chart's index column: the row "Ninguno" (-1) and
// every index in id order. exec() gives the id chosen, -1 for "Ninguno" and 0
// when the window is closed or "Cancelar" pressed.
#pragma once

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

class ListaIndices : public QDialog {
public:
    explicit ListaIndices(const QString& programa, QWidget* parent = nullptr);

    QTreeWidget* treeIndices = nullptr;

    void completarLista();
    void seleccionarItem();

private:
    QString programa_;
};
