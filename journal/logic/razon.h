// Why the journal refused to save an entry, with the values its message names.
// The journal keeps the rules; the windows keep the words (textos.h).
#pragma once

#include <QString>

namespace journal {

struct Razon {
    enum class Tipo {
        Ninguna,            // saved
        Texto,              // a refusal worded where it arises: a busy table, a record set aside
        EjercicioCerrado,
        AsientoEliminado,   // the entry to modify is gone
        CuentaIncorrecta,   // fila, cuenta: no account of the chart has that full code
        CuentaNoImputable,  // fila, cuenta: a summary account
        ImporteGrande,      // fila (-1: the entry's total): too wide for its field
        SaldoDistinto,
        FechaInvalida,
        DebeHaberCero,
        SinNumerosLibres,
        AjusteExistente,    // numero: the year's inflation-adjustment entry
    };
    Tipo tipo = Tipo::Ninguna;
    int fila = -1;      // the line at fault, counted in the lines given (first = 0)
    QString cuenta;     // that line's account
    int numero = 0;     // the entry named
    QString texto;      // Texto: the message and its title
    QString titulo;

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
    static Razon conTexto(const QString& texto, const QString& titulo) {
        Razon r = de(Tipo::Texto);
        r.texto = texto;
        r.titulo = titulo;
        return r;
    }
};

}  // namespace journal
