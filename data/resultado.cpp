/*
 * Builds the messages shown when another workstation holds a table, naming the table when its name
 * can be derived.
 */
#include "resultado.h"

#include <QFileInfo>

QString tablaOcupada() {
    return QStringLiteral("No se pudo completar el proceso ya que el sistema está abierto en otra terminal");
}

QString tablaEnUso(const QString& tabla) {
    // Drops the folder and the last extension, then lowercases: "datos/ASIENTOS.DBF" gives
    // "asientos".
    const QString nombre = QFileInfo(tabla).completeBaseName().toLower();
    if (nombre.isEmpty()) return QStringLiteral("Una tabla está en uso en otra terminal.");
    return QStringLiteral("La tabla %1 está en uso en otra terminal.").arg(nombre);
}
