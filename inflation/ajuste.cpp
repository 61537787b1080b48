/*
 * Builds a fiscal year's inflation-adjustment entry through the journal::Diario that Ajuste holds.
 * comprobar runs the refusals in a fixed order, calcular restates each indexed account's monthly
 * totals and opening balance with termino, and crear runs both before it assembles and saves the
 * entry. Index data is read from the program folder, while the chart and configuration come from
 * the year's folder that diario_.carpeta() names.
 */
#include "ajuste.h"

#include "campos.h"
#include "identidad.h"
#include "indices.h"
#include "tablas.h"
#include "valormes.h"

#include <QMap>

namespace inflation {

using tablas::numero;
using tablas::texto;

namespace {

// Amounts of cents times values in millionths pass 64 bits.
__extension__ typedef __int128 Ancho;

// Reads only the first configen record of the year; an empty table gives an empty code, which
// comprobar refuses as an unset account.
QString ctaAjuste(const QString& year) {
    auto cfg = tablas::abrirParaLeer(year, QStringLiteral("configen"));
    cfg->goTop();
    return cfg->Eof() ? QString() : texto(cfg->get(campos::configen::CTAAJUSTE));
}

}  // namespace

// Example: r = 10000, k = 1200000, v = 1000000 gives num = 2000000000 and q = 2000, remainder 0,
// so 2000 cents.
Centavos termino(Centavos r, qint64 k, qint64 v) {
    // r x k / v - r is r (k - v) / v exactly; rounded once, at the end.
    const Ancho num = static_cast<Ancho>(r.valor()) * (k - v);
    const Ancho den = v;
    Ancho q = num / den;
    const Ancho rem = num % den;
    const Ancho absRem = rem < 0 ? -rem : rem;
    // Division truncates toward zero, so a half remainder is pushed outward. With r = 1, k =
    // 1500000, v = 1000000, num = 500000 and q = 0, and then q becomes 1. With r = -1, q becomes
    // -1. The comparison relies on den being positive.
    if (absRem * 2 >= den) q += (num < 0) ? -1 : 1;
    return Centavos(static_cast<qint64>(q));
}

Ajuste::Ajuste(const QString& programa, int cliente, int periodo)
    : programa_(programa), cliente_(cliente), periodo_(periodo), diario_(programa, cliente, periodo) {}

// The latest value of each index, taken between the start and the end of this journal's period.
QHash<qint64, qint64> Ajuste::ultimosValores() const {
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    return inflation::ultimosValores(programa_, per.fechaIni, per.fechaFin);
}

RazonAjuste Ajuste::comprobar() const {
    using T = RazonAjuste::Tipo;
    // A workstation that died while writing an entry leaves the year to mend
    // first: its record of the adjustment may name an entry that is not whole.
    const journal::Recuperacion rec = diario_.recuperar();
    // A non-empty warning means the recovery found something to report, and that refuses the
    // adjustment before any other check.
    if (!rec.aviso.isEmpty())
        return RazonAjuste::delDiario(journal::Razon::conTexto(journal::textoRehusada(rec.aviso)));
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    // A positive idAjuste means the year already records an adjustment entry; its number is read
    // so the refusal can name it.
    if (per.idAjuste > 0) {
        // Named as the journal names it when another workstation makes it first.
        journal::Razon hecho = journal::Razon::de(journal::Razon::Tipo::AjusteExistente);
        hecho.numero = diario_.leer(per.idAjuste).numero;
        return RazonAjuste::delDiario(hecho);
    }
    if (per.cerrado) return RazonAjuste::de(T::EjercicioCerrado);
    // Values of every index with a positive id are counted together, not per index.
    if (valoresEntre(programa_, per.fechaIni, per.fechaFin) < 12) return RazonAjuste::de(T::FaltanIndices);
    // The account must be a postable code exactly: the journal takes no other.
    const QString cta = ctaAjuste(diario_.carpeta());
    auto plan = tablas::abrirParaLeer(diario_.carpeta(), QStringLiteral("planctas"));
    plan->setOrder(QStringLiteral("codigo"));
    // buscarCodigo leaves plan on the found record, so SUBCUENTAS is read from that account; a
    // value above zero refuses it.
    if (cta.isEmpty() || !tablas::buscarCodigo(*plan, cta) || numero(plan->get(campos::planctas::SUBCUENTAS)) > 0)
        return RazonAjuste::de(T::SinCuentaAjuste);
    return RazonAjuste{};
}

// Each refusal returns a Calculo that carries only its reason, so no partial lines escape. Lines
// follow the order of cuentasIndexadas.
Calculo Ajuste::calcular() const {
    Calculo out;
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    const QHash<qint64, qint64> ultimos = inflation::ultimosValores(programa_, per.fechaIni, per.fechaFin);
    const QString year = diario_.carpeta();

    auto falla = [](const RazonAjuste& razon) {
        Calculo f;
        f.razon = razon;
        return f;
    };
    const QVector<CuentaIndexada> cuentas = cuentasIndexadas(year);
    const TotalesMensuales tm = totalesMensuales(year, cuentas, per.fechaIni, per.fechaFin);
    if (!tm.ok()) return falla(tm.razon);
    const QHash<QString, QMap<QDate, Centavos>>& totales = tm.porCuenta;
    const QHash<QString, Centavos> apertura = primeraLineaPorCuenta(diario_, per.idApertura);

    // The opening balance belongs to the first month and is restated from the month before it.
    const QDate primerMes(per.fechaIni.year(), per.fechaIni.month(), 1);
    const QDate mesAnterior = primerMes.addMonths(-1);
    QHash<qint64, QVector<ValorIndice>> valores;
    for (const CuentaIndexada& cta : cuentas) {
        const QString code = cta.codigo.trimmed();
        const qint64 ind = cta.indice;
        QString nombre;
        bool mensual = false;
        // Any indexed account whose index has no value within the year, or no record, refuses the
        // whole computation, even when that index is not monthly.
        if (!ultimos.contains(ind) || !datosIndice(programa_, ind, &nombre, &mensual))
            return falla(RazonAjuste::de(RazonAjuste::Tipo::FaltanIndices));
        // Non-monthly indices and accounts without movements in the year add nothing.
        if (!mensual || !totales.contains(code)) continue;
        // Each index's values are read once and shared by every account that uses it.
        if (!valores.contains(ind)) valores.insert(ind, valoresDe(programa_, ind));
        const QVector<ValorIndice>& vs = valores[ind];
        qint64 k = 0;
        const RazonAjuste rk = ultimoNecesario(ultimos, vs, per.fechaIni, per.fechaFin, nombre, ind, code, &k);
        if (!rk.ok()) return falla(rk);
        Centavos a;
        const QMap<QDate, Centavos> meses = totales.value(code);
        for (auto m = meses.cbegin(); m != meses.cend(); ++m) {
            Centavos o;
            // Example: an opening of 1000 inside a first-month total of 1500 gives o = 1000,
            // restated from the previous month's value, and r = 500, restated from the month's own
            // value.
            if (m.key() == primerMes && apertura.contains(code)) {
                o = apertura.value(code);
                qint64 vp = 0;
                // A month without its value, or with 0, would divide by nothing: refused, named.
                const RazonAjuste rp = valorNecesario(vs, mesAnterior, nombre, ind, code, &vp);
                if (!rp.ok()) return falla(rp);
                a += termino(o, k, vp);
            }
            const Centavos r = m.value() - o;
            qint64 v = 0;
            const RazonAjuste rv = valorNecesario(vs, m.key(), nombre, ind, code, &v);
            if (!rv.ok()) return falla(rv);
            a += termino(r, k, v);
        }
        // An account whose terms sum to zero gets no line.
        if (a == Centavos()) continue;
        out.lineas << LineaAjuste{code, a};
        // debe sums the positive amounts and haber the size of the negative ones.
        if (a > Centavos()) out.debe += a;
        else out.haber -= a;
    }
    return out;
}

Creado Ajuste::crear() {
    auto rechazo = [](const RazonAjuste& r) {
        Creado c;
        c.razon = r;
        return c;
    };
    const RazonAjuste chk = comprobar();
    if (!chk.ok()) return rechazo(chk);
    const Calculo c = calcular();
    if (!c.ok()) return rechazo(c.razon);
    // Nothing to adjust is refused here, so no entry that holds only the balancing line is
    // written.
    if (c.lineas.isEmpty()) return rechazo(RazonAjuste::de(RazonAjuste::Tipo::SinCuentas));
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    journal::Asiento as;
    as.fecha = per.fechaFin;
    as.detalle = QStringLiteral("Asiento de RECPAM");
    as.ajusteInflacion = true;
    {
        auto cfg = tablas::abrirTabla(diario_.carpeta(), QStringLiteral("configen"));
        if (cfg) {
            cfg->goTop();
            // The number proposed is ULTNUMASI plus one. When the table cannot be opened, the
            // entry keeps as.numero's default.
            if (!cfg->Eof()) as.numero = int(numero(cfg->get(campos::configen::ULTNUMASI))) + 1;
        }
    }
    const QString detalle = QStringLiteral("Ajuste por inflación");
    for (const LineaAjuste& l : c.lineas)
        as.lineas << journal::Linea{l.cuenta, detalle, l.importe > Centavos() ? l.importe : Centavos(),
                                    l.importe < Centavos() ? -l.importe : Centavos()};
    // b is the credit excess. With debe 300 and haber 100, b = -200, and the adjustment account
    // gets a credit of 200, which balances the entry.
    const Centavos b = c.haber - c.debe;
    as.lineas << journal::Linea{ctaAjuste(diario_.carpeta()), detalle, b > Centavos() ? b : Centavos(),
                                b < Centavos() ? -b : Centavos()};
    // A number taken past one in use is no news here: the entry was never typed.
    const journal::Guardado g = diario_.guardar(as);
    // A journal refusal, such as a clash with another workstation, is passed on as the
    // adjustment's reason.
    if (!g.ok()) return rechazo(RazonAjuste::delDiario(g.razon));
    Creado hecho;
    hecho.id = g.id;
    hecho.numero = g.numero;
    return hecho;
}

}  // namespace inflation
