/*
 * Keeps the year's pending-operation record on disk through registros and turns any failure of it
 * into an AppError. It also provides the two sync helpers the journal uses to make its writes
 * durable.
 */
#include "pendiente.h"

#include "corte.h"
#include "engine/error.h"
#include "registros.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

namespace journal {

namespace {
[[noreturn]] void fallo(const registros::Fallo& f) {
    throw engine::AppError(engine::KindWrite, "JOURNAL", 10,
                           QStringLiteral("No se pudo escribir el registro de la operación en curso"), f.archivo,
                           f.op, f.error, true);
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

bool Pendiente::existe() const { return registros::existe(path_); }

QJsonObject Pendiente::leer() const {
    const registros::Lectura l = registros::leer(path_);
    // A missing, empty or unreadable record reads as an empty object, and so does text that is not
    // a JSON object.
    if (l.estado != registros::Lectura::Texto) return {};
    return QJsonDocument::fromJson(l.texto).object();
}

void Pendiente::escribir(const QJsonObject& registro) {
    const QByteArray texto = QJsonDocument(registro).toJson(QJsonDocument::Compact);
    if (const registros::Fallo f = registros::escribir(path_, texto, kSincronizar, puntoDeCorte)) fallo(f);
    // The cut point comes after the record is in place, so crash tests can die with it written and
    // no table yet touched.
    puntoDeCorte();
}

void Pendiente::borrar() {
    // This cut point comes before the removal: a cut here leaves every table written but the
    // commit not done.
    puntoDeCorte();
    if (const registros::Fallo f = registros::borrar(path_)) fallo(f);
}

}  // namespace journal
