/*
 * Packs a program folder's tables into a zip archive under "copias" that is only ever seen
 * complete under its final name. crearCopia makes sure the folder exists and calls ZIPFILES, which
 * finds files through buscarArchivos and recorrer and hands each to an Escritor. The Escritor
 * calls run in order abrir, agregar per file, then cerrar. abrir claims a temporary through the
 * folder's descriptor and points minizip's callbacks at that descriptor. agregar reads each .dbf,
 * or the .dbf behind a memo, only while Retencion holds shared locks on it. cerrar finishes the
 * directory, adds Zip64 end records when needed and renames the temporary over the final name.
 */
#include "zipcopia.h"

#include "campos.h"
#include "engine/patience.h"

#include "tabladatos.h"
#include "engine/fileio.h"
#include "engine/locks.h"
#include "engine/newfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <minizip/zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace copias {

namespace {

const QString kCarpeta = QStringLiteral("copias");
// The writer's temporary file: "<final name>.<random>.tmp", never a ".zip" name.
const QString kTemporal = QStringLiteral(".tmp");
// Read size for each pread while copying a file. Progress is also reported after every 8 such
// pieces.
constexpr qint64 kPieza = 1 << 20;

QString razon(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QString mostrar(const QString& ruta) { return QDir::toNativeSeparators(ruta); }

// An OFD lock on [start, start + length) of fd; true when granted.
bool bloquear(int fd, short tipo, off_t start, off_t length) {
    // F_OFD_SETLK does not block: a conflicting lock makes it fail with EAGAIN or EACCES. Because
    // OFD locks belong to this open description, they conflict even with locks this process holds
    // through other descriptors.
    struct flock fl {};
    fl.l_type = tipo;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// A shared hold of a table's open byte and its whole record range: it conflicts
// with an exclusive open, with every record or file lock (a record being written
// or appended) and is released by closing the descriptor.
class Retencion {
public:
    // Closing the descriptor drops both read locks taken in tomar.
    ~Retencion() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Empty when held; else the reason for the user.
    QString tomar(const QString& dbf, const Opciones& o) {
        // With O_NOFOLLOW, a link under the table's name fails to open instead of being followed
        // to another file.
        fd_ = engine::io::openFile(dbf, O_RDONLY | O_NOFOLLOW);
        if (fd_ < 0) return QStringLiteral("No se pudo leer %1: %2").arg(mostrar(dbf), razon(errno));
        engine::Patience paciencia(o.esperaMs, 20000);
        for (;;) {
            // The open byte is taken before the record range. If the range is refused, the open
            // byte is released again, so nothing stays held while pausing and each retry starts
            // from scratch.
            if (bloquear(fd_, F_RDLCK, engine::kOpenLock, 1)) {
                if (bloquear(fd_, F_RDLCK, engine::kRecordLockBase, engine::kFileLockLength)) return {};
                bloquear(fd_, F_UNLCK, engine::kOpenLock, 1);
            }
            // Only a lock conflict is worth waiting for; any other errno ends the copy as a read
            // failure.
            if (errno != EAGAIN && errno != EACCES)
                return QStringLiteral("No se pudo leer %1: %2").arg(mostrar(dbf), razon(errno));
            // The "Esperando" prefix is what a caller can use to tell a wait apart from a file
            // name.
            if (o.avance)
                o.avance(QStringLiteral("Esperando a que otra estación libere %1").arg(QFileInfo(dbf).fileName()));
            if (!paciencia.pause())
                return QStringLiteral("La tabla %1 está en uso en otra estación de trabajo y no se pudo "
                                      "copiar. Intente la copia de seguridad más tarde.")
                    .arg(mostrar(dbf));
        }
    }
    // Lets agregar read the table through the very descriptor that holds the locks.
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

bool esTabla(const QString& ruta) { return ruta.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive); }

// The table whose memo file this is, found without regard to case.
QString tablaDeMemo(const QString& fpt) {
    // Drops the last four characters (".fpt") and looks up the .dbf in any case, so "usuario.FPT"
    // is guarded by "usuario.dbf".
    return engine::io::findIgnoringCase(fpt.left(fpt.size() - 4) + QStringLiteral(".dbf"));
}

// Walks depth-first, listing each folder by name regardless of case and descending into a
// subfolder where it sorts. Hidden entries are included and links are skipped. The pattern is
// matched against the file name only, never the relative path.
void recorrer(const QString& base, const QString& relativa, const QRegularExpression& patron, QStringList& salida) {
    const QDir dir(relativa.isEmpty() ? base : QDir(base).filePath(relativa));
    QFileInfoList entradas =
        dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : entradas) {
        if (fi.isSymLink()) continue;  // NoSymLinks already, but never trust one name twice
        const QString rel = relativa.isEmpty() ? fi.fileName() : relativa + QLatin1Char('/') + fi.fileName();
        if (fi.isDir())
            recorrer(base, rel, patron, salida);
        else if (fi.isFile() && patron.match(fi.fileName()).hasMatch())
            salida << rel;
    }
}

// Local time of the file's mtime. Each field is copied from struct tm, except the year, which gets
// its 1900 added back.
tm_zip fechaZip(time_t t) {
    struct tm local {};
    localtime_r(&t, &local);
    tm_zip z{};
    z.tm_sec = uInt(local.tm_sec);
    z.tm_min = uInt(local.tm_min);
    z.tm_hour = uInt(local.tm_hour);
    z.tm_mday = uInt(local.tm_mday);
    z.tm_mon = uInt(local.tm_mon);
    z.tm_year = uInt(local.tm_year + 1900);
    return z;
}

// minizip's file functions over the archive's own descriptor: the library is
// never given a name to open, so whatever is put under the temporary's name
// meanwhile receives nothing.
struct Flujo {
    int fd = -1;
    int error = 0;
};

// The name and mode minizip passes are ignored. The opaque pointer (&flujo_) becomes the stream,
// so nothing is ever opened by name.
voidpf ZCALLBACK abrirFlujo(voidpf opaco, const void*, int) { return opaco; }

// Retries on EINTR. On a real error it records errno and returns 0 bytes.
uLong ZCALLBACK leerFlujo(voidpf, voidpf flujo, void* buf, uLong n) {
    auto* f = static_cast<Flujo*>(flujo);
    for (;;) {
        const ssize_t r = ::read(f->fd, buf, n);
        if (r >= 0) return uLong(r);
        if (errno == EINTR) continue;
        f->error = errno;
        return 0;
    }
}

// Loops over short writes. A write of 0 bytes counts as EIO. The byte count returned falls short
// of n on failure, which is how minizip notices.
uLong ZCALLBACK escribirFlujo(voidpf, voidpf flujo, const void* buf, uLong n) {
    auto* f = static_cast<Flujo*>(flujo);
    uLong hecho = 0;
    while (hecho < n) {
        const ssize_t r = ::write(f->fd, static_cast<const char*>(buf) + hecho, n - hecho);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            f->error = r < 0 ? errno : EIO;
            errno = f->error;
            break;
        }
        hecho += uLong(r);
    }
    return hecho;
}

ZPOS64_T ZCALLBACK posicionFlujo(voidpf, voidpf flujo) {
    auto* f = static_cast<Flujo*>(flujo);
    const off_t p = ::lseek(f->fd, 0, SEEK_CUR);
    if (p < 0) f->error = errno;
    return p < 0 ? ZPOS64_T(-1) : ZPOS64_T(p);
}

// Maps minizip's origin constants onto lseek's. Anything other than CUR or END is taken as SET.
long ZCALLBACK moverFlujo(voidpf, voidpf flujo, ZPOS64_T desplazamiento, int origen) {
    auto* f = static_cast<Flujo*>(flujo);
    const int desde = origen == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origen == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    if (::lseek(f->fd, off_t(desplazamiento), desde) < 0) {
        f->error = errno;
        return -1;
    }
    return 0;
}

// The descriptor is the NewFile's: closing the archive leaves it open.
int ZCALLBACK cerrarFlujo(voidpf, voidpf) { return 0; }

int ZCALLBACK errorFlujo(voidpf, voidpf flujo) { return static_cast<Flujo*>(flujo)->error; }

// Little-endian: v = 0x0102 with bytes = 2 gives p[0] = 0x02, p[1] = 0x01.
void ponerLe(char* p, quint64 v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

quint64 leerLe(const uchar* p, int bytes) {
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The zip library writes the Zip64 end records only when the central directory
// starts past 4 GiB; with more than 65,534 entries below that the 16-bit counts
// of the classic end record wrap, and readers stop at the wrong entry. Then the
// Zip64 end record and its locator are put in front of the end record, which
// keeps the directory's size and offset and says 0xFFFF entries.
bool completarZip64(int fd, quint64 entradas) {
    // Below 0xFFFF entries the classic 16-bit counts are exact, so nothing is added.
    if (entradas < 0xFFFF) return true;
    struct stat st {};
    // The file needs at least room for a 22-byte end record and a 20-byte locator in front of it.
    if (::fstat(fd, &st) != 0 || st.st_size < 22 + 20) return false;
    // Assumes the end record sits last with no comment. zipClose is called without a comment, and
    // the check below requires comment length 0.
    const off_t fin = off_t(st.st_size) - 22;
    uchar eocd[22];
    uchar loc[4];
    if (::pread(fd, eocd, 22, fin) != 22 || leerLe(eocd, 4) != 0x06054b50 || leerLe(eocd + 20, 2) != 0) {
        errno = EINVAL;
        return false;
    }
    // A locator, if minizip wrote the Zip64 records itself, would start 20 bytes before the end
    // record.
    if (::pread(fd, loc, 4, fin - 20) != 4) return false;
    if (leerLe(loc, 4) == 0x07064b50) return true;  // already there
    const quint64 tamDir = leerLe(eocd + 12, 4);
    const quint64 posDir = leerLe(eocd + 16, 4);

    // Zip64 end record (56), locator (20) and a copy of the end record (22). They are written from
    // fin on, replacing the old end record and growing the file by 76 bytes.
    char cola[56 + 20 + 22] = {};
    char* r = cola;
    ponerLe(r, 0x06064b50, 4);
    // Size of the rest of the record: 56 minus the 12 bytes of signature and this field.
    ponerLe(r + 4, 44, 8);
    ponerLe(r + 12, 45, 2);
    ponerLe(r + 14, 45, 2);
    ponerLe(r + 24, entradas, 8);
    ponerLe(r + 32, entradas, 8);
    ponerLe(r + 40, tamDir, 8);
    ponerLe(r + 48, posDir, 8);
    char* l = cola + 56;
    ponerLe(l, 0x07064b50, 4);
    // The locator points at the Zip64 record, which starts where the old end record was, and
    // states one disk in total.
    ponerLe(l + 8, quint64(fin), 8);
    ponerLe(l + 16, 1, 4);
    char* e = cola + 76;
    memcpy(e, eocd, 22);
    // 0xFFFF in both counts sends readers to the Zip64 record. For 70,000 entries, the wrapped
    // 16-bit count would otherwise read 4,464.
    ponerLe(e + 8, 0xFFFF, 2);
    ponerLe(e + 10, 0xFFFF, 2);
    return ::pwrite(fd, cola, sizeof cola, fin) == ssize_t(sizeof cola);
}

// Writes one archive; every failure is a text for the user.
class Escritor {
public:
    // o_ is a reference, so the Opciones must outlive the Escritor.
    Escritor(const QString& base, const Opciones& o) : base_(base), o_(o) {}
    ~Escritor() {
        // Closed over its own descriptor; the temporary's name goes with the
        // NewFile, and only while it still holds the file.
        if (zip_) zipClose(zip_, nullptr);
    }

    QString abrir(const QString& final) {
        final_ = final;
        const QFileInfo info(final);
        nombre_ = info.fileName();
        // Everything after this goes through the folder's descriptor. ELOOP or ENOTDIR means the
        // path was a link or not a folder.
        carpeta_ = engine::io::Folder(info.absolutePath());
        if (!carpeta_.isOpen())
            return noEscrita(carpeta_.error() == ELOOP || carpeta_.error() == ENOTDIR
                                 ? QStringLiteral("%1 no es una carpeta").arg(mostrar(info.absolutePath()))
                                 : razon(carpeta_.error()));
        // Temporaries of backups that died; one held by a live backup is left alone.
        static const QRegularExpression temporal(QStringLiteral("^.+\\.zip\\..+\\.tmp$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        carpeta_.removeAbandoned(temporal);
        // The name is the final name, a dot, a random part and ".tmp". EBUSY means every attempt
        // found the name already taken.
        temporal_ = engine::io::NewFile::claimedTemporary(carpeta_, nombre_ + QLatin1Char('.'), kTemporal);
        if (!temporal_.isOpen())
            return noEscrita(temporal_.error() == EBUSY
                                 ? QStringLiteral("otro archivo ocupa una y otra vez el nombre del archivo temporal")
                                 : razon(temporal_.error()));
        flujo_.fd = temporal_.fd();
        zlib_filefunc64_def funciones{};
        funciones.zopen64_file = abrirFlujo;
        funciones.zread_file = leerFlujo;
        funciones.zwrite_file = escribirFlujo;
        funciones.ztell64_file = posicionFlujo;
        funciones.zseek64_file = moverFlujo;
        funciones.zclose_file = cerrarFlujo;
        funciones.zerror_file = errorFlujo;
        funciones.opaque = &flujo_;
        // The temporary's name is only passed along: abrirFlujo ignores it and writes go to
        // flujo_.fd.
        zip_ = zipOpen2_64(QFile::encodeName(temporal_.name()).constData(), APPEND_STATUS_CREATE, nullptr, &funciones);
        if (!zip_) return noEscrita(razon(flujo_.error ? flujo_.error : EIO));
        return {};
    }

    // The name is reported before anything is opened. A .dbf is locked itself, and a memo file is
    // copied under its table's locks, so table and memo are read between writes.
    QString agregar(const QString& relativa) {
        const QString ruta = QDir(base_).filePath(relativa);
        if (o_.avance) o_.avance(relativa);
        Retencion retencion;
        const QString tabla = esTabla(ruta) ? ruta : tablaDeMemo(ruta);
        if (!tabla.isEmpty()) {
            const QString error = retencion.tomar(tabla, o_);
            if (!error.isEmpty()) return error;
        }
        // A table is read through the locked descriptor. Any other file gets its own descriptor,
        // also refusing links.
        int fd = tabla == ruta ? retencion.fd() : engine::io::openFile(ruta, O_RDONLY | O_NOFOLLOW);
        if (fd < 0) return noLeida(ruta, razon(errno));
        const bool propio = fd != retencion.fd();
        const QString error = copiar(fd, ruta, relativa);
        if (propio) ::close(fd);
        return error;
    }

    // Must follow a successful abrir: zip_ is closed here and set to null so the destructor does
    // not close it twice.
    QString cerrar(quint64 entradas) {
        const int r = zipClose(zip_, nullptr);
        zip_ = nullptr;
        if (r != ZIP_OK) return noEscrita(r == ZIP_ERRNO ? razon(errno) : QStringLiteral("error %1").arg(r));
        if (!completarZip64(temporal_.fd(), entradas)) return noEscrita(razon(errno));
        // Synced, renamed over the final name through the folder's descriptor and
        // then found there: a link, FIFO or folder under either name fails it.
        QString motivo;
        if (!temporal_.replace(nombre_, &motivo)) return motivo;
        ::fsync(carpeta_.fd());
        return {};
    }

private:
    QString noEscrita(const QString& por) const {
        return QStringLiteral("No se pudo escribir la copia %1: %2").arg(mostrar(final_), por);
    }
    static QString noLeida(const QString& ruta, const QString& por) {
        return QStringLiteral("No se pudo leer %1: %2").arg(mostrar(ruta), por);
    }

    // fstat on the open descriptor checks the file actually being read, not whatever the name now
    // points to. A FIFO or folder is refused.
    QString copiar(int fd, const QString& ruta, const QString& relativa) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return noLeida(ruta, razon(errno));
        if (!S_ISREG(st.st_mode)) return noLeida(ruta, QStringLiteral("no es un archivo"));

        zip_fileinfo info{};
        info.tmz_date = fechaZip(st.st_mtime);
        // Unix mode, type bits included, goes in the upper 16 bits of the external attributes.
        info.external_fa = uLong(st.st_mode & 0xFFFF) << 16;
        // Made by Unix (the mode above), needing zip 4.5 for Zip64.
        const uLong hechoPor = (3u << 8) | 45u;
        // Zip64 entries only for files of 4 GiB minus one byte or more.
        const int zip64 = st.st_size >= 0xFFFFFFFFll ? 1 : 0;
        const QByteArray nombre = QFile::encodeName(relativa);
        // Negative window bits make a raw deflate stream, which is what zip entries hold.
        int r = zipOpenNewFileInZip4_64(zip_, nombre.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                        Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                        nullptr, 0, hechoPor, 0, zip64);
        if (r != ZIP_OK) return noEscrita(razon(errno ? errno : EIO));

        std::vector<char> pieza(static_cast<size_t>(kPieza));
        off_t pos = 0;
        for (;;) {
            const ssize_t n = ::pread(fd, pieza.data(), pieza.size(), pos);
            if (n < 0) {
                if (errno == EINTR) continue;
                const QString texto = noLeida(ruta, razon(errno));
                // The open entry is closed before returning so the archive is left in a state
                // zipClose can finish.
                zipCloseFileInZip(zip_);
                return texto;
            }
            if (n == 0) break;
            pos += n;
            errno = 0;
            if (zipWriteInFileInZip(zip_, pieza.data(), unsigned(n)) != ZIP_OK)
                return noEscrita(razon(errno ? errno : EIO));
            // Reports only on exact 8 MiB boundaries: a 20 MiB file reports its name again at 8
            // and 16 MiB.
            if (o_.avance && pos % (8 * kPieza) == 0) o_.avance(relativa);
        }
        errno = 0;
        r = zipCloseFileInZip(zip_);
        if (r != ZIP_OK) return noEscrita(razon(errno ? errno : EIO));
        return {};
    }

    QString base_;
    const Opciones& o_;
    QString final_;
    QString nombre_;  // the final name within carpeta_
    engine::io::Folder carpeta_;
    engine::io::NewFile temporal_;
    Flujo flujo_;
    zipFile zip_ = nullptr;
};

}  // namespace

const char* const kSufijoPrevia = "_previa";

// For 2024-03-05 14:30:12 and suffix "_previa", this gives "copias/20240305_143012_previa.zip".
QString nombreCopia(const QDateTime& momento, const QString& sufijo) {
    return kCarpeta + QLatin1Char('/') + momento.toString(QStringLiteral("yyyyMMdd_HHmmss")) + sufijo +
           QStringLiteral(".zip");
}

// Each pattern is an optional folder part plus a wildcard name. Results keep the order of the
// patterns, and a file matched twice is listed once.
QStringList buscarArchivos(const QString& base, const QStringList& patrones) {
    QStringList salida;
    const QString raiz = QDir(base).absolutePath();
    for (const QString& p : patrones) {
        const int barra = p.lastIndexOf(QLatin1Char('/'));
        const QString carpeta = barra < 0 ? QString() : QDir::cleanPath(p.left(barra));
        const QString nombre = p.mid(barra + 1);
        // cleanPath folds "a/../.." into "..", so a folder part that climbs out of the base is
        // caught here.
        if (QDir::isAbsolutePath(carpeta) || carpeta == QLatin1String("..") ||
            carpeta.startsWith(QLatin1String("../")))
            continue;
        // A folder part named through a link would leave the program folder.
        if (!carpeta.isEmpty() && carpeta != QLatin1String(".")) {
            QString paso = raiz;
            bool enlace = false;
            // Every step of the folder part is checked, not just the last, since any linked step
            // would lead out of the base.
            for (const QString& parte : carpeta.split(QLatin1Char('/'))) {
                paso = QDir(paso).filePath(parte);
                enlace = enlace || QFileInfo(paso).isSymLink();
            }
            if (enlace || !QFileInfo(paso).isDir()) continue;
        }
        const QRegularExpression patron(QRegularExpression::wildcardToRegularExpression(nombre),
                                        QRegularExpression::CaseInsensitiveOption);
        QStringList encontrados;
        recorrer(raiz, carpeta == QLatin1String(".") ? QString() : carpeta, patron, encontrados);
        for (const QString& e : encontrados)
            if (!salida.contains(e)) salida << e;
    }
    return salida;
}

// A name without a suffix gets ".zip". archivo is the cleaned absolute path that is compared
// against each found file.
Resultado ZIPFILES(const QString& base, const QString& archivo, const QStringList& patrones,
                   const Opciones& opciones) {
    Resultado r;
    QString nombre = archivo;
    if (QFileInfo(nombre).suffix().isEmpty()) nombre += QStringLiteral(".zip");
    r.nombre = nombre;
    r.archivo = QDir::cleanPath(QDir(QDir(base).absolutePath()).filePath(nombre));

    Escritor escritor(QDir(base).absolutePath(), opciones);
    r.error = escritor.abrir(r.archivo);
    if (!r.error.isEmpty()) return r;
    for (const QString& rel : buscarArchivos(base, patrones)) {
        // The archive itself is never stored in itself when it matches a pattern.
        if (QDir::cleanPath(QDir(QDir(base).absolutePath()).filePath(rel)) == r.archivo) continue;
        r.error = escritor.agregar(rel);
        if (!r.error.isEmpty()) return r;
        ++r.entradas;
    }
    r.error = escritor.cerrar(quint64(r.entradas));
    return r;
}

Resultado crearCopia(const QString& programa, const QDateTime& momento, const Opciones& opciones,
                     const QString& sufijo) {
    const QString carpeta = QDir(programa).filePath(kCarpeta);
    const QFileInfo info(carpeta);
    // A link named "copias" is refused, even one that points to a folder.
    if (info.isSymLink() || (!info.isDir() && !engine::io::makePath(carpeta))) {
        Resultado r;
        r.error = QStringLiteral("No se pudo crear la carpeta %1.").arg(mostrar(carpeta));
        return r;
    }
    // *.dbf comes first, so every table is stored before any memo file.
    return ZIPFILES(programa, nombreCopia(momento, sufijo), {QStringLiteral("*.dbf"), QStringLiteral("*.fpt")}, opciones);
}

QString registrarCopia(const QString& programa, const QDate& fecha) {
    // Empty on success; the backup itself stays even when its date cannot be written.
    if (tabladatos::escribir(programa, {{campos::datos::ULTCOPIA, fecha}})) return {};
    return QStringLiteral("La copia se guardó, pero no se pudo anotar su fecha: la tabla datos está en uso "
                          "en otra estación de trabajo.");
}

}  // namespace copias
