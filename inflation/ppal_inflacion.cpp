// The main window's inflation adjustment. The handlers are wired by ppal::init;
// their bodies belong to this folder.
#include "ppal.h"

void ppal::dialogIndices() {}
void ppal::preAsientoInflacion() {}
void ppal::ajustarCuentas() {}
