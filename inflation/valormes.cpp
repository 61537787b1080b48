#include "valormes.h"

#include "informes.h"
#include "tablas.h"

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

Resultado mesDeTotales(const QVariant& clave, const QDate& ini, const QDate& fin, const QString& cuenta, QDate* mes) {
    const int k = int(tablas::numero(clave));
    *mes = informes::mesEnEjercicio(k, ini, fin);
    if (mes->isValid()) return Resultado::bien();
    return Resultado::falla(
        QStringLiteral("Los saldos mensuales de la cuenta %1 tienen el mes %2, que no es del ejercicio").arg(cuenta).arg(k));
}

}  // namespace inflation
