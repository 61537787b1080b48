// The price-index picker of the chart's index column: the row "Ninguno" (-1) and
// every index in id order. exec() gives the id chosen, -1 for "Ninguno" and 0
// when the window is closed or "Cancelar" pressed.
#pragma once

#include "ui_listaIndices.h"
#include "wiring.h"

#include <QString>

class ListaIndices : public ui_listaIndices {
public:
    // programa: the program folder, where the indices are kept.
    explicit ListaIndices(const QString& programa, QWidget* parent = nullptr);

    void init(QWidget* parent);
    void completarLista();
    void seleccionarItem();

private:
    QString programa_;
    shell::Wiring oWiring_;
};
