/*
 * Registers two selectores callbacks, each opening a modal picker over the caller's parent and
 * returning its exec() result as the chosen record number: listacuentas for table rows,
 * NuevoListaCuentas for a chart's accounts.
 */
#include "pickers.h"

#include "NuevoListaCuentas.h"
#include "listacuentas.h"

#include <selectores.h>

void accounts::entregarSelectores() {
    selectores::setElegirRegistro([](QWidget* parent, const selectores::Registros& p) {
        using Agregar = selectores::Registros::Agregar;
        listacuentas picker(parent, p.tabla, p.campos, p.titulos, p.modo, p.cliente, p.orden, p.filtro,
                            p.agregar == Agregar::Activo, p.mascara);
        if (!p.titulo.isEmpty()) picker.widget()->setWindowTitle(p.titulo);
        // Only Oculto hides the button; Inactivo leaves it shown but disabled.
        if (p.agregar == Agregar::Oculto) picker.btnedita->hide();
        return quint32(picker.exec());
    });
    selectores::setElegirCuenta([](QWidget* parent, const QString& plan) {
        NuevoListaCuentas picker(parent, plan);
        return quint32(picker.exec());
    });
}
