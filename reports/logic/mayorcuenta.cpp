/*
 * Reads one account's ledger from the asimovim lines table, the asientos entries table and the
 * planctas chart, and finds accounts with lines on either side of a code. mayorDeCuenta walks the
 * lines in account order to find each entry touching the account, then looks up all of that
 * entry's lines by id and sums those on the account into a debit and a credit. It also reads the
 * entry's number, date and detail. Each function opens its own cursors.
 */
#include "mayorcuenta.h"

#include "campos.h"
#include "dbserver.h"
#include "tablas.h"

#include <QSet>

namespace informes {

using tablas::numero;
using tablas::texto;

// When contribuido is false the text is "0", whatever the amount holds.
QString montoPantalla(Centavos importe, bool contribuido) {
    return contribuido ? importe.impreso() : QStringLiteral("0");
}

bool tieneMovimientos(const QString& carpeta, const QString& codigo) {
    // A blank code answers false before any table is opened.
    if (codigo.trimmed().isEmpty()) return false;
    auto t = tablas::abrirParaLeer(carpeta, QStringLiteral("asimovim"));
    t->setOrder(QStringLiteral("cuenta"));
    // Padded to the field, so a summary code never finds its children's lines.
    const bool hay = t->seek(codigo.trimmed().leftJustified(15)) && numero(t->get(campos::asimovim::ID)) > 0;
    t->close();
    return hay;
}

LedgerCuenta mayorDeCuenta(const QString& carpeta, const QString& codigo) {
    LedgerCuenta m;
    m.codigo = codigo.trimmed();
    auto movs = tablas::abrirParaLeer(carpeta, QStringLiteral("asimovim"));
    // A second cursor on the same table, ordered by id, so seeking an entry's lines never moves
    // the account-ordered walk of movs.
    auto lineas = tablas::abrirParaLeer(carpeta, QStringLiteral("asimovim"));
    auto asientos = tablas::abrirParaLeer(carpeta, QStringLiteral("asientos"));
    auto plan = tablas::abrirParaLeer(carpeta, QStringLiteral("planctas"));
    plan->setOrder(QStringLiteral("codigo"));
    // The account's detail stays empty when the code is not in the chart.
    if (tablas::buscarCodigo(*plan, m.codigo)) m.detalle = texto(plan->get(campos::planctas::DETALLE));
    movs->setOrder(QStringLiteral("cuenta"));
    lineas->setOrder(QStringLiteral("id"));
    asientos->setOrder(QStringLiteral("id"));
    QSet<qint64> vistos;
    if (movs->seek(m.codigo.leftJustified(15))) {
        for (; !movs->Eof() && texto(movs->get(campos::asimovim::CUENTA)) == m.codigo; movs->skip(1)) {
            const qint64 id = numero(movs->get(campos::asimovim::ID));
            // An entry with several lines on the account gives one row, at its first line; ids of
            // 0 or less are skipped.
            if (id <= 0 || vistos.contains(id)) continue;
            vistos.insert(id);
            FilaCuenta f;
            f.id = id;
            if (lineas->seek(qlonglong(id))) {
                // All of the entry's lines on this account are summed, unnetted: lines of +100.00
                // and -30.00 give a debe of 100.00 and a haber of 30.00, with both flags set.
                for (; !lineas->Eof() && numero(lineas->get(campos::asimovim::ID)) == id; lineas->skip(1)) {
                    if (texto(lineas->get(campos::asimovim::CUENTA)) != m.codigo) continue;
                    const Centavos v = Centavos::deCampo(lineas->get(campos::asimovim::IMPORTE));
                    if (v > Centavos()) {
                        f.debe += v;
                        f.conDebe = true;
                    } else if (v < Centavos()) {
                        // The haber is kept positive.
                        f.haber -= v;
                        f.conHaber = true;
                    }
                }
            }
            // With no matching entry, the row keeps number 0, a null date and an empty detail.
            if (asientos->seek(qlonglong(id))) {
                f.numero = int(numero(asientos->get(campos::asientos::NUMERO)));
                f.fecha = asientos->get(campos::asientos::FECHA).toDate();
                f.detalle = texto(asientos->get(campos::asientos::DETALLE));
            }
            m.debe += f.debe;
            m.haber += f.haber;
            m.filas << f;
        }
    }
    return m;
}

QString cuentaVecina(const QString& carpeta, const QString& codigo, bool siguiente) {
    auto t = tablas::abrirParaLeer(carpeta, QStringLiteral("asimovim"));
    t->setOrder(QStringLiteral("cuenta"));
    const QString actual = codigo.trimmed();
    QString vecina;
    // Code order on the tag: the nearest account with a live line on either side.
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        const QString c = texto(t->get(campos::asimovim::CUENTA));
        // Lines with a blank code or an id of 0 or less do not count as live.
        if (c.isEmpty() || numero(t->get(campos::asimovim::ID)) <= 0) continue;
        // Going forward, the first greater code is the answer. Going back, the last smaller code
        // is kept until the first code at or past the current one ends the scan.
        if (siguiente && c > actual) {
            vecina = c;
            break;
        }
        if (!siguiente && c < actual) vecina = c;
        if (!siguiente && c >= actual) break;
    }
    t->close();
    return vecina;
}

}  // namespace informes
