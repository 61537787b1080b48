// The main window's migration page. The handlers are wired by ppal::init; their
// bodies belong to this folder.
#include "ppal.h"

void ppal::preMigrar() {}
void ppal::migrar() {}
void ppal::completarMigrarComboClientes(int) {}
void ppal::completarMigrarComboPeriodos(int) {}
void ppal::activarLineMigracion(int) {}
void ppal::verificarSiExisteSistema(const QString&) {}
void ppal::explorarUbicacionMigrar() {}
