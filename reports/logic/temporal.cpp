#include "temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace informes {

namespace {

const char* const kPrefijo = ".numerova-";

QString razon(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool retener(int fd) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

bool mismo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

QStringList nombresEn(int fd) {
    QStringList nombres;
    const int copia = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copia < 0) return nombres;
    DIR* d = ::fdopendir(copia);
    if (!d) {
        ::close(copia);
        return nombres;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) nombres << QFile::decodeName(e->d_name);
    ::closedir(d);
    return nombres;
}

// Every file of an export that died in the folder: the regular files of one name
// whose lock is free ("XXXXXX" of the exports before these, 16 hexadecimal digits
// of these). Opened without following a link or waiting on a FIFO, and removed
// only while the name still holds the file locked.
void quitarAbandonados(const engine::io::Folder& carpeta, const QString& extension) {
    const QRegularExpression patron(QStringLiteral("^%1([A-Za-z0-9]{6}|[0-9a-f]{16})\\.%2$")
                                        .arg(QRegularExpression::escape(QLatin1String(kPrefijo)),
                                             QRegularExpression::escape(extension)));
    for (const QString& nombre : nombresEn(carpeta.fd())) {
        if (!patron.match(nombre).hasMatch()) continue;
        struct stat visto {};
        if (carpeta.kindOf(nombre, &visto) != engine::io::NameKind::Regular || visto.st_nlink != 1) continue;
        const QByteArray n = QFile::encodeName(nombre);
        const int fd = ::openat(carpeta.fd(), n.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat abierto {}, ahora {};
        if (::fstat(fd, &abierto) == 0 && mismo(abierto, visto) && retener(fd) &&
            carpeta.kindOf(nombre, &ahora) == engine::io::NameKind::Regular && mismo(ahora, abierto))
            ::unlinkat(carpeta.fd(), n.constData(), 0);
        ::close(fd);
    }
}

}  // namespace

Temporal::Temporal(const QString& destino, const QString& extension) : destino_(destino) {
    const QFileInfo info(destino);
    nombre_ = info.fileName();
    // The folder is the user's choice, reached the way the user reached it (a
    // Documents folder may well be a link to another disk); from here on the file
    // is made through the folder's descriptor, whatever its names hold meanwhile.
    const QString elegida = QFileInfo(info.absolutePath()).canonicalFilePath();
    carpeta_ = engine::io::Folder(elegida.isEmpty() ? info.absolutePath() : elegida);
    if (!carpeta_.isOpen()) {
        error_ = QStringLiteral("No se puede escribir %1 en la carpeta elegida: %2")
                     .arg(QDir::toNativeSeparators(destino),
                          carpeta_.error() == ELOOP || carpeta_.error() == ENOTDIR
                              ? QStringLiteral("%1 no es una carpeta").arg(QDir::toNativeSeparators(info.absolutePath()))
                              : razon(carpeta_.error()));
        return;
    }
    quitarAbandonados(carpeta_, extension);
    // Another export's cleaning may take a new file between its creation and its
    // lock: it unlinks before it lets the lock go, so once the lock is ours the
    // name either is still this file or the file is made again.
    for (int intento = 0; intento < 8 && !archivo_.isOpen(); ++intento) {
        engine::io::NewFile f =
            engine::io::NewFile::temporary(carpeta_, QLatin1String(kPrefijo), QLatin1Char('.') + extension);
        if (!f.isOpen()) {
            error_ = QStringLiteral("No se puede escribir %1 en la carpeta elegida: %2")
                         .arg(QDir::toNativeSeparators(destino), razon(f.error()));
            return;
        }
        struct stat abierto {}, nombrado {};
        if (retener(f.fd()) && ::fstat(f.fd(), &abierto) == 0 &&
            carpeta_.kindOf(f.name(), &nombrado) == engine::io::NameKind::Regular && mismo(abierto, nombrado))
            archivo_ = std::move(f);
    }
    if (!archivo_.isOpen() && error_.isEmpty())
        error_ = QStringLiteral("No se puede escribir %1 en la carpeta elegida: otro archivo ocupa una y otra vez el "
                                "nombre del archivo temporal")
                     .arg(QDir::toNativeSeparators(destino));
}

bool Temporal::reemplazar(QString* error) {
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        archivo_ = engine::io::NewFile();
        return false;
    };
    if (!archivo_.isOpen()) return fallo(error_);
    // The writer wrote through its own descriptor or through ruta(): both reach
    // this file.
    struct stat st {};
    if (::fstat(archivo_.fd(), &st) != 0 || st.st_size <= 0)
        return fallo(QStringLiteral("No se pudo completar la escritura del archivo %1")
                         .arg(QDir::toNativeSeparators(destino_)));
    QString motivo;
    if (!archivo_.replace(nombre_, &motivo)) return fallo(motivo);
    ::fsync(carpeta_.fd());
    return true;
}

}  // namespace informes
