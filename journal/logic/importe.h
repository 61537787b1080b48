// The amounts typed in the entry grid: a number, or numbers joined by + - * /
// (a decimal point or comma, a minus before a number), computed exactly and
// rounded half away from zero to cents. Only that grammar is read: the text is
// never handed to anything that could run it.
#pragma once

#include "centavos.h"

#include <QString>

namespace journal {

struct Importe {
    enum class Estado {
        Valor,       // centavos holds the value (0 for a blank text)
        Incompleto,  // not a complete expression, even after the last character is dropped
        Ancho,       // the value does not fit the cell
    };
    Estado estado = Estado::Valor;
    Centavos centavos;
    bool ok() const { return estado == Estado::Valor; }
};

// The cell's text as the grid reads it on Enter: commas are points, one trailing
// operator or point is dropped (the user pressed Enter half-way), a blank text is
// 0. A division by zero gives 0 for its quotient ("5+10/0" is 5).
// The cell holds up to 11 integer digits, 10 for a negative value.
Importe evaluarImporte(const QString& texto);

// The totals' text: 11 integer digits and two decimals with a decimal comma,
// padded on the left to 14 characters ("        200,00").
QString textoTotal(Centavos importe);
// The balance label: the absolute difference trimmed, followed by "d" when the
// debit is larger and "h" when the credit is; "0,00" when they are equal.
QString textoSaldo(Centavos debe, Centavos haber);

}  // namespace journal
