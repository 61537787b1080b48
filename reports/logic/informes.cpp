/*
 * Reads a fiscal year's tables (periodo, usuario, planctas, asientos, asimovim and balance or
 * _balance) through read-only opens, and turns their records into the rows of the chart, journal
 * book, ledgers and trial balance. Each reader sets an index tag, then seeks or walks it. The
 * journal and ledger walks hand one entry or account at a time to a callback, and libroDiario and
 * mayor just collect what they are handed. The trial balance adds its month records into
 * per-account totals, then into grand totals.
 */
#include "informes.h"

#include "campos.h"
#include "centavos.h"
#include "conventions.h"
#include "dbserver.h"
#include "tablas.h"
#include "mes.h"
#include "totales.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace informes {

using tablas::numero;
using tablas::texto;

// The client number becomes a folder name: programa "/p" with cliente 12 gives "/p/12", and
// carpeta() with periodo 3 gives "/p/12/3".
QString Ejercicio::carpetaCliente() const { return QDir(programa).filePath(QString::number(cliente)); }
QString Ejercicio::carpeta() const { return QDir(carpetaCliente()).filePath(QString::number(periodo)); }

// Finds the year's record by its number in the client's folder. When there is none, hallado stays
// false and both dates stay invalid, so mesesDelEjercicio returns nothing and recorrerMayor and
// balance find no months.
Fechas fechasDe(const Ejercicio& e) {
    Fechas f;
    auto t = tablas::abrirParaLeer(e.carpetaCliente(), QStringLiteral("periodo"));
    t->setOrder(QStringLiteral("periodo"));
    if (t->seek(qlonglong(e.periodo))) {
        f.hallado = true;
        f.inicio = t->get(campos::periodo::FECHAINI).toDate();
        f.fin = t->get(campos::periodo::FECHAFIN).toDate();
        f.cerrado = t->get(campos::periodo::CERRADO).toBool();
    }
    t->close();
    return f;
}

// An unknown client gives an empty name and dotted codes (sinPuntos false).
Cliente clienteDe(const Ejercicio& e) {
    Cliente c;
    auto t = tablas::abrirParaLeer(e.programa, QStringLiteral("usuario"));
    t->setOrder(QStringLiteral("id"));
    if (t->seek(qlonglong(e.cliente))) {
        c.nombre = texto(t->get(campos::usuario::NOMBRE));
        c.sinPuntos = t->get(campos::usuario::LSINPUNTOS).toBool();
    }
    t->close();
    return c;
}

// With ancho 8, a 5-character text gets three leading spaces, and a 9-character text becomes
// "********". A column never grows to fit an amount.
QString importeEnCampo(Centavos importe, int ancho) {
    const QString t = importe.impreso();
    return t.size() > ancho ? QString(ancho, '*') : t.rightJustified(ancho);
}

// An invalid date prints as empty, so a date range with no dates reads "Desde el  al ".
QString fechaCorta(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd-MM-yy")) : QString(); }

// The months start on the first of inicio's month, and the loop keeps going while that first day
// is not after fin. From 15-07-2023 to 30-06-2024 this gives the twelve firsts from 01-07-2023 to
// 01-06-2024.
QVector<QDate> mesesDelEjercicio(const QDate& inicio, const QDate& fin) {
    QVector<QDate> out;
    if (!inicio.isValid() || !fin.isValid()) return out;
    for (QDate d(inicio.year(), inicio.month(), 1); d <= fin; d = d.addMonths(1)) out << d;
    return out;
}


// ---- chart ----------------------------------------------------------------------

QVector<FilaPlan> planDeCuentas(const Ejercicio& e) {
    QVector<FilaPlan> out;
    auto t = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("planctas"));
    t->setOrder(QStringLiteral("codigo"));
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        FilaPlan f;
        f.codigo = texto(t->get(campos::planctas::CODIGO));
        // Blank records (empty code) are skipped. The code is trimmed, but the detail is kept as
        // stored.
        if (f.codigo.isEmpty()) continue;
        f.detalle = t->get(campos::planctas::DETALLE).toString();
        f.nivel = int(numero(t->get(campos::planctas::NIVEL)));
        f.alias = int(numero(t->get(campos::planctas::ALIAS)));
        f.subcuentas = int(numero(t->get(campos::planctas::SUBCUENTAS)));
        out << f;
    }
    t->close();
    return out;
}

Nombres nombresDeCuentas(const Ejercicio& e) {
    Nombres out;
    auto plan = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("planctas"));
    plan->setOrder(QStringLiteral("codigo"));
    for (plan->goTop(); !plan->Eof(); plan->skip(1)) {
        const QString code = texto(plan->get(campos::planctas::CODIGO));
        // In code order the first record of a duplicated code wins, because later ones are not
        // inserted.
        if (!code.isEmpty() && !out.contains(code)) out.insert(code, texto(plan->get(campos::planctas::DETALLE)));
    }
    plan->close();
    return out;
}

// ---- journal book ---------------------------------------------------------------

LibroDiario libroDiario(const Ejercicio& e, const RangoLibro& r, Orden orden) {
    LibroDiario libro;
    // The callback always answers true, so the whole range is collected.
    libro.rango = recorrerLibro(e, r, orden, [&](const AsientoLibro& a) {
        libro.asientos << a;
        return true;
    });
    return libro;
}

QString textoRango(const RangoLibro& r) {
    return r.porFecha ? QStringLiteral("Desde el %1 al %2").arg(fechaCorta(r.desde), fechaCorta(r.hasta))
                      : QStringLiteral("Desde el asiento %1 al %2").arg(r.numDesde).arg(r.numHasta);
}

QString recorrerLibro(const Ejercicio& e, const RangoLibro& r, Orden orden,
                      const std::function<bool(const AsientoLibro&)>& cada, const Nombres* nombres,
                      Lectura lectura) {
    const QString rango = textoRango(r);
    Nombres propios;
    // The chart is read only when lines will be read. SinLineas never touches `nombres`. `propios`
    // lives until the walk ends, so the pointer into it stays valid.
    if (!nombres && lectura == Lectura::Completa) {
        propios = nombresDeCuentas(e);
        nombres = &propios;
    }
    auto asientos = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asientos"));
    auto movs = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asimovim"));
    // In id order, a seek lands on an entry's first line and its other lines follow, until the ID
    // changes.
    movs->setOrder(QStringLiteral("id"));
    asientos->setOrder(orden == Orden::Impresion ? QStringLiteral("fechanumero") : QStringLiteral("fecha"));
    for (asientos->goTop(); !asientos->Eof(); asientos->skip(1)) {
        AsientoLibro a;
        a.numero = int(numero(asientos->get(campos::asientos::NUMERO)));
        a.fecha = asientos->get(campos::asientos::FECHA).toDate();
        // Blank records (number 0) are skipped. Both range ends are inclusive, so numDesde 5 to
        // numHasta 9 lists entries 5 through 9.
        if (a.numero <= 0) continue;
        if (r.porFecha ? (a.fecha < r.desde || a.fecha > r.hasta) : (a.numero < r.numDesde || a.numero > r.numHasta))
            continue;
        a.id = numero(asientos->get(campos::asientos::ID));
        a.detalle = texto(asientos->get(campos::asientos::DETALLE));
        a.debe = Centavos::deCampo(asientos->get(campos::asientos::DEBE));
        a.haber = Centavos::deCampo(asientos->get(campos::asientos::HABER));
        // If the seek finds no lines, the entry is still handed to `cada`, with no lines.
        if (lectura == Lectura::Completa && movs->seek(qlonglong(a.id))) {
            for (; !movs->Eof() && numero(movs->get(campos::asimovim::ID)) == a.id; movs->skip(1)) {
                LineaLibro l;
                l.item = int(numero(movs->get(campos::asimovim::ITEM)));
                l.cuenta = texto(movs->get(campos::asimovim::CUENTA));
                l.nombre = nombres->value(l.cuenta);
                l.detalle = texto(movs->get(campos::asimovim::DETALLE));
                l.importe = Centavos::deCampo(movs->get(campos::asimovim::IMPORTE));
                a.lineas << l;
            }
        }
        // A stable sort keeps record order among lines with equal items.
        if (orden == Orden::Impresion)
            std::stable_sort(a.lineas.begin(), a.lineas.end(),
                             [](const LineaLibro& x, const LineaLibro& y) { return x.item < y.item; });
        // When `cada` stops the walk, the range text is still returned.
        if (!cada(a)) break;
    }
    return rango;
}

// ---- ledgers ----------------------------------------------------------------------

Mayor mayor(const Ejercicio& e, const RangoMayor& r, Orden orden) {
    QVector<CuentaMayor> cuentas;
    Mayor m = recorrerMayor(e, r, orden, [&](const CuentaMayor& c) {
        cuentas << c;
        return true;
    });
    // recorrerMayor hands accounts out but keeps none, so the collected list is attached here.
    m.cuentas = cuentas;
    return m;
}

Mayor recorrerMayor(const Ejercicio& e, const RangoMayor& r, Orden orden,
                    const std::function<bool(const CuentaMayor&)>& cada) {
    Mayor m;
    const Fechas f = fechasDe(e);
    m.porMes = r.mes > 0;
    // Month mode ends the period one day before the same day next month: from 01-03, hasta is
    // 31-03. A month key outside the year returns the empty result before any table is opened.
    if (m.porMes) {
        m.desde = conventions::mesEnEjercicio(r.mes, f.inicio, f.fin);
        if (!m.desde.isValid()) return m;
        m.hasta = m.desde.addMonths(1).addDays(-1);
    } else {
        m.desde = f.inicio;
        m.hasta = f.fin;
    }
    auto plan = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("planctas"));
    auto movs = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asimovim"));
    auto asientos = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asientos"));
    plan->setOrder(QStringLiteral("codigo"));
    movs->setOrder(QStringLiteral("cuentafecha"));
    asientos->setOrder(QStringLiteral("id"));
    const QString desde = r.desde.trimmed(), hasta = r.hasta.trimmed();
    // The walk begins at `desde` and stops at the first code above `hasta`. Codes are compared as
    // text.
    for (plan->seek(desde, true); !plan->Eof(); plan->skip(1)) {
        const QString code = texto(plan->get(campos::planctas::CODIGO));
        if (code.isEmpty()) continue;
        if (code > hasta) break;
        CuentaMayor c;
        c.codigo = code;
        c.detalle = plan->get(campos::planctas::DETALLE).toString();
        // The code padded to its field's width, so 1.1 never finds 1.1.01's lines.
        const QString clave = code.leftJustified(15);
        // An account with no lines at all is skipped in both orders.
        if (!movs->seek(clave)) continue;
        bool enPeriodo = false;
        // Within one account, lines come by date. Lines before the period build the opening
        // balance, and the first line after the period ends the account.
        for (; !movs->Eof() && texto(movs->get(campos::asimovim::CUENTA)) == code; movs->skip(1)) {
            const QDate fecha = movs->get(campos::asimovim::FECHA).toDate();
            const Centavos imp = Centavos::deCampo(movs->get(campos::asimovim::IMPORTE));
            // Lines with id 0 or less are left out.
            if (numero(movs->get(campos::asimovim::ID)) <= 0) continue;
            if (fecha < m.desde) {
                c.saldoInicial += imp;
                continue;
            }
            if (fecha > m.hasta) break;
            enPeriodo = true;
            LineaMayor l;
            l.id = numero(movs->get(campos::asimovim::ID));
            l.fecha = fecha;
            l.importe = imp;
            const QString detLinea = texto(movs->get(campos::asimovim::DETALLE));
            if (asientos->seek(qlonglong(l.id))) {
                l.numero = int(numero(asientos->get(campos::asientos::NUMERO)));
                l.detalle = texto(asientos->get(campos::asientos::DETALLE)) + QStringLiteral(" - ") + detLinea;
            } else {
                l.conAsiento = false;
                l.detalle = QStringLiteral(" - ") + detLinea;
                // For print, a line whose entry header is missing is reported by id. It adds
                // nothing to the balances or totals.
                if (orden == Orden::Impresion) {
                    m.sinAsiento << l.id;
                    continue;
                }
            }
            c.lineas << l;
        }
        // The whole year has no opening balance, even if earlier-dated lines were summed above.
        if (!m.porMes) c.saldoInicial = Centavos();
        if (orden == Orden::Impresion) {
            // Print keeps only accounts with period lines. The workbook also keeps an account with
            // no period lines when its opening balance is not zero.
            if (!enPeriodo) continue;
            std::stable_sort(c.lineas.begin(), c.lineas.end(), [](const LineaMayor& x, const LineaMayor& y) {
                return x.fecha != y.fecha ? x.fecha < y.fecha : x.numero < y.numero;
            });
        } else if (!enPeriodo && c.saldoInicial == Centavos()) {
            continue;
        }
        Centavos saldo = c.saldoInicial;
        // Example: opening balance 100, then lines +50 and -30. The running balances are 150 and
        // 120, debe is 50 and haber is 30, and saldo() gives 100 + 50 - 30 = 120.
        for (LineaMayor& l : c.lineas) {
            saldo += l.importe;
            l.saldo = saldo;
            (l.importe > Centavos() ? c.debe : c.haber) += l.importe > Centavos() ? l.importe : -l.importe;
        }
        if (!cada(c)) break;
    }
    return m;
}

// ---- trial balance ---------------------------------------------------------------

Balance balance(const Ejercicio& e, const OpcionesBalance& o) {
    Balance b;
    const Fechas f = fechasDe(e);
    // An invalid month leaves the month name and year empty. It also returns before any table is
    // read, with only leidoSinCierre set.
    const QDate mes = conventions::mesEnEjercicio(o.mes, f.inicio, f.fin);
    if (mes.isValid()) {
        b.nombreMes = conventions::monthName(mes.month());
        b.anioTexto = QString::number(mes.year());
    }
    // The copy before the closing entries exists only once the year is closed;
    // in an open year a stale copy left behind would show the wrong totals.
    const bool copia = o.sinCierre && f.cerrado && QFileInfo::exists(QDir(e.carpeta()).filePath("_balance.dbf"));
    b.leidoSinCierre = copia;
    if (!mes.isValid()) return b;
    auto t = tablas::abrirParaLeer(e.carpeta(), copia ? QStringLiteral("_balance") : QStringLiteral("balance"));
    auto plan = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("planctas"));
    plan->setOrder(QStringLiteral("codigo"));
    // In cuentames order, one account's month records are adjacent, so a new row starts only when
    // the code changes.
    t->setOrder(QStringLiteral("cuentames"));
    const QString desde = o.desde.trimmed(), hasta = o.hasta.trimmed();
    QString actual;
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        const QString code = texto(t->get(campos::balance::CUENTA));
        const int clave = int(numero(t->get(campos::balance::MES)));
        // Only months up to the chosen one count. With a January-to-December year and March
        // chosen, January to March add into the year columns, and only March adds into the month
        // columns.
        if (clave <= 0 || code.isEmpty() || code < desde || code > hasta) continue;
        const QDate d = conventions::mesEnEjercicio(clave, f.inicio, f.fin);
        if (!d.isValid() || d > mes) continue;
        if (code != actual || b.cuentas.isEmpty()) {
            actual = code;
            CuentaBalance c;
            c.codigo = code;
            // A code missing from the chart gets an empty name, level 0 and no subaccounts, so it
            // counts as postable in the totals.
            if (tablas::buscarCodigo(*plan, code)) {
                c.nombre = texto(plan->get(campos::planctas::DETALLE));
                c.nivel = int(numero(plan->get(campos::planctas::NIVEL)));
                c.subcuentas = int(numero(plan->get(campos::planctas::SUBCUENTAS)));
            } else {
                c.nivel = 0;
            }
            b.cuentas << c;
        }
        CuentaBalance& c = b.cuentas.last();
        const Centavos debe = Centavos::deCampo(t->get(campos::balance::DEBE)),
                       haber = Centavos::deCampo(t->get(campos::balance::HABER));
        c.debeAnio += debe;
        c.haberAnio += haber;
        if (d == mes) {
            c.debeMes += debe;
            c.haberMes += haber;
        }
    }
    // Summary accounts (subcuentas above 0) are left out of the grand totals.
    for (const CuentaBalance& c : b.cuentas) {
        if (c.subcuentas > 0) continue;
        b.debeMes += c.debeMes;
        b.haberMes += c.haberMes;
        b.debeAnio += c.debeAnio;
        b.haberAnio += c.haberAnio;
    }
    return b;
}

}  // namespace informes
