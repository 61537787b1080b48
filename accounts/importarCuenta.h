// "Importar plan de cuentas": the clients of the same mask and their years; a
// year chosen (double-click or "Importar") replaces the current year's empty
// chart by its chart (accounts::importarPlan). Items carry the client id and the
// year; nothing is found again from the shown text.
#pragma once

#include "ui_importarCuenta.h"
#include "wiring.h"

#include <dataman.h>

#include <QString>

class importarCuenta : public ui_importarCuenta, public Dataman {
public:
    // nUsx: the client's mask; nCurCli: the current client; cRuta: the program
    // folder; nPeriodo: the current fiscal year; cCarpeta: its folder (by default
    // cRuta/nCurCli/nPeriodo).
    importarCuenta(int nUsx, int nCurCli, const QString& cRuta, int nPeriodo, const QString& cCarpeta = QString());

    int nPeriodoActual = 0;

    void llenarArbol(int nUsx, int nCurCli, const QString& cRuta);
    // True when a chart was imported.
    bool importar(const QString& cRuta);

private:
    int nUsx_ = 0;
    QString cCarpeta_;
    shell::Wiring oWiring_;
};
