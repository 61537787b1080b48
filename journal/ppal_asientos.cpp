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
