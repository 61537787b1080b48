#include "cambios.h"

#include "engine/error.h"
#include "engine/table.h"
#include "tablas.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

namespace cambios {

namespace {

[[noreturn]] void fallo(const QString& path, const char* op) {
    throw engine::AppError(engine::KindWrite, "CAMBIOS", 1,
                           QStringLiteral("No se pudo escribir el registro del cambio en curso"), path, op,
                           errno, true);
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

// A path of the record names something under the base folder: a damaged record
// must not remove, move or write anything else (nor the base folder itself).
bool dentro(const QString& relativa) {
    if (relativa.isEmpty() || !QDir::isRelativePath(relativa)) return false;
    const QString limpia = QDir::cleanPath(relativa);
    return limpia != "." && limpia != ".." && !limpia.startsWith("../");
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
    for (const QString& q : r.quitar)
        if (!dentro(q)) return false;
    for (const auto& m : r.renombrar)
        if (!dentro(m.first) || !dentro(m.second)) return false;
    for (const Escritura& e : r.escrituras)
        if (!dentro(e.tabla)) return false;
    return true;
}

void sincronizar(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

EnCurso::EnCurso(const QString& base, const QString& carpeta, const QString& nombre)
    : base_(base), path_(QDir(carpeta).filePath(nombre + ".pendiente")) {}

bool EnCurso::existe() const { return QFileInfo(path_).size() > 0; }

void EnCurso::escribir(const Registro& r) {
    // Written beside and moved over the record: a record that turns from undoing
    // into redoing is one or the other whole at every moment.
    const QByteArray data = comoJson(r);
    const QString nuevo = path_ + ".tmp";
    const int fd = ::open(QFile::encodeName(nuevo).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fallo(nuevo, "open");
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            fallo(nuevo, "write");
        }
        done += n;
    }
    if (::fdatasync(fd) != 0) {
        ::close(fd);
        fallo(nuevo, "fdatasync");
    }
    ::close(fd);
    if (::rename(QFile::encodeName(nuevo).constData(), QFile::encodeName(path_).constData()) != 0)
        fallo(path_, "rename");
    sincronizar(QFileInfo(path_).absolutePath());
}

void EnCurso::borrar() {
    // A record cut short while it was written beside never took the record's name.
    ::unlink(QFile::encodeName(path_ + ".tmp").constData());
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) fallo(path_, "truncate");
    if (fd >= 0) ::close(fd);
}

bool EnCurso::hacer(const Registro& r, const Abiertas& abiertas) {
    const QDir base(base_);
    for (const QString& quitar : r.quitar) {
        const QFileInfo fi(base.filePath(quitar));
        if (fi.isDir() ? !QDir(fi.filePath()).removeRecursively() : fi.exists() && !QFile::remove(fi.filePath()))
            return false;
    }
    if (!r.quitar.isEmpty()) {
        borrar();
        return true;
    }
    for (const auto& m : r.renombrar) {
        const QString desde = base.filePath(m.first), hacia = base.filePath(m.second);
        if (!QFileInfo::exists(desde) && QFileInfo::exists(hacia)) continue;  // made before the writer died
        // Over what is there: a file takes the place of the one it replaces, a
        // folder that of an empty one.
        if (::rename(QFile::encodeName(desde).constData(), QFile::encodeName(hacia).constData()) != 0) return false;
    }
    for (const Escritura& e : r.escrituras) {
        dbserver* t = abiertas.value(e.tabla);
        std::unique_ptr<dbserver> propia;
        if (!t) {
            propia = std::make_unique<dbserver>(QDir::cleanPath(base.filePath(e.tabla)));
            if (!propia->isOpen()) return false;
            t = propia.get();
        }
        t->goTo(e.recno);
        if (t->Eof()) {
            // The row its writer was about to append: appended once, then written.
            if (e.recno != t->table()->recCount() + 1 || !t->Append() || t->RecNo() != e.recno) return false;
        } else if (propia && !tablas::conPaciencia([&] { return t->RLock(); })) {
            return false;
        }
        t->fieldsPut(e.campos);
    }
    borrar();
    return true;
}

bool EnCurso::completar(const Abiertas& abiertas) {
    if (!existe()) return true;
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return false;
    Registro r;
    if (!deJson(f.readAll(), r)) {
        // Not a record this program wrote whole (it moves only whole ones into
        // place, with paths under the base folder): nothing can be completed from it.
        borrar();
        return true;
    }
    return hacer(r, abiertas);
}

}  // namespace cambios
