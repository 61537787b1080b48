// "Alta de cuenta": adds accounts with a code the user types. The rules of the
// save live in Chart::alta; the dialog reads its fields, shows the refusal or
// closes (Guardar) or proposes the next code (Guardar y seguir cargando).
#pragma once

#include "ui_altacuenta.h"
#include "wiring.h"

#include <dataman.h>

#include <QString>

class altacuenta : public ui_altacuenta, public Dataman {
public:
    // parent: the window it belongs to; cUsx: the client's mask; cCodigo: an
    // initial code (empty from both callers); cCarpeta: the fiscal year's folder
    // (the current directory when empty).
    altacuenta(QWidget* parent, const QString& cUsx, const QString& cCodigo = QString(),
               const QString& cCarpeta = QString());

    QString validator(const QString& cUsx) const;
    // lSeguir false: "Guardar" (closes with 1 when saved); true: "Guardar y
    // seguir cargando" (stays open with the next code proposed).
    void guardar(bool lSeguir);

private:
    QString cUsx_;
    QString cCarpeta_;
    shell::Wiring oWiring_;
};
