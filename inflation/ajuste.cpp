#include "ajuste.h"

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

const QString kSinCuenta = QStringLiteral(
    "Debe configurar la cuenta de Resultado por Exposición a los Cambios en el Poder Adquisitivo de la Moneda");

QString ctaAjuste(const QString& year) {
    auto cfg = tablas::abrirTabla(year, QStringLiteral("configen"));
    if (!cfg) return QString();
    cfg->goTop();
    return cfg->Eof() ? QString() : texto(cfg->get("CTAAJUSTE"));
}

}  // namespace

Centavos termino(Centavos r, qint64 k, qint64 v) {
    // r x k / v - r is r (k - v) / v exactly; rounded once, at the end.
    const Ancho num = static_cast<Ancho>(r.valor()) * (k - v);
    const Ancho den = v;
    Ancho q = num / den;
    const Ancho rem = num % den;
    const Ancho absRem = rem < 0 ? -rem : rem;
    if (absRem * 2 >= den) q += (num < 0) ? -1 : 1;
    return Centavos(static_cast<qint64>(q));
}

Ajuste::Ajuste(const QString& programa, int cliente, int periodo)
    : programa_(programa), cliente_(cliente), periodo_(periodo), diario_(programa, cliente, periodo) {}

QHash<qint64, qint64> Ajuste::ultimosValores() const {
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    return inflation::ultimosValores(programa_, per.fechaIni, per.fechaFin);
}

journal::Resultado Ajuste::comprobar() const {
    // A workstation that died while writing an entry leaves the year to mend
    // first: its record of the adjustment may name an entry that is not whole.
    const journal::Recuperacion rec = diario_.recuperar();
    if (!rec.aviso.isEmpty()) return journal::Resultado::falla(journal::textoRehusada(rec.aviso));
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    if (per.idAjuste > 0)
        return journal::Resultado::falla(QStringLiteral("Ya existe asiento de RECPAM. Asiento nº %1")
                                             .arg(diario_.leer(per.idAjuste).numero));
    if (per.cerrado)
        return journal::Resultado::falla(
            QStringLiteral("No se puede crear el asiento ya que el ejercicio se encuentra cerrado"));
    if (valoresEntre(programa_, per.fechaIni, per.fechaFin) < 12)
        return journal::Resultado::falla(QStringLiteral("Faltan cargar índices"));
    // The account must be a postable code exactly: the journal takes no other.
    const QString cta = ctaAjuste(diario_.carpeta());
    auto plan = tablas::abrirTabla(diario_.carpeta(), QStringLiteral("planctas"));
    if (!plan) return journal::Resultado::falla(kSinCuenta);
    plan->setOrder(QStringLiteral("codigo"));
    if (cta.isEmpty() || !tablas::buscarCodigo(*plan, cta) || numero(plan->get("SUBCUENTAS")) > 0)
        return journal::Resultado::falla(kSinCuenta);
    return journal::Resultado{};
}

Calculo Ajuste::calcular() const {
    Calculo out;
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    const QHash<qint64, qint64> ultimos = inflation::ultimosValores(programa_, per.fechaIni, per.fechaFin);
    const QString year = diario_.carpeta();

    auto falla = [](const QString& error) {
        Calculo f;
        f.error = error;
        f.titulo = QStringLiteral("Error");
        return f;
    };
    const QVector<CuentaIndexada> cuentas = cuentasIndexadas(year);
    const TotalesMensuales tm = totalesMensuales(year, cuentas, per.fechaIni, per.fechaFin);
    if (!tm.ok()) return falla(tm.error);
    const QHash<QString, QMap<QDate, Centavos>>& totales = tm.porCuenta;
    const QHash<QString, Centavos> apertura = primeraLineaPorCuenta(diario_, per.idApertura);

    const QDate primerMes(per.fechaIni.year(), per.fechaIni.month(), 1);
    const QDate mesAnterior = primerMes.addMonths(-1);
    QHash<qint64, QVector<ValorIndice>> valores;
    for (const CuentaIndexada& cta : cuentas) {
        const QString code = cta.codigo.trimmed();
        const qint64 ind = cta.indice;
        QString nombre;
        bool mensual = false;
        if (!ultimos.contains(ind) || !datosIndice(programa_, ind, &nombre, &mensual))
            return falla(QStringLiteral("Faltan cargar índices"));
        if (!mensual || !totales.contains(code)) continue;
        if (!valores.contains(ind)) valores.insert(ind, valoresDe(programa_, ind));
        const QVector<ValorIndice>& vs = valores[ind];
        qint64 k = 0;
        const Resultado rk = ultimoNecesario(ultimos, vs, per.fechaIni, per.fechaFin, nombre, ind, code, &k);
        if (!rk.ok()) return falla(rk.error);
        Centavos a;
        const QMap<QDate, Centavos> meses = totales.value(code);
        for (auto m = meses.cbegin(); m != meses.cend(); ++m) {
            Centavos o;
            if (m.key() == primerMes && apertura.contains(code)) {
                o = apertura.value(code);
                qint64 vp = 0;
                // A month without its value, or with 0, would divide by nothing: refused, named.
                const Resultado rp = valorNecesario(vs, mesAnterior, nombre, ind, code, &vp);
                if (!rp.ok()) return falla(rp.error);
                a += termino(o, k, vp);
            }
            const Centavos r = m.value() - o;
            qint64 v = 0;
            const Resultado rv = valorNecesario(vs, m.key(), nombre, ind, code, &v);
            if (!rv.ok()) return falla(rv.error);
            a += termino(r, k, v);
        }
        if (a == Centavos()) continue;
        out.lineas << LineaAjuste{code, a};
        if (a > Centavos()) out.debe += a;
        else out.haber -= a;
    }
    return out;
}

journal::Guardado Ajuste::crear() {
    auto rechazo = [](const journal::Resultado& r) {
        journal::Guardado g;
        g.razon = journal::Razon::conTexto(r.error, r.titulo.isEmpty() ? QStringLiteral("Error") : r.titulo);
        return g;
    };
    const journal::Resultado chk = comprobar();
    if (!chk.ok()) return rechazo(chk);
    const Calculo c = calcular();
    if (!c.ok()) return rechazo(c);
    if (c.lineas.isEmpty())
        return rechazo(journal::Resultado::falla(QStringLiteral("No hay cuentas para ajustar"),
                                                 QStringLiteral("Advertencia")));
    const journal::DatosPeriodo per = diario_.datosPeriodo();
    journal::Asiento as;
    as.fecha = per.fechaFin;
    as.detalle = QStringLiteral("Asiento de RECPAM");
    as.ajusteInflacion = true;
    {
        auto cfg = tablas::abrirTabla(diario_.carpeta(), QStringLiteral("configen"));
        if (cfg) {
            cfg->goTop();
            if (!cfg->Eof()) as.numero = int(numero(cfg->get("ULTNUMASI"))) + 1;
        }
    }
    const QString detalle = QStringLiteral("Ajuste por inflación");
    for (const LineaAjuste& l : c.lineas)
        as.lineas << journal::Linea{l.cuenta, detalle, l.importe > Centavos() ? l.importe : Centavos(),
                                    l.importe < Centavos() ? -l.importe : Centavos()};
    const Centavos b = c.haber - c.debe;
    as.lineas << journal::Linea{ctaAjuste(diario_.carpeta()), detalle, b > Centavos() ? b : Centavos(),
                                b < Centavos() ? -b : Centavos()};
    journal::Guardado g = diario_.guardar(as);
    if (g.ok()) g.numeroMovido = false;
    return g;
}

}  // namespace inflation
