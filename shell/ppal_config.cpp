// The settings page of the main window.
#include "ppal.h"

// The page reads and writes the tables of the current client and fiscal year;
// it gets its bodies together with the table object.
void ppal::completarConfig() {}
void ppal::guardarConfig() {}
