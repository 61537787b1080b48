// The file an export writes beside its target and renames over it, so the target
// holds the old file or the new one whole, never part of one.
//
// The file is ".numerova-<16 hex digits>.<extension>" in the target's folder,
// made as engine/newfile.h makes every file in a folder others may write: the
// folder is held open, the file created there exclusively and never reopened by
// name (a library that must open a name is given ruta(), the file itself), and
// it takes the target's name through the folder's descriptor only when the
// target is a regular file or missing, the name then confirmed to hold it. A
// link, FIFO or folder put under either name fails the export naming the file,
// and nothing outside the folder is written.
//
// The file is held by an OFD write lock from its creation until it is renamed
// or removed. A writer that dies (power cut, SIGKILL) leaves it behind; the lock
// dies with the writer, so the next export into that folder removes every such
// regular file it can lock, and the leftovers never grow. One that a live export
// on another workstation holds is left alone, and so is anything under such a
// name that is not a regular file of one name.
#pragma once

#include "engine/newfile.h"

#include <QString>

namespace informes {

class Temporal {
public:
    Temporal(const QString& destino, const QString& extension);
    // Removes the file unless it took the target's place.
    ~Temporal() = default;
    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;

    bool abierto() const { return archivo_.isOpen(); }
    const QString& error() const { return error_; }
    // The name under which a library opens the file to write it
    // ("/proc/self/fd/N"): the file itself, whatever the folder's names hold.
    QString ruta() const { return archivo_.procPath(); }
    // Syncs the file and renames it over the target; false with the reason when
    // the file is empty or either step failed (the file is removed then).
    bool reemplazar(QString* error);

private:
    QString destino_;
    QString nombre_;  // the target's name in carpeta_
    QString error_;
    engine::io::Folder carpeta_;
    engine::io::NewFile archivo_;
};

}  // namespace informes
