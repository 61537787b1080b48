// The adjusted balances of a fiscal year: for every account that carries a price
// index, each month's movement as recorded, restated with the index's latest
// value within the year, and the difference, with totals per account. It is the
// detail behind the inflation-adjustment entry (ajuste.h) and uses its
// coefficients; the printed listing and the workbook are both made from the
// same rows.
#pragma once

#include "centavos.h"
#include "diario.h"
#include "exportar.h"
#include "paginas.h"
#include "razonajuste.h"

#include <QString>
#include <QVector>

namespace inflation {

// An amount kept to 18 decimals of the currency. A restated amount is cents
// times a ratio of index values, which no whole number of cents holds; the
// totals add the restated months unrounded, so the amounts keep more decimals
// than a double carries and are rounded only where they are shown.
class Monto {
public:
    __extension__ typedef __int128 Entero;
    static constexpr int kDecimales = 18;

    Monto() = default;
    static Monto deCentavos(Centavos importe);
    // The amount × k / v, with k and v index values in millionths and v > 0; the
    // eighteenth decimal rounded half away from zero.
    static Monto reexpresado(Centavos importe, qint64 k, qint64 v);

    Monto operator+(const Monto& o) const { return desde(v_ + o.v_); }
    Monto operator-(const Monto& o) const { return desde(v_ - o.v_); }
    Monto& operator+=(const Monto& o) { v_ += o.v_; return *this; }
    bool operator==(const Monto& o) const { return v_ == o.v_; }
    bool operator!=(const Monto& o) const { return v_ != o.v_; }

    // Cents, halves away from zero.
    Centavos centavos() const;
    // The amount as the listing prints it: two decimals, halves away from zero.
    QString texto() const;
    // Every decimal kept: "-1074.110671936758893281".
    QString exacto() const;
    // The nearest double, as a workbook cell carries it.
    double real() const;

private:
    static Monto desde(Entero v) { Monto m; m.v_ = v; return m; }
    Entero v_ = 0;
};

// An opening or month row: its label ("Noviembre/23") and its three amounts.
struct FilaSaldo {
    QString etiqueta;
    Monto saldo, ajustado, diferencia;
};

struct CuentaAjustada {
    QString codigo;   // as stored
    QString detalle;  // as stored
    QVector<FilaSaldo> filas;
    Monto saldo, ajustado, diferencia;  // S, SA and DIF
};

struct SaldosAjustados {
    RazonAjuste razon;
    bool ok() const { return razon.ok(); }
    QVector<CuentaAjustada> cuentas;  // in code order
};

// The rows of the year `e`. Refused, with the index and month named, when a value
// the restatement divides by is missing or zero, and when an account's index
// has no value within the year.
SaldosAjustados saldosAjustados(const informes::Ejercicio& e);

// The printed listing: a page head on every page, each account's block kept on
// one page when it fits on one, and never a line past the bottom margin. Sent
// to `salida` as it is laid out, or kept whole.
informes::Trazado trazarSaldosAjustados(const SaldosAjustados& s, const QString& cliente, const informes::Hoja& h,
                                        const informes::Metricas& m, informes::Salida& salida,
                                        const informes::Avance& avance = {});
informes::Documento paginarSaldosAjustados(const SaldosAjustados& s, const QString& cliente,
                                           const informes::Hoja& h, const informes::Metricas& m);

// The workbook, one sheet "Saldos Ajustados"; written only when the rows could be
// computed, and then only whole.
informes::Exportado saldosAjustadosXml(const informes::Ejercicio& e, const QString& ruta);

}  // namespace inflation
