/*
 * Maps each refusal reason from the inflation adjustment and its listings to a message of text and
 * title, filling in the account, index and month the reason carries. All reasons are titled Error
 * except the empty one and SinCuentas.
 */
#include "textosajuste.h"

namespace inflation {

journal::Mensaje mensaje(const RazonAjuste& r) {
    const QString error = QStringLiteral("Error");
    // Months print as two-digit month and four-digit year, such as 08/2023.
    const QString mes = r.mes.toString(QStringLiteral("MM/yyyy"));
    using T = RazonAjuste::Tipo;
    switch (r.tipo) {
    case T::Ninguna:
        // No reason yields an empty message, so a successful listing compares equal to an empty
        // text.
        return {};
    case T::Diario:
        // Journal refusals keep the journal's own wording.
        return journal::mensaje(r.diario);
    case T::EjercicioCerrado:
        return {QStringLiteral("No se puede crear el asiento ya que el ejercicio se encuentra cerrado"), error};
    case T::FaltanIndices:
        return {QStringLiteral("Faltan cargar índices"), error};
    case T::SinCuentaAjuste:
        return {QStringLiteral("Debe configurar la cuenta de Resultado por Exposición a los Cambios en el Poder "
                               "Adquisitivo de la Moneda"),
                error};
    case T::SinCuentas:
        // This is the one reason shown as a warning rather than an error.
        return {QStringLiteral("No hay cuentas para ajustar"), QStringLiteral("Advertencia")};
    case T::MesAjeno:
        return {QStringLiteral("Los saldos mensuales de la cuenta %1 tienen el mes %2, que no es del ejercicio")
                    .arg(r.cuenta)
                    .arg(r.clave),
                error};
    case T::FaltaValor:
        return {QStringLiteral("Falta cargar el valor del índice %1 (%2) de %3, que necesita la cuenta %4")
                    .arg(r.nombre)
                    .arg(r.indice)
                    .arg(mes)
                    .arg(r.cuenta),
                error};
    case T::ValorCero:
        return {QStringLiteral("El valor del índice %1 (%2) de %3 es cero; lo necesita la cuenta %4")
                    .arg(r.nombre)
                    .arg(r.indice)
                    .arg(mes)
                    .arg(r.cuenta),
                error};
    case T::IndiceInexistente:
        // A missing index has no name to show, only its id, such as 77.
        return {QStringLiteral("No existe el índice %1, que necesita la cuenta %2").arg(r.indice).arg(r.cuenta), error};
    case T::SinValoresEnAnio:
        return {QStringLiteral("Falta cargar valores del índice %1 (%2) dentro del ejercicio, que necesita la cuenta %3")
                    .arg(r.nombre)
                    .arg(r.indice)
                    .arg(r.cuenta),
                error};
    }
    // Reached only when tipo holds no listed enumerator.
    return {};
}

}  // namespace inflation
