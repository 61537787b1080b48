#include "temporal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace informes {

namespace {

const char* const kPrefijo = ".numerova-";

QString razon(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

}  // namespace

Temporal::Temporal(const QString& destino, const QString& extension) : destino_(destino) {
    const QFileInfo info(destino);
    nombre_ = info.fileName();
    // The folder is the user's choice, reached the way the user reached it (a
    // Documents folder may well be a link to another disk); from here on the file
    // is made through the folder's descriptor, whatever its names hold meanwhile.
    const QString elegida = QFileInfo(info.absolutePath()).canonicalFilePath();
    carpeta_ = engine::io::Folder(elegida.isEmpty() ? info.absolutePath() : elegida);
    if (!carpeta_.isOpen()) {
        error_ = QStringLiteral("No se puede escribir %1 en la carpeta elegida: %2")
                     .arg(QDir::toNativeSeparators(destino),
                          carpeta_.error() == ELOOP || carpeta_.error() == ENOTDIR
                              ? QStringLiteral("%1 no es una carpeta").arg(QDir::toNativeSeparators(info.absolutePath()))
                              : razon(carpeta_.error()));
        return;
    }
    // Files of exports that died: "XXXXXX" of the exports before these, 16
    // hexadecimal digits of these.
    carpeta_.removeAbandoned(QRegularExpression(QStringLiteral("^%1([A-Za-z0-9]{6}|[0-9a-f]{16})\\.%2$")
                                                    .arg(QRegularExpression::escape(QLatin1String(kPrefijo)),
                                                         QRegularExpression::escape(extension))));
    archivo_ = engine::io::NewFile::claimedTemporary(carpeta_, QLatin1String(kPrefijo), QLatin1Char('.') + extension);
    if (!archivo_.isOpen())
        error_ = QStringLiteral("No se puede escribir %1 en la carpeta elegida: %2")
                     .arg(QDir::toNativeSeparators(destino),
                          archivo_.error() == EBUSY
                              ? QStringLiteral("otro archivo ocupa una y otra vez el nombre del archivo temporal")
                              : razon(archivo_.error()));
}

bool Temporal::reemplazar(QString* error) {
    auto fallo = [&](const QString& motivo) {
        if (error) *error = motivo;
        archivo_ = engine::io::NewFile();
        return false;
    };
    if (!archivo_.isOpen()) return fallo(error_);
    // The writer wrote through its own descriptor or through ruta(): both reach
    // this file.
    struct stat st {};
    if (::fstat(archivo_.fd(), &st) != 0 || st.st_size <= 0)
        return fallo(QStringLiteral("No se pudo completar la escritura del archivo %1")
                         .arg(QDir::toNativeSeparators(destino_)));
    QString motivo;
    if (!archivo_.replace(nombre_, &motivo)) return fallo(motivo);
    ::fsync(carpeta_.fd());
    return true;
}

}  // namespace informes
