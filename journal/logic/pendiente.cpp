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

void sincronizarCarpeta(const QString& folder) {
    if (!kSincronizar) return;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

Pendiente::Pendiente(const QString& yearFolder) : path_(QDir(yearFolder).filePath(nombre())) {}

bool Pendiente::existe() const { return QFileInfo(path_).size() > 0; }

QJsonObject Pendiente::leer() const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

void Pendiente::escribir(const QJsonObject& registro) {
    const QByteArray data = QJsonDocument(registro).toJson(QJsonDocument::Compact);
    const bool nuevo = !QFileInfo::exists(path_);
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fallo(path_, "open");
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0) {
            ::close(fd);
            fallo(path_, "write");
        }
        done += n;
        puntoDeCorte();
    }
    if (kSincronizar && ::fdatasync(fd) != 0) {
        ::close(fd);
        fallo(path_, "fdatasync");
    }
    ::close(fd);
    // The file's name reaches the disk once, when it is first made.
    if (nuevo) sincronizar(QFileInfo(path_).absolutePath());
    puntoDeCorte();
}

void Pendiente::borrar() {
    puntoDeCorte();
    const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) fallo(path_, "truncate");
    if (fd >= 0) ::close(fd);
}

}  // namespace journal
