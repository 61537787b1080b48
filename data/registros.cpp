#include "registros.h"

#include "engine/fileio.h"
#include "engine/newfile.h"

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
    const QFileInfo info(archivo);
    const QString nombre = info.fileName();
    const engine::io::Folder carpeta(info.absolutePath());
    if (!carpeta.isOpen()) {
        errno = carpeta.error();
        return fallo(info.absolutePath(), "open");
    }
    // What a write cut short left goes; a link, FIFO or folder put in its place is
    // neither removed nor written through (newfile.h), and the record is written
    // under a name of its own instead, so that it blocks no change.
    engine::io::NewFile nuevo = engine::io::NewFile::createScratch(carpeta, temporal(nombre));
    if (!nuevo.isOpen() && nuevo.error() == EEXIST)
        nuevo = engine::io::NewFile::temporary(carpeta, QStringLiteral(".") + nombre + QStringLiteral("."),
                                               QStringLiteral(".tmp"));
    if (!nuevo.isOpen()) {
        errno = nuevo.error();
        return fallo(temporal(archivo), "open");
    }
    if (!nuevo.write(texto)) {
        errno = nuevo.error();
        return fallo(temporal(archivo), "write");
    }
    if (sincronizar && ::fdatasync(nuevo.fd()) != 0) return fallo(temporal(archivo), "fdatasync");
    if (escrito) escrito();
    // A link or FIFO under the record's name (a stamp put back as a link by a copy
    // of the folder, say) is no record and goes as a name, its target untouched, as
    // a record is cleared; then the name takes the new file only when it holds a
    // regular file or nothing (a folder there, or a link put back meanwhile, is
    // refused).
    const engine::io::NameKind antes = carpeta.kindOf(nombre);
    if (antes == engine::io::NameKind::Link || antes == engine::io::NameKind::Other)
        ::unlinkat(carpeta.fd(), nativo(nombre).constData(), 0);
    QString motivo;
    if (!nuevo.replace(nombre, &motivo)) {
        errno = nuevo.error();
        return fallo(archivo, "rename");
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
