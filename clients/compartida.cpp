#include "compartida.h"

#include "engine/fileio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <vector>

namespace compartida {
namespace {

using engine::io::Descriptor;

bool esDelGrupo(const struct stat& st, gid_t grupo) {
    return st.st_gid == grupo && engine::io::groupShareMode(st) == (st.st_mode & 07777);
}

// Gives the group what is open at `fd`, this user's. False when the system refused.
bool devolver(int fd, gid_t grupo) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    if (st.st_gid != grupo) {
        if (::fchown(fd, uid_t(-1), grupo) != 0) return false;
        // A change of group may clear the setgid bit: the mode is read again.
        if (::fstat(fd, &st) != 0) return false;
    }
    const mode_t pedido = engine::io::groupShareMode(st);
    return pedido == (st.st_mode & 07777) || ::fchmod(fd, pedido) == 0;
}

QString nombreDeUsuario(uid_t uid) {
    std::vector<char> buf(16384);
    struct passwd pw, *r = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) == 0 && r) return QString::fromLocal8Bit(pw.pw_name);
    return QString::number(uid);
}

QString nombreDeGrupo(gid_t gid) {
    std::vector<char> buf(16384);
    struct group gr, *r = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &r) == 0 && r) return QString::fromLocal8Bit(gr.gr_name);
    return QString::number(gid);
}

std::vector<QByteArray> nombresEn(int carpeta) {
    std::vector<QByteArray> nombres;
    DIR* d = ::fdopendir(::fcntl(carpeta, F_DUPFD_CLOEXEC, 0));
    if (!d) return nombres;
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) nombres.emplace_back(e->d_name);
    ::closedir(d);
    return nombres;
}

struct Paseo {
    gid_t grupo;
    Revision& r;
};

// Looks at `nombre` in the folder open at `en` (`ruta` for the message), and
// inside it when it is a folder. Opened without following a link and without
// waiting on a FIFO; what is open is what is looked at and changed.
void revisarEn(int en, const QByteArray& nombre, const QString& ruta, Paseo& p) {
    struct stat st;
    if (::fstatat(en, nombre.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
    const bool carpeta = S_ISDIR(st.st_mode);
    const bool propio = st.st_uid == ::geteuid();
    const bool bien = esDelGrupo(st, p.grupo);
    Descriptor fd(carpeta || (!bien && propio)
                      ? ::openat(en, nombre.constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (carpeta ? O_DIRECTORY : 0))
                      : -1);
    struct stat abierto;
    // Swapped since it was looked at: what is open now is what counts.
    if (fd.get() >= 0 && (::fstat(fd.get(), &abierto) != 0 || (abierto.st_mode & S_IFMT) != (st.st_mode & S_IFMT)))
        return;
    if (fd.get() >= 0) st = abierto;
    if (!esDelGrupo(st, p.grupo) && !(st.st_uid == ::geteuid() && fd.get() >= 0 && devolver(fd.get(), p.grupo))) {
        p.r.ajenos << (carpeta ? ruta + QLatin1Char('/') : ruta);
        const QString dueno = nombreDeUsuario(st.st_uid);
        if (!p.r.duenos.contains(dueno)) p.r.duenos << dueno;
    }
    if (carpeta && fd.get() >= 0)
        for (const QByteArray& n : nombresEn(fd.get())) revisarEn(fd.get(), n, ruta + '/' + QFile::decodeName(n), p);
}

// A word for the shell as it is when it needs no quotes, else in single quotes.
QString paraLaConsola(const QString& palabra) {
    static const QRegularExpression simple(QStringLiteral("^[A-Za-z0-9_./+:@%=-]+$"));
    if (simple.match(palabra).hasMatch()) return palabra;
    QString r = palabra;
    r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + r + QLatin1Char('\'');
}

}  // namespace

Revision revisar(const QString& programa, const QString& carpeta) {
    Revision r;
    r.carpeta = carpeta;
    // The program folder is the one the user chose, links in its path included.
    const Descriptor fd(::open(QFile::encodeName(programa).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !(st.st_mode & S_ISGID) || !(st.st_mode & S_IWGRP)) return r;
    r.grupo = nombreDeGrupo(st.st_gid);
    const QString relativa = QDir(programa).relativeFilePath(carpeta);
    if (relativa.isEmpty() || relativa.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relativa)) return r;
    // Each step of the path inside the program folder is entered without
    // following a link; the last one is looked at as the rest are.
    const QStringList partes = relativa.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    std::vector<std::unique_ptr<Descriptor>> camino;
    int en = fd.get();
    for (int i = 0; i + 1 < partes.size(); ++i) {
        camino.push_back(std::make_unique<Descriptor>(
            ::openat(en, QFile::encodeName(partes[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)));
        if (camino.back()->get() < 0) return r;
        en = camino.back()->get();
    }
    Paseo p{st.st_gid, r};
    revisarEn(en, QFile::encodeName(partes.last()), relativa, p);
    return r;
}

QString comando(const Revision& r) {
    const QString c = paraLaConsola(r.carpeta);
    return QStringLiteral("chgrp -R %1 %2 && chmod -R g+rwX %2 && find %2 -type d -exec chmod g+s {} +")
        .arg(paraLaConsola(r.grupo), c);
}

QString mensaje(const Revision& r) {
    const QStringList nombrados = r.ajenos.mid(0, 3);
    const QString cuales = r.ajenos.size() == 1
                               ? QStringLiteral("hay algo que los demás miembros del grupo %1 no pueden modificar: %2")
                                     .arg(r.grupo, nombrados.first())
                               : QStringLiteral("hay %1 archivos o carpetas que los demás miembros del grupo %2 no "
                                                "pueden modificar, como %3")
                                     .arg(r.ajenos.size())
                                     .arg(r.grupo, nombrados.join(QStringLiteral(", ")));
    const QString duenos = r.duenos.join(QStringLiteral(" o "));
    return QStringLiteral("El cliente no se abre: en su carpeta %1 %2, de %3; el programa fallaría al abrir sus "
                          "tablas.\n\nPara que vuelvan a ser del grupo, %3 o un administrador debe ejecutar:\n\n%4")
        .arg(r.carpeta, cuales, duenos, comando(r));
}

}  // namespace compartida
