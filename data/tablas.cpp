#include "tablas.h"

#include "campos.h"
#include "resultado.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/patience.h"

#include <QDir>

namespace tablas {

std::unique_ptr<dbserver> abrirTabla(const QString& folder, const QString& name, bool shared) {
    const QString path = QDir(folder).filePath(name);
    auto table = std::make_unique<dbserver>(path, path, shared);
    if (!table->isOpen()) return nullptr;
    return table;
}

std::unique_ptr<dbserver> abrirParaLeer(const QString& folder, const QString& name) {
    auto table = abrirTabla(folder, name);
    if (!table) enUso(name);
    return table;
}

void enUso(const QString& tabla) {
    // An operation on a table that is not open, as the engine raises it, with
    // the reason: the open was refused by a holder.
    throw engine::AppError(engine::KindNotOpen, QStringLiteral("DBF"), engine::DbfNotOpen, tablaEnUso(tabla),
                           tabla, QStringLiteral("open"), engine::OsSharingViolation, true, false);
}

void exigirAbierta(const dbserver& table, const QString& tabla) {
    if (!table.isOpen()) enUso(tabla);
}

bool buscarCodigo(dbserver& table, const QString& code, const QString& field) {
    const QString wanted = code.trimmed();
    if (wanted.isEmpty()) return false;
    if (!table.seek(wanted)) return false;
    // Equal codes sort together, the exact one first (a blank sorts before any
    // digit or dot): walk past longer codes that merely begin with it.
    while (!table.Eof()) {
        const QString found = texto(table.get(field));
        if (found == wanted) return true;
        if (!found.startsWith(wanted)) return false;
        table.skip(1);
    }
    return false;
}

qint64 numero(const QVariant& value) {
    if (value.userType() == qMetaTypeId<engine::Decimal>())
        return value.value<engine::Decimal>().rescaled(0).units;
    if (!value.isValid()) return 0;
    return value.toLongLong();
}

QString texto(const QVariant& value) { return value.toString().trimmed(); }

bool conPaciencia(const std::function<bool()>& lock) {
    engine::Patience paciencia = engine::lockPatience();
    while (!lock())
        if (!paciencia.pause()) return false;
    return true;
}

void setPacienciaBloqueo(int ms) { engine::setLockPatience(ms); }

bool filaLibre(dbserver& plan) {
    if (plan.seek(QString(15, QLatin1Char(' '))) && texto(plan.get(campos::planctas::CODIGO)).isEmpty()) {
        // A row with a blank code is free; whatever else it still holds goes.
        plan.delRec();
        return true;
    }
    return plan.Append();
}

}  // namespace tablas
