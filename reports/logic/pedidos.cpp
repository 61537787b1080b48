/*
 * Turns a report page's request (the name of a paint operation and its QVariant parameters) into
 * the ranges and options of informes.h and lays the listing out with the matching layout. Each
 * reader has a writer beside it that builds the same parameter set back, so a range survives a
 * round trip through a QVariant. trazarPedido builds its row sources as lambdas that read the
 * tables anew each time the layout calls them, so every measuring and drawing pass reads afresh.
 * documento runs the same dispatch into a Documento through documentoDe.
 */
#include "pedidos.h"

#include "campos.h"
#include "fieldlimits.h"

#include <QVariantHash>
#include <QVariantList>
#include <algorithm>

namespace informes {

// Only an exact "id" in the third place selects entry numbers; a missing or other third element
// gives a date range, and missing first or second elements read as invalid dates or 0.
RangoLibro rangoLibro(const QVariant& p) {
    const QVariantList l = p.toList();
    RangoLibro r;
    r.porFecha = l.value(2).toString() != QLatin1String("id");
    if (r.porFecha) {
        r.desde = l.value(0).toDate();
        r.hasta = l.value(1).toDate();
    } else {
        r.numDesde = l.value(0).toInt();
        r.numHasta = l.value(1).toInt();
    }
    return r;
}

// Writes the kind tag that rangoLibro reads back, so rangoLibro(parametrosLibro(r)) gives a range
// of the same kind and bounds.
QVariant parametrosLibro(const RangoLibro& r) {
    if (r.porFecha) return QVariantList{r.desde, r.hasta, QStringLiteral("fecha")};
    return QVariantList{r.numDesde, r.numHasta, QStringLiteral("id")};
}

// Missing elements read as empty codes and month 0, which the layout takes as no month (it is
// given r.mes > 0).
RangoMayor rangoMayor(const QVariant& p) {
    const QVariantList l = p.toList();
    return RangoMayor{l.value(0).toString(), l.value(1).toString(), l.value(2).toInt()};
}

QVariant parametrosMayor(const RangoMayor& r) { return QVariantList{r.desde, r.hasta, r.mes}; }

OpcionesBalance opcionesBalance(const QVariant& p) {
    const QVariantHash h = p.toHash();
    OpcionesBalance o;
    o.desde = h.value("cDesde").toString();
    o.hasta = h.value("cHasta").toString();
    o.mes = h.value("nMes").toInt();
    // A missing "nColumnas" also reads as 0, so month and year columns are the default;
    // {"nColumnas": 1} gives year columns only.
    o.conMes = h.value("nColumnas").toInt() == 0;
    o.sinCierre = h.value("lSinCierre").toBool();
    return o;
}

QVariant parametrosBalance(const OpcionesBalance& o) {
    return QVariantHash{{"cDesde", o.desde},
                        {"cHasta", o.hasta},
                        {"nMes", o.mes},
                        {"nColumnas", o.conMes ? 0 : 1},
                        {"lSinCierre", o.sinCierre}};
}

// An unknown name sends nothing to `salida` and returns a default Trazado: scale 1, one page,
// complete.
Trazado trazarPedido(const Ejercicio& e, const Pedido& p, const Hoja& h, const Metricas& m, Salida& salida,
                     const Avance& avance, QVector<qint64>* sinAsiento) {
    const QString cliente = clienteDe(e).nombre;
    if (p.informe == QLatin1String("pintaPlan"))
        return trazarPlan(filasDe(planDeCuentas(e)), cliente, h, m, salida, avance);
    if (p.informe == QLatin1String("pintaLibro")) {
        const RangoLibro r = rangoLibro(p.parametros);
        const Nombres nombres = nombresDeCuentas(e);
        // The lambdas hold e, r and nombres by reference; they are only called inside trazarLibro
        // below, while these locals live.
        const Filas<AsientoLibro> asientos = [&](const std::function<bool(const AsientoLibro&)>& cada) {
            recorrerLibro(e, r, Orden::Impresion, cada, &nombres);
        };
        // The measuring pass reads the same entries in the same order but without their lines.
        CabecerasLibro cabeceras;
        cabeceras.asientos = [&](const std::function<bool(const AsientoLibro&)>& cada) {
            recorrerLibro(e, r, Orden::Impresion, cada, &nombres, Lectura::SinLineas);
        };
        // A line's code is as long as its field allows, whether the chart has it
        // or not; its name is one of the chart's.
        cabeceras.largoCuenta = fieldlimits::limitOf(QStringLiteral("asimovim"), campos::asimovim::CUENTA).maxLength;
        // An empty chart leaves largoNombre at 0.
        for (const QString& n : nombres) cabeceras.largoNombre = std::max(cabeceras.largoNombre, int(n.size()));
        return trazarLibro(asientos, textoRango(r), cliente, h, m, salida, avance, &cabeceras);
    }
    if (p.informe == QLatin1String("pintaMayor")) {
        const RangoMayor r = rangoMayor(p.parametros);
        const Filas<CuentaMayor> cuentas = [&](const std::function<bool(const CuentaMayor&)>& cada) {
            // Each pass writes `sinAsiento` again, so after the layout returns it holds what the
            // last pass found.
            const Mayor may = recorrerMayor(e, r, Orden::Impresion, cada);
            if (sinAsiento) *sinAsiento = may.sinAsiento;
        };
        return trazarMayor(cuentas, r.mes > 0, cliente, h, m, salida, avance);
    }
    if (p.informe == QLatin1String("pintaBalance")) {
        const OpcionesBalance o = opcionesBalance(p.parametros);
        // The trial balance is computed whole once, not read as a row source per pass.
        return trazarBalance(balance(e, o), o.conMes, cliente, h, m, salida, avance);
    }
    return Trazado();
}

Documento documento(const Ejercicio& e, const Pedido& p, const Hoja& h, const Metricas& m,
                    QVector<qint64>* sinAsiento) {
    return documentoDe([&](Salida& s) { return trazarPedido(e, p, h, m, s, {}, sinAsiento); });
}

QString tituloDe(const QString& informe) {
    if (informe == QLatin1String("pintaPlan")) return QStringLiteral("Plan de cuentas");
    if (informe == QLatin1String("pintaLibro")) return QStringLiteral("Libro diario");
    if (informe == QLatin1String("pintaMayor")) return QStringLiteral("Mayor");
    if (informe == QLatin1String("pintaBalance")) return QStringLiteral("Balance");
    if (informe == QLatin1String("pintaSaldosAjustados")) return QStringLiteral("Saldos ajustados");
    return QString();
}

}  // namespace informes
