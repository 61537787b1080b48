// The main window's work on client companies and fiscal years. The handlers are
// wired by ppal::init; their bodies belong to this folder.
#include "ppal.h"

void ppal::desplegarClientes() {}
void ppal::seleccionarCliente(int) {}

// No client yet: nothing but the wizard can be used until the first one is saved
// (habilitarSistema undoes this).
void ppal::primerCliente() {
    for (QWidget* b : std::initializer_list<QWidget*>{btnPlan, btnAsientos, btnListado, btnConfig,
                                                      btnMigrar, btnPeriodo, side_btnSelecCliente,
                                                      altaCliente1_btnVolver})
        b->setEnabled(false);
    showFrame("altaCliente1");
}

void ppal::limpiarAltaCliente() {}
void ppal::mostrarAltaCliente2() {}
void ppal::mostrarAltaCliente3() {}
void ppal::confirmarAltaCliente() {}
void ppal::llenarComboProvincias() {}
void ppal::completarComboLocalidades(int) {}
void ppal::completarFechaFin() {}
void ppal::desplegarPeriodos() {}
void ppal::nuevoEjercicio() {}
void ppal::cierres() {}
void ppal::confirmarApertura() {}
