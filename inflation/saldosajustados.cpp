/*
 * Restates each index-linked account's monthly totals for one year by the ratio of two index
 * values, and lays the result out as a printed listing and as a workbook. saldosAjustados reads
 * the period, the monthly totals, the first lines of the opening and adjustment entries, and the
 * index values. It returns per-account rows, or the first refusal met, held in razon. Amounts are
 * Monto integers in units finer than a cent, with exact arithmetic. Both outputs consume the same
 * SaldosAjustados; only the workbook converts amounts to double, per cell.
 */
#include "saldosajustados.h"

#include "centavos.h"
#include "conventions.h"
#include "indices.h"
#include "libroxlsx.h"
#include "lienzo.h"
#include "tablas.h"
#include "textosajuste.h"
#include "valormes.h"

#include <QHash>
#include <QMap>

namespace inflation {

using tablas::numero;
using tablas::texto;

namespace {

using Entero = Monto::Entero;

// 10^n for n up to 38.
constexpr Entero potencia(int n) { return n == 0 ? Entero(1) : Entero(10) * potencia(n - 1); }
// kUnidad is one peso in Monto units; kCentavo is the number of Monto units in one cent, since
// Monto keeps two more decimals than cents.
constexpr Entero kUnidad = potencia(Monto::kDecimales);  // one peso
constexpr Entero kCentavo = potencia(Monto::kDecimales - 2);

// The do-while yields "0" for zero. Callers pass only magnitudes, so no sign is handled.
QString digitos(Entero a) {
    QString out;
    do {
        out.prepend(QChar('0' + int(a % 10)));
        a /= 10;
    } while (a > 0);
    return out;
}

// "Noviembre/23": the month of a month row.
QString etiquetaMes(const QDate& mes) {
    // The year is zero-padded to two digits: November 2005 gives "Noviembre/05".
    return QStringLiteral("%1/%2")
        .arg(conventions::monthName(mes.month()))
        .arg(mes.year() % 100, 2, 10, QLatin1Char('0'));
}

// "Abril/23": the opening row names the month before the year's first, its year
// within the century without leading zero ("Diciembre/5" for December 2005).
QString etiquetaApertura(const QDate& mes) {
    // The year is not padded here, unlike etiquetaMes, and the month is the one before the year's
    // first.
    const QDate antes = mes.addMonths(-1);
    return QStringLiteral("%1/%2")
        .arg(conventions::monthName(antes.month()))
        .arg(antes.year() % 100);
}

}  // namespace

// ---- amounts --------------------------------------------------------------------

Monto Monto::deCentavos(Centavos importe) { return desde(Entero(importe.valor()) * kCentavo); }

// Computes importe × k / v, rounded half up on the magnitude at Monto's resolution, with the sign
// reapplied. Example: 100 cents, k = 110000000, v = 100000000: num = 11000000000, q = 110, r = 0,
// fino = v / 2v = 0, giving 1.10 pesos. With k = 1 and v = 3: q = 33, r = 1, and fino is
// kCentavo/3 rounded to nearest.
Monto Monto::reexpresado(Centavos importe, qint64 k, qint64 v) {
    // cents × k fits 128 bits for any amount and value the fields hold; the
    // quotient is taken in whole cents, then its remainder in the finer units.
    const Entero num = Entero(importe.valor()) * k;
    const Entero a = num < 0 ? -num : num;
    const Entero q = a / v, r = a % v;
    const Entero fino = (2 * r * kCentavo + v) / (2 * Entero(v));
    const Entero abs = q * kCentavo + fino;
    return desde(num < 0 ? -abs : abs);
}

Centavos Monto::centavos() const {
    const Entero a = v_ < 0 ? -v_ : v_;
    // Rounds half a cent away from zero: +0.005 and −0.005 become +1 and −1 cent.
    const Entero c = (a + kCentavo / 2) / kCentavo;
    return Centavos(qint64(v_ < 0 ? -c : c));
}

QString Monto::texto() const { return centavos().impreso(); }

// The full-resolution decimal text: the sign, the whole pesos, then the fraction left-padded to
// kDecimales digits.
QString Monto::exacto() const {
    const Entero a = v_ < 0 ? -v_ : v_;
    return (v_ < 0 ? QStringLiteral("-") : QString()) + digitos(a / kUnidad) + QLatin1Char('.') +
           digitos(a % kUnidad).rightJustified(kDecimales, QLatin1Char('0'));
}

// Goes through the exact text, so the double is the nearest to the decimal value.
double Monto::real() const { return exacto().toDouble(); }

// ---- rows -----------------------------------------------------------------------

SaldosAjustados saldosAjustados(const informes::Ejercicio& e) {
    SaldosAjustados out;
    auto falla = [](const RazonAjuste& razon) {
        SaldosAjustados f;
        f.razon = razon;
        return f;
    };
    const journal::Diario diario(e.programa, e.cliente, e.periodo);
    const journal::DatosPeriodo per = diario.datosPeriodo();
    // A period that is not found gives an empty result without setting a reason.
    if (!per.hallado) return out;
    // Months are compared by their first day, matching the keys of the monthly totals.
    const QDate primerMes(per.fechaIni.year(), per.fechaIni.month(), 1);
    const QDate ultimoMes(per.fechaFin.year(), per.fechaFin.month(), 1);

    const QVector<CuentaIndexada> cuentas = cuentasIndexadas(e.carpeta());
    // By the month's first day, so that a year across the turn of a century keeps
    // its months in their real order.
    const TotalesMensuales tm = totalesMensuales(e.carpeta(), cuentas, per.fechaIni, per.fechaFin);
    if (!tm.ok()) return falla(tm.razon);
    const QHash<QString, QMap<QDate, Centavos>>& totales = tm.porCuenta;
    const QHash<QString, Centavos> apertura = primeraLineaPorCuenta(diario, per.idApertura);
    const QHash<QString, Centavos> ajuste = primeraLineaPorCuenta(diario, per.idAjuste);
    // Each index's latest value within the year; an index absent here is refused below as
    // SinValoresEnAnio.
    const QHash<qint64, qint64> ultimos = ultimosValores(e.programa, per.fechaIni, per.fechaFin);
    QHash<qint64, QVector<ValorIndice>> valores;

    for (const CuentaIndexada& cta : cuentas) {
        const QString code = cta.codigo.trimmed();
        // Accounts without monthly totals get no block at all.
        if (!totales.contains(code)) continue;
        QString nombre;
        using T = RazonAjuste::Tipo;
        if (!datosIndice(e.programa, cta.indice, &nombre, nullptr))
            return falla(RazonAjuste::deIndice(T::IndiceInexistente, cta.indice, QString(), code));
        if (!ultimos.contains(cta.indice))
            return falla(RazonAjuste::deIndice(T::SinValoresEnAnio, cta.indice, nombre, code));
        // Cached per index, so accounts sharing an index read its values once.
        if (!valores.contains(cta.indice)) valores.insert(cta.indice, valoresDe(e.programa, cta.indice));
        const QVector<ValorIndice>& vs = valores[cta.indice];
        qint64 k = 0;
        // k, the numerator of every restatement for this account, comes from ultimoNecesario.
        const RazonAjuste rk =
            ultimoNecesario(ultimos, vs, per.fechaIni, per.fechaFin, nombre, cta.indice, code, &k);
        if (!rk.ok()) return falla(rk);

        CuentaAjustada c;
        c.codigo = cta.codigo;
        c.detalle = cta.detalle;
        // Each row also adds its three amounts to the account's totals.
        auto fila = [&c](const QString& etiqueta, const Monto& s, const Monto& sa, const Monto& dif) {
            c.filas << FilaSaldo{etiqueta, s, sa, dif};
            c.saldo += s;
            c.ajustado += sa;
            c.diferencia += dif;
        };
        const QMap<QDate, Centavos> meses = totales.value(code);
        for (auto m = meses.cbegin(); m != meses.cend(); ++m) {
            if (m.key() == ultimoMes) {
                // The year's last month is its own money; the adjustment entry's
                // line, posted in it, is not a movement to restate.
                const Monto s = Monto::deCentavos(m.value() - ajuste.value(code));
                // Shown unrestated with a zero difference. A total of 1000.00 with an adjustment
                // line of 150.00 shows 850.00.
                fila(etiquetaMes(m.key()), s, s, Monto());
                continue;
            }
            // Zero except in the first month of an account that has an opening line. That month's
            // movement then excludes the opening, which gets its own row.
            Centavos o;
            if (m.key() == primerMes && apertura.contains(code)) {
                o = apertura.value(code);
                qint64 vp = 0;
                // The opening is restated with the value of the month before the year: for a year
                // starting April 2023, March 2023.
                const RazonAjuste r = valorNecesario(vs, primerMes.addMonths(-1), nombre, cta.indice, code, &vp);
                if (!r.ok()) return falla(r);
                const Monto mo = Monto::deCentavos(o), oa = Monto::reexpresado(o, k, vp);
                c.filas << FilaSaldo{etiquetaApertura(m.key()), mo, oa, oa - mo};
                // The adjusted total takes the opening restated to the cent, as
                // the entry posts it; the difference keeps it whole.
                c.saldo += mo;
                c.ajustado += Monto::deCentavos(oa.centavos());
                c.diferencia += oa - mo;
            }
            qint64 v = 0;
            const RazonAjuste r = valorNecesario(vs, m.key(), nombre, cta.indice, code, &v);
            if (!r.ok()) return falla(r);
            // Example: a movement of 100.00, with k equal to 1.2 times v, gives 120.00 adjusted
            // and 20.00 difference.
            const Monto s = Monto::deCentavos(m.value() - o), sa = Monto::reexpresado(m.value() - o, k, v);
            fila(etiquetaMes(m.key()), s, sa, sa - s);
        }
        out.cuentas << c;
    }
    return out;
}

// ---- printed listing -------------------------------------------------------------

informes::Documento paginarSaldosAjustados(const SaldosAjustados& s, const QString& cliente,
                                           const informes::Hoja& h, const informes::Metricas& m) {
    return informes::documentoDe(
        [&](informes::Salida& salida) { return trazarSaldosAjustados(s, cliente, h, m, salida); });
}

informes::Trazado trazarSaldosAjustados(const SaldosAjustados& s, const QString& cliente, const informes::Hoja& h,
                                        const informes::Metricas& m, informes::Salida& salida,
                                        const informes::Avance& avance) {
    using informes::Fuente;
    return informes::trazar(h, m, salida, avance, [&](informes::Lienzo& l) {
        const Fuente cuerpo = l.f(8), metrica = l.f(8, true, 99), t16 = l.f(16);
        const int cw = l.cw(cuerpo), lh = l.ls(metrica), cwb = l.cw(metrica), lh16 = l.ls(t16);
        const double top = h.margenPapel;
        auto y = [&](int n) { return top + double(n) * lh; };
        // The lowest a body line may reach: above H − 50 with the underline of a
        // total, and clear of the page number at H − lh.
        const double fondo = std::min(l.H() - 50.0, l.H() - 2.0 * lh);
        // A line fits when the underline a third of a line below it stays above fondo.
        auto cabe = [&](int n) { return y(n) + lh / 3.0 <= fondo; };
        int pagina = 1, n = 8;
        auto cabeza = [&] {
            l.centrado(top + lh16, cliente.trimmed(), t16);
            l.centrado(top + 2.0 * lh16, QStringLiteral("Saldos ajustados"), t16);
            const double yc = y(6);
            l.texto(3 * cw, yc, QStringLiteral("Cuenta"), cuerpo);
            l.texto(22 * cw, yc, QStringLiteral("Nombre"), cuerpo);
            l.texto(63 * cw, yc, QStringLiteral("Saldo"), cuerpo);
            l.texto(75 * cw, yc, QStringLiteral("Saldo ajustado"), cuerpo);
            l.texto(98 * cw, yc, QStringLiteral("Diferencia"), cuerpo);
            const QString columnas = QStringLiteral("Cuenta Nombre Saldo Saldo ajustado Diferencia");
            const double regla = l.apartar(
                yc + lh / 3.0, {l.tinta(yc, columnas, cuerpo), l.tinta(y(8), informes::Lienzo::alta(), cuerpo)});
            l.linea(0, regla, l.W(), regla);
            l.texto(l.W() - 12 * cwb, l.H() - lh, QStringLiteral("Página %1").arg(pagina), cuerpo);
        };
        auto nuevaPagina = [&] {
            l.nuevaPagina();
            ++pagina;
            n = 8;
            cabeza();
        };
        auto montos = [&](int linea, const Monto& a, const Monto& b, const Monto& c) {
            // Amounts are right-aligned to end at character columns 68, 89 and 108: an 8-character
            // text starts at column 60.
            const int cols[3] = {68, 89, 108};
            const Monto* ms[3] = {&a, &b, &c};
            for (int i = 0; i < 3; ++i) {
                const QString t = ms[i]->texto();
                l.texto((cols[i] - t.size()) * cw, y(linea), t, cuerpo);
            }
        };
        cabeza();
        for (const CuentaAjustada& c : s.cuentas) {
            // The block: its heading, a blank line, its rows and its total.
            const int filas = c.filas.size();
            // Checked only when the page already has lines (n > 8), so a block never moves off a
            // fresh page. When the block is too long for any page and its heading and first row
            // fit, it stays; its rows then break at the per-row check below.
            if (n > 8 && !cabe(n + 2 + filas)) {
                // A block that fits on a page of its own starts one; a longer one
                // starts here when its heading and first row fit.
                if (cabe(8 + 2 + filas) || !cabe(n + 2)) nuevaPagina();
            }
            l.texto(3 * cw, y(n), c.codigo.trimmed(), cuerpo);
            l.texto(22 * cw, y(n), c.detalle.trimmed(), cuerpo);
            n += 2;
            for (const FilaSaldo& f : c.filas) {
                if (!cabe(n)) nuevaPagina();
                l.texto(22 * cw, y(n), f.etiqueta, cuerpo);
                montos(n, f.saldo, f.ajustado, f.diferencia);
                ++n;
            }
            if (!cabe(n)) nuevaPagina();
            const QString cifras = informes::Lienzo::cifras();
            // The rule over the total sits between the last row and the total line.
            l.regla(55 * cw, l.entre(y(n - 1), cifras, cuerpo, y(n), cifras, cuerpo), 108 * cw);
            montos(n, c.saldo, c.ajustado, c.diferencia);
            // The total is underlined from column 3 to column 108; the blank line that follows
            // separates the accounts.
            l.linea(3 * cw, y(n) + lh / 3.0, 108 * cw, y(n) + lh / 3.0);
            n += 2;
            // When fila() reports false, drawing stops after the current account.
            if (!l.fila()) return;
        }
    });
}

// ---- workbook ---------------------------------------------------------------------

informes::Exportado saldosAjustadosXml(const informes::Ejercicio& e, const QString& ruta) {
    const SaldosAjustados s = saldosAjustados(e);
    // A refusal still yields the xlsx path, with the reason as text and no workbook written.
    if (!s.ok()) {
        informes::Exportado x;
        x.ruta = informes::rutaXlsx(ruta);
        // The listings' exports tell their refusals as text.
        x.error = mensaje(s.razon).texto;
        return x;
    }
    informes::Libro x(e, ruta, QStringLiteral("Saldos Ajustados"), QStringLiteral("Saldos Ajustados"));
    // The titles take the rows above 2, where the accounts start.
    x.s->WriteColumnTitles({"Codigo", "Detalle/Mes", "Saldo", "Saldo Ajustado", "Diferencia"}, x.title);
    auto montos = [&](int row, const Monto& a, const Monto& b, const Monto& c, lxw_format* f) {
        x.s->WriteNumber(row, 2, a.real(), f);
        x.s->WriteNumber(row, 3, b.real(), f);
        x.s->WriteNumber(row, 4, c.real(), f);
    };
    int row = 2;
    for (const CuentaAjustada& c : s.cuentas) {
        QString codigo = c.codigo;
        // With sinPuntos, "1.1.01" is written as "1101".
        if (x.sinPuntos) codigo.remove(QLatin1Char('.'));
        x.s->WriteString(row, 0, codigo, x.header);
        x.s->WriteString(row, 1, c.detalle, x.header);
        ++row;
        for (const FilaSaldo& f : c.filas) {
            x.s->WriteString(row, 1, f.etiqueta);
            montos(row, f.saldo, f.ajustado, f.diferencia, x.money);
            ++row;
        }
        x.s->WriteString(row, 0, QStringLiteral("Total cuenta"));
        montos(row, c.saldo, c.ajustado, c.diferencia, x.total);
        // One blank row is left between accounts.
        row += 2;
    }
    x.s->SetColumnWidth(0, 1, 30);
    x.s->SetColumnWidth(2, 5, 20);
    return x.cerrar();
}

}  // namespace inflation
