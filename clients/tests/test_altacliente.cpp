// The wizard's rules without a window: the CUIT check digit, the length of the
// first fiscal year, the proposed end date and the order of the wizard's messages.
#include <gtest/gtest.h>

#include "altacliente.h"

#include <functional>

using namespace altacliente;

// Each case pairs a CUIT with the check digit its first ten digits call for, and with whether
// controlarCuit refuses it (true means refused). A remainder of 1 asks for digit 10, which one
// position cannot hold, so that body is refused whatever its last digit.
TEST(Cuit, CheckDigitAndValidity) {
    struct Caso {
        const char* cuit;
        int digito;
        bool invalido;
    } casos[] = {
        {"20-12345678-6", 6, false},  // weighted sum 148: 148 mod 11 = 5, 11 - 5 = 6
        {"20-12345678-5", 6, true},
        {"30-71234567-1", 1, false},
        {"27-00000003-0", 0, false},  // remainder 0 gives digit 0
        {"20-00000001-0", 10, true},  // remainder 1 needs 10: never valid
        {"20-00000001-1", 10, true},
        {"00-00000000-0", 0, false},  // valid by the digit; the page refuses it apart
        {"X0-12345678-6", 5, true},   // a letter counts 0: the sum changes
        {"", 0, true},
        {"6", 0, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cuit);
        // Texts shorter than three characters are checked only by controlarCuit;
        // digitoVerificadorCuit is not asked about them.
        if (QString(c.cuit).size() >= 3) {
            EXPECT_EQ(digitoVerificadorCuit(c.cuit), c.digito);
        }
        EXPECT_EQ(controlarCuit(c.cuit), c.invalido);
    }
}

// The cases fix the rule: daysTo from start to end may be 364, or 365 when a 29 February falls
// between the two dates with either end counted. diasMaximosEjercicio and validarGuardar must give
// the same verdict.
TEST(Ejercicio, LongestFirstYear) {
    struct Caso {
        QDate ini, fin;
        bool aceptado;
    } casos[] = {
        {{2023, 1, 1}, {2023, 12, 31}, true},   // 364 days
        {{2024, 1, 1}, {2024, 12, 31}, true},   // 365, leap year from its start
        {{2023, 1, 1}, {2024, 1, 1}, false},    // 365 without a 29 February
        {{2023, 3, 1}, {2024, 2, 29}, true},    // ends on the 29th
        {{2024, 2, 29}, {2025, 2, 28}, true},   // starts on the 29th
        {{2024, 3, 2}, {2025, 3, 1}, true},     // 364
        {{2024, 3, 1}, {2025, 3, 1}, false},    // 365 after the 29th
        {{2023, 7, 1}, {2024, 6, 30}, true},    // 365 across 29 February 2024
        {{2100, 1, 1}, {2101, 1, 1}, false},    // 2100 is not a leap year
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ini.toString(Qt::ISODate).toStdString() + " " +
                     c.fin.toString(Qt::ISODate).toStdString());
        // daysTo does not count the start day, so 1 January to 31 December 2023 gives 364.
        EXPECT_EQ(c.ini.daysTo(c.fin) <= diasMaximosEjercicio(c.ini, c.fin), c.aceptado);
        // Only code, name, dates and mask are filled. The lookups are empty and the in-use flag is
        // false.
        DatosCliente d;
        d.codigo = "A";
        d.nombre = "N";
        d.fechaIni = c.ini;
        d.fechaFin = c.fin;
        d.mascara = "1.1.1.01.01";
        EXPECT_EQ(validarGuardar(d, false, {}, {}, false).ok(), c.aceptado);
    }
}

// The proposed end is the day before the start, one year later: 1 January 2024 gives 31 December
// 2024.
TEST(Ejercicio, ProposedEnd) {
    EXPECT_EQ(fechaFinPropuesta({2024, 7, 1}), QDate(2025, 6, 30));
    EXPECT_EQ(fechaFinPropuesta({2024, 1, 1}), QDate(2024, 12, 31));
    // The day before is 29 February: a year later the month ends on the 28th.
    EXPECT_EQ(fechaFinPropuesta({2024, 3, 1}), QDate(2025, 2, 28));
}

namespace {

// A client that every page and the save accept; each case below changes one or two of its fields.
DatosCliente completo() {
    DatosCliente d;
    d.codigo = "ACME";
    d.nombre = "Acme S.A.";
    d.cuit = "20-12345678-6";
    d.fechaIni = {2024, 1, 1};
    d.fechaFin = {2024, 12, 31};
    d.mascara = "1.1.1.01.01";
    return d;
}

}  // namespace

TEST(Asistente, PageMessagesInOrder) {
    const std::optional<QString> nadie;
    const std::optional<QString> otro = QString("Otro SRL");
    struct Caso {
        const char* nombre;
        std::function<void(DatosCliente&)> cambio;
        bool modificacion;
        std::optional<QString> titularCodigo, titularCuit;
        bool enUso;
        int pagina;  // of the first message (0: every page passes)
        QString texto;
    };
    // The cases fix this order: missing fields come before a taken code, and a taken CUIT before
    // an incomplete one. Dates come before both the mask and the in-use check. In a modification a
    // taken code or CUIT is not refused, and for a new client the in-use flag is not looked at. A
    // mask of five dotted groups passes, while one longer than the chart allows is refused.
    const Caso casos[] = {
        {"completo", [](DatosCliente&) {}, false, nadie, nadie, false, 0, ""},
        {"code of blanks", [](DatosCliente& d) { d.codigo = "   "; }, false, nadie, nadie, false, 1, kFaltanObligatorios},
        {"no name", [](DatosCliente& d) { d.nombre = ""; }, false, otro, nadie, false, 1, kFaltanObligatorios},
        {"code taken", [](DatosCliente&) {}, false, otro, otro, false, 1, QString(kCodigoExiste) + "Otro SRL"},
        {"code taken, modifying", [](DatosCliente&) {}, true, otro, otro, false, 0, ""},
        {"cuit taken before incomplete", [](DatosCliente& d) { d.cuit = "20-1234"; }, false, nadie, otro, false, 2, QString(kCuitExiste) + "Otro SRL"},
        {"cuit incomplete", [](DatosCliente& d) { d.cuit = "20-12345678-"; }, false, nadie, nadie, false, 2, kCuitIncompleto},
        {"cuit empty", [](DatosCliente& d) { d.cuit = ""; }, false, nadie, nadie, false, 2, kCuitIncompleto},
        {"cuit zeros", [](DatosCliente& d) { d.cuit = "00-00000000-0"; }, false, nadie, nadie, false, 2, kCuitInvalido},
        {"cuit wrong digit", [](DatosCliente& d) { d.cuit = "20-12345678-5"; }, false, nadie, nadie, false, 2, kCuitInvalido},
        {"end equals start", [](DatosCliente& d) { d.fechaFin = d.fechaIni; d.mascara = ""; }, false, nadie, nadie, true, 3, kFinAntesDeInicio},
        {"year too long", [](DatosCliente& d) { d.fechaFin = QDate(2025, 1, 1); }, false, nadie, nadie, false, 3, kMasDeUnAnio},
        {"no mask", [](DatosCliente& d) { d.mascara = "  "; }, false, nadie, nadie, false, 3, kSinMascara},
        {"mask without dots", [](DatosCliente& d) { d.mascara = "11122"; }, false, nadie, nadie, false, 3, kMascaraInvalida},
        {"mask too long for the chart", [](DatosCliente& d) { d.mascara = "1.1.1.001.0001.00001"; }, false, nadie, nadie, false, 3, kMascaraInvalida},
        {"five groups", [](DatosCliente& d) { d.mascara = "1.1.1.11.11"; }, false, nadie, nadie, false, 0, ""},
        {"in use, modifying", [](DatosCliente&) {}, true, nadie, nadie, true, 3, kClienteEnUso},
        {"in use, new: not asked", [](DatosCliente&) {}, false, nadie, nadie, true, 0, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        DatosCliente d = completo();
        c.cambio(d);
        // The pages in the order the user meets them: the first message wins.
        Aviso a = validarPagina1(d, c.modificacion, c.titularCodigo);
        if (a.ok()) a = validarPagina2(d, c.modificacion, c.titularCuit);
        // Only the save is given enUso, so the in-use message can only come from page 3.
        if (a.ok()) a = validarGuardar(d, c.modificacion, c.titularCodigo, c.titularCuit, c.enUso);
        EXPECT_EQ(a.pagina, c.pagina);
        EXPECT_EQ(a.error, c.texto);
    }
}

// At save time the holders are looked up again. A taken code sends the user back to page 1 and a
// taken CUIT to page 2, each message ending in the holder's name.
TEST(Asistente, SaveSendsTakenCodeAndCuitBackToTheirPages) {
    // Another workstation stored the code or CUIT while the user was on page 3.
    const DatosCliente d = completo();
    // With both taken, the code is reported first.
    const Aviso codigo = validarGuardar(d, false, QString("Primero"), QString("Segundo"), false);
    EXPECT_EQ(codigo.pagina, 1);
    EXPECT_EQ(codigo.error, QString(kCodigoExiste) + "Primero");
    // With the code free, the CUIT holder is what stops the save.
    const Aviso cuit = validarGuardar(d, false, std::nullopt, QString("Segundo"), false);
    EXPECT_EQ(cuit.pagina, 2);
    EXPECT_EQ(cuit.error, QString(kCuitExiste) + "Segundo");
}

// Every field takes what its usuario field holds and no more; anything else is
// refused on the page that shows the field, never stored cut or as 0.
TEST(Asistente, WhatAFieldCannotHoldIsRefusedOnItsPage) {
    struct Caso {
        const char* nombre;
        std::function<void(DatosCliente&)> cambio;
        int pagina;
        QString texto;
        bool codigoTomado = false;  // another client holds the first 15 characters
    };
    // The limits these cases fix: code 15 characters; name, address and e-mail 80; phone and
    // mobile 30; postal code 8 digits, digits only; gross-income number 20, refused on page 2.
    // Blanks after a name do not count but blanks before it do, and a postal code may have blanks
    // on both sides. A character the tables lack is refused with its code point, while accents and
    // ñ pass.
    const Caso casos[] = {
        {"code of 15", [](DatosCliente& d) { d.codigo = QString(15, 'C'); }, 0, ""},
        {"code of 20", [](DatosCliente& d) { d.codigo = QString(20, 'C'); }, 1, "Código: se admiten hasta 15 caracteres"},
        {"name of 80", [](DatosCliente& d) { d.nombre = QString(80, 'N'); }, 0, ""},
        {"name of 94", [](DatosCliente& d) { d.nombre = QString(94, 'N'); }, 1, "Razón social: se admiten hasta 80 caracteres"},
        {"blanks after it do not count", [](DatosCliente& d) { d.nombre = QString(80, 'N') + "  "; }, 0, ""},
        {"blanks before it are stored", [](DatosCliente& d) { d.nombre = "  " + QString(79, 'N'); }, 1, "Razón social: se admiten hasta 80 caracteres"},
        {"blanks around a postal code", [](DatosCliente& d) { d.codigoPostal = " 12345678 "; }, 0, ""},
        {"address", [](DatosCliente& d) { d.direccion = QString(81, 'D'); }, 1, "Dirección: se admiten hasta 80 caracteres"},
        {"phone of 40", [](DatosCliente& d) { d.telefono = QString(40, '4'); }, 1, "Teléfono: se admiten hasta 30 caracteres"},
        {"mobile", [](DatosCliente& d) { d.fax = QString(31, '5'); }, 1, "Celular: se admiten hasta 30 caracteres"},
        {"e-mail", [](DatosCliente& d) { d.email = QString(75, 'e') + "@x.com"; }, 1, "Email: se admiten hasta 80 caracteres"},
        {"postal code of 8 digits", [](DatosCliente& d) { d.codigoPostal = "12345678"; }, 0, ""},
        {"postal code of 9 digits", [](DatosCliente& d) { d.codigoPostal = "123456789"; }, 1, "Código postal: se admiten hasta 8 dígitos"},
        {"postal code with letters", [](DatosCliente& d) { d.codigoPostal = "B1900"; }, 1, "Código postal: solo se admiten números"},
        {"negative postal code", [](DatosCliente& d) { d.codigoPostal = "-5"; }, 1, "Código postal: solo se admiten números"},
        {"a character the tables lack", [](DatosCliente& d) { d.nombre = "Acme € SA"; }, 1, "Razón social: no se puede guardar el carácter € (U+20AC)"},
        {"accents and ñ are kept", [](DatosCliente& d) { d.nombre = "Ñandú Pérez"; }, 0, ""},
        {"gross-income number", [](DatosCliente& d) { d.ibNumero = QString(21, '9'); }, 2, "Número de ingresos brutos: se admiten hasta 20 caracteres"},
        {"too long beats taken", [](DatosCliente& d) { d.codigo = "ABCDEFGHIJKLMNOXYZ"; }, 1, "Código: se admiten hasta 15 caracteres", true},
    };
    const std::optional<QString> otro = QString("Otro SRL");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        DatosCliente d = completo();
        c.cambio(d);
        // Only the code lookup varies; in the last case a holder is found, yet the length message
        // is the one shown.
        Aviso a = validarPagina1(d, false, c.codigoTomado ? otro : std::nullopt);
        if (a.ok()) a = validarPagina2(d, false, std::nullopt);
        if (a.ok()) a = validarGuardar(d, false, std::nullopt, std::nullopt, false);
        EXPECT_EQ(a.pagina, c.pagina);
        EXPECT_EQ(a.error, c.texto);
        // The save checks again, for a field changed after its page was left.
        EXPECT_EQ(validarGuardar(d, true, std::nullopt, std::nullopt, false).error, c.texto);
    }
}
