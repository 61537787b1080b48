/*
 * Implements the client wizard's checks that need no window: the CUIT check digit, the length of a
 * first fiscal year, the proposed end date, the field widths and the checks of the three pages.
 * Each page check tests its rules in a fixed order and returns at the first failure, so the
 * earliest message is the one shown, with the page whose label shows it. All three page checks
 * call validarAnchos: the first two keep only width errors of their own page, while the save check
 * takes any. Holders of a code or CUIT come from the caller, and an empty optional lets that rule
 * pass.
 */
#include "altacliente.h"

#include "accountcodes.h"
#include "campos.h"
#include "ejercicios.h"
#include "fieldlimits.h"

namespace altacliente {

const char* const kFaltanObligatorios = "Debe completar los campos obligatorios";
const char* const kCodigoExiste = "El código ya existe para el cliente ";
const char* const kCuitExiste = "El CUIT ya existe para el cliente ";
const char* const kCuitIncompleto = "El CUIT está incompleto";
const char* const kCuitInvalido = "CUIT inválido";
const char* const kFinAntesDeInicio = "La fecha de fin de ejercicio debe ser mayor a la de inicio";
const char* const kMasDeUnAnio =
    "La fecha de fin de ejercicio no puede tener más de un año de diferencia con la fecha de inicio";
const char* const kSinMascara = "Debe ingresar máscara de cuenta";
const char* const kMascaraInvalida = "Máscara de cuenta inválida";
const char* const kClienteEnUso = "El cliente está siendo utilizado en otra terminal";

namespace {

// A character that is not a digit weighs nothing: the dash at index 2 adds 0 whatever its weight
// reads.
int digito(QChar c) { return c.isDigit() ? c.digitValue() : 0; }

Aviso aviso(int pagina, const QString& texto) {
    Aviso a;
    a.pagina = pagina;
    a.error = texto;
    return a;
}

}  // namespace

int digitoVerificadorCuit(const QString& cuit) {
    // Index 2 of the pattern lines up with the CUIT's first dash, and the loop stops before the
    // last two characters (the second dash and the check digit). For example, 20-12345678 sums
    // 10+0+0+3+4+21+24+25+24+21+16 = 148, and 148 % 11 = 5, so the digit is 11 - 5 = 6.
    static const QString pesos = QStringLiteral("54-32765432");
    int suma = 0;
    for (int p = 0; p < cuit.size() - 2 && p < pesos.size(); ++p)
        suma += digito(pesos[p]) * digito(cuit[p]);
    const int resto = suma % 11;
    return resto == 0 ? 0 : 11 - resto;
}

bool controlarCuit(const QString& cuit) {
    // A text under three characters is reported valid here; validarPagina2 only calls this with
    // exactly 13 characters.
    if (cuit.size() < 3) return true;
    const int dv = digitoVerificadorCuit(cuit);
    // '0' + dv is the digit's character. A dv of 10 has no single character, so such a CUIT is
    // always refused.
    return dv > 9 || cuit.back() != QChar('0' + dv);
}

// For example, a year from 2024-01-01 to 2024-12-31 starts on or before 29 February, so it may run
// 365 days. A year from 2025-01-01 to 2026-01-01 is 365 days with no leap year on either side, so
// it is over 364 and refused.
int diasMaximosEjercicio(const QDate& inicio, const QDate& fin) {
    // 29 February is day 60 of a leap year.
    const bool cruza = (QDate::isLeapYear(inicio.year()) && inicio.dayOfYear() <= 60) ||
                       (QDate::isLeapYear(fin.year()) && fin.dayOfYear() >= 60);
    return cruza ? 365 : 364;
}

QDate fechaFinPropuesta(const QDate& inicio) {
    // An invalid start gives an invalid end, which validarGuardar refuses with kFinAntesDeInicio.
    if (!inicio.isValid()) return {};
    // A first year ends where the year after one ending the day before would.
    return ejercicios::finSiguiente(inicio.addDays(-1));
}

Aviso validarAnchos(const DatosCliente& d) {
    struct Campo {
        int pagina;
        QString campo;
        const QString& texto;
        const char* etiqueta;  // as the wizard's label reads
    };
    // The order of this array decides which field's message shows first. fieldlimits::refusal
    // checks each text against its usuario field, and the first non-empty refusal is returned.
    const Campo limitados[] = {
        {1, campos::usuario::CODIGO, d.codigo, "Código"},
        {1, campos::usuario::NOMBRE, d.nombre, "Razón social"},
        {1, campos::usuario::DIRECCION, d.direccion, "Dirección"},
        {1, campos::usuario::LOCALIDAD, d.localidad, "Localidad"},
        {1, campos::usuario::CODPOST, d.codigoPostal, "Código postal"},
        {1, campos::usuario::TELEFONO, d.telefono, "Teléfono"},
        {1, campos::usuario::FAX, d.fax, "Celular"},
        {1, campos::usuario::EMAIL, d.email, "Email"},
        {2, campos::usuario::IBNUMERO, d.ibNumero, "Número de ingresos brutos"},
    };
    for (const Campo& c : limitados) {
        const QString motivo =
            fieldlimits::refusal("usuario", c.campo, c.texto, QString::fromUtf8(c.etiqueta));
        if (!motivo.isEmpty()) return aviso(c.pagina, motivo);
    }
    return {};
}

int mascaraDeMuestra(const QString& muestra) {
    return accountcodes::CuentaToUsx(muestra.trimmed());
}

Aviso validarPagina1(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCodigo) {
    // Trimmed, so a code or name of only spaces counts as missing. This is checked before any
    // width.
    if (d.codigo.trimmed().isEmpty() || d.nombre.trimmed().isEmpty())
        return aviso(1, kFaltanObligatorios);
    const Aviso anchos = validarAnchos(d);
    // A width error on page 2 (the IB number) is left for validarPagina2, so page 1 is never held
    // back by a field it does not show.
    if (!anchos.ok() && anchos.pagina == 1) return anchos;
    // In a modification the code is the client's own, so a holder does not block.
    if (!modificacion && titularCodigo) return aviso(1, kCodigoExiste + *titularCodigo);
    return {};
}

Aviso validarPagina2(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCuit) {
    const QString cuit = d.cuit.trimmed();
    if (!modificacion && titularCuit) return aviso(2, kCuitExiste + *titularCuit);
    if (cuit.size() != 13) return aviso(2, kCuitIncompleto);
    // An all-zero CUIT sums to 0 and its digit 0 matches, so the check digit alone would pass it;
    // it is refused by name.
    if (cuit == QLatin1String("00-00000000-0") || controlarCuit(cuit))
        return aviso(2, kCuitInvalido);
    const Aviso anchos = validarAnchos(d);
    if (!anchos.ok() && anchos.pagina == 2) return anchos;
    return {};
}

Aviso validarGuardar(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCodigo,
                     const std::optional<QString>& titularCuit, bool enUso) {
    if (!d.fechaIni.isValid() || !d.fechaFin.isValid() || d.fechaFin <= d.fechaIni)
        return aviso(3, kFinAntesDeInicio);
    if (d.fechaIni.daysTo(d.fechaFin) > diasMaximosEjercicio(d.fechaIni, d.fechaFin))
        return aviso(3, kMasDeUnAnio);
    const Aviso anchos = validarAnchos(d);
    // At save, a width error on any page stops the save, and its page tells the wizard where to
    // send the user.
    if (!anchos.ok()) return anchos;
    if (!modificacion && titularCodigo) return aviso(1, kCodigoExiste + *titularCodigo);
    if (!modificacion && titularCuit) return aviso(2, kCuitExiste + *titularCuit);
    const QString mascara = d.mascara.trimmed();
    if (mascara.isEmpty()) return aviso(3, kSinMascara);
    // A sample the chart cannot hold (a group wider than nine digits, a code
    // longer than fifteen characters) would store a mask that matches nothing the
    // user typed; it is refused like a sample without dots.
    if (!mascara.contains('.') || mascaraDeMuestra(mascara) == 0)
        return aviso(3, kMascaraInvalida);
    // The in-use check comes last and applies only to a modification.
    if (modificacion && enUso) return aviso(3, kClienteEnUso);
    return {};
}

}  // namespace altacliente
