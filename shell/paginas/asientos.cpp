// The main window's work on journal entries and monthly totals. The handlers are
// wired by ppal::init; their bodies belong to this folder and only read the page,
// call the journal's logic (logic/) and show what it says.
#include "ppal.h"

#include "AsientosTipo.h"
#include "arbolasientos.h"
#include "catalog.h"
#include "dialogasientos.h"
#include "diario.h"
#include "engine/error.h"
#include "listaasientos.h"
#include "progreso.h"
#include "reorganizar.h"
#include "resultado.h"
#include "textos.h"

#include <QDir>

namespace {

using journal::kIdRole;

// Built anew on every call from the window's current folder, client and year, so each handler
// works on whatever client and year are selected at that moment.
journal::Diario diarioActual(const ppal& p) {
    return journal::Diario(p.cDefaultPath, p.nCurCli, p.nPeriodoActual);
}

// The journal's refusal, in its words.
void avisar(ppal& p, const journal::Razon& r) {
    // The refusal is turned into a text and a title by the journal itself; the window only shows
    // them.
    const journal::Mensaje m = journal::mensaje(r);
    p.Alerta(m.texto, m.titulo);
}

// Walks the top-level items from last to first so taking one out never shifts an index still to be
// visited; every item with the id goes, and nothing happens when none has it.
void quitarItemDeId(QTreeWidget* tree, qint64 id) {
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i)
        if (tree->topLevelItem(i)->data(0, kIdRole).toLongLong() == id) delete tree->takeTopLevelItem(i);
}

}  // namespace

// The rows come from one ordered pass over the table (arbolasientos.h).
void ppal::llenarAsientos() {
    // Cleared before the checks, so with no client or year selected the page is left empty rather
    // than showing the previous year's rows.
    treeAsientos->clear();
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    QVector<journal::FilaAsiento> filas;
    // When the pass fails (a table that stays busy), the tree stays empty and the user is told.
    if (!journal::filasAsientos(diarioActual(*this).carpeta(), &filas)) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    journal::llenarArbol(treeAsientos, filas);
}

void ppal::agregarAsiento() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    // A closed year is refused here, before the entry dialog opens, so nothing typed into it is
    // lost.
    if (diarioActual(*this).datosPeriodo().cerrado) {
        Alerta("El ejercicio se encuentra cerrado", "Error");
        return;
    }
    dialogasientos::abrir(MainWindow, cDefaultPath, nCurCli, treeAsientos, false, nPeriodoActual)->show();
}

void ppal::modificarAsiento() {
    QTreeWidgetItem* item = treeAsientos->currentItem();
    if (!item || nCurCli <= 0 || nPeriodoActual <= 0) return;
    dialogasientos::abrirModificacion(MainWindow, cDefaultPath, nCurCli, treeAsientos, nPeriodoActual,
                                      item->data(0, kIdRole).toLongLong());
}

void ppal::confirmarBajaAsiento() {
    QTreeWidgetItem* item = treeAsientos->currentItem();
    if (!item || nCurCli <= 0 || nPeriodoActual <= 0) return;
    journal::Diario diario = diarioActual(*this);
    const journal::DatosPeriodo per = diario.datosPeriodo();
    const qint64 id = item->data(0, kIdRole).toLongLong();
    // An id of 0 never counts as a closing entry, even when a closing id in the year's data is 0.
    if (id != 0 && (id == per.idCierreP || id == per.idCierreR)) {
        if (!confirmar("¿Está seguro de que desea eliminar los asientos de cierre?", "Confirmación", MainWindow))
            return;
        // Picking either closing entry removes both, so both rows leave the tree.
        const journal::Razon r = diario.eliminarCierres();
        if (!r.ok()) {
            avisar(*this, r);
            return;
        }
        quitarItemDeId(treeAsientos, per.idCierreP);
        quitarItemDeId(treeAsientos, per.idCierreR);
        return;
    }
    // Other entries of a closed year can be deleted only when the year's migrado flag is set.
    if (per.cerrado && !per.migrado) {
        Alerta("No se puede eliminar el asiento ya que el ejercicio se encuentra cerrado", "Error");
        return;
    }
    // The entry number as shown, read back as a number: "0012" becomes "12"; text that is not a
    // number becomes "0".
    const QString numero = QString::number(item->text(0).toInt());
    if (!confirmar("¿Está seguro de que desea eliminar el asiento " + numero + "?", "Confirmación", MainWindow))
        return;
    // eliminarAsiento shows any refusal itself; this handler goes on either way.
    eliminarAsiento(id);
    // Also when another workstation deleted it meanwhile: the item names no entry.
    quitarItemDeId(treeAsientos, id);
}

void ppal::eliminarAsiento(qint64 nId) {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    const journal::Razon r = diarioActual(*this).eliminarAsiento(nId);
    if (!r.ok()) avisar(*this, r);
}

void ppal::renumerarAsientos() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    journal::Razon r;
    {
        // The progress window lives in its own block, so it closes before any alert or snackbar
        // appears.
        Progreso ventana(MainWindow, "Renumeración de asientos", "Renumerando los asientos...");
        r = diarioActual(*this).renumerarAsientos(ventana.avance());
    }
    if (!r.ok()) {
        avisar(*this, r);
        return;
    }
    desplegarSnackbar("Renumerado realizado correctamente", 295);
}

void ppal::reorganizar() {
    // The client's and year's places are worked out from the window's folder, client and year.
    const catalog::Places lugares = catalog::places(cDefaultPath, nCurCli, nPeriodoActual);
    bool hecho = false;
    {
        Progreso ventana(MainWindow, "Reorganización", "Reorganizando los índices...");
        // The result is only whether it worked: a failure is reported as a busy table.
        hecho = journal::reorganizar(cDefaultPath, lugares.client, lugares.year, ventana.avance());
    }
    if (!hecho) {
        Alerta(tablaOcupada(), "Error");
        return;
    }
    desplegarSnackbar("Se ha reorganizado correctamente", 272);
}

void ppal::recalcularBalance(bool lSilencioso) {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    // With lSilencioso set, the balance is recalculated without asking.
    if (!lSilencioso && !confirmar("¿Está seguro de que desea recalcular el balance?", "Confirmación")) return;
    journal::Razon r;
    {
        Progreso ventana(MainWindow, "Recálculo de balance", "Recalculando el balance...");
        r = diarioActual(*this).recalcularBalance(ventana.avance());
    }
    if (!r.ok()) {
        avisar(*this, r);
        return;
    }
    desplegarSnackbar("Recálculo realizado con éxito", 231);
}

void ppal::modificaBalance(const QString& cCuenta, Centavos nImporte, int nMes) {
    // No progress window: the journal changes one account's total for one month and any refusal is
    // shown.
    const journal::Razon r = diarioActual(*this).modificaBalance(cCuenta, nImporte, nMes);
    if (!r.ok()) avisar(*this, r);
}

bool ppal::shouldClose(const QString& cCuenta) { return diarioActual(*this).shouldClose(cCuenta); }

// The opening and closing entries of the current year.
void ppal::cierres() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    if (!confirmar("¿Crear asientos de cierre?", "Confirmar")) return;
    const journal::Razon r = diarioActual(*this).cierres();
    if (!r.ok()) {
        avisar(*this, r);
        return;
    }
    // The tree is refilled so the new closing entries are listed.
    llenarAsientos();
    desplegarSnackbar("Asientos de cierre generados con éxito", 299);
}

void ppal::confirmarApertura() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    // The journal first checks whether an opening entry may be made; the user is asked only after
    // it allows one.
    const journal::Razon r = diarioActual(*this).confirmarApertura();
    if (!r.ok()) {
        avisar(*this, r);
        return;
    }
    if (confirmar("¿Crear asiento de apertura?", "Confirmación")) apertura();
}

void ppal::apertura() {
    const journal::Razon r = diarioActual(*this).apertura();
    if (!r.ok()) avisar(*this, r);
    // The tree is refilled whether or not the opening entry was made.
    llenarAsientos();
}

void ppal::listarAsientosTipo() {
    if (nCurCli <= 0 || nPeriodoActual <= 0) return;
    // The templates window is modal and works on the current year's folder.
    AsientosTipo ventana(diarioActual(*this).carpeta());
    ventana.exec();
}
