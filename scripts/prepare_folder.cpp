// prepare-folder's work (scripts/prepare-folder SHIPPED FOLDER): makes FOLDER a
// program folder from SHIPPED, copying in only what it lacks.
//
// FOLDER may lie in a folder others write to (a group's share), where any of its
// names can be swapped for a link while this runs. So FOLDER and each folder in
// it is opened once, without following a link under its name, and everything
// after goes through that descriptor: folders are made with mkdirat and entered
// only when still this user's and empty, files are created O_EXCL|O_NOFOLLOW and
// written through their descriptor, their mode set with fchmod. A link met under
// a name where a folder goes stops the preparation naming it, with nothing
// written through it; a name taken by anything where a file goes is left as it
// is. The path above FOLDER is the user's own and may pass through links.
#include "engine/fileio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Falla {
    std::string mensaje;
};

std::string texto(int error) { return std::strerror(error); }

using engine::io::Descriptor;

// O_NONBLOCK: a FIFO under the name is refused, never waited on.
Descriptor abrirCarpeta(int en, const std::string& nombre, int opciones) {
    return Descriptor(::openat(en, nombre.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC | opciones));
}

std::string minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::vector<std::string> nombresEn(int carpeta) {
    std::vector<std::string> nombres;
    DIR* d = ::fdopendir(::fcntl(carpeta, F_DUPFD_CLOEXEC, 0));
    if (!d) throw Falla{"cannot list a folder: " + texto(errno)};
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) nombres.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

// The name in the folder open at `carpeta` equal to `nombre` without regard to
// case (the program finds its files so), the exact one first; empty when none.
std::string hallar(int carpeta, const std::string& nombre) {
    std::string otro;
    for (const std::string& n : nombresEn(carpeta)) {
        if (n == nombre) return n;
        if (otro.empty() && minusculas(n) == minusculas(nombre)) otro = n;
    }
    return otro;
}

// A folder a group shares keeps what is made in it the group's to write
// whatever the umask (engine::io::shareWithGroup).
void darAlGrupo(int fd, int carpeta, const std::string& ruta) {
    if (!engine::io::shareWithGroupIn(fd, carpeta)) throw Falla{"cannot share " + ruta + " with the group: " + texto(errno)};
}

// Opens the folder `nombre` in `en` that was just made there: only that one is
// entered, never a link or a folder someone swapped in for it (another owner's,
// or one holding anything already).
Descriptor entrarEnLaNueva(int en, const std::string& nombre, const std::string& ruta) {
    Descriptor fd = abrirCarpeta(en, nombre, O_NOFOLLOW);
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || !nombresEn(fd.get()).empty())
        throw Falla{ruta + " was replaced while it was being prepared: nothing is written in it"};
    darAlGrupo(fd.get(), en, ruta);
    return fd;
}

// Opens the folder `nombre` in `en`, which exists: a link there, or anything
// else, stops the preparation naming it.
Descriptor entrar(int en, const std::string& nombre, const std::string& ruta) {
    Descriptor fd = abrirCarpeta(en, nombre, O_NOFOLLOW);
    if (fd.get() >= 0) return fd;
    const int error = errno;
    struct stat st;
    if (::fstatat(en, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        throw Falla{ruta + " is a link: nothing is copied through it; replace it with a folder and prepare again"};
    if (error == ENOTDIR) throw Falla{ruta + " exists and is not a folder"};
    throw Falla{"cannot open " + ruta + ": " + texto(error)};
}

// The folder `nombre` in `en`, opened, made when missing. One made meanwhile by
// someone else is entered as any folder found is.
Descriptor abrirOCrear(int en, const std::string& nombre, const std::string& ruta) {
    const std::string hallado = hallar(en, nombre);
    if (!hallado.empty()) return entrar(en, hallado, ruta);
    if (::mkdirat(en, nombre.c_str(), 0777) == 0) return entrarEnLaNueva(en, nombre, ruta);
    if (errno == EEXIST) return entrar(en, nombre, ruta);
    throw Falla{"cannot create " + ruta + ": " + texto(errno)};
}

// Copies the regular file `nombre` of the folder open at `origen` to a new file
// in `destino`. A name taken meanwhile, by anything, is left as it is.
void copiarArchivo(int origen, int destino, const std::string& nombre, const std::string& ruta) {
    const Descriptor in(::openat(origen, nombre.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Falla{"cannot read the shipped " + nombre + ": " + texto(errno)};
    const Descriptor out(
        ::openat(destino, nombre.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
    if (out.get() < 0) {
        if (errno == EEXIST) return;
        throw Falla{"cannot create " + ruta + ": " + texto(errno)};
    }
    darAlGrupo(out.get(), destino, ruta);
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Falla{"cannot read the shipped " + nombre + ": " + texto(errno)};
        if (n == 0) break;
        for (ssize_t hecho = 0; hecho < n;) {
            const ssize_t w = ::write(out.get(), buf + hecho, size_t(n - hecho));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw Falla{"cannot write " + ruta + ": " + texto(errno)};
            hecho += w;
        }
    }
}

bool plantilla(const std::string& relativo) {
    const std::string n = minusculas(relativo);
    const auto termina = [&](const char* s) {
        const size_t l = std::strlen(s);
        return n.size() >= l && n.compare(n.size() - l, l, s) == 0;
    };
    return !n.empty() && n[0] == '_' && (termina(".dbf") || termina(".fpt"));
}

// Before anything is written: a link, or something that is not a folder, where
// a shipped folder goes, at any depth, refuses the folder.
void revisarCarpetas(int origen, int destino, const std::string& ruta) {
    for (const std::string& n : nombresEn(origen)) {
        struct stat st;
        if (::fstatat(origen, n.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) continue;
        const std::string suyo = hallar(destino, n);
        if (suyo.empty()) continue;
        const Descriptor sub = entrar(destino, suyo, ruta + "/" + suyo);
        const Descriptor nuestra = abrirCarpeta(origen, n, 0);
        revisarCarpetas(nuestra.get(), sub.get(), ruta + "/" + suyo);
    }
}

// Copies into the folder open at `destino` the files of `origen` it lacks (a
// name present in any letter case counts), upgrade templates only when `nueva`.
void copiar(int origen, int destino, const std::string& relativo, const std::string& ruta, bool nueva) {
    std::vector<std::string> nombres = nombresEn(origen);
    // The program's table last: a preparation cut short never looks whole.
    std::stable_partition(nombres.begin(), nombres.end(),
                          [&](const std::string& n) { return !relativo.empty() || minusculas(n) != "usuario.dbf"; });
    for (const std::string& n : nombres) {
        struct stat st;
        if (::fstatat(origen, n.c_str(), &st, 0) != 0) throw Falla{"cannot read the shipped " + n + ": " + texto(errno)};
        const std::string rel = relativo.empty() ? n : relativo + "/" + n;
        if (S_ISDIR(st.st_mode)) {
            const Descriptor nuestra = abrirCarpeta(origen, n, 0);
            const std::string suyo = hallar(destino, n);
            const Descriptor sub = abrirOCrear(destino, n, ruta + "/" + (suyo.empty() ? n : suyo));
            copiar(nuestra.get(), sub.get(), rel, ruta + "/" + (suyo.empty() ? n : suyo), nueva);
            continue;
        }
        if (!S_ISREG(st.st_mode) || (!nueva && plantilla(rel)) || !hallar(destino, n).empty()) continue;
        copiarArchivo(origen, destino, n, ruta + "/" + n);
    }
}

void preparar(const std::string& enviada, std::string carpeta) {
    while (carpeta.size() > 1 && carpeta.back() == '/') carpeta.pop_back();
    if (carpeta.empty()) throw Falla{"no folder given"};
    if (carpeta[0] != '/') {
        char* aqui = ::getcwd(nullptr, 0);
        if (!aqui) throw Falla{"cannot tell the current folder: " + texto(errno)};
        carpeta = std::string(aqui) + "/" + carpeta;
        std::free(aqui);
    }
    // The folders above it, made when missing as any folder here is.
    const size_t barra = carpeta.rfind('/');
    const std::string padreRuta = barra == 0 ? "/" : carpeta.substr(0, barra);
    const std::string nombre = carpeta.substr(barra + 1);
    if (nombre.empty() || nombre == "." || nombre == "..") throw Falla{carpeta + " is not a folder to prepare"};
    Descriptor padre = abrirCarpeta(AT_FDCWD, "/", 0);
    std::string hecha;
    size_t desde = 1;
    while (desde < padreRuta.size()) {
        size_t hasta = padreRuta.find('/', desde);
        if (hasta == std::string::npos) hasta = padreRuta.size();
        const std::string parte = padreRuta.substr(desde, hasta - desde);
        desde = hasta + 1;
        if (parte.empty()) continue;
        hecha += "/" + parte;
        Descriptor siguiente = abrirCarpeta(padre.get(), parte, 0);
        if (siguiente.get() < 0 && errno == ENOENT) siguiente = abrirOCrear(padre.get(), parte, hecha);
        if (siguiente.get() < 0) throw Falla{"cannot open " + hecha + ": " + texto(errno)};
        padre = std::move(siguiente);
    }

    Descriptor fd = abrirCarpeta(padre.get(), nombre, O_NOFOLLOW);
    bool nueva = fd.get() < 0;
    if (nueva) {
        if (errno != ENOENT) entrar(padre.get(), nombre, carpeta);
        if (::mkdirat(padre.get(), nombre.c_str(), 0777) == 0) {
            fd = entrarEnLaNueva(padre.get(), nombre, carpeta);
        } else {
            if (errno != EEXIST) throw Falla{"cannot create " + carpeta + ": " + texto(errno)};
            fd = entrar(padre.get(), nombre, carpeta);
            nueva = false;
        }
    }
    const Descriptor origen = abrirCarpeta(AT_FDCWD, enviada, 0);
    if (origen.get() < 0) return;  // nothing shipped: the folder only

    if (!nueva) {
        std::vector<std::string> enviados;
        for (const std::string& n : nombresEn(origen.get())) enviados.push_back(minusculas(n));
        bool programa = false;
        std::string ajeno;
        for (const std::string& n : nombresEn(fd.get())) {
            const std::string m = minusculas(n);
            if (m == "usuario.dbf") {
                struct stat st;
                if (::fstatat(fd.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
                    throw Falla{carpeta + "/" + n + " is not a file: nothing is written in " + carpeta};
                programa = true;
            } else if (m != "lost+found" && std::find(enviados.begin(), enviados.end(), m) == enviados.end()) {
                ajeno = n;
            }
        }
        if (!programa && !ajeno.empty())
            throw Falla{carpeta + " holds other files (" + ajeno +
                        ") and not the program's tables: nothing is written in it; give an empty or new "
                        "folder, or the program folder"};
        revisarCarpetas(origen.get(), fd.get(), carpeta);
        // A folder holding nothing of the program's yet is prepared as a new one.
        nueva = !programa;
    }
    copiar(origen.get(), fd.get(), std::string(), carpeta, nueva);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SHIPPED FOLDER\n", argv[0]);
        return 2;
    }
    try {
        preparar(argv[1], argv[2]);
    } catch (const Falla& f) {
        std::fprintf(stderr, "prepare-folder: %s\n", f.mensaje.c_str());
        return 1;
    }
    return 0;
}
