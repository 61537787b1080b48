#include "tabladatos.h"

#include "tablas.h"
#include "engine/patience.h"

#include "dbserver.h"

#include <QDir>
#include <QThread>

namespace tabladatos {

namespace {
QString ruta(const QString& programa) { return QDir(programa).filePath(QStringLiteral("datos")); }
}  // namespace

QVariant leer(const QString& programa, const QString& campo) {
    dbserver d(ruta(programa));
    tablas::exigirAbierta(d, QStringLiteral("datos"));
    d.goTop();
    if (d.Eof()) return {};
    return d.get(campo);
}

namespace {

// Runs `cambio` on the row under the file lock. The lock is held for a moment by
// whoever writes the row; a few tries ride over another workstation's write.
template <class Cambio>
bool bajoBloqueo(const QString& programa, Cambio cambio) {
    engine::Patience paciencia(5000, 100000);
    do {
        dbserver d(ruta(programa));
        if (d.isOpen() && d.Lock()) {
            d.goTop();
            if (d.Eof() && !d.Append()) return false;
            cambio(d);
            return true;
        }
    } while (paciencia.pause());
    return false;
}

}  // namespace

bool escribir(const QString& programa, const QVariantMap& campos) {
    return bajoBloqueo(programa, [&](dbserver& d) {
        for (auto it = campos.begin(); it != campos.end(); ++it) d.set(it.key(), it.value());
    });
}

bool borrarSecretos(const QString& programa, const QStringList& campos) {
    return bajoBloqueo(programa, [&](dbserver& d) {
        for (const QString& campo : campos) {
            const QString antes = d.get(campo).toString();
            if (!antes.isEmpty()) d.set(campo, QString(antes.size(), QLatin1Char('*')));
            d.set(campo, QString());
        }
    });
}

}  // namespace tabladatos
