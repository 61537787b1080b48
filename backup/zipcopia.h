// The zip backup of every table file under the program folder.
//
// One archive per backup, "copias/YYYYMMDD_HHMMSS.zip" under the program folder:
// first every file matching "*.dbf", then every file matching "*.fpt", each entry
// named by its path relative to the program folder with "/" between folders,
// deflated at zlib's default level, with the file's modification time (local time)
// and its Unix mode. Index files are left out: the program rebuilds them.
//
// What holds whatever happens while a backup runs:
// - Files are matched without regard to case, only under the program folder, and
//   symbolic links (to files or folders) are never followed nor stored.
// - A table is copied under a shared hold of its open and record-lock bytes (see
//   data/engine/locks.h): no workstation can be half-way through writing one of
//   its records, appending to it or holding it exclusively while its bytes are
//   read, so the archive never holds a torn record. Its memo file is copied under
//   the same hold of its table. A table held longer than the wait allows stops
//   the backup with a message naming it.
// - The archive is written under a temporary name beside the final one, flushed
//   to the disk and renamed over the final name only when complete; a failed
//   archive is removed. A process killed half-way leaves only the temporary file,
//   which the next backup removes once no live writer holds it.
// - "copias" is shared by a group whose members may put a link, FIFO or folder
//   under any name there: the archive is made as engine/newfile.h makes every
//   such file (the zip library writes through the temporary's descriptor), so it
//   never writes through, nor renames into place, anything but its own file.
// - Entries carry Zip64 records whenever the counts or sizes need them (more than
//   65,535 entries, files or archives past 4 GiB).
// - The files are streamed from the disk: no file and no archive is held whole in
//   memory.
#pragma once

#include "resultado.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

namespace copias {

// Told what the backup is doing, so a window can show that it is working: the
// file being stored, or the table it is waiting for. Called often (per piece of
// a large file), from the thread that makes the backup.
using Avance = std::function<void(const QString& texto)>;

struct Opciones {
    Avance avance;
    // How long a table held by another workstation is waited for before the
    // backup stops (about as long as the error handler's lock retries).
    int esperaMs = 10000;
};

// The program's result (error: for the user, when not ok) with the archive made.
struct Resultado : ::Resultado {
    QString archivo;   // the archive's absolute path (complete only when ok)
    QString nombre;    // relative to the program folder: "copias/20240305_143012.zip"
    int entradas = 0;  // files stored
};

// "copias/" + yyyyMMdd + "_" + hhmmss + ".zip"; a suffix goes before ".zip".
QString nombreCopia(const QDateTime& momento, const QString& sufijo = {});

// The files under `base` that match the patterns, in archive order: pattern by
// pattern, each a name pattern ("*.dbf") with an optional folder part relative to
// `base` ("0/*.dbf"). Within a pattern, the entries of a folder come in name
// order without regard to case, a sub-folder's files at the sub-folder's place.
// Paths are relative to `base`, with "/". A folder part that leaves `base` gives
// nothing.
QStringList buscarArchivos(const QString& base, const QStringList& patrones);

// Writes the archive `archivo` (relative to `base`, or absolute; ".zip" added
// when it has no extension) with the files buscarArchivos finds. An existing
// archive of that name is replaced only by a complete one.
Resultado ZIPFILES(const QString& base, const QString& archivo, const QStringList& patrones,
                   const Opciones& opciones = {});

// The backup of a program folder taken at `momento`: makes "copias" when it is
// missing and writes the archive of "*.dbf" and "*.fpt".
Resultado crearCopia(const QString& programa, const QDateTime& momento, const Opciones& opciones = {},
                     const QString& sufijo = {});

// The suffix of the backup taken before the start-up conversion of table
// layouts: the backup the main window takes right after it may fall in the same
// second, and must not replace the only copy of the tables as they were.
extern const char* const kSufijoPrevia;

// Writes `fecha` into datos.ULTCOPIA under the file lock, waiting a little for a
// lock another workstation holds. Empty when written, else the text for the user.
QString registrarCopia(const QString& programa, const QDate& fecha);

}  // namespace copias
