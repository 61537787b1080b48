/*
 * Gathers what an inflation restatement needs from a year's folder: the chart's postable accounts
 * that carry an index, each one's monthly debit-less-credit totals from the balance table, the
 * first amount per account of a stored entry, and an index value for a month. The two value
 * lookups return an empty RazonAjuste when a positive value is found, and otherwise a refusal
 * naming the index, the account and the month. totalesMensuales takes the account list from
 * cuentasIndexadas and matches balance rows by trimmed code. A balance month key that falls
 * outside the year's dates aborts the whole read with a refusal instead of partial totals.
 */
#include "valormes.h"

#include "campos.h"
#include "centavos.h"
#include "conventions.h"
#include "tablas.h"

#include <QSet>

namespace inflation {

RazonAjuste valorNecesario(const QVector<ValorIndice>& valores, const QDate& mes, const QString& nombre, qint64 id,
                           const QString& cuenta, qint64* v) {
    *v = valorEn(valores, mes);
    // Any positive value is accepted. The loop below only decides which refusal to give: a dated
    // row whose value is 0 or less gives ValorCero, and no row for the month at all gives
    // FaltaValor.
    if (*v > 0) return RazonAjuste{};
    bool existe = false;
    for (const ValorIndice& x : valores) existe |= x.fecha == mes;
    using T = RazonAjuste::Tipo;
    return RazonAjuste::deIndice(existe ? T::ValorCero : T::FaltaValor, id, nombre, cuenta, mes);
}

RazonAjuste ultimoNecesario(const QHash<qint64, qint64>& ultimos, const QVector<ValorIndice>& valores,
                            const QDate& ini, const QDate& fin, const QString& nombre, qint64 id,
                            const QString& cuenta, qint64* k) {
    *k = ultimos.value(id);
    // With no positive value in `ultimos`, the latest dated value between `ini` and `fin` is
    // looked up here only to name its month in the refusal; valorNecesario then writes that
    // month's value into `k`.
    if (*k > 0) return RazonAjuste{};
    QDate mes;
    for (auto x = valores.crbegin(); x != valores.crend() && !mes.isValid(); ++x)
        if (x->fecha >= ini && x->fecha <= fin) mes = x->fecha;
    return valorNecesario(valores, mes, nombre, id, cuenta, k);
}

QVector<CuentaIndexada> cuentasIndexadas(const QString& carpeta) {
    QVector<CuentaIndexada> out;
    // Held elsewhere is busy: an adjustment computed from no accounts or no
    // totals would be a wrong one.
    auto plan = tablas::abrirParaLeer(carpeta, QStringLiteral("planctas"));
    plan->setOrder(QStringLiteral("codigo"));
    for (plan->goTop(); !plan->Eof(); plan->skip(1)) {
        const QString code = plan->get(campos::planctas::CODIGO).toString();
        const qint64 ind = tablas::numero(plan->get(campos::planctas::INDICE1));
        // Skips blank codes, accounts with no index (0 or less) and accounts with subcuentas, so
        // only postable accounts are restated.
        if (code.trimmed().isEmpty() || ind <= 0 || tablas::numero(plan->get(campos::planctas::SUBCUENTAS)) > 0) continue;
        out << CuentaIndexada{code, plan->get(campos::planctas::DETALLE).toString(), ind};
    }
    return out;
}

TotalesMensuales totalesMensuales(const QString& carpeta, const QVector<CuentaIndexada>& cuentas, const QDate& ini,
                                  const QDate& fin) {
    TotalesMensuales out;
    QSet<QString> codigos;
    // Codes are trimmed here so that a chart code stored with padding still matches the balance
    // table's account text.
    for (const CuentaIndexada& c : cuentas) codigos.insert(c.codigo.trimmed());
    auto bal = tablas::abrirParaLeer(carpeta, QStringLiteral("balance"));
    for (bal->goTop(); !bal->Eof(); bal->skip(1)) {
        const QString code = tablas::texto(bal->get(campos::balance::CUENTA));
        if (!codigos.contains(code)) continue;
        const int clave = int(tablas::numero(bal->get(campos::balance::MES)));
        const QDate mes = conventions::mesEnEjercicio(clave, ini, fin);
        // A fresh TotalesMensuales is returned so that the caller never sees the totals read
        // before the stray month key.
        if (!mes.isValid()) {
            TotalesMensuales f;
            f.razon = RazonAjuste::de(RazonAjuste::Tipo::MesAjeno);
            f.razon.cuenta = code;
            f.razon.clave = clave;
            return f;
        }
        // Several balance rows for one account and month add up. For example, debit 100,00 and
        // credit 30,00 in one row plus debit 5,00 in another give 75,00.
        out.porCuenta[code][mes] +=
            Centavos::deCampo(bal->get(campos::balance::DEBE)) - Centavos::deCampo(bal->get(campos::balance::HABER));
    }
    return out;
}

QHash<QString, Centavos> primeraLineaPorCuenta(const journal::Diario& d, qint64 id) {
    QHash<QString, Centavos> out;
    // An id of 0 or less means no entry, so the journal is not read.
    if (id <= 0) return out;
    for (const journal::LineaGuardada& l : d.leer(id).lineas)
        if (!out.contains(l.cuenta.trimmed())) out.insert(l.cuenta.trimmed(), l.importe);
    return out;
}

}  // namespace inflation
