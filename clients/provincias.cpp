#include "provincias.h"

#include "dbserver.h"

#include <QDir>

namespace provincias {

std::optional<QVector<Provincia>> provincias(const QString& programa) {
    dbserver t(QDir(programa).filePath("codprovi"));
    if (!t.isOpen()) return std::nullopt;
    QVector<Provincia> lista;
    t.setOrder("cpnombre");
    for (t.goTop(); !t.Eof(); t.skip())
        lista.push_back({t.get("CPCODIGO").toString().trimmed(), t.get("CPNOMBRE").toString().trimmed()});
    return lista;
}

QStringList localidades(const QString& programa, const QString& codProvi) {
    QStringList lista;
    dbserver t(QDir(programa).filePath("localidades"));
    if (!t.isOpen()) return lista;
    t.setOrder("localidad");
    t.setfilter(
        [codProvi](const dbserver& x) { return x.get("CODPROVI").toString().trimmed() == codProvi; },
        "codprovi");
    for (t.goTop(); !t.Eof(); t.skip()) lista << t.get("LOCALIDAD").toString().trimmed();
    return lista;
}

}  // namespace provincias
