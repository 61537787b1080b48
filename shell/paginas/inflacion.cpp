// The main window's inflation adjustment. The handlers are wired by ppal::init;
// their bodies only call the logic (ajuste.h) and show what it says.
#include "ppal.h"

#include "ajuste.h"
#include "catalog.h"
#include "dialogAjustarCuentas.h"
#include "dialogIndices.h"
#include "textosajuste.h"

// Runs the index dialog modally on the program folder; nothing on the main window is refreshed
// after it closes.
void ppal::dialogIndices() {
    DialogIndices d(cDefaultPath);
    d.exec();
}

void ppal::preAsientoInflacion() {
    // Without a chosen client and fiscal year there is nothing to check, so it returns without a
    // message.
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    inflation::Ajuste ajuste(cDefaultPath, nCurCli, nPeriodoActual);
    // The checks run before anything is written. A refusal shows the text the logic maps from its
    // reason and stops.
    const inflation::RazonAjuste chk = ajuste.comprobar();
    if (!chk.ok()) {
        const journal::Mensaje m = inflation::mensaje(chk);
        Alerta(m.texto, m.titulo);
        return;
    }
    crearAsientoInflacion();
}

void ppal::crearAsientoInflacion() {
    // Builds a fresh Ajuste from the current client and year, so it does not depend on the one the
    // check used.
    const inflation::Creado g = inflation::Ajuste(cDefaultPath, nCurCli, nPeriodoActual).crear();
    if (!g.ok()) {
        const journal::Mensaje m = inflation::mensaje(g.razon);
        Alerta(m.texto, m.titulo);
        return;
    }
    // Only after a successful creation are the entries page and the balance reloaded.
    llenarAsientos();
    recalcularBalance(true);
}

QHash<qint64, qint64> ppal::obtenerUltimoItemPorIndice() {
    return inflation::Ajuste(cDefaultPath, nCurCli, nPeriodoActual).ultimosValores();
}

void ppal::ajustarCuentas() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    DialogAjustarCuentas d(cDefaultPath, catalog::yearFolder(cDefaultPath, nCurCli, nPeriodoActual));
    // Only an accepted dialog (result 1) refills the chart page.
    if (d.exec() == 1) llenarPlan();
}
