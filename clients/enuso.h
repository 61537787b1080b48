// Whether a client is in use on another workstation.
//
// Every client folder holds a lock file, enuso.lck. A workstation that has the
// client selected keeps a shared open-file-description lock on it for as long as
// the client stays selected; the lock dies with the process. Removing a client, or
// renaming the folder of its only fiscal year, needs the client to itself: a
// non-blocking exclusive lock on the same byte, which any other workstation's
// shared lock refuses. The exclusive lock is held while the folder moves, so no
// workstation can select the client half-way through.
//
// OFD locks conflict between two open descriptions even inside one process, so a
// workstation that wants its own selected client exclusively converts the lock it
// already holds (a refused conversion keeps the shared lock).
#pragma once

#include <QString>

namespace enuso {

// The computer name this workstation is known by in config.WORKSTAT, or the name
// NUMEROVA_TERMINAL gives it: workstations that would share a host name (several
// users of one terminal server, cloned computers) are told apart that way, and
// the tests run two workstations on one machine.
QString nombreTerminal();

// The lock file of a client folder.
QString archivoBloqueo(const QString& carpetaCliente);

class BloqueoCliente {
public:
    BloqueoCliente() = default;
    ~BloqueoCliente();
    BloqueoCliente(const BloqueoCliente&) = delete;
    BloqueoCliente& operator=(const BloqueoCliente&) = delete;

    // Opens the lock file of the client folder (creating it) and takes the shared
    // lock, waiting out with the lock patience another workstation's exclusive
    // lock of a moment. False when the folder is missing or the lock is still
    // refused (another workstation is removing or renaming the client); nothing is
    // held then.
    bool compartir(const QString& carpetaCliente);
    // The exclusive lock: converts the shared one when held, otherwise opens the
    // file. False when another workstation holds the client; a shared lock held
    // before stays held.
    bool exclusivo(const QString& carpetaCliente);
    // Back to shared after an exclusive section (still the same open file, so the
    // client never looks free in between).
    void volverACompartir();
    // Releases the lock and closes the file.
    void soltar();

    // Trades places with another lock object (the session keeps the new client's
    // lock and lets the old one go).
    void intercambiar(BloqueoCliente& otro);

    bool tomado() const { return fd_ >= 0; }
    const QString& carpeta() const { return carpeta_; }

private:
    bool abrir(const QString& carpetaCliente);
    bool bloquear(short tipo);

    int fd_ = -1;
    bool exclusivo_ = false;
    QString carpeta_;
};

}  // namespace enuso
