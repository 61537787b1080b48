// The main window's backups and update check. The handlers are wired by
// ppal::init; the work is in zipcopia.h, actualiza.h and the drive dialog.
#include "ppal.h"

#include "actualiza.h"
#include "configuracion.h"
#include "nube.h"
#include "progreso.h"
#include "zipcopia.h"

#include <QDateTime>

void ppal::crearZipCopia(bool lOfrecerNube) {
    copias::Resultado r;
    {
        Progreso ventana(MainWindow, "Copia de seguridad", "Creando la copia de seguridad...");
        copias::Opciones o;
        o.avance = [&ventana](const QString& detalle) { ventana.mostrar(detalle); };
        r = copias::crearCopia(cDefaultPath, QDateTime::currentDateTime(), o);
    }
    // Only a complete archive counts as a backup: no date, no label, no notice.
    if (!r.ok()) {
        Alerta(r.error, "Error");
        return;
    }
    const QDate hoy = QDate::currentDate();
    const QString sinFecha = copias::registrarCopia(cDefaultPath, hoy);
    if (!sinFecha.isEmpty()) Alerta(sinFecha, "Error");

    if (lOfrecerNube && confirmar("¿Guardar también en Google Drive?", "Copia en Google Drive"))
        nube::subirCopia(cDefaultPath, r.archivo);

    configuracion::Pagina pagina;
    pagina.ultimaCopia = hoy;
    lblUltimaCopia->setText(pagina.textoUltimaCopia());
    desplegarSnackbar("Copia finalizada", 139);
}

// True only when an update was offered, accepted, and the updater is to run.
bool ppal::checkUpdates() {
    return checkUpdates(actualiza::Servicios::delPrograma());
}

bool ppal::checkUpdates(const actualiza::Servicios& s) {
    return actualiza::checkUpdates(cDefaultPath, s, [this](const QString& texto, const QString& titulo) {
        return confirmar(texto, titulo);
    });
}
