#include "pendiente.h"

#include "corte.h"
#include "engine/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

namespace journal {

namespace {
[[noreturn]] void fallo(const QString& path, const char* op) {
    throw engine::AppError(engine::KindWrite, "JOURNAL", 10,
                           QStringLiteral("No se pudo escribir el registro de la operación en curso"), path,
                           op, errno, true);
}
}  // namespace

// The kill-point build leaves the syncs out: a killed process loses nothing the
// kernel already holds, and the crash tests run their many cuts far faster.
#ifdef NUMEROVA_PUNTOS_DE_CORTE
constexpr bool kSincronizar = false;
#else
constexpr bool kSincronizar = true;
#endif

void sincronizar(const QString& path) {
    if (!kSincronizar) return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

Pendiente::Pendiente(const QString& yearFolder) : path_(QDir(yearFolder).filePath(nombre())) {}

bool Pendiente::existe() const { return QFileInfo::exists(path_); }

QJsonObject Pendiente::leer() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void Pendiente::escribir(const QJsonObject& registro) {
    const QString tmp = path_ + QStringLiteral(".tmp");
    const QByteArray data = QJsonDocument(registro).toJson(QJsonDocument::Compact);
    const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fallo(tmp, "open");
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            fallo(tmp, "write");
        }
        done += n;
    }
    if (kSincronizar && ::fsync(fd) != 0) {
        ::close(fd);
        fallo(tmp, "fsync");
    }
    ::close(fd);
    puntoDeCorte();
    if (::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path_).constData()) != 0)
        fallo(path_, "rename");
    sincronizar(QFileInfo(path_).absolutePath());
    puntoDeCorte();
}

void Pendiente::borrar() {
    puntoDeCorte();
    if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) fallo(path_, "unlink");
    sincronizar(QFileInfo(path_).absolutePath());
}

}  // namespace journal
