/*
 * Turns each refusal reason of the journal into the Spanish text and window title the user sees,
 * and builds the notice for an entry saved under another number. mensaje switches on the reason's
 * tipo and reads the reason's other fields (texto, caracter, fila, numero, cuenta) only where its
 * text needs them. avisoNumero puts the two numbers into a fixed sentence with its own title.
 */
#include "textos.h"

namespace journal {

// Three titles are shared: "Error" for most refusals, "Error al grabar" for the two account
// refusals, and "Error al guardar" for the checks on amounts, dates, characters and balance.
Mensaje mensaje(const Razon& r) {
    const QString error = QStringLiteral("Error");
    const QString grabar = QStringLiteral("Error al grabar");
    const QString guardar = QStringLiteral("Error al guardar");
    switch (r.tipo) {
    // No reason gives a Mensaje with both strings empty.
    case Razon::Tipo::Ninguna:
        return {};
    // A free-text reason shows its own text unchanged under the generic title.
    case Razon::Tipo::Texto:
        return {r.texto, error};
    case Razon::Tipo::EjercicioCerrado:
        return {QStringLiteral("No se puede guardar el asiento ya que el ejercicio está cerrado"), error};
    case Razon::Tipo::AsientoEliminado:
        return {QStringLiteral("No se puede modificar el asiento ya que el mismo fue eliminado. Por favor cree un "
                               "asiento nuevo"),
                error};
    case Razon::Tipo::CuentaIncorrecta:
        return {QStringLiteral("Hay una cuenta incorrecta"), grabar};
    case Razon::Tipo::CuentaNoImputable:
        return {QStringLiteral("Hay una cuenta no imputable"), grabar};
    case Razon::Tipo::ImporteGrande:
        return {QStringLiteral("Hay un importe demasiado grande"), guardar};
    case Razon::Tipo::SaldoDistinto:
        return {QStringLiteral("No puede guardar un asiento con saldo distinto de cero"), guardar};
    case Razon::Tipo::FechaInvalida:
        return {QStringLiteral("Fecha inválida"), guardar};
    case Razon::Tipo::CaracterNoGuardable:
        // fila is zero-based, and any negative value means the entry's own detail. For example,
        // fila 0 reads "del detalle de la línea 1" and fila -1 reads "del detalle del asiento".
        return {QStringLiteral("No se puede guardar el carácter %1 %2. Cámbielo por otro")
                    .arg(r.caracter, r.fila < 0 ? QStringLiteral("del detalle del asiento")
                                                : QStringLiteral("del detalle de la línea %1").arg(r.fila + 1)),
                guardar};
    case Razon::Tipo::DebeHaberCero:
        return {QStringLiteral("No se puede guardar un asiento con debe y haber en cero"), guardar};
    case Razon::Tipo::SinNumerosLibres:
        return {QStringLiteral("No quedan números de asiento libres"), error};
    case Razon::Tipo::AjusteExistente:
        // r.numero is the number of the adjustment entry that already exists.
        return {QStringLiteral("Ya existe asiento de RECPAM. Asiento nº %1").arg(r.numero), error};
    case Razon::Tipo::PeriodoCerrado:
        return {QStringLiteral("El período ya se encuentra cerrado"), error};
    case Razon::Tipo::SinCuentasPatrimoniales:
        return {QStringLiteral("Debe configurar las cuentas patrimoniales antes de cerrar el ejercicio"), error};
    case Razon::Tipo::SinCuentaResultado:
        return {QStringLiteral("Debe configurar la cuenta de resultado antes de cerrar el ejercicio"), error};
    case Razon::Tipo::CierreGrande:
        return {QStringLiteral("Hay un importe demasiado grande"), error};
    case Razon::Tipo::AperturaExistente:
        return {QStringLiteral("Ya está creado el asiento de apertura de ejercicio"), error};
    case Razon::Tipo::SinEjercicioAnterior:
        return {QStringLiteral("No existe ejercicio anterior"), error};
    case Razon::Tipo::AnteriorSinCerrar:
        return {QStringLiteral("Debe generar los asientos de cierre del ejercicio anterior"), error};
    case Razon::Tipo::AnteriorSinCierres:
        return {QStringLiteral("El ejercicio anterior no tiene asientos de cierre: no hay saldos que abrir"), error};
    case Razon::Tipo::CerradoParaApertura:
        return {QStringLiteral("El ejercicio se encuentra cerrado"), error};
    case Razon::Tipo::CuentaInexistente:
        // The account code is appended as it stands, after the colon.
        return {QStringLiteral("La siguiente cuenta no existe: ") + r.cuenta, error};
    case Razon::Tipo::CerradoParaRenumerar:
        return {QStringLiteral("No se puede renumerar los asientos ya que el ejercicio se encuentra cerrado"), error};
    }
    // This is reached only for a tipo outside the cases above, and it gives the same empty message
    // as Ninguna.
    return {};
}

// For example, pedido 12 and guardado 13 give "El número 12 ya está en uso. Se guardará el asiento
// con número 13".
Mensaje avisoNumero(int pedido, int guardado) {
    return {QStringLiteral("El número %1 ya está en uso. Se guardará el asiento con número %2")
                .arg(pedido)
                .arg(guardado),
            QStringLiteral("Número de asiento")};
}

}  // namespace journal
