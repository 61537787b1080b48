/*
 * Checks one fiscal year folder for consistency and returns what it finds as fixed English
 * sentences. verificarEjercicio reads the year's mask, dates and closing-entry ids, then checks
 * each year table's tags. It then reads the chart, the entry headers and the lines, adding each
 * line to its header's sums and posting it to the totals it should give. Finally it compares those
 * totals with the balance table. Headers must be read before lines, which add to them, and the
 * sums are checked only after every line is in; traducirHallazgo turns each sentence into a
 * Spanish message by matching its wording, so both sets of texts must change together.
 */
#include "verificar.h"

#include "accountcodes.h"
#include "campos.h"
#include "centavos.h"
#include "chart.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "mes.h"
#include "pendiente.h"
#include "tablas.h"
#include "totales.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace journal {

using tablas::numero;
using tablas::texto;

namespace {

// The year as its client folder and its periodo row describe it.
struct DatosAnio {
    // Left empty when the client has none, which is reported.
    QString mask;
    // Invalid when the periodo row is missing; the line date check then flags only invalid dates.
    QDate ini, fin;
    // Stay 0 when unset, which no line matches, since lines with an id of 0 or less are passed
    // over before this test.
    qint64 idR = 0, idP = 0;  // the closing entries
};

struct Cab {
    int numero = 0;
    QDate fecha;
    // The header's stored totals.
    Centavos debe, haber;
    // What its lines add up to, credits as positive amounts; verificarSumas compares these with
    // debe and haber.
    Centavos sumaDebe, sumaHaber;
    int lineas = 0;
};

// What the lines give: the monthly totals they post, and the rows where the
// closing entries post gross totals instead.
struct DeLineas {
    Totales esperado;
    // Every account-and-ancestor key, per month, that a line of either closing entry posts to; for
    // those keys only the net is compared.
    QSet<Clave> brutos;
};

DatosAnio leerAnio(const QString& yearFolder, QStringList& v) {
    DatosAnio d;
    const QDir year(yearFolder);
    // The year folder sits inside the client's, which sits inside the program folder. Parent paths
    // give both, and the folder names, read as numbers, give the periodo and the client code (0
    // when not numeric).
    const QDir client(QFileInfo(year.absolutePath()).path());
    const QString programa = QFileInfo(client.absolutePath()).path();
    const int periodo = year.dirName().toInt();
    d.mask = accounts::mascaraCliente(programa, client.dirName().toInt());
    if (d.mask.isEmpty()) v << QStringLiteral("no client mask in usuario for %1").arg(client.dirName());
    // A leftover Pendiente marker is reported but does not stop the rest of the checks.
    if (Pendiente(yearFolder).existe())
        v << QStringLiteral("an operation was left unfinished (%1)").arg(Pendiente::nombre());
    // When periodo cannot be opened nothing is reported, and the dates and ids stay unset.
    if (auto p = tablas::abrirTabla(client.absolutePath(), "periodo")) {
        p->setOrder("periodo");
        if (p->seek(qlonglong(periodo))) {
            d.ini = p->get(campos::periodo::FECHAINI).toDate();
            d.fin = p->get(campos::periodo::FECHAFIN).toDate();
            d.idR = numero(p->get(campos::periodo::IDCIERRER));
            d.idP = numero(p->get(campos::periodo::IDCIERREP));
        } else {
            v << QStringLiteral("periodo has no row for %1").arg(periodo);
        }
    }
    return d;
}

// Every tag of every year table against its table.
void verificarIndices(const QString& yearFolder, QStringList& v) {
    const QDir year(yearFolder);
    // A fixed list of tables; a table whose file is absent is skipped without a finding.
    for (const char* name : {"asientos", "asimovim", "balance", "configen", "planctas", "asitipo", "movitipo"}) {
        const QString path = year.filePath(QString(name) + ".dbf");
        if (!QFileInfo::exists(path)) continue;
        try {
            engine::Table t;
            // A read-only open that fails is reported as the table being held by another
            // workstation.
            if (!t.open(path, engine::OpenMode::ReadOnly)) {
                v << QStringLiteral("%1: held by another workstation").arg(path);
                continue;
            }
            if (t.indexes())
                for (const QString& p : t.indexes()->check()) v << QStringLiteral("%1: %2").arg(name, p);
        } catch (const engine::AppError& e) {
            // The error is caught per table, so a table that cannot be read does not keep the
            // others from being checked.
            v << QStringLiteral("%1: cannot be read (%2)").arg(name, QString::fromUtf8(e.what()));
        }
    }
}

// The chart's codes, true for the postable ones.
QHash<QString, bool> imputables(const QString& yearFolder) {
    QHash<QString, bool> postable;
    if (auto plan = tablas::abrirTabla(yearFolder, "planctas"))
        for (plan->goTop(); !plan->Eof(); plan->skip(1)) {
            const QString c = texto(plan->get(campos::planctas::CODIGO));
            // Postable means no subaccounts; blank codes are skipped, and a repeated code keeps
            // its last record's value.
            if (!c.isEmpty()) postable[c] = numero(plan->get(campos::planctas::SUBCUENTAS)) == 0;
        }
    return postable;
}

// The headers by id, each id and number once.
QHash<qint64, Cab> leerCabeceras(const QString& yearFolder, QStringList& v) {
    QHash<qint64, Cab> cabs;
    QHash<int, qint64> numeros;
    if (auto a = tablas::abrirTabla(yearFolder, "asientos"))
        for (a->goTop(); !a->Eof(); a->skip(1)) {
            const qint64 id = numero(a->get(campos::asientos::ID));
            Cab c;
            c.numero = int(numero(a->get(campos::asientos::NUMERO)));
            c.fecha = a->get(campos::asientos::FECHA).toDate();
            c.debe = Centavos::deCampo(a->get(campos::asientos::DEBE));
            c.haber = Centavos::deCampo(a->get(campos::asientos::HABER));
            // A header without id that is also blank in number and totals is a free record and
            // goes unreported.
            if (id <= 0) {
                if (c.numero != 0 || c.debe != Centavos() || c.haber != Centavos())
                    v << QStringLiteral("asientos record %1: a header without id").arg(a->RecNo());
                continue;
            }
            // Only the first record of a repeated id is kept; the later one's lines add to the
            // first one's sums.
            if (cabs.contains(id)) {
                v << QStringLiteral("entry id %1 appears twice").arg(id);
                continue;
            }
            // Numbers of 0 or less are not checked for repeats. Each use replaces the id on
            // record, so a third use of a number is reported against the second id, not the first.
            if (c.numero > 0) {
                if (numeros.contains(c.numero))
                    v << QStringLiteral("entry number %1 is used by ids %2 and %3")
                             .arg(c.numero)
                             .arg(numeros[c.numero])
                             .arg(id);
                numeros[c.numero] = id;
            }
            cabs[id] = c;
        }
    return cabs;
}

// Each line against its header, the chart and the year's dates; its debit or
// credit added to its header's sums and posted to the totals it should give.
DeLineas leerLineas(const QString& yearFolder, const DatosAnio& anio, const QHash<QString, bool>& postable,
                    QHash<qint64, Cab>& cabs, QStringList& v) {
    DeLineas out;
    if (auto m = tablas::abrirTabla(yearFolder, "asimovim"))
        for (m->goTop(); !m->Eof(); m->skip(1)) {
            const qint64 id = numero(m->get(campos::asimovim::ID));
            const QString cta = texto(m->get(campos::asimovim::CUENTA));
            const Centavos imp = Centavos::deCampo(m->get(campos::asimovim::IMPORTE));
            const QDate f = m->get(campos::asimovim::FECHA).toDate();
            // As with headers, a line without id that is blank in account and amount is a free
            // record.
            if (id <= 0) {
                if (!cta.isEmpty() || imp != Centavos())
                    v << QStringLiteral("asimovim record %1: a line without id").arg(m->RecNo());
                continue;
            }
            auto it = cabs.find(id);
            // A line without a header is still checked against the chart and the year, and still
            // posted to the expected totals.
            if (it == cabs.end()) {
                v << QStringLiteral("line %1 of entry id %2 has no header").arg(m->RecNo()).arg(id);
            } else {
                ++it->lineas;
                // Debits add to sumaDebe and credits add their absolute value to sumaHaber; a zero
                // amount goes to the credit side and adds nothing.
                if (imp > Centavos()) it->sumaDebe += imp;
                else it->sumaHaber -= imp;
                if (f != it->fecha)
                    v << QStringLiteral("line %1 of entry id %2 is not dated on its entry's date").arg(m->RecNo()).arg(id);
            }
            // An account missing from the chart and one with subaccounts both read as not
            // postable.
            if (!postable.value(cta, false))
                v << QStringLiteral("line %1 of entry id %2: %3 is not a postable account of the chart")
                         .arg(m->RecNo())
                         .arg(id)
                         .arg(cta);
            // An invalid date is always reported; the range is tested only when the periodo row
            // gave a start date.
            if (!f.isValid() || (anio.ini.isValid() && (f < anio.ini || f > anio.fin)))
                v << QStringLiteral("line %1 of entry id %2 is dated outside the year").arg(m->RecNo()).arg(id);
            postear(out.esperado, cta, imp, mesClave(f), anio.mask);
            // For the closing entries, each key the line posts to is noted: the account and every
            // ancestor in that month.
            if (id == anio.idR || id == anio.idP)
                for (const QString& c : cadena(cta, anio.mask)) out.brutos.insert(Clave(c, mesClave(f)));
        }
    return out;
}

// Every entry's lines sum to zero and to its header's totals.
void verificarSumas(const QHash<qint64, Cab>& cabs, QStringList& v) {
    for (auto it = cabs.cbegin(); it != cabs.cend(); ++it) {
        // Two checks per entry: debits against credits, then both against the header; for example,
        // lines of 1000/900 under a header of 1000/1000 report a difference of 100 and a header
        // mismatch.
        if (it->sumaDebe != it->sumaHaber)
            v << QStringLiteral("entry id %1: its lines sum to %2, not zero")
                     .arg(it.key())
                     .arg((it->sumaDebe - it->sumaHaber).impreso());
        if (it->sumaDebe != it->debe || it->sumaHaber != it->haber)
            v << QStringLiteral("entry id %1: header %2/%3, lines %4/%5")
                     .arg(it.key())
                     .arg(it->debe.impreso(), it->haber.impreso(), it->sumaDebe.impreso(), it->sumaHaber.impreso());
    }
}

// balance's rows by account and month, blank rows left out, each key once.
Totales leerBalance(const QString& yearFolder, QStringList& v) {
    Totales enBalance;
    if (auto b = tablas::abrirTabla(yearFolder, "balance"))
        for (b->goTop(); !b->Eof(); b->skip(1)) {
            const Clave k(texto(b->get(campos::balance::CUENTA)), int(numero(b->get(campos::balance::MES))));
            const Movimiento m{Centavos::deCampo(b->get(campos::balance::DEBE)),
                               Centavos::deCampo(b->get(campos::balance::HABER))};
            // Only a row blank in account, month and both totals is left out; a row with a blank
            // key but amounts is compared like any other.
            if (k.first.isEmpty() && k.second == 0 && m == Movimiento()) continue;
            // A repeated key is reported and its rows are summed, so the comparison sees their
            // combined totals.
            if (enBalance.contains(k))
                v << QStringLiteral("balance holds %1 month %2 twice").arg(k.first).arg(k.second);
            enBalance[k].debe += m.debe;
            enBalance[k].haber += m.haber;
        }
    return enBalance;
}

// The totals held against those the lines give: the net always, debit and
// credit apart except where the closing entries post gross totals.
void compararBalance(const DeLineas& lineas, const Totales& enBalance, QStringList& v) {
    QSet<Clave> claves;
    // The keys of both sides are joined, so a key missing on one side is compared as 0/0 and
    // reported.
    for (auto it = lineas.esperado.cbegin(); it != lineas.esperado.cend(); ++it) claves.insert(it.key());
    for (auto it = enBalance.cbegin(); it != enBalance.cend(); ++it) claves.insert(it.key());
    for (const Clave& k : claves) {
        const Movimiento e = lineas.esperado.value(k), b = enBalance.value(k);
        // The net is tested first. Debit and credit are compared apart only when the net agrees
        // and the key is not one the closing entries post gross to, so lines giving 600/0 against
        // a row of 1000/400 there pass, both nets being 600.
        if (e.debe - e.haber != b.debe - b.haber)
            v << QStringLiteral("balance %1 month %2: net %3, the lines give %4")
                     .arg(k.first)
                     .arg(k.second)
                     .arg((b.debe - b.haber).impreso(), (e.debe - e.haber).impreso());
        else if (e != b && !lineas.brutos.contains(k))
            v << QStringLiteral("balance %1 month %2: %3/%4, the lines give %5/%6")
                     .arg(k.first)
                     .arg(k.second)
                     .arg(b.debe.impreso(), b.haber.impreso())
                     .arg(e.debe.impreso(), e.haber.impreso());
    }
}

}  // namespace

QStringList verificarEjercicio(const QString& yearFolder, QHash<qint64, qint64>* numeros) {
    QStringList v;
    // The year's data is read first, since the line checks need its mask, dates and closing ids.
    const DatosAnio anio = leerAnio(yearFolder, v);
    // Tags first: the rest reads through them.
    verificarIndices(yearFolder, v);
    const QHash<QString, bool> postable = imputables(yearFolder);
    // Headers are read before lines because leerLineas adds to them, and verificarSumas needs
    // every line counted.
    QHash<qint64, Cab> cabs = leerCabeceras(yearFolder, v);
    const DeLineas lineas = leerLineas(yearFolder, anio, postable, cabs, v);
    verificarSumas(cabs, v);
    compararBalance(lineas, leerBalance(yearFolder, v), v);
    // numeros receives each header's id with its number, so paraElUsuario can name entries by
    // number.
    if (numeros)
        for (auto it = cabs.cbegin(); it != cabs.cend(); ++it) numeros->insert(it.key(), it->numero);
    return v;
}

// The readers below follow the texts written above.

bool deTotales(const QString& h) {
    // True for the three findings about balance rows: a net mismatch, a debit/credit mismatch and
    // a key held twice. The alternation ends the month either with ": " or with " twice" at the
    // end.
    static const QRegularExpression totales("^balance (.*) month (\\d+)(: | twice$)");
    return totales.match(h).hasMatch();
}

namespace {

QString traducirHallazgo(const QString& h, const QHash<qint64, qint64>& numeros) {
    auto asiento = [&](const QString& id) {
        // An id found among the headers is shown with its entry number, such as Nº 12 (id 345); an
        // unknown id is shown alone.
        const qint64 n = numeros.value(id.toLongLong(), -1);
        return n >= 0 ? QString("asiento Nº %1 (id %2)").arg(n).arg(id) : QString("asiento id %1").arg(id);
    };
    static const QRegularExpression suma("^entry id (\\d+): its lines sum to (\\S+), not zero$");
    static const QRegularExpression cab("^entry id (\\d+): header (\\S+)/(\\S+), lines (\\S+)/(\\S+)$");
    static const QRegularExpression sinCab("^line (\\d+) of entry id (\\d+) has no header$");
    static const QRegularExpression cuenta("^line (\\d+) of entry id (\\d+): (.*) is not a postable account of the chart$");
    static const QRegularExpression fuera("^line (\\d+) of entry id (\\d+) is dated outside the year$");
    static const QRegularExpression otraFecha("^line (\\d+) of entry id (\\d+) is not dated on its entry's date$");
    static const QRegularExpression saldo("^balance (.*) month (\\d+): .*$");
    static const QRegularExpression numero("^entry number (\\d+) is used by ids (\\d+) and (\\d+)$");
    static const QRegularExpression dosVeces("^entry id (\\d+) appears twice$");
    static const QRegularExpression cabSinId("^asientos record (\\d+): a header without id$");
    static const QRegularExpression movSinId("^asimovim record (\\d+): a line without id$");
    static const QRegularExpression filaDoble("^balance holds (.*) month (\\d+) twice$");
    static const QRegularExpression pendiente("^an operation was left unfinished \\((.*)\\)$");
    static const QRegularExpression sinMascara("^no client mask in usuario for (.*)$");
    static const QRegularExpression sinPeriodo("^periodo has no row for (\\d+)$");
    static const QRegularExpression tomada("^(.*): held by another workstation$");
    static const QRegularExpression ilegible("^(\\w+): cannot be read \\(.*\\)$");
    // The index check: the table, the index file and the tag, then what is wrong.
    static const QRegularExpression indice("^(\\w+): (\\S+) (\\S+): (.*)$");
    static const QRegularExpression falta("^record (\\d+) is missing$");
    static const QRegularExpression desordenado("^record (\\d+) is out of order$");
    static const QRegularExpression sobra("^key .* of record (\\d+) matches no record$");
    static const QRegularExpression sinClave("^record (\\d+) has no key: .*$");
    static const QRegularExpression ajeno(
        "^(its keys are .*|it keeps unique keys only|it has a FOR condition|it is in descending order)$");
    // The patterns are tried in a fixed order and the first match gives the message; a finding
    // that no pattern matches is returned in English as it stands.
    QRegularExpressionMatch m;
    if ((m = suma.match(h)).hasMatch())
        return QString("El %1 no balancea: sus movimientos suman %2").arg(asiento(m.captured(1)), m.captured(2));
    if ((m = cab.match(h)).hasMatch())
        return QString("El %1 tiene totales %2/%3 y sus movimientos %4/%5")
            .arg(asiento(m.captured(1)), m.captured(2), m.captured(3), m.captured(4), m.captured(5));
    if ((m = sinCab.match(h)).hasMatch())
        return QString("El movimiento %1 del asiento id %2 no tiene asiento").arg(m.captured(1), m.captured(2));
    if ((m = cuenta.match(h)).hasMatch())
        return QString("El movimiento %1 del %2 usa la cuenta %3, que no es imputable o no está en el plan")
            .arg(m.captured(1), asiento(m.captured(2)), m.captured(3).trimmed());
    if ((m = fuera.match(h)).hasMatch())
        return QString("El movimiento %1 del %2 tiene fecha fuera del ejercicio").arg(m.captured(1), asiento(m.captured(2)));
    if ((m = otraFecha.match(h)).hasMatch())
        return QString("El movimiento %1 del %2 no tiene la fecha del asiento").arg(m.captured(1), asiento(m.captured(2)));
    if ((m = numero.match(h)).hasMatch())
        return QString("El número de asiento %1 está repetido (ids %2 y %3)").arg(m.captured(1), m.captured(2), m.captured(3));
    if ((m = dosVeces.match(h)).hasMatch())
        return QString("El %1 está dos veces en la tabla de asientos").arg(asiento(m.captured(1)));
    if ((m = cabSinId.match(h)).hasMatch())
        return QString("El registro %1 de la tabla de asientos no tiene id").arg(m.captured(1));
    if ((m = movSinId.match(h)).hasMatch())
        return QString("El registro %1 de la tabla de movimientos no tiene el id de su asiento").arg(m.captured(1));
    if ((m = filaDoble.match(h)).hasMatch())
        return QString("Los saldos mensuales de la cuenta %1 en el mes %2 están dos veces")
            .arg(m.captured(1).trimmed(), m.captured(2));
    if ((m = pendiente.match(h)).hasMatch())
        return QString("Quedó sin terminar una operación (%1)").arg(m.captured(1));
    // saldo matches both the net and the debit/credit findings, so the two give one message.
    if ((m = saldo.match(h)).hasMatch())
        return QString("Los saldos mensuales de la cuenta %1 en el mes %2 no coinciden con los movimientos")
            .arg(m.captured(1).trimmed(), m.captured(2));
    if ((m = sinMascara.match(h)).hasMatch())
        return QString("El cliente %1 no tiene máscara de cuentas en la tabla de clientes").arg(m.captured(1));
    if ((m = sinPeriodo.match(h)).hasMatch())
        return QString("El ejercicio %1 no figura en la tabla de ejercicios del cliente").arg(m.captured(1));
    if ((m = tomada.match(h)).hasMatch())
        return QString("La tabla %1 está abierta en forma exclusiva en otra terminal: no se revisaron sus índices")
            .arg(m.captured(1));
    if ((m = ilegible.match(h)).hasMatch())
        return QString("No se pudo leer la tabla %1 ni revisar sus índices").arg(m.captured(1));
    // Index findings carry the table name, then the check's own text: the index file, the tag and
    // the problem, which is matched again for a finer message.
    if ((m = indice.match(h)).hasMatch()) {
        const QString tabla = m.captured(1), tag = m.captured(3), que = m.captured(4);
        const QString en = QString("el índice %1 de la tabla %2 (%3)").arg(tag, tabla, m.captured(2));
        QRegularExpressionMatch r;
        if ((r = falta.match(que)).hasMatch())
            return QString("Falta el registro %1 en %2").arg(r.captured(1), en);
        if ((r = desordenado.match(que)).hasMatch())
            return QString("El registro %1 está fuera de orden en %2").arg(r.captured(1), en);
        if ((r = sobra.match(que)).hasMatch())
            return QString("Una clave del registro %1 en %2 no corresponde a ningún registro").arg(r.captured(1), en);
        if ((r = sinClave.match(que)).hasMatch())
            return QString("El registro %1 no da su clave para %2").arg(r.captured(1), en);
        // Tag properties the check reports (key expression, unique keys, a FOR condition,
        // descending order) call for a rebuild rather than naming a record.
        if (ajeno.match(que).hasMatch())
            return QString("Hay que reconstruir %1: no es de los que escribe el programa").arg(en);
        // What else the check finds of a tag is of its tree's pages.
        return QString("Hay que reconstruir %1: su estructura está dañada").arg(en);
    }
    return h;
}

}  // namespace

QStringList paraElUsuario(const QStringList& hallazgos, const QHash<qint64, qint64>& numeros, int maximo) {
    QStringList lineas;
    // Each finding becomes one line starting with "- ", in the order found.
    for (const QString& h : hallazgos) lineas << "- " + traducirHallazgo(h, numeros);
    // Past maximo the list is cut and a count line is added: 14 findings with maximo 10 give 10
    // lines and "... y 4 observaciones más".
    if (lineas.size() > maximo) {
        const int resto = lineas.size() - maximo;
        lineas = lineas.mid(0, maximo);
        lineas << QString("... y %1 observaciones más").arg(resto);
    }
    return lineas;
}

}  // namespace journal
