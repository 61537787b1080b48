// The main window's work on journal entries and monthly totals. The handlers are
// wired by ppal::init; their bodies belong to this folder.
#include "ppal.h"

void ppal::llenarAsientos() {}
void ppal::agregarAsiento() {}
void ppal::modificarAsiento() {}
void ppal::confirmarBajaAsiento() {}
void ppal::renumerarAsientos() {}
void ppal::reorganizar() {}
void ppal::recalcularBalance() {}

// The opening and closing entries of the current year.
void ppal::cierres() {}
void ppal::confirmarApertura() {}

// The launchers of the template-entry list and of the ledger window; each gets a
// body when its window exists.
void ppal::listarAsientosTipo() {}
void ppal::mayor() {}
