#include "temporal.h"

#include "engine/fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace informes {

namespace {

const char* const kPrefijo = ".numerova-";

bool retener(int fd) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Every file of an export that died in the folder: those whose lock is free.
void quitarAbandonados(const QString& carpeta, const QString& extension) {
    const QDir d(carpeta);
    for (const QString& nombre :
         d.entryList({kPrefijo + QStringLiteral("??????.") + extension}, QDir::Files | QDir::Hidden)) {
        const QByteArray ruta = QFile::encodeName(d.filePath(nombre));
        const int fd = ::open(ruta.constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        if (retener(fd)) ::unlink(ruta.constData());
        ::close(fd);
    }
}

}  // namespace

Temporal::Temporal(const QString& destino, const QString& extension) : destino_(destino) {
    const QString carpeta = QFileInfo(destino).absolutePath();
    quitarAbandonados(carpeta, extension);
    // Another export's cleaning may take a new file between its creation and its
    // lock: it unlinks before it lets the lock go, so once the lock is ours the
    // name either is still this file or the file is made again.
    for (int intento = 0; intento < 8 && fd_ < 0; ++intento) {
        QByteArray plantilla = QFile::encodeName(QDir(carpeta).filePath(kPrefijo + QStringLiteral("XXXXXX.") + extension));
        const int fd = ::mkostemps(plantilla.data(), extension.size() + 1, O_CLOEXEC);
        if (fd < 0) {
            error_ = QStringLiteral("No se puede escribir en la carpeta elegida: ") +
                     QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat abierto {}, nombrado {};
        if (retener(fd) && ::fstat(fd, &abierto) == 0 && ::stat(plantilla.constData(), &nombrado) == 0 &&
            abierto.st_ino == nombrado.st_ino && abierto.st_dev == nombrado.st_dev) {
            fd_ = fd;
            ruta_ = QFile::decodeName(plantilla);
            // mkstemp makes it its owner's only, which would lock the other
            // users of a shared folder out of the export.
            engine::io::takeModeFor(fd_, destino);
        } else {
            ::close(fd);
        }
    }
    if (fd_ < 0 && error_.isEmpty()) error_ = QStringLiteral("No se puede escribir en la carpeta elegida");
}

Temporal::~Temporal() {
    if (!ruta_.isEmpty()) ::unlink(QFile::encodeName(ruta_).constData());
    if (fd_ >= 0) ::close(fd_);
}

bool Temporal::reemplazar(QString* error) {
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        return false;
    };
    if (fd_ < 0) return fallo(error_);
    // The writer wrote through its own descriptor; this one reaches the same file.
    if (QFileInfo(ruta_).size() <= 0 || ::fsync(fd_) != 0)
        return fallo(QStringLiteral("No se pudo completar la escritura del archivo"));
    if (::rename(QFile::encodeName(ruta_).constData(), QFile::encodeName(destino_).constData()) != 0)
        return fallo(QStringLiteral("No se pudo guardar el archivo: ") + QString::fromLocal8Bit(std::strerror(errno)));
    ruta_.clear();
    return true;
}

}  // namespace informes
