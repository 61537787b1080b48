// The file an export writes beside its target and renames over it, so the target
// holds the old file or the new one whole, never part of one.
//
// The file is ".numerova-XXXXXX.<extension>" in the target's folder, held by an
// OFD write lock from its creation until it is renamed or removed. A writer that
// dies (power cut, SIGKILL) leaves it behind; the lock dies with the writer, so
// the next export into that folder removes every such file it can lock, and the
// leftovers never grow. One that a live export on another workstation holds is
// left alone.
#pragma once

#include <QString>

namespace informes {

class Temporal {
public:
    Temporal(const QString& destino, const QString& extension);
    // Removes the file unless it took the target's place.
    ~Temporal();
    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;

    bool abierto() const { return fd_ >= 0; }
    const QString& error() const { return error_; }
    const QString& ruta() const { return ruta_; }
    // Syncs the file and renames it over the target; false with the reason when
    // the file is empty or either step failed (the file is removed then).
    bool reemplazar(QString* error);

private:
    QString destino_;
    QString ruta_;
    QString error_;
    int fd_ = -1;
};

}  // namespace informes
