// The rules of the client wizard that need no window: the CUIT check digit, the
// length of a fiscal year, the proposed end of the first year, and the checks of
// the three pages in the order the user meets them.
//
// Each check returns the first message that applies and the page whose error
// label shows it, or nothing when the page may be left. The lookups of a taken
// code or CUIT are the caller's (they read usuario); here a holder is the trimmed
// name of the client that already has the code or CUIT, and no holder means free.
#pragma once

#include "resultado.h"

#include <QDate>
#include <QString>
#include <optional>

namespace altacliente {

// What the wizard collects, as the user typed it.
struct DatosCliente {
    QString codigo;
    QString nombre;
    QString direccion;
    QString codProvi;   // the province's code (codprovi.CPCODIGO)
    QString localidad;  // the locality's name as listed
    QString codigoPostal;
    QString telefono;
    QString fax;
    QString email;
    QString condIva;  // "Responsable inscripto", "Monotributista" or "Exento"
    QString cuit;     // "00-00000000-0" form, 13 characters when complete
    QDate fechaAct;
    QString ibNumero;
    QDate fechaIni;  // first fiscal year
    QDate fechaFin;
    QString mascara;  // a sample code such as 1.1.1.01.01, not the mask number
};

// The check digit of a CUIT: weights 5,4 for the two prefix digits and
// 3,2,7,6,5,4,3,2 for the eight that follow (the pattern "54-32765432" laid over
// the text, a character that is not a digit counting 0), sum modulo 11, 0 when the
// remainder is 0, else 11 minus it. 10 means no single digit can check the CUIT.
int digitoVerificadorCuit(const QString& cuit);

// True when the CUIT is NOT valid: its last character is not the check digit
// (always so when the digit would be 10).
bool controlarCuit(const QString& cuit);

// The longest first fiscal year in days from start to end: 364, or 365 when the
// year crosses a 29 February (the start on or before it in a leap year, or the end
// on or after it in a leap year).
int diasMaximosEjercicio(const QDate& inicio, const QDate& fin);

// The end proposed for a year that starts on `inicio`: the day before, one year
// later. When the day before is 29 February the proposal is 28 February, the last
// day of that month in the following year.
QDate fechaFinPropuesta(const QDate& inicio);

struct Aviso : Resultado {
    int pagina = 0;  // 1, 2 or 3: whose error label shows the text; 0 with no text
};

// Page 1 to page 2.
Aviso validarPagina1(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCodigo);
// Page 2 to page 3 (the trimmed CUIT text).
Aviso validarPagina2(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCuit);
// The save button of page 3: the dates, the code and CUIT again (another
// workstation may have taken them meanwhile), the mask, and in modification
// whether the client is in use elsewhere.
Aviso validarGuardar(const DatosCliente& d, bool modificacion,
                     const std::optional<QString>& titularCodigo,
                     const std::optional<QString>& titularCuit, bool enUso);

// The first field of the wizard whose text its usuario field cannot hold as
// typed (too long, a number that is not one, a character the tables lack), with
// the page that shows it; nothing when every field fits.
Aviso validarAnchos(const DatosCliente& d);

// The mask number of the sample, 0 when the sample cannot describe a mask the
// chart can hold.
int mascaraDeMuestra(const QString& muestra);

// Messages, as the wizard shows them.
extern const char* const kFaltanObligatorios;
extern const char* const kCodigoExiste;  // followed by the holder's name
extern const char* const kCuitExiste;    // followed by the holder's name
extern const char* const kCuitIncompleto;
extern const char* const kCuitInvalido;
extern const char* const kFinAntesDeInicio;
extern const char* const kMasDeUnAnio;
extern const char* const kSinMascara;
extern const char* const kMascaraInvalida;
extern const char* const kClienteEnUso;

}  // namespace altacliente
