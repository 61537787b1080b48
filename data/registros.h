// The small files that record work under way in the shared folder (a change
// spanning several tables, a journal operation, a year being imported), as
// files: how they are written, read, cleared and set aside.
//
// Any file of the shared folder may have been put there by another user, so
// nothing here follows a link under a record's name. A record is written to
// "<name>.tmp", made anew in its folder as newfile.h makes files (a file left
// there by a write cut short is removed first; past a link, FIFO or folder there,
// which is left alone, a name of its own is taken), and renamed over its name
// (a link or FIFO there removed first as a name; a folder there refused), so it is
// always whole. It is read only when it is a regular
// file, and cleared by removing its name: a link there goes as a link, and the
// file it points to is left alone.
//
// A missing or empty record means nothing is pending.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace registros {

// Whatever lies under the record's name other than nothing or an empty file: a
// record to complete, or something in its place that is no record (a link, a
// folder) and is to be set aside.
bool existe(const QString& archivo);

struct Lectura {
    enum Estado {
        Nada,     // missing or empty
        Texto,    // a regular file's bytes
        Ajeno,    // a link, a folder, a device, or a file past any record's size
        Fallido,  // a regular file the system would not let us read
    } estado = Nada;
    QByteArray texto;
};
Lectura leer(const QString& archivo);

// Why a write or a clearing failed: the file, the call and its errno. Empty when
// it went through.
struct Fallo {
    QString archivo;
    const char* op = nullptr;
    int error = 0;
    explicit operator bool() const { return op != nullptr; }
};

// Puts the record in place whole; with `sincronizar`, its bytes and the folder's
// entry are on the disk before it returns. `escrito` runs once the temporary is
// whole and before it takes the record's name (a kill point of the crash tests).
Fallo escribir(const QString& archivo, const QByteArray& texto, bool sincronizar,
               const std::function<void()>& escrito = {});
// Removes the record (and a temporary left by a write cut short).
Fallo borrar(const QString& archivo);
// Moves whatever is under the record's name to "<name>.apartado" (when taken,
// that name followed by the time, the process and a random part: copies set
// aside before never use the names up), where it is kept to be looked at and
// never read again. The new name; empty when it could not be moved.
QString apartar(const QString& archivo);

}  // namespace registros
