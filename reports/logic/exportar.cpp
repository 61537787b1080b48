/*
 * Builds the save path offered for an export, then writes the chart of accounts, the journal, the
 * ledger and the trial balance as xlsx sheets through Libro. Each export first compares the rows
 * it needs with excel::maxFilas and answers noCabe before any file is created. After that it
 * writes rows from row 2 or 3 on, calling x.fila before each group of rows; that call reports
 * progress through avance and may stop the loop. filasDelLibro and filasDelMayor supply those row
 * counts, either from record counts as a cheap bound or, when the bound is too large, from an
 * exact walk.
 */
#include "exportar.h"

#include "campos.h"
#include "libroxlsx.h"

#include "conventions.h"
#include "dbserver.h"
#include "engine/cdx.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "tablas.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace informes {

QString rutaXlsx(const QString& elegida) {
    // "a.xlsx" is kept as it is, "libro.XML" becomes "libro.xlsx" and "libro" becomes
    // "libro.xlsx".
    if (elegida.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)) return elegida;
    if (elegida.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) return elegida.left(elegida.size() - 4) + ".xlsx";
    return elegida + QStringLiteral(".xlsx");
}

// Makes a name usable as part of a file name. Slashes become '-', control and format characters
// are dropped, and leading dots and outer spaces are removed. For example, " .a/b " becomes
// "-a-b"? No: " .a/b " becomes ".a-b" and then "a-b". A name made only of dots gives an empty
// string.
QString componenteSeguro(const QString& nombre) {
    QString out;
    for (const QChar ch : nombre) {
        if (ch == '/' || ch == '\\') out += '-';
        else if (ch.category() == QChar::Other_Control || ch.category() == QChar::Other_Format) continue;
        else out += ch;
    }
    out = out.trimmed();
    while (out.startsWith('.')) out.remove(0, 1);
    return out.trimmed();
}

QString carpetaPropuesta(const QString& documentos, const QString& inicio) {
    // The documents folder is used only when it is given and exists as a folder; otherwise inicio
    // is used.
    return !documentos.isEmpty() && QFileInfo(documentos).isDir() ? documentos : inicio;
}

QString rutaPropuesta(const QString& carpeta, const QString& titulo, const QString& cliente) {
    // Only the client part is cleaned; the title is used as given. For example, "/home/x", "Mayor"
    // and "A/B" give "/home/x/Mayor - A-B".
    return carpeta + QStringLiteral("/") + titulo + QStringLiteral(" - ") + componenteSeguro(cliente);
}

Exportado planctasXml(const Ejercicio& e, const QString& ruta, const Avance& avance) {
    const QVector<FilaPlan> plan = planDeCuentas(e);
    // Two heading rows plus one row per account.
    if (2 + plan.size() > excel::maxFilas()) return noCabe(ruta);
    Libro x(e, ruta, QStringLiteral("Plan de cuentas"), QStringLiteral("Plan de Cuentas"));
    x.s->WriteColumnTitles({"Codigo", "Detalle", "Alias"}, x.title);
    int row = 2;
    for (const FilaPlan& f : plan) {
        // When fila refuses a row, the loop stops and the book is closed with the rows written so
        // far.
        if (!x.fila(avance, row, 2 + plan.size())) break;
        x.s->WriteString(row, 0, x.codigo(f.codigo));
        x.s->WriteString(row, 1, f.detalle.trimmed());
        x.s->WriteString(row, 2, QString::number(f.alias));
        ++row;
    }
    x.s->SetColumnWidth(0, 1, 30);
    x.s->SetColumnWidth(2, 5, 8);
    return x.cerrar();
}

Exportado libroXml(const Ejercicio& e, const QString& ruta, const RangoLibro& r, const Avance& avance) {
    const qint64 filas = filasDelLibro(e, r);
    if (filas > excel::maxFilas()) return noCabe(ruta);
    Libro x(e, ruta, QStringLiteral("Libro diario"), QStringLiteral("Libro Diario"));
    x.s->WriteColumnTitles({"Asiento", "Fecha", "Descripción", "Cuenta", "Nombre", "Detalle", "Debe", "Haber"}, x.title);
    int row = 2;
    // Each entry's TOTAL row shows the sums so far, not that entry's own sums. If entry 1 has 100
    // in debe and entry 2 has 50, the second TOTAL shows 150.
    Centavos debe, haber;  // running over the whole export
    recorrerLibro(e, r, Orden::Planilla, [&](const AsientoLibro& a) {
        if (!x.fila(avance, row, filas)) return false;
        x.s->WriteNumber(row, 0, a.numero);
        x.s->WriteString(row, 1, fechaCorta(a.fecha));
        x.s->WriteString(row, 2, a.detalle);
        for (const LineaLibro& l : a.lineas) {
            x.s->WriteString(row, 3, x.codigo(l.cuenta));
            x.s->WriteString(row, 4, l.nombre);
            x.s->WriteString(row, 5, l.detalle);
            // Positive amounts go to Debe. Everything else, including zero, goes to Haber with its
            // sign flipped.
            if (l.importe > Centavos()) {
                x.monto(row, 6, l.importe, x.money);
                debe += l.importe;
            } else {
                x.monto(row, 7, -l.importe, x.money);
                haber -= l.importe;
            }
            ++row;
        }
        x.s->WriteString(row, 5, QStringLiteral("TOTAL"), x.header);
        x.monto(row, 6, debe, x.total);
        x.monto(row, 7, haber, x.total);
        ++row;
        return true;
    });
    x.s->SetColumnWidth(0, 1, 8);
    x.s->SetColumnWidth(2, 2, 25);
    x.s->SetColumnWidth(3, 3, 15);
    x.s->SetColumnWidth(4, 7, 25);
    return x.cerrar();
}

Exportado mayorXml(const Ejercicio& e, const QString& ruta, const RangoMayor& r, const Avance& avance) {
    const qint64 filas = filasDelMayor(e, r);
    if (filas > excel::maxFilas()) return noCabe(ruta);
    Libro x(e, ruta, QStringLiteral("Mayor"), QStringLiteral("Mayor"));
    x.s->WriteColumnTitles({"Cuenta", "Nombre", "Fecha", "Asiento", "Detalle", "Debe", "Haber", "Saldo"}, x.title);
    int row = 2;
    recorrerMayor(e, r, Orden::Planilla, [&](const CuentaMayor& c) {
        if (!x.fila(avance, row, filas)) return false;
        x.s->WriteString(row, 0, x.codigo(c.codigo), x.header);
        x.s->WriteString(row, 1, c.detalle, x.header);
        // The opening row is written only for a non-zero opening balance, which matches the count
        // in filasDelMayor.
        if (c.saldoInicial != Centavos()) {
            x.s->WriteString(row, 4, QStringLiteral("Saldo inicial"));
            x.monto(row, 7, c.saldoInicial, x.money);
            ++row;
        }
        for (const LineaMayor& l : c.lineas) {
            x.s->WriteString(row, 2, fechaCorta(l.fecha));
            x.s->WriteNumber(row, 3, l.numero);
            x.s->WriteString(row, 4, l.detalle);
            if (l.importe > Centavos()) x.monto(row, 5, l.importe, x.money);
            else x.monto(row, 6, -l.importe, x.money);
            x.monto(row, 7, l.saldo, x.money);
            ++row;
        }
        x.s->WriteString(row, 4, QStringLiteral("TOTAL"), x.header);
        x.monto(row, 5, c.debe, x.total);
        x.monto(row, 6, c.haber, x.total);
        x.monto(row, 7, c.saldo(), x.total);
        ++row;
        return true;
    });
    x.s->SetColumnWidth(0, 0, 15);
    x.s->SetColumnWidth(1, 1, 25);
    x.s->SetColumnWidth(2, 3, 8);
    x.s->SetColumnWidth(4, 4, 35);
    x.s->SetColumnWidth(5, 7, 15);
    return x.cerrar();
}

Exportado balanceXml(const Ejercicio& e, const QString& ruta, const OpcionesBalance& o, const Avance& avance) {
    const Balance b = balance(e, o);
    // Two heading rows and two title rows, one row per account, a blank row and a totals row.
    if (5 + b.cuentas.size() > excel::maxFilas()) return noCabe(ruta);
    Libro x(e, ruta, QStringLiteral("Balance"), QStringLiteral("Balance"));
    if (o.conMes) {
        x.s->WriteColumnTitles({"Cuenta", "Nombre",
                                QStringLiteral("TOTALES DEL MES (%1 %2)").arg(b.nombreMes, b.anioTexto), "", "",
                                "TOTALES DEL EJERCICIO", "", ""},
                               x.title);
        x.s->WriteColumnTitles({"", "", "Debe", "Haber", "Saldo", "Debe", "Haber", "Saldo"}, x.title);
    } else {
        x.s->WriteColumnTitles({"Cuenta", "Nombre", "TOTALES DEL EJERCICIO", "", ""}, x.title);
        x.s->WriteColumnTitles({"", "", "Debe", "Haber", "Saldo"}, x.title);
    }
    // With the month, columns 2 to 4 hold the month's debe, haber and balance, and columns 5 to 7
    // the year's; without it, the year's take columns 2 to 4. Each balance is debe minus haber.
    auto montos = [&](int row, Centavos dm, Centavos hm, Centavos da, Centavos ha, lxw_format* f) {
        int col = 2;
        if (o.conMes) {
            x.monto(row, col++, dm, f);
            x.monto(row, col++, hm, f);
            x.monto(row, col++, dm - hm, f);
        }
        x.monto(row, col++, da, f);
        x.monto(row, col++, ha, f);
        x.monto(row, col++, da - ha, f);
    };
    int row = 3;
    for (const CuentaBalance& c : b.cuentas) {
        if (!x.fila(avance, row, 5 + b.cuentas.size())) break;
        // Accounts with subaccounts are shown in the heading and total styles.
        const bool resumen = c.subcuentas > 0;
        x.s->WriteString(row, 0, x.codigo(c.codigo), resumen ? x.header : nullptr);
        x.s->WriteString(row, 1, c.nombre, resumen ? x.header : nullptr);
        montos(row, c.debeMes, c.haberMes, c.debeAnio, c.haberAnio, resumen ? x.total : x.money);
        ++row;
    }
    // One blank row separates the accounts from the grand totals.
    ++row;
    montos(row, b.debeMes, b.haberMes, b.debeAnio, b.haberAnio, x.total);
    x.s->SetColumnWidth(0, 0, 15);
    x.s->SetColumnWidth(1, 7, 25);
    return x.cerrar();
}

namespace {

// The table's record count, used only to bound the number of rows.
qint64 registros(const Ejercicio& e, const QString& tabla) {
    auto t = tablas::abrirParaLeer(e.carpeta(), tabla);
    const qint64 n = t->RecCount();
    t->close();
    return n;
}

}  // namespace

qint64 filasDelLibro(const Ejercicio& e, const RangoLibro& r) {
    // Two heading rows, then an entry's lines and its total.
    const qint64 cota = 2 + registros(e, QStringLiteral("asientos")) + registros(e, QStringLiteral("asimovim"));
    // The bound counts every entry's TOTAL row and every line, whatever the range. When it already
    // fits, it is returned as it is, even though it can be larger than the real count.
    if (cota <= excel::maxFilas()) return cota;
    // The entries listed, by id (an id twice lists its lines twice), then their
    // lines from the keys of tag iditem alone, which begin with the id.
    QHash<qint64, int> listados;
    qint64 filas = 2;
    {
        auto asientos = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asientos"));
        for (asientos->goTop(); !asientos->Eof(); asientos->skip(1)) {
            const int numero = int(tablas::numero(asientos->get(campos::asientos::NUMERO)));
            // Entries numbered zero or below are never counted.
            if (numero <= 0) continue;
            if (r.porFecha) {
                const QDate fecha = asientos->get(campos::asientos::FECHA).toDate();
                if (fecha < r.desde || fecha > r.hasta) continue;
            } else if (numero < r.numDesde || numero > r.numHasta) {
                continue;
            }
            // The id's tally is incremented, so an id that appears twice adds its lines twice.
            ++listados[tablas::numero(asientos->get(campos::asientos::ID))];
            ++filas;
        }
        asientos->close();
    }
    auto movs = tablas::abrirParaLeer(e.carpeta(), QStringLiteral("asimovim"));
    engine::TableIndex* indices = movs && movs->table() ? movs->table()->indexes() : nullptr;
    engine::CdxTag* tag = indices ? indices->findTag(QStringLiteral("iditem")) : nullptr;
    // Without the iditem tag, the bound is returned; it exceeds the limit here, so the export
    // answers noCabe.
    if (!tag) return cota;
    tag->forEach([&](const engine::IndexEntry& k) {
        // The id is read from the first 8 characters of each key, trimmed; an id that is not
        // listed adds 0.
        filas += listados.value(k.key.left(8).trimmed().toLongLong());
        return true;
    });
    movs->close();
    return filas;
}

qint64 filasDelMayor(const Ejercicio& e, const RangoMayor& r) {
    // Two heading rows, then per account an opening row, its lines and its total.
    const qint64 cota = 2 + 2 * registros(e, QStringLiteral("planctas")) + registros(e, QStringLiteral("asimovim"));
    if (cota <= excel::maxFilas()) return cota;
    qint64 filas = 2;
    recorrerMayor(e, r, Orden::Planilla, [&](const CuentaMayor& c) {
        // Counts exactly as mayorXml writes: an opening row only for a non-zero opening balance,
        // one row per line, and the total row.
        filas += (c.saldoInicial != Centavos() ? 1 : 0) + c.lineas.size() + 1;
        return true;
    });
    return filas;
}

}  // namespace informes
