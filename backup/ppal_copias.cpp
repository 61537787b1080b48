// The main window's backups and update check. The handler is wired by
// ppal::init; the bodies belong to this folder.
#include "ppal.h"

void ppal::crearZipCopia(bool) {}

// True only when an update was offered, accepted, and the updater is to run.
// Until the update check exists there is nothing to offer.
bool ppal::checkUpdates() {
    return false;
}
