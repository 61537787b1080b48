/*
 * Folder and file steps for making clients and fiscal years, each returning a Resultado that names
 * the path that failed. libre decides whether a folder may be claimed, and crearNueva refuses any
 * folder libre rejects before making it. copiar brings template files in under lower-case names,
 * stopping at the first failure and leaving earlier copies in place. Deshacer removes its folder
 * when it goes out of scope unless listo was called.
 */
#include "archivos.h"

#include "engine/fileio.h"
#include "engine/newfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace archivos {

QString absoluta(const QString& carpeta) {
    return QDir::cleanPath(QFileInfo(carpeta).absoluteFilePath());
}

bool libre(const QString& carpeta) {
    const QFileInfo fi(carpeta);
    // A link is someone else's name: never free, whatever it points at.
    if (fi.isSymLink()) return false;
    if (!fi.exists()) return true;
    if (!fi.isDir()) return false;
    // Hidden and system entries are listed too, so a folder holding only hidden files is not taken
    // as empty.
    return QDir(carpeta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

Resultado crearNueva(const QString& carpeta) {
    if (!libre(carpeta))
        return Resultado::falla(QString("La carpeta %1 ya existe y contiene archivos; no se usará").arg(carpeta));
    if (!engine::io::makePath(carpeta))
        return Resultado::falla(QString("No se pudo crear la carpeta %1").arg(carpeta));
    return Resultado::bien();
}

Resultado copiar(const QString& desde, const QString& hacia, const QStringList& nombres) {
    for (const QString& nombre : nombres) {
        // The source name is matched ignoring case, while the copy is always named in lower case
        // in the target folder.
        const QString origen = engine::io::findIgnoringCase(desde, nombre);
        if (origen.isEmpty())
            return Resultado::falla(QString("No se encuentra el archivo %1").arg(QDir(desde).filePath(nombre)));
        const QString destino = QDir(hacia).filePath(nombre.toLower());
        if (!engine::io::copyNew(origen, destino))
            return Resultado::falla(QString("No se pudo copiar %1 en %2").arg(origen, hacia));
    }
    return Resultado::bien();
}

Deshacer::~Deshacer() {
    // listo empties the path, so a finished operation removes nothing.
    if (!carpeta_.isEmpty()) engine::io::removeTree(carpeta_);
}

}  // namespace archivos
