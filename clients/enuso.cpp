#include "enuso.h"

#include "engine/fileio.h"
#include "engine/patience.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace enuso {

QString nombreTerminal() {
    const QByteArray propio = qgetenv("NUMEROVA_TERMINAL");
    if (!propio.isEmpty()) return QString::fromLocal8Bit(propio);
    return QSysInfo::machineHostName();
}

QString archivoBloqueo(const QString& carpetaCliente) {
    return QDir(carpetaCliente).filePath(QStringLiteral("enuso.lck"));
}

BloqueoCliente::~BloqueoCliente() { soltar(); }

bool BloqueoCliente::abrir(const QString& carpetaCliente) {
    if (fd_ >= 0) return true;
    if (!QDir(carpetaCliente).exists()) return false;
    fd_ = engine::io::openFile(archivoBloqueo(carpetaCliente), O_RDWR | O_CREAT, 0666);
    if (fd_ < 0) return false;
    carpeta_ = QDir(carpetaCliente).absolutePath();
    return true;
}

bool BloqueoCliente::bloquear(short tipo) {
    struct flock fl {};
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    int r;
    do {
        r = ::fcntl(fd_, F_OFD_SETLK, &fl);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

bool BloqueoCliente::compartir(const QString& carpetaCliente) {
    soltar();
    if (!abrir(carpetaCliente)) return false;
    // Another workstation asking whether the client is in use holds it to itself
    // for a moment: that is waited out, and only a longer hold (a removal or a
    // rename under way) refuses the selection.
    engine::Patience paciencia = engine::lockPatience();
    while (!bloquear(F_RDLCK)) {
        if (!paciencia.pause()) {
            soltar();
            return false;
        }
    }
    return true;
}

bool BloqueoCliente::exclusivo(const QString& carpetaCliente) {
    const bool propio = fd_ >= 0;
    if (propio && QDir(carpetaCliente).absolutePath() != carpeta_) return false;
    if (!abrir(carpetaCliente)) return false;
    if (!bloquear(F_WRLCK)) {
        if (!propio) soltar();
        return false;
    }
    exclusivo_ = true;
    return true;
}

void BloqueoCliente::volverACompartir() {
    if (fd_ >= 0 && exclusivo_) {
        bloquear(F_RDLCK);  // a downgrade never conflicts
        exclusivo_ = false;
    }
}

void BloqueoCliente::intercambiar(BloqueoCliente& otro) {
    std::swap(fd_, otro.fd_);
    std::swap(exclusivo_, otro.exclusivo_);
    std::swap(carpeta_, otro.carpeta_);
}

void BloqueoCliente::soltar() {
    if (fd_ >= 0) ::close(fd_);  // closing the description drops its lock
    fd_ = -1;
    exclusivo_ = false;
    carpeta_.clear();
}

}  // namespace enuso
