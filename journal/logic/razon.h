// Why the journal refused an operation, with the values its message names.
// The journal keeps the rules; the windows keep the words (textos.h).
#pragma once

#include <QString>

namespace journal {

struct Razon {
    enum class Tipo {
        Ninguna,            // done
        Texto,              // worded where it arises: a busy table, a record set aside
        // Saving an entry.
        EjercicioCerrado,
        AsientoEliminado,   // the entry to modify is gone
        CuentaIncorrecta,   // fila, cuenta: no account of the chart has that full code
        CuentaNoImputable,  // fila, cuenta: a summary account
        ImporteGrande,      // fila (-1: the entry's total): too wide for its field
        SaldoDistinto,
        FechaInvalida,
        CaracterNoGuardable,  // fila (-1: the entry's description), caracter: a character the tables lack
        DebeHaberCero,
        SinNumerosLibres,   // also for the closing and opening entries
        AjusteExistente,    // numero: the year's inflation-adjustment entry
        // The closing entries.
        PeriodoCerrado,           // the year has them already
        SinCuentasPatrimoniales,  // configen lacks the patrimonial range
        SinCuentaResultado,       // configen lacks the account that takes the result
        CierreGrande,             // a closing entry's total is too wide for its field
        // The opening entry.
        AperturaExistente,
        SinEjercicioAnterior,
        AnteriorSinCerrar,        // the previous year is not closed
        AnteriorSinCierres,       // closed here without closing entries: no balances to open
        CerradoParaApertura,      // this year is closed
        CuentaInexistente,        // cuenta: a line of the previous closing names an account this chart lacks
        // Renumbering.
        CerradoParaRenumerar,
    };
    Tipo tipo = Tipo::Ninguna;
    int fila = -1;      // the line at fault, counted in the lines given (first = 0)
    QString cuenta;     // that line's account
    int numero = 0;     // the entry named
    QString texto;      // Texto: the message, shown under the title of errors
    QString caracter;   // CaracterNoGuardable: the character, named ("€ (U+20AC)")

    bool ok() const { return tipo == Tipo::Ninguna; }
    static Razon de(Tipo t) {
        Razon r;
        r.tipo = t;
        return r;
    }
    static Razon enLinea(Tipo t, int fila, const QString& cuenta) {
        Razon r = de(t);
        r.fila = fila;
        r.cuenta = cuenta;
        return r;
    }
    static Razon conTexto(const QString& texto) {
        Razon r = de(Tipo::Texto);
        r.texto = texto;
        return r;
    }
};

}  // namespace journal
