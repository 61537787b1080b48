#include "cambios.h"

#include "engine/error.h"
#include "engine/fileio.h"
#include "engine/table.h"
#include "messages.h"
#include "registros.h"
#include "tablas.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace cambios {

namespace {

[[noreturn]] void fallo(const registros::Fallo& f) {
    throw engine::AppError(engine::KindWrite, "CAMBIOS", 1,
                           QStringLiteral("No se pudo escribir el registro del cambio en curso"), f.archivo, f.op,
                           f.error, true);
}

QJsonObject valor(const QVariant& v) {
    switch (v.userType()) {
        case QMetaType::Bool: return {{"b", v.toBool()}};
        case QMetaType::QDate: return {{"d", v.toDate().toString("yyyyMMdd")}};
        case QMetaType::QString: return {{"s", v.toString()}};
        default: return {{"n", QString::number(v.toLongLong())}};
    }
}

QVariant valor(const QJsonObject& o) {
    if (o.contains("b")) return o["b"].toBool();
    if (o.contains("d")) return QDate::fromString(o["d"].toString(), "yyyyMMdd");
    if (o.contains("s")) return o["s"].toString();
    return o["n"].toString().toLongLong();
}

QByteArray comoJson(const Registro& r) {
    QJsonObject o;
    if (!r.quitar.isEmpty()) o["quitar"] = QJsonArray::fromStringList(r.quitar);
    QJsonArray mover;
    for (const auto& m : r.renombrar) mover.append(QJsonArray{m.first, m.second});
    if (!mover.isEmpty()) o["renombrar"] = mover;
    QJsonArray escrituras;
    for (const Escritura& e : r.escrituras) {
        QJsonArray campos;
        for (const auto& c : e.campos) campos.append(QJsonArray{c.first, valor(c.second)});
        escrituras.append(QJsonObject{{"tabla", e.tabla}, {"recno", qint64(e.recno)}, {"campos", campos}});
    }
    if (!escrituras.isEmpty()) o["escrituras"] = escrituras;
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool deJson(const QByteArray& bytes, Registro& r) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    for (const QJsonValue& q : o["quitar"].toArray()) r.quitar << q.toString();
    for (const QJsonValue& m : o["renombrar"].toArray())
        r.renombrar.append({m.toArray().at(0).toString(), m.toArray().at(1).toString()});
    for (const QJsonValue& v : o["escrituras"].toArray()) {
        const QJsonObject e = v.toObject();
        Escritura w{e["tabla"].toString(), quint32(e["recno"].toVariant().toLongLong()), {}};
        for (const QJsonValue& c : e["campos"].toArray())
            w.campos.append({c.toArray().at(0).toString(), valor(c.toArray().at(1).toObject())});
        r.escrituras.append(w);
    }
    return true;
}

using engine::io::Descriptor;

// Where a path of the record leads, walked from the base folder one name at a
// time without following any link: a record names only what lies under the
// base, reached through folders of its own, and never the base itself.
struct Lugar {
    enum Estado {
        Carpeta,  // its folder reached: `carpeta` open, the last name there or not (`tipo`)
        Falta,    // a folder on the way is missing
        Ajeno,    // outside the base, or through (or onto) a link or something that is no folder
        Fallido,  // a folder on the way the system would not open
    } estado = Fallido;
    Descriptor carpeta;
    QByteArray nombre;
    mode_t tipo = 0;  // S_IFDIR, S_IFREG..., 0 when the name is missing
};

Lugar ubicar(int base, const QString& relativa) {
    Lugar l;
    const QStringList partes = relativa.split(QLatin1Char('/'));
    for (const QString& p : partes)
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String("..")) {
            l.estado = Lugar::Ajeno;
            return l;
        }
    Descriptor actual(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (actual.get() < 0) return l;
    for (int i = 0; i + 1 < partes.size(); ++i) {
        const int fd = ::openat(actual.get(), QFile::encodeName(partes[i]).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            l.estado = errno == ENOENT ? Lugar::Falta
                       : errno == ELOOP || errno == ENOTDIR ? Lugar::Ajeno
                                                            : Lugar::Fallido;
            return l;
        }
        actual = Descriptor(fd);
    }
    l.nombre = QFile::encodeName(partes.last());
    struct stat st {};
    if (::fstatat(actual.get(), l.nombre.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            l.estado = Lugar::Ajeno;
            return l;
        }
        l.tipo = st.st_mode & S_IFMT;
    } else if (errno != ENOENT) {
        return l;
    }
    l.estado = Lugar::Carpeta;
    l.carpeta = std::move(actual);
    return l;
}

// The names of a folder's entries; false when it could not be read.
bool entradas(int carpeta, QVector<QByteArray>& nombres) {
    const int fd = ::openat(carpeta, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) nombres << QByteArray(e->d_name);
    ::closedir(d);
    return true;
}

// A table's files (any case of their names, as the engine finds them) that are
// links, or have a second name: the engine opens them by name, and would write
// through one. Looked at before anything is made, so that such a record is not
// made in part; what the writes open is looked at again (Table::fileWithAnotherName).
bool tablaEnlazada(const Lugar& l) {
    QVector<QByteArray> nombres;
    if (!entradas(l.carpeta.get(), nombres)) return false;
    const QByteArray base = l.nombre.toLower();
    for (const QByteArray& n : nombres) {
        const QByteArray minuscula = n.toLower();
        if (minuscula != base + ".dbf" && minuscula != base + ".fpt" && minuscula != base + ".cdx") continue;
        struct stat st {};
        if (::fstatat(l.carpeta.get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (S_ISLNK(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink > 1)))
            return true;
    }
    return false;
}

// Removes `nombre` in `carpeta` with everything below it. Links go as links, and
// nothing is looked for through one.
bool quitarArbol(int carpeta, const QByteArray& nombre) {
    const int fd = ::openat(carpeta, nombre.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        if (errno != ELOOP && errno != ENOTDIR) return false;
        return ::unlinkat(carpeta, nombre.constData(), 0) == 0 || errno == ENOENT;
    }
    const Descriptor dentro(fd);
    QVector<QByteArray> nombres;
    if (!entradas(dentro.get(), nombres)) return false;
    for (const QByteArray& n : nombres) {
        struct stat st {};
        if (::fstatat(dentro.get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            return false;
        }
        if (S_ISDIR(st.st_mode) ? !quitarArbol(dentro.get(), n)
                                : ::unlinkat(dentro.get(), n.constData(), 0) != 0 && errno != ENOENT)
            return false;
    }
    return ::unlinkat(carpeta, nombre.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The path of the record that leads outside the base or through a link, checked
// before anything is made so that such a record is not made in part; empty when
// none does. A writer's own change goes to the tables it holds open through its
// own objects, whatever their paths and names; a record someone else left writes
// only tables whose files have one name.
QString ajeno(int base, const Registro& r, const Abiertas& abiertas, bool propio) {
    QStringList rutas = r.quitar;
    for (const auto& m : r.renombrar) rutas << m.first << m.second;
    for (const QString& ruta : rutas)
        if (ubicar(base, ruta).estado == Lugar::Ajeno) return ruta;
    for (const Escritura& e : r.escrituras) {
        if (propio && abiertas.value(e.tabla)) continue;
        const Lugar l = ubicar(base, e.tabla);
        if (l.estado == Lugar::Ajeno || (!propio && l.estado == Lugar::Carpeta && tablaEnlazada(l))) return e.tabla;
    }
    return {};
}

}  // namespace

EnCurso::EnCurso(const QString& base, const QString& carpeta, const QString& nombre)
    : base_(base), path_(QDir(carpeta).filePath(nombre + ".pendiente")) {}

bool EnCurso::existe() const { return registros::existe(path_); }

void EnCurso::escribir(const Registro& r) {
    // Moved over the record whole: a record that turns from undoing into redoing
    // is one or the other whole at every moment.
    if (const registros::Fallo f = registros::escribir(path_, comoJson(r), true)) fallo(f);
}

void EnCurso::borrar() {
    if (const registros::Fallo f = registros::borrar(path_)) fallo(f);
}

// How far the making of a record got.
struct EnCurso::Paso {
    enum Estado {
        Hecho,
        Fuera,     // it breaks a rule of the shared folder (a path outside, a link)
        Detenido,  // refused by something that may pass (a lock, a move, a table busy)
    } estado = Hecho;
    QString porque;     // why not, to follow "No se completó el cambio ...: "
    QString ruta;       // the path that broke a rule
    bool algo = false;  // a part of it was made
};

void EnCurso::apartar(const QString& porque) {
    // Told once: the record leaves its name, so no later start finds it again.
    const QString aparte = registros::apartar(path_);
    QString texto = QStringLiteral("No se completó el cambio sin terminar registrado en %1: %2.").arg(path_, porque);
    texto += aparte.isEmpty() ? QStringLiteral(" No se pudo apartar el registro; quítelo de la carpeta.")
                              : QStringLiteral(" El registro quedó apartado como %1.").arg(aparte);
    messages::alerta(texto, QStringLiteral("Cambio sin terminar"));
}

EnCurso::Paso EnCurso::aplicar(const Registro& r, const Abiertas& abiertas, bool propio) {
    Paso paso;
    const auto detenido = [&](const QString& porque) {
        paso.estado = Paso::Detenido;
        paso.porque = porque;
        return paso;
    };
    const auto fuera = [&](const QString& ruta) {
        paso.estado = Paso::Fuera;
        paso.ruta = ruta;
        paso.porque = QStringLiteral("nombra %1, fuera de la carpeta %2 o a través de un enlace").arg(ruta, base_);
        return paso;
    };
    const auto en = [&](const QString& ruta) { return QDir::cleanPath(QDir(base_).filePath(ruta)); };
    const Descriptor base(::open(QFile::encodeName(base_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (base.get() < 0) return detenido(QStringLiteral("no se pudo abrir la carpeta %1").arg(base_));
    if (const QString ruta = ajeno(base.get(), r, abiertas, propio); !ruta.isEmpty()) return fuera(ruta);

    // Every path is walked again as it is used: what was checked above may have
    // been changed meanwhile by someone else.
    for (const QString& quitar : r.quitar) {
        const Lugar l = ubicar(base.get(), quitar);
        if (l.estado == Lugar::Ajeno) return fuera(quitar);
        if (l.estado == Lugar::Fallido) return detenido(QStringLiteral("no se pudo llegar a %1").arg(en(quitar)));
        if (l.estado == Lugar::Falta || l.tipo == 0) continue;
        paso.algo = true;
        if (l.tipo == S_IFDIR ? !quitarArbol(l.carpeta.get(), l.nombre)
                              : ::unlinkat(l.carpeta.get(), l.nombre.constData(), 0) != 0 && errno != ENOENT)
            return detenido(QStringLiteral("no se pudo quitar %1").arg(en(quitar)));
    }
    if (!r.quitar.isEmpty()) return paso;
    for (const auto& m : r.renombrar) {
        const Lugar desde = ubicar(base.get(), m.first), hacia = ubicar(base.get(), m.second);
        if (desde.estado == Lugar::Ajeno) return fuera(m.first);
        if (hacia.estado == Lugar::Ajeno) return fuera(m.second);
        const auto hay = [](const Lugar& l) { return l.estado == Lugar::Carpeta && l.tipo != 0; };
        if (!hay(desde) && hay(hacia)) continue;  // made before the writer died
        if (desde.estado != Lugar::Carpeta || hacia.estado != Lugar::Carpeta)
            return detenido(QStringLiteral("no se pudo llegar a %1")
                                .arg(en(desde.estado != Lugar::Carpeta ? m.first : m.second)));
        // Over what is there: a file takes the place of the one it replaces, a
        // folder that of an empty one.
        if (::renameat(desde.carpeta.get(), desde.nombre.constData(), hacia.carpeta.get(), hacia.nombre.constData()) !=
            0)
            return detenido(QStringLiteral("no se pudo renombrar %1 a %2").arg(en(m.first), en(m.second)));
        paso.algo = true;
    }
    for (const Escritura& e : r.escrituras) {
        dbserver* t = abiertas.value(e.tabla);
        std::unique_ptr<dbserver> propia;
        if (!t) {
            const Lugar l = ubicar(base.get(), e.tabla);
            if (l.estado == Lugar::Ajeno || (!propio && l.estado == Lugar::Carpeta && tablaEnlazada(l)))
                return fuera(e.tabla);
            propia = std::make_unique<dbserver>(en(e.tabla));
            if (!propia->isOpen())
                return detenido(
                    QStringLiteral("la tabla %1 está en uso en otra terminal o no se pudo abrir").arg(en(e.tabla)));
            t = propia.get();
        }
        // What was opened, whatever its names were a moment ago: a second name of a
        // file elsewhere is not written through for a record someone else left.
        if (!propio) {
            if (const QString otro = t->table()->fileWithAnotherName(); !otro.isEmpty()) {
                paso.estado = Paso::Fuera;
                paso.porque =
                    QStringLiteral("nombra %1, cuyo archivo %2 tiene otro nombre además de ese").arg(e.tabla, otro);
                return paso;
            }
        }
        t->goTo(e.recno);
        if (t->Eof()) {
            // The row its writer was about to append: appended once, then written.
            if (e.recno != t->table()->recCount() + 1 || !t->Append() || t->RecNo() != e.recno)
                return detenido(
                    QStringLiteral("no se pudo agregar la fila %1 a la tabla %2").arg(e.recno).arg(en(e.tabla)));
        } else if (propia && !tablas::conPaciencia([&] { return t->RLock(); })) {
            return detenido(QStringLiteral("la fila %1 de la tabla %2 está en uso en otra terminal")
                                .arg(e.recno)
                                .arg(en(e.tabla)));
        }
        paso.algo = true;
        t->fieldsPut(e.campos);
    }
    return paso;
}

Hecho EnCurso::hacer(const Registro& r, const Abiertas& abiertas) {
    const Paso paso = aplicar(r, abiertas, true);
    if (paso.estado == Paso::Hecho) {
        borrar();
        return {};
    }
    Hecho h;
    h.porque = paso.estado == Paso::Detenido
                   ? paso.porque.left(1).toUpper() + paso.porque.mid(1) + QLatin1Char('.')
                   : QStringLiteral("No se hizo el cambio: %1 queda fuera de la carpeta %2 o se llega a través de un "
                                    "enlace.")
                         .arg(QDir::cleanPath(QDir(base_).filePath(paso.ruta)), base_);
    if (!paso.algo) {
        // Given up whole: a record left would make it later, after its operation
        // was told it failed.
        borrar();
        h.nada = true;
    } else if (paso.estado == Paso::Detenido) {
        h.porque += QStringLiteral(" Una parte ya se hizo; el resto quedó registrado en %1 y se completa en la "
                                   "próxima operación que lo encuentre.")
                        .arg(path_);
    } else {
        // Never to be made by anyone: kept to be looked at, as one someone else
        // left would be.
        const QString aparte = registros::apartar(path_);
        h.porque += QStringLiteral(" Una parte ya se hizo; ");
        h.porque += aparte.isEmpty()
                        ? QStringLiteral("no se pudo apartar el registro %1: quítelo de la carpeta.").arg(path_)
                        : QStringLiteral("el registro del cambio quedó apartado como %1.").arg(aparte);
    }
    return h;
}

bool EnCurso::completar(const Abiertas& abiertas) {
    const registros::Lectura l = registros::leer(path_);
    switch (l.estado) {
        case registros::Lectura::Nada: return true;
        case registros::Lectura::Fallido: return false;
        case registros::Lectura::Ajeno:
            apartar(QStringLiteral("en su lugar hay un enlace u otra cosa que no es un archivo"));
            return true;
        case registros::Lectura::Texto: break;
    }
    Registro r;
    // This program puts only whole records in place: anything else came from
    // elsewhere, and nothing can be completed from it.
    if (!deJson(l.texto, r)) {
        apartar(QStringLiteral("no es un registro válido"));
        return true;
    }
    const Paso paso = aplicar(r, abiertas, false);
    switch (paso.estado) {
        case Paso::Hecho: borrar(); return true;
        case Paso::Fuera: apartar(paso.porque); return true;
        case Paso::Detenido: return false;
    }
    return false;
}

}  // namespace cambios
