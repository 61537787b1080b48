/*
 * Returns the program folder's provinces, and the localities of one province, from codprovi and
 * localidades. Each field is trimmed of its padding and each list is put in Spanish collation
 * order. When codprovi cannot be opened the result is no value, while localidades hands a table
 * that did not open to tablas::exigirAbierta.
 */
#include "provincias.h"

#include "tablas.h"
#include "campos.h"
#include "conventions.h"
#include "dbserver.h"

#include <QDir>
#include <algorithm>

namespace provincias {

std::optional<QVector<Provincia>> provincias(const QString& programa) {
    dbserver t(QDir(programa).filePath("codprovi"));
    // No value rather than an empty list, so the caller can tell a table it could not open from
    // one without rows.
    if (!t.isOpen()) return std::nullopt;
    QVector<Provincia> lista;
    t.setOrder("cpnombre");
    for (t.goTop(); !t.Eof(); t.skip())
        lista.push_back({t.get(campos::codprovi::CPCODIGO).toString().trimmed(),
                         t.get(campos::codprovi::CPNOMBRE).toString().trimmed()});
    // The index keeps the code page's byte order that other programs read
    // ("Corrientes" before "Córdoba"); the user reads Spanish order.
    std::stable_sort(lista.begin(), lista.end(), [](const Provincia& a, const Provincia& b) {
        return conventions::collate(a.nombre, b.nombre) < 0;
    });
    return lista;
}

QStringList localidades(const QString& programa, const QString& codProvi) {
    QStringList lista;
    dbserver t(QDir(programa).filePath("localidades"));
    tablas::exigirAbierta(t, QStringLiteral("localidades"));
    t.setOrder("localidad");
    // The stored code is trimmed before it is compared, so codProvi must come without padding.
    t.setfilter(
        [codProvi](const dbserver& x) { return x.get(campos::localidades::CODPROVI).toString().trimmed() == codProvi; },
        "codprovi");
    for (t.goTop(); !t.Eof(); t.skip()) lista << t.get(campos::localidades::LOCALIDAD).toString().trimmed();
    conventions::sortSpanish(lista);
    return lista;
}

}  // namespace provincias
