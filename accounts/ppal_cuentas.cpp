// The main window's work on the chart of accounts. The handlers are wired by
// ppal::init; their bodies belong to this folder.
#include "ppal.h"

void ppal::llenarPlan() {}
void ppal::agregarCuenta() {}
void ppal::editarCuenta(QTreeWidgetItem*, int) {}
void ppal::eliminarCuenta() {}
void ppal::tecla(QKeyEvent*) {}
