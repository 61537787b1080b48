// The main window's work on journal entries and monthly totals. The handlers are
// wired by ppal::init; their bodies belong to this folder and only read the page,
// call the journal's logic (logic/) and show what it says.
#include "ppal.h"

#include "catalog.h"
#include "diario.h"
#include "engine/error.h"
#include "reorganizar.h"
#include "resultado.h"

#include <QDir>

namespace {

journal::Diario diarioActual(const ppal& p) {
    return journal::Diario(p.cDefaultPath, p.nCurCli, p.nPeriodoActual);
}

}  // namespace

void ppal::llenarAsientos() {}
void ppal::agregarAsiento() {}
void ppal::modificarAsiento() {}
void ppal::confirmarBajaAsiento() {}

void ppal::eliminarAsiento(qint64 nId) {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const journal::Resultado r = diarioActual(*this).eliminarAsiento(nId);
    if (!r.ok()) Alerta(r.error, r.titulo);
}

void ppal::renumerarAsientos() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const journal::Resultado r = diarioActual(*this).renumerarAsientos();
    if (!r.ok()) {
        Alerta(r.error, r.titulo);
        return;
    }
    desplegarSnackbar("Renumerado realizado correctamente", 295);
}

void ppal::reorganizar() {
    const catalog::Places lugares = catalog::places(cDefaultPath, nCurCli, nPeriodoActual);
    if (!journal::reorganizar(cDefaultPath, lugares.client, lugares.year)) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    desplegarSnackbar("Se ha reorganizado correctamente", 272);
}

void ppal::recalcularBalance(bool lSilencioso) {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    if (!lSilencioso && !confirmar("¿Está seguro de que desea recalcular el balance?", "Confirmación")) return;
    const journal::Resultado r = diarioActual(*this).recalcularBalance();
    if (!r.ok()) {
        Alerta(r.error, r.titulo);
        return;
    }
    desplegarSnackbar("Recálculo realizado con éxito", 231);
}

void ppal::modificaBalance(const QString& cCuenta, qint64 nImporte, int nMes) {
    const journal::Resultado r = diarioActual(*this).modificaBalance(cCuenta, nImporte, nMes);
    if (!r.ok()) Alerta(r.error, r.titulo);
}

bool ppal::shouldClose(const QString& cCuenta) { return diarioActual(*this).shouldClose(cCuenta); }

// The opening and closing entries of the current year.
void ppal::cierres() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    if (!confirmar("¿Crear asientos de cierre?", "Confirmar")) return;
    const journal::Resultado r = diarioActual(*this).cierres();
    if (!r.ok()) {
        Alerta(r.error, r.titulo);
        return;
    }
    llenarAsientos();
    desplegarSnackbar("Asientos de cierre generados con éxito", 299);
}

void ppal::confirmarApertura() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const journal::Resultado r = diarioActual(*this).confirmarApertura();
    if (!r.ok()) {
        Alerta(r.error, r.titulo);
        return;
    }
    if (confirmar("¿Crear asiento de apertura?", "Confirmación")) apertura();
}

void ppal::apertura() {
    const journal::Resultado r = diarioActual(*this).apertura();
    if (!r.ok()) Alerta(r.error, r.titulo);
    llenarAsientos();
}

// The launcher of the template-entry list gets a body when its window exists;
// the ledger window's launcher lives with the listings (reports/).
void ppal::listarAsientosTipo() {}
