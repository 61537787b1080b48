// Why the inflation adjustment (and the adjusted balances, which restate the same
// way) refused, with the values its message names. The words are in textosajuste.h.
#pragma once

#include "razon.h"

#include <QDate>
#include <QString>

namespace inflation {

struct RazonAjuste {
    enum class Tipo {
        Ninguna,
        Diario,            // the journal's refusal (`diario`): an entry made already, a busy table...
        EjercicioCerrado,
        FaltanIndices,     // fewer than twelve values within the year, or an index the entry cannot read
        SinCuentaAjuste,   // the account that takes the result is not set, or is not postable
        SinCuentas,        // nothing to adjust: a warning
        MesAjeno,          // cuenta, clave: a monthly total whose month key is no month of the year
        FaltaValor,        // indice, nombre, mes, cuenta: the month has no value of the index
        ValorCero,         // indice, nombre, mes, cuenta: its value there is 0
        IndiceInexistente, // indice, cuenta
        SinValoresEnAnio,  // indice, nombre, cuenta: no value of the index within the year
    };
    Tipo tipo = Tipo::Ninguna;
    journal::Razon diario;
    qint64 indice = 0;
    QString nombre;  // the index's
    QDate mes;       // the month's first day
    int clave = 0;   // a month key as balance stores it
    QString cuenta;

    bool ok() const { return tipo == Tipo::Ninguna; }
    static RazonAjuste de(Tipo t) {
        RazonAjuste r;
        r.tipo = t;
        return r;
    }
    static RazonAjuste delDiario(const journal::Razon& d) {
        RazonAjuste r = de(Tipo::Diario);
        r.diario = d;
        return r;
    }
    static RazonAjuste deIndice(Tipo t, qint64 indice, const QString& nombre, const QString& cuenta,
                                const QDate& mes = {}) {
        RazonAjuste r = de(t);
        r.indice = indice;
        r.nombre = nombre;
        r.cuenta = cuenta;
        r.mes = mes;
        return r;
    }
};

}  // namespace inflation
