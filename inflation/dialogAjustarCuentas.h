// "Ajustar cuentas": one price index, or none, on every postable account of a
// code range. The rules of the assignment live in accounts::Chart; the dialog
// proposes the chart's first and last postable accounts, reads its fields and
// shows the refusal, or closes with 1 once the indices are written. Closing the
// window gives 0.
#pragma once

#include "ui_dialogAjustarCuentas.h"
#include "wiring.h"

#include <dataman.h>

#include <QString>

class QAction;
class QLineEdit;

class DialogAjustarCuentas : public ui_dialogAjustarCuentas, public Dataman {
public:
    // programa: the program folder (the indices); carpetaAnio: the fiscal year's
    // folder (its chart).
    DialogAjustarCuentas(const QString& programa, const QString& carpetaAnio, QWidget* parent = nullptr);

    // The search actions at the end of the two code fields.
    QAction* actionDesde = nullptr;
    QAction* actionHasta = nullptr;

    void init(QWidget* parent);
    void completarLines();
    // Fills `linea` with the code of the account chosen in the postable accounts' picker.
    void buscarCuentas(QLineEdit* linea);
    void ajustarCuentas();

private:
    QString programa_;
    QString carpeta_;
    shell::Wiring oWiring_;
};
