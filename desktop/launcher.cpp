// numerova-launcher: starts numerova, installed beside it, in a program folder.
//
// numerova takes the directory it starts in for its program folder. Started from
// the desktop's menu that would be the user's home, so this chooses the folder:
// the one given as argument (remembered for the next starts once the program
// opened in it), else the one remembered, else $XDG_DATA_HOME/numerova. A folder
// that does not exist yet, or exists empty (a share mounted at it), is prepared
// from the installed program folder; one holding the program's tables is never
// touched, since they are the user's and a conversion may have removed the
// upgrade templates the installed folder still holds; one holding anything else
// is refused.
//
// The folder's parent may be a share others write to, where any name can be
// swapped for a link or a folder of someone else's at any moment. So the folder
// is opened once, its own name never followed as a link, and everything after
// goes through that descriptor: the preparation is made in a folder only this
// user can enter, moved into place without replacing anything, and the name is
// then confirmed to hold what was made; the program starts in the folder held
// open, and what is remembered is the name that still holds it. Only names made
// here are ever removed.
#include <version.h>

#include "engine/fileio.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSettings>
#include <QString>
#include <QTranslator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

const char kAyuda[] =
    "Uso: numerova-launcher [--sin-recordar] [CARPETA]\n"
    "     numerova-launcher --help | --version\n"
    "\n"
    "Inicia numerova en su carpeta del programa:\n"
    "  - CARPETA, cuando se indica; se recuerda para los inicios siguientes una\n"
    "    vez que el programa abrió sus tablas en ella;\n"
    "  - si no, la última carpeta recordada;\n"
    "  - si no, $XDG_DATA_HOME/numerova (~/.local/share/numerova).\n"
    "Una carpeta que no existe o está vacía se prepara con las tablas, imágenes\n"
    "y traducciones instaladas; una carpeta con las tablas del programa se usa\n"
    "tal como está; una carpeta con otros archivos no se usa.\n"
    "\n"
    "  --sin-recordar  abre CARPETA (una copia restaurada, por ejemplo) sin\n"
    "                  cambiar la carpeta que abre el menú\n";

// The program, started to be remembered, writes one byte on the descriptor this
// names once its main window stands over the folder's tables.
const char kAvisoInicio[] = "NUMEROVA_AVISO_INICIO";
const char kAbrio = 'A';
// Written instead by the started process when the program cannot be run at all,
// followed by the errno.
const char kNoSeInicio = 'E';

// The table every program folder holds: its presence, in any letter case, makes a
// folder the program's.
const char kTablaDelPrograma[] = "usuario.dbf";

struct Falla {
    QString mensaje;
};

QString textoDe(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
QString nombreDe(const QByteArray& nombre) { return QFile::decodeName(nombre); }

using engine::io::Descriptor;

// The settings of this user, beside the cloud copy's authorisations.
QSettings ajustes() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("numerova"),
                     QStringLiteral("numerova"));
}
const QString kClaveCarpeta = QStringLiteral("carpeta");

QString carpetaPorOmision() {
    // A relative XDG_DATA_HOME is to be ignored, as the XDG base directories say.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/numerova"));
}

// O_NONBLOCK: a FIFO under the name is refused, never waited on.
Descriptor abrirCarpeta(int en, const char* nombre, int opciones) {
    return Descriptor(::openat(en, nombre, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | opciones));
}

bool mismo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Confirms that `nombre` in `en`, just given to what `hecho` describes, still
// holds it: someone who can write in `en` may have swapped it meanwhile, or
// swapped what was moved before the move. Otherwise the name is removed as a link
// (a folder of someone else's stays where it is) and the preparation fails
// naming it.
void confirmar(int en, const char* nombre, const struct stat& hecho, const QString& ruta) {
    struct stat ahora;
    if (::fstatat(en, nombre, &ahora, AT_SYMLINK_NOFOLLOW) == 0 && mismo(ahora, hecho)) return;
    ::unlinkat(en, nombre, 0);
    throw Falla{QStringLiteral("%1 fue reemplazada por otra cosa mientras se preparaba: no se usa.").arg(ruta)};
}

// A folder a group shares keeps what is made in it the group's to write whatever
// this user's umask (engine::io::shareWithGroup). `regla` is the folder whose
// share decides, the one the file or folder ends up in.
void darAlGrupo(int fd, int regla, const QString& ruta) {
    if (!engine::io::shareWithGroupIn(fd, regla))
        throw Falla{QStringLiteral("No se pudo dar al grupo %1: %2.").arg(ruta, textoDe(errno))};
}

std::vector<QByteArray> nombresEn(int carpeta) {
    std::vector<QByteArray> nombres;
    DIR* d = ::fdopendir(::fcntl(carpeta, F_DUPFD_CLOEXEC, 0));
    if (!d) return nombres;
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) nombres.emplace_back(e->d_name);
    }
    ::closedir(d);
    return nombres;
}

// Opens the folder `nombre` in `padre` that this start has just made. Only that
// one is entered: a link, or a folder someone swapped in for it (another
// owner's, or one holding anything already), is not.
Descriptor entrarEnLaNueva(int padre, const QByteArray& nombre, const QString& ruta) {
    Descriptor fd = abrirCarpeta(padre, nombre.constData(), O_NOFOLLOW);
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || !nombresEn(fd.get()).empty())
        throw Falla{QStringLiteral("La carpeta %1 fue reemplazada mientras se preparaba.").arg(ruta)};
    return fd;
}

// Creates the folder `nombre` in `padre` and opens it, shared as `regla` says.
Descriptor crearCarpeta(int padre, const QByteArray& nombre, const QString& ruta, int regla) {
    if (::mkdirat(padre, nombre.constData(), 0777) != 0)
        throw Falla{QStringLiteral("No se pudo crear la carpeta %1: %2.").arg(ruta, textoDe(errno))};
    Descriptor fd = entrarEnLaNueva(padre, nombre, ruta);
    darAlGrupo(fd.get(), regla, ruta);
    return fd;
}

// Empties a folder this start made, open at `carpeta`: every name this user
// made is unlinked as it is (a link as a link), and a folder is entered only
// through a descriptor opened without following links. What someone else put
// there once the folder was opened to the group stays, and so does the folder.
void vaciar(int carpeta) {
    for (const QByteArray& n : nombresEn(carpeta)) {
        struct stat st;
        if (::fstatat(carpeta, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
        if (::unlinkat(carpeta, n.constData(), 0) == 0 || errno != EISDIR) continue;
        const Descriptor sub = abrirCarpeta(carpeta, n.constData(), O_NOFOLLOW);
        if (sub.get() < 0) continue;
        vaciar(sub.get());
        ::unlinkat(carpeta, n.constData(), AT_REMOVEDIR);
    }
}

// The hidden folder a preparation is made in, under a name nobody can foresee,
// created exclusively: a name already taken, whatever lies there, is left alone
// and another one tried. Only this user can enter it until abrir(), so nothing
// in it can be swapped while it is filled. Removed with all it holds unless
// conservar().
class Temporal {
public:
    Temporal(int padre, const QString& rutaPadre, const QString& base) : padre_(padre) {
        for (int intento = 0; intento < 100; ++intento) {
            const QString nombre = QStringLiteral(".%1.preparando.%2")
                                       .arg(base)
                                       .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
            nombre_ = QFile::encodeName(nombre);
            ruta_ = rutaPadre + QLatin1Char('/') + nombre;
            if (::mkdirat(padre, nombre_.constData(), 0700) == 0) break;
            if (errno != EEXIST)
                throw Falla{QStringLiteral("No se pudo crear la carpeta %1: %2.").arg(ruta_, textoDe(errno))};
            nombre_.clear();
        }
        if (nombre_.isEmpty())
            throw Falla{
                QStringLiteral("No se encontró un nombre libre para preparar la carpeta en %1.").arg(rutaPadre)};
        fd_ = entrarEnLaNueva(padre, nombre_, ruta_);
    }
    Temporal(const Temporal&) = delete;
    Temporal& operator=(const Temporal&) = delete;
    ~Temporal() {
        if (!conservada_) quitar();
    }
    int fd() const { return fd_.get(); }
    const QByteArray& nombre() const { return nombre_; }
    const QString& ruta() const { return ruta_; }
    // Gives the folder, about to take its final name in the parent, the mode a
    // folder made there gets: what the umask leaves, the group's share in a
    // folder a group shares (the setgid bit a setgid parent passed on kept).
    void abrir() {
        const mode_t mascara = ::umask(0);
        ::umask(mascara);
        struct stat st;
        if (::fstat(fd_.get(), &st) != 0 || ::fchmod(fd_.get(), (0777 & ~mascara) | (st.st_mode & S_ISGID)) != 0)
            throw Falla{QStringLiteral("No se pudo preparar la carpeta %1: %2.").arg(ruta_, textoDe(errno))};
        darAlGrupo(fd_.get(), padre_, ruta_);
    }
    // Kept under its new name: the descriptor is the caller's.
    Descriptor conservar() {
        conservada_ = true;
        return std::move(fd_);
    }

private:
    void quitar() {
        vaciar(fd_.get());
        // By name only while the name is still the folder made here.
        struct stat nuestra, ahora;
        if (::fstat(fd_.get(), &nuestra) == 0 &&
            ::fstatat(padre_, nombre_.constData(), &ahora, AT_SYMLINK_NOFOLLOW) == 0 &&
            nuestra.st_dev == ahora.st_dev && nuestra.st_ino == ahora.st_ino)
            ::unlinkat(padre_, nombre_.constData(), AT_REMOVEDIR);
    }

    int padre_;
    Descriptor fd_;
    QByteArray nombre_;
    QString ruta_;
    bool conservada_ = false;
};

// Copies the installed tree `origen` into the folder open at `destino`, which
// this start made. Every file and folder is created anew, never through a link,
// with the modes the user's umask gives, or the group's when `regla`, the folder
// what is copied ends up in, is one a group shares.
void copiarArbol(const QString& origen, int destino, int regla, const QString& rutaDestino) {
    const QFileInfoList entradas =
        QDir(origen).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entradas) {
        const QByteArray nombre = QFile::encodeName(info.fileName());
        const QString copia = rutaDestino + QLatin1Char('/') + info.fileName();
        if (info.isDir()) {
            const Descriptor sub = crearCarpeta(destino, nombre, copia, regla);
            copiarArbol(info.filePath(), sub.get(), sub.get(), copia);
            continue;
        }
        QFile in(info.filePath());
        if (!in.open(QIODevice::ReadOnly))
            throw Falla{QStringLiteral("No se pudo leer %1: %2.").arg(info.filePath(), in.errorString())};
        const QByteArray datos = in.readAll();
        if (in.error() != QFileDevice::NoError)
            throw Falla{QStringLiteral("No se pudo leer %1: %2.").arg(info.filePath(), in.errorString())};
        const Descriptor out(
            ::openat(destino, nombre.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.get() < 0) throw Falla{QStringLiteral("No se pudo crear %1: %2.").arg(copia, textoDe(errno))};
        darAlGrupo(out.get(), regla, copia);
        for (qsizetype hecho = 0; hecho < datos.size();) {
            const ssize_t n = ::write(out.get(), datos.constData() + hecho, size_t(datos.size() - hecho));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw Falla{QStringLiteral("No se pudo copiar %1 en %2.").arg(info.filePath(), copia)};
            hecho += n;
        }
        // On disk before the folder takes its name: a folder with the program's
        // tables counts as prepared, so it must never hold one cut short by a crash.
        if (::fsync(out.get()) != 0)
            throw Falla{QStringLiteral("No se pudo copiar %1 en %2.").arg(info.filePath(), copia)};
    }
}

// Gives `nombre` in `desde` the name `hacia` in `en`, unless that name is taken:
// the folder a start prepares may meet another one's, and the table another
// workstation's program already writes in must stay.
bool renombrarSinReemplazar(int desde, const char* nombre, int en, const char* hacia) {
    if (::renameat2(desde, nombre, en, hacia, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL) return false;
    // A file system that cannot tell (some network ones): a folder gets the plain
    // rename, which never replaces one that holds anything; a file gets its new
    // name as a second link, which fails on a name taken, else the plain rename
    // once the name is seen free.
    struct stat st;
    if (::fstatat(desde, nombre, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISDIR(st.st_mode)) return ::renameat(desde, nombre, en, hacia) == 0;
    if (::linkat(desde, nombre, en, hacia, 0) == 0) {
        // The copy's first name goes with the hidden folder in any case.
        ::unlinkat(desde, nombre, 0);
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    if (::fstatat(en, hacia, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(desde, nombre, en, hacia) == 0;
}

// Creates the missing folders of the absolute path `ruta`, each as crearCarpeta
// does. Returns the last one open.
Descriptor crearRuta(const QString& ruta) {
    Descriptor actual = abrirCarpeta(AT_FDCWD, "/", 0);
    QString hecha;
    for (const QString& parte : ruta.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        hecha += QLatin1Char('/') + parte;
        const QByteArray nombre = QFile::encodeName(parte);
        // The path the user chose may pass through links of their own.
        Descriptor siguiente = abrirCarpeta(actual.get(), nombre.constData(), 0);
        if (siguiente.get() < 0 && errno == ENOENT)
            siguiente = crearCarpeta(actual.get(), nombre, hecha, actual.get());
        if (siguiente.get() < 0)
            throw Falla{QStringLiteral("No se pudo abrir la carpeta %1: %2.").arg(hecha, textoDe(errno))};
        actual = std::move(siguiente);
    }
    return actual;
}

// Moves into the folder open at `en` what the prepared folder open at `desde`
// has and it lacks, in one folder, without regard to case as the program finds
// its files, and the same inside the folders both have. Folders go first and the
// program's table last: a start cut short here leaves a folder the next start
// goes on preparing, never one that looks whole. A name another start moved in
// meanwhile is kept when it is what that start would move, a file or a folder;
// a link, or a file where a folder goes, fails naming it, and nothing is moved
// or written through it.
void anadirLoQueFalta(int desde, int en, const QString& ruta) {
    const std::vector<QByteArray> suyos = nombresEn(en);
    QStringList presentes;
    for (const QByteArray& n : suyos) presentes << nombreDe(n).toLower();
    std::vector<QByteArray> nombres = nombresEn(desde);
    const auto orden = [&](const QByteArray& n) {
        struct stat st;
        if (nombreDe(n).toLower() == QLatin1String(kTablaDelPrograma)) return 2;
        return ::fstatat(desde, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) ? 0 : 1;
    };
    std::stable_sort(nombres.begin(), nombres.end(),
                     [&](const QByteArray& a, const QByteArray& b) { return orden(a) < orden(b); });
    for (const QByteArray& n : nombres) {
        const QString nombre = nombreDe(n);
        const QString destino = ruta + QLatin1Char('/') + nombre;
        // What was made: the preparing folder is this user's alone, so it holds still.
        struct stat nuestro;
        if (::fstatat(desde, n.constData(), &nuestro, AT_SYMLINK_NOFOLLOW) != 0)
            throw Falla{QStringLiteral("No se pudo preparar %1: %2.").arg(destino, textoDe(errno))};
        const int i = presentes.indexOf(nombre.toLower());
        const QByteArray suyo = i < 0 ? n : suyos[size_t(i)];
        if (i < 0) {
            if (renombrarSinReemplazar(desde, n.constData(), en, n.constData())) {
                confirmar(en, n.constData(), nuestro, destino);
                continue;
            }
            if (errno != EEXIST && errno != ENOTEMPTY)
                throw Falla{QStringLiteral("No se pudo preparar %1: %2.").arg(destino, textoDe(errno))};
        }
        struct stat st;
        const QString donde = ruta + QLatin1Char('/') + nombreDe(suyo);
        if (::fstatat(en, suyo.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            throw Falla{QStringLiteral("No se pudo preparar %1: %2.").arg(donde, textoDe(errno))};
        if ((st.st_mode & S_IFMT) != (nuestro.st_mode & S_IFMT))
            throw Falla{QStringLiteral("En %1 apareció %2 donde va %3: no se prepara nada a través de ello.")
                            .arg(donde,
                                 S_ISLNK(st.st_mode)   ? QStringLiteral("un enlace")
                                 : S_ISDIR(st.st_mode) ? QStringLiteral("una carpeta")
                                 : S_ISREG(st.st_mode) ? QStringLiteral("un archivo")
                                                       : QStringLiteral("un archivo especial (FIFO, dispositivo)"),
                                 S_ISDIR(nuestro.st_mode) ? QStringLiteral("una carpeta")
                                                          : QStringLiteral("un archivo"))};
        if (!S_ISDIR(st.st_mode)) continue;
        const Descriptor nuestra = abrirCarpeta(desde, n.constData(), O_NOFOLLOW);
        const Descriptor suya = abrirCarpeta(en, suyo.constData(), O_NOFOLLOW);
        if (nuestra.get() < 0 || suya.get() < 0)
            throw Falla{QStringLiteral("No se pudo preparar %1: %2.").arg(donde, textoDe(errno))};
        anadirLoQueFalta(nuestra.get(), suya.get(), donde);
    }
}

// Prepares in the existing folder open at `carpeta` what it lacks, when it holds
// nothing yet: nothing but a file system's lost+found, or what a start cut short
// while preparing it left (names of the installed folder, the hidden folder it
// prepared in). A folder with the program's table is the program's and is left
// as it is; one holding anything else, or a link, a FIFO or a folder under the
// name of the table, or a link under a name the installed folder has, is refused
// before anything is written in it.
void prepararExistente(int carpeta, const QString& ruta, const QString& instalada) {
    QStringList instalados =
        QDir(instalada).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (QString& n : instalados) n = n.toLower();
    const QString prefijoTemporal = QStringLiteral(".numerova.preparando.");
    // One of the other files, named in the refusal: a hidden one (a file
    // manager's or another system's) leaves the folder looking empty to the user.
    QString ajena;
    QString enlace;
    for (const QByteArray& n : nombresEn(carpeta)) {
        const QString nombre = nombreDe(n).toLower();
        struct stat st;
        const bool visto = ::fstatat(carpeta, n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        // The program finds its tables without regard to case.
        if (nombre == QLatin1String(kTablaDelPrograma)) {
            if (visto && S_ISREG(st.st_mode)) return;
            throw Falla{QStringLiteral("%1/%2 no es un archivo: la carpeta no se usa, para no iniciar el "
                                       "programa sobre otra cosa que sus tablas.")
                            .arg(ruta, nombreDe(n))};
        }
        if (visto && S_ISLNK(st.st_mode) && instalados.contains(nombre)) enlace = nombreDe(n);
        if (nombre != QLatin1String("lost+found") && !nombre.startsWith(prefijoTemporal) &&
            !instalados.contains(nombre))
            ajena = nombreDe(n);
    }
    if (!ajena.isEmpty())
        throw Falla{QStringLiteral("La carpeta %1 tiene otros archivos, como %2, y no las tablas del programa "
                                   "(%3): no se usa, para no mezclar las tablas con ellos. Indique una "
                                   "carpeta vacía, una que no exista o la carpeta del programa.")
                        .arg(ruta, ajena, QLatin1String(kTablaDelPrograma))};
    if (!enlace.isEmpty())
        throw Falla{QStringLiteral("%1/%2 es un enlace: no se copia nada a través de él. Reemplácelo por una "
                                   "carpeta e inicie otra vez.")
                        .arg(ruta, enlace)};
    if (!QFileInfo(instalada).isDir())
        throw Falla{QStringLiteral("Falta la carpeta instalada %1.").arg(instalada)};

    Temporal temporal(carpeta, ruta, QStringLiteral("numerova"));
    copiarArbol(instalada, temporal.fd(), carpeta, temporal.ruta());
    anadirLoQueFalta(temporal.fd(), carpeta, ruta);
}

// The program folder as this start holds it: the folder open, and the name in
// its parent that was confirmed to hold it.
struct Carpeta {
    QString ruta;
    Descriptor padre;
    QByteArray nombre;
    Descriptor fd;
    // Whether the name still holds the folder open.
    bool sigue() const {
        struct stat nuestra, ahora;
        return ::fstat(fd.get(), &nuestra) == 0 &&
               ::fstatat(padre.get(), nombre.constData(), &ahora, AT_SYMLINK_NOFOLLOW) == 0 && mismo(nuestra, ahora);
    }
};

// Opens `nombre` in `padre`, the folder only: a link under its name is never
// followed, since it may have been put there by anyone who writes in the parent.
Descriptor abrirElegida(int padre, const QByteArray& nombre, const QString& ruta) {
    Descriptor fd = abrirCarpeta(padre, nombre.constData(), O_NOFOLLOW);
    if (fd.get() >= 0 || errno == ENOENT) return fd;
    const int error = errno;
    struct stat st;
    if (::fstatat(padre, nombre.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw Falla{QStringLiteral("%1 es un enlace: no se sigue, para no iniciar el programa en otra carpeta. "
                                   "Indique la carpeta a la que apunta.")
                        .arg(ruta)};
    if (error == ENOTDIR) throw Falla{QStringLiteral("%1 existe y no es una carpeta.").arg(ruta)};
    throw Falla{QStringLiteral("No se pudo abrir la carpeta %1: %2.").arg(ruta, textoDe(error))};
}

// Prepares `carpeta` from the installed folder when it does not exist, or exists
// and holds nothing yet, and returns it open. A new folder is copied under a
// hidden name beside it and renamed when whole, so a start that dies half-way
// leaves no half-prepared folder, and two starts at once end in one folder.
// `debeExistir`: a folder remembered, which is never made anew.
Carpeta preparar(const QString& carpeta, const QString& instalada, bool debeExistir) {
    const QFileInfo destino(carpeta);
    Carpeta c;
    c.ruta = carpeta;
    c.nombre = QFile::encodeName(destino.fileName());
    // A remembered folder that is gone is most likely a shared one not mounted
    // now: a new folder in its place would split the practice's books, so the
    // user is told instead.
    const Falla perdida{QStringLiteral("No se encuentra la carpeta del programa %1. Si es una carpeta "
                                       "compartida, conéctela; para usar otra, inicie "
                                       "numerova-launcher CARPETA.")
                            .arg(carpeta)};
    if (debeExistir) {
        c.padre = abrirCarpeta(AT_FDCWD, QFile::encodeName(destino.absolutePath()).constData(), 0);
        if (c.padre.get() < 0) throw perdida;
    } else {
        c.padre = crearRuta(destino.absolutePath());
    }
    c.fd = abrirElegida(c.padre.get(), c.nombre, carpeta);
    if (c.fd.get() >= 0) {
        prepararExistente(c.fd.get(), carpeta, instalada);
        return c;
    }
    if (debeExistir) throw perdida;
    if (!QFileInfo(instalada).isDir())
        throw Falla{QStringLiteral("Falta la carpeta instalada %1.").arg(instalada)};

    Temporal temporal(c.padre.get(), destino.absolutePath(), destino.fileName());
    copiarArbol(instalada, temporal.fd(), c.padre.get(), temporal.ruta());
    temporal.abrir();
    struct stat hecha;
    if (::fstat(temporal.fd(), &hecha) != 0)
        throw Falla{QStringLiteral("No se pudo preparar la carpeta %1: %2.").arg(carpeta, textoDe(errno))};
    if (renombrarSinReemplazar(c.padre.get(), temporal.nombre().constData(), c.padre.get(), c.nombre.constData())) {
        confirmar(c.padre.get(), c.nombre.constData(), hecha, carpeta);
        c.fd = temporal.conservar();
        return c;
    }
    const int error = errno;
    // Another start prepared it meanwhile: that folder is the one to use, as any
    // folder found there is.
    c.fd = abrirElegida(c.padre.get(), c.nombre, carpeta);
    if (c.fd.get() < 0)
        throw Falla{QStringLiteral("No se pudo crear la carpeta %1: %2.").arg(carpeta, textoDe(error))};
    prepararExistente(c.fd.get(), carpeta, instalada);
    return c;
}

void recordar(const Carpeta& carpeta) {
    // Only the name that still holds the folder the program opened: one swapped
    // meanwhile would send the next starts elsewhere.
    if (!carpeta.sigue()) {
        std::fprintf(stderr, "numerova-launcher: %s ya no es la carpeta en que se inició el programa: no se recuerda\n",
                     carpeta.ruta.toLocal8Bit().constData());
        return;
    }
    QSettings s = ajustes();
    s.setValue(kClaveCarpeta, carpeta.ruta);
    s.sync();
    if (s.status() != QSettings::NoError)
        std::fprintf(stderr, "numerova-launcher: no se pudo recordar la carpeta en %s\n",
                     s.fileName().toLocal8Bit().constData());
}

// Runs the program in the current directory and remembers `carpeta` once the
// program tells, on a socket it inherits, that its window stands over the
// folder's tables: a start that fails leaves the menu's folder as it was. Ends
// as the program does.
int iniciarYRecordar(const QString& programa, const Carpeta& carpeta) {
    int par[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0)
        throw Falla{QStringLiteral("No se pudo iniciar %1: %2.").arg(programa, textoDe(errno))};
    const QByteArray ruta = QFile::encodeName(programa);
    const QByteArray aviso = QByteArray::number(par[1]);
    const pid_t pid = ::fork();
    if (pid < 0) throw Falla{QStringLiteral("No se pudo iniciar %1: %2.").arg(programa, textoDe(errno))};
    if (pid == 0) {
        ::close(par[0]);
        ::fcntl(par[1], F_SETFD, 0);
        ::setenv(kAvisoInicio, aviso.constData(), 1);
        char* const args[] = {const_cast<char*>("numerova"), nullptr};
        ::execv(ruta.constData(), args);
        const int error = errno;
        char fallo[1 + sizeof error];
        fallo[0] = kNoSeInicio;
        std::memcpy(fallo + 1, &error, sizeof error);
        (void)!::write(par[1], fallo, sizeof fallo);
        ::_exit(127);
    }
    ::close(par[1]);
    char leido[1 + sizeof(int)] = {};
    ssize_t n;
    do n = ::read(par[0], leido, sizeof leido);
    while (n < 0 && errno == EINTR);
    ::close(par[0]);
    int estado = 0;
    if (n >= 1 && leido[0] == kAbrio) recordar(carpeta);
    while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
    }
    if (n == ssize_t(sizeof leido) && leido[0] == kNoSeInicio) {
        int error;
        std::memcpy(&error, leido + 1, sizeof error);
        throw Falla{QStringLiteral("No se pudo iniciar %1: %2.").arg(programa, textoDe(error))};
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
}

void avisar(int argc, char** argv, const QString& mensaje, const QString& instalada) {
    std::fprintf(stderr, "numerova-launcher: %s\n", mensaje.toLocal8Bit().constData());
    // Started from the menu nobody reads stderr: say it in a box too, when there
    // is a screen to show it on.
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (plataforma.startsWith("offscreen") || plataforma.startsWith("minimal")) return;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return;
    QApplication app(argc, argv);
    QTranslator traductor;
    if (traductor.load(instalada + QStringLiteral("/translation/qtbase_es.qm"))) app.installTranslator(&traductor);
    QMessageBox::critical(nullptr, QStringLiteral("Numerova"), mensaje);
}

}  // namespace

int main(int argc, char** argv) {
    // Only for the program this start runs, never passed on from whoever started it.
    ::unsetenv(kAvisoInicio);
    QString elegida;
    bool recordarla = true;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (arg == QLatin1String("--help")) {
            std::fputs(kAyuda, stdout);
            return 0;
        }
        if (arg == QLatin1String("--version")) {
            std::printf("numerova-launcher %s\n", NUMEROVA_VERSION);
            return 0;
        }
        if (arg == QLatin1String("--sin-recordar")) {
            recordarla = false;
            continue;
        }
        if (arg.startsWith(QLatin1Char('-')) || !elegida.isEmpty() || arg.isEmpty()) {
            std::fprintf(stderr, "numerova-launcher: argumento no válido: %s\n%s", argv[i], kAyuda);
            return 2;
        }
        elegida = QDir::cleanPath(QDir::current().absoluteFilePath(arg));
    }

    // The program and the installed folder, found from where this one lies.
    const QString aqui = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    const QString programa = aqui + QStringLiteral("/numerova");
    const QString instalada = QDir::cleanPath(aqui + QStringLiteral("/" NUMEROVA_SHARE_RELATIVE));

    try {
        QString carpeta = elegida;
        if (carpeta.isEmpty()) carpeta = ajustes().value(kClaveCarpeta).toString();
        const bool recordada = elegida.isEmpty() && !carpeta.isEmpty();
        if (carpeta.isEmpty()) carpeta = carpetaPorOmision();
        const Carpeta c = preparar(carpeta, instalada, recordada);
        // The program starts in the folder held open, never in one a name leads
        // to now.
        if (::fchdir(c.fd.get()) != 0)
            throw Falla{QStringLiteral("No se pudo entrar en la carpeta %1: %2.").arg(carpeta, textoDe(errno))};
        if (!elegida.isEmpty() && recordarla) return iniciarYRecordar(programa, c);
        const QByteArray ruta = QFile::encodeName(programa);
        char* const args[] = {const_cast<char*>("numerova"), nullptr};
        ::execv(ruta.constData(), args);
        throw Falla{QStringLiteral("No se pudo iniciar %1: %2.").arg(programa, textoDe(errno))};
    } catch (const Falla& f) {
        avisar(argc, argv, f.mensaje, instalada);
        return 1;
    }
}
