// The inflation-adjustment entry of a fiscal year: every postable account that
// carries a monthly price index has its monthly movements (and its opening
// balance) restated in the money of the index's latest value within the year;
// the differences make one entry, balanced on the account configured for the
// result from exposure to inflation, dated the last day of the year.
#pragma once

#include "centavos.h"
#include "diario.h"
#include "razonajuste.h"

#include <QHash>
#include <QString>
#include <QVector>

namespace inflation {

// One term of the adjustment, in cents: r x k / v - r, rounded to the cent with
// halves away from zero. `k` and `v` are index values in millionths; v > 0.
Centavos termino(Centavos r, qint64 k, qint64 v);

struct LineaAjuste {
    QString cuenta;
    Centavos importe;  // debit positive
};

struct Calculo {
    RazonAjuste razon;
    bool ok() const { return razon.ok(); }
    QVector<LineaAjuste> lineas;  // in chart-code order
    Centavos debe, haber;         // D and C
};

// The entry made, or why it was not.
struct Creado {
    RazonAjuste razon;
    bool ok() const { return razon.ok(); }
    qint64 id = 0;
    int numero = 0;
};

class Ajuste {
public:
    Ajuste(const QString& programa, int cliente, int periodo);

    // The checks before the entry, in the order the user meets them: an entry
    // already made, a closed year, fewer than twelve values within the year, the
    // adjustment account not set or not postable.
    RazonAjuste comprobar() const;
    // Each index's latest value within the year.
    QHash<qint64, qint64> ultimosValores() const;
    // The restated differences; refused, with the index and month named, when a
    // value the computation needs is missing or zero.
    Calculo calcular() const;
    // Checks, computes and writes the entry through the journal, in one step with
    // the year's record of it. Nothing to adjust comes back as a refusal too
    // (SinCuentas), which the window shows as a warning.
    Creado crear();

private:
    QString programa_;
    int cliente_;
    int periodo_;
    mutable journal::Diario diario_;
};

}  // namespace inflation
