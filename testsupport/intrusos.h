// What a hostile member of the group that shares the program folder does: puts a
// link to another member's private file, a FIFO or a folder under a name the
// program is about to use, before it starts or while it writes (the name it just
// created moved aside and the thing put in its place).
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace intrusos {

inline QByteArray nativo(const QString& s) { return QFile::encodeName(s); }

// What is under a name, not followed: S_IFREG, S_IFLNK... 0 when nothing.
inline mode_t tipo(const QString& ruta) {
    struct stat st {};
    return ::lstat(nativo(ruta).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

inline mode_t permisos(const QString& ruta) {
    struct stat st {};
    return ::lstat(nativo(ruta).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Another member's private file outside the folder: nothing of ours may write,
// chmod, rename or remove it.
struct Ajeno {
    QTemporaryDir casa;
    QString ruta = casa.filePath("privado");
    Ajeno() {
        QFile f(ruta);
        if (f.open(QIODevice::WriteOnly)) f.write("secreto");
        f.close();
        ::chmod(nativo(ruta).constData(), 0600);
    }
    // Empty while it is as it was; else what changed.
    QString cambio() const {
        if (tipo(ruta) != S_IFREG) return "its name no longer holds it";
        if (permisos(ruta) != 0600) return "its mode is now " + QString::number(permisos(ruta), 8);
        QFile f(ruta);
        const QByteArray hay = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        if (hay != "secreto") return "its content is now " + QString::number(hay.size()) + " bytes";
        return {};
    }
};

enum class Cosa { Enlace, Fifo, Carpeta };
inline const Cosa kCosas[] = {Cosa::Enlace, Cosa::Fifo, Cosa::Carpeta};
inline const char* nombre(Cosa c) { return c == Cosa::Enlace ? "link" : c == Cosa::Fifo ? "FIFO" : "folder"; }
inline mode_t tipoDe(Cosa c) { return c == Cosa::Enlace ? S_IFLNK : c == Cosa::Fifo ? S_IFIFO : S_IFDIR; }

inline bool plantar(Cosa c, const QString& en, const Ajeno& a) {
    const QByteArray n = nativo(en);
    switch (c) {
        case Cosa::Enlace: return ::symlink(nativo(a.ruta).constData(), n.constData()) == 0;
        case Cosa::Fifo: return ::mkfifo(n.constData(), 0666) == 0;
        case Cosa::Carpeta: return ::mkdir(n.constData(), 0777) == 0;
    }
    return false;
}

// Takes away whatever is under a name, a link as a link.
inline void quitar(const QString& ruta) {
    if (tipo(ruta) == S_IFDIR) QDir(ruta).removeRecursively();
    else ::unlink(nativo(ruta).constData());
}

// Every regular file in `carpeta` whose name matches is moved aside (".apartado"
// after its name) and `c` put under its name; how many were.
inline int cambiar(const QString& carpeta, const QRegularExpression& patron, Cosa c, const Ajeno& a) {
    int hechos = 0;
    for (const QString& n : QDir(carpeta).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString ruta = QDir(carpeta).filePath(n);
        if (!patron.match(n).hasMatch() || tipo(ruta) != S_IFREG) continue;
        if (::rename(nativo(ruta).constData(), nativo(ruta + ".apartado").constData()) == 0 && plantar(c, ruta, a))
            ++hechos;
    }
    return hechos;
}

// A second thread that does the same the moment the program creates such a name
// (inotify), as long as it lives; or, given `en`, puts `c` under that name then
// (the final name, while the program writes its temporary).
class Cambiador {
public:
    Cambiador(const QString& carpeta, const QRegularExpression& patron, Cosa c, const Ajeno& a,
              const QString& en = {})
        : carpeta_(carpeta), patron_(patron), cosa_(c), ajeno_(a), en_(en) {
        ino_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (ino_ < 0 || ::inotify_add_watch(ino_, nativo(carpeta).constData(), IN_CREATE) < 0 || ::pipe(fin_) != 0)
            return;
        hilo_ = std::thread([this] { correr(); });
    }
    ~Cambiador() {
        if (hilo_.joinable()) {
            (void)!::write(fin_[1], "x", 1);
            hilo_.join();
        }
        for (int fd : {ino_, fin_[0], fin_[1]})
            if (fd >= 0) ::close(fd);
    }
    bool vigilando() const { return hilo_.joinable(); }
    int hechos() const { return hechos_; }

private:
    void correr() {
        alignas(inotify_event) char buf[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
        for (;;) {
            pollfd p[2] = {{ino_, POLLIN, 0}, {fin_[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            const ssize_t n = ::read(ino_, buf, sizeof buf);
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                i += ssize_t(sizeof(inotify_event) + e->len);
                if (!e->len || (e->mask & IN_ISDIR)) continue;
                const QString creado = QFile::decodeName(e->name);
                const QString ruta = QDir(carpeta_).filePath(creado);
                // Our own plants come back as events too: only the program's file is taken.
                if (!patron_.match(creado).hasMatch() || tipo(ruta) != S_IFREG) continue;
                if (!en_.isEmpty()) {
                    if (plantar(cosa_, en_, ajeno_)) ++hechos_;
                    continue;
                }
                if (::rename(nativo(ruta).constData(), nativo(ruta + ".apartado").constData()) == 0 &&
                    plantar(cosa_, ruta, ajeno_))
                    ++hechos_;
            }
        }
    }

    QString carpeta_;
    QRegularExpression patron_;
    Cosa cosa_;
    const Ajeno& ajeno_;
    QString en_;
    int ino_ = -1;
    int fin_[2] = {-1, -1};
    std::atomic<int> hechos_{0};
    std::thread hilo_;
};

// A folder shared by a group (setgid, writable by the group) under umask 022,
// as the program folder is installed.
struct CarpetaDeGrupo {
    QTemporaryDir dir;
    mode_t antes = ::umask(022);
    CarpetaDeGrupo() { ::chmod(nativo(dir.path()).constData(), 02775); }
    ~CarpetaDeGrupo() { ::umask(antes); }
    QString ruta(const QString& n = {}) const { return n.isEmpty() ? dir.path() : dir.filePath(n); }
};

}  // namespace intrusos
