#include "enuso.h"

#include "engine/fileio.h"
#include "engine/newfile.h"
#include "engine/patience.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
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
    // The client's folder is the group's: the lock file is made there as
    // engine/newfile.h makes every file, or the one there is opened as it is; a
    // link, FIFO or folder under its name is never opened through nor used.
    const engine::io::Folder carpeta(carpetaCliente);
    if (!carpeta.isOpen()) return false;
    const QString nombre = QFileInfo(archivoBloqueo(carpetaCliente)).fileName();
    engine::io::NewFile nuevo = engine::io::NewFile::create(carpeta, nombre);
    if (nuevo.isOpen()) {
        if (!nuevo.keep(nullptr)) return false;
        fd_ = ::fcntl(nuevo.fd(), F_DUPFD_CLOEXEC, 0);
    } else if (nuevo.error() == EEXIST) {
        fd_ = ::openat(carpeta.fd(), QFile::encodeName(nombre).constData(),
                       O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd_);
            fd_ = -1;
        }
    }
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
