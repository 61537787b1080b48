// The main window's reports. The handler is wired by ppal::init; its body
// belongs to this folder.
#include "ppal.h"

void ppal::listar() {}
