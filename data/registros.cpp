#include "registros.h"

#include "engine/fileio.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace registros {

namespace {

// Far beyond the largest record a change writes (a chart's every account):
// anything longer was not written by us and is not read into memory.
constexpr qint64 kMaximo = 64 * 1024 * 1024;

QByteArray nativo(const QString& ruta) { return QFile::encodeName(ruta); }

QString temporal(const QString& archivo) { return archivo + QStringLiteral(".tmp"); }

Fallo fallo(const QString& archivo, const char* op) { return Fallo{archivo, op, errno}; }

// Removes a name as a name (a link as a link); a name already gone is fine.
bool quitarNombre(const QString& ruta) { return ::unlink(nativo(ruta).constData()) == 0 || errno == ENOENT; }

void sincronizarCarpeta(const QString& archivo) {
    const int fd = ::open(nativo(QFileInfo(archivo).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool existe(const QString& archivo) {
    struct stat st {};
    if (::lstat(nativo(archivo).constData(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) || st.st_size > 0;
}

Lectura leer(const QString& archivo) {
    Lectura l;
    using engine::io::RegularFile;
    const RegularFile f = engine::io::readRegularFile(archivo, kMaximo, false);
    switch (f.status) {
        case RegularFile::Read: l.estado = f.bytes.isEmpty() ? Lectura::Nada : Lectura::Texto; break;
        case RegularFile::Missing: l.estado = Lectura::Nada; break;
        case RegularFile::NotRegular:
        case RegularFile::TooLarge: l.estado = Lectura::Ajeno; break;
        case RegularFile::Failed: l.estado = Lectura::Fallido; break;
    }
    if (l.estado == Lectura::Texto) l.texto = f.bytes;
    return l;
}

Fallo escribir(const QString& archivo, const QByteArray& texto, bool sincronizar,
               const std::function<void()>& escrito) {
    const QString nuevo = temporal(archivo);
    // What a write cut short left, or what someone else put there: gone as a name.
    if (!quitarNombre(nuevo)) return fallo(nuevo, "unlink");
    const int fd = engine::io::openFile(nuevo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0) return fallo(nuevo, "open");
    engine::io::takeModeFor(fd, archivo);
    qint64 hecho = 0;
    while (hecho < texto.size()) {
        const ssize_t n = ::write(fd, texto.constData() + hecho, size_t(texto.size() - hecho));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            const Fallo f = fallo(nuevo, "write");
            ::close(fd);
            ::unlink(nativo(nuevo).constData());
            return f;
        }
        hecho += n;
    }
    if (sincronizar && ::fdatasync(fd) != 0) {
        const Fallo f = fallo(nuevo, "fdatasync");
        ::close(fd);
        ::unlink(nativo(nuevo).constData());
        return f;
    }
    ::close(fd);
    if (escrito) escrito();
    // The name takes the new file whatever it held: a link there is replaced, not followed.
    if (::rename(nativo(nuevo).constData(), nativo(archivo).constData()) != 0) {
        const Fallo f = fallo(archivo, "rename");
        ::unlink(nativo(nuevo).constData());
        return f;
    }
    if (sincronizar) sincronizarCarpeta(archivo);
    return {};
}

Fallo borrar(const QString& archivo) {
    if (!quitarNombre(temporal(archivo))) return fallo(temporal(archivo), "unlink");
    if (!quitarNombre(archivo)) return fallo(archivo, "unlink");
    return {};
}

QString apartar(const QString& archivo) {
    return engine::io::setAsideAs(archivo + QStringLiteral(".apartado"),
                                  [&](const QString& aparte) { return engine::io::renameNew(archivo, aparte); });
}

}  // namespace registros
