#include "nube.h"

#include "drivedialog.h"

namespace nube {

void subirCopia(const QString& programa, const QString& archivo) {
    // Without this user's authorisation, or with one the service no longer takes:
    // the dialog of the first time.
    if (!TokenStore().leer(programa).isEmpty()) {
        DriveDialog silencioso(programa, archivo);
        if (!silencioso.valido() || silencioso.obtenerToken(false) != Subida::Estado::SinAutorizacion) return;
    }
    DriveDialog dialogo(programa, archivo, true);
    if (dialogo.valido()) dialogo.exec();
}

}  // namespace nube
