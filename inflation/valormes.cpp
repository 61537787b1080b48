#include "valormes.h"

namespace inflation {

Resultado valorNecesario(const QVector<ValorIndice>& valores, const QDate& mes, const QString& nombre, qint64 id,
                         const QString& cuenta, qint64* v) {
    *v = valorEn(valores, mes);
    if (*v > 0) return Resultado::bien();
    bool existe = false;
    for (const ValorIndice& x : valores) existe |= x.fecha == mes;
    const QString mm = mes.toString(QStringLiteral("MM/yyyy"));
    return Resultado::falla(
        (existe ? QStringLiteral("El valor del índice %1 (%2) de %3 es cero; lo necesita la cuenta %4")
                : QStringLiteral("Falta cargar el valor del índice %1 (%2) de %3, que necesita la cuenta %4"))
            .arg(nombre)
            .arg(id)
            .arg(mm)
            .arg(cuenta));
}

}  // namespace inflation
