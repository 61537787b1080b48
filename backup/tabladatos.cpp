#include "tabladatos.h"

#include "dbserver.h"

#include <QDir>
#include <QThread>

namespace tabladatos {

namespace {
QString ruta(const QString& programa) { return QDir(programa).filePath(QStringLiteral("datos")); }
}  // namespace

QVariant leer(const QString& programa, const QString& campo) {
    dbserver d(ruta(programa));
    if (!d.isOpen()) return {};
    d.goTop();
    if (d.Eof()) return {};
    return d.get(campo);
}

bool escribir(const QString& programa, const QVariantMap& campos) {
    // The lock is held for a moment by whoever writes the row; a few tries ride
    // over another workstation's write.
    for (int intento = 0; intento < 50; ++intento) {
        {
            dbserver d(ruta(programa));
            if (d.isOpen() && d.Lock()) {
                d.goTop();
                if (d.Eof() && !d.Append()) return false;
                for (auto it = campos.begin(); it != campos.end(); ++it) d.set(it.key(), it.value());
                return true;
            }
        }
        QThread::msleep(100);
    }
    return false;
}

}  // namespace tabladatos
