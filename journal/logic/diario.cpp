/*
 * Performs the writes to one fiscal year's journal: entries, their lines, the monthly totals in
 * balance, the counters in configen and the year's periodo row. Each writing operation runs
 * through conAnio, which opens and locks the four year tables and the periodo row, and first
 * finishes or sets aside a pending record left by a killed process. The operations check, plan
 * their balance changes, put down a pending record with anotar, write rows with a kill point after
 * each, flush, then delete the record. recuperarEn undoes or completes such a record from what it
 * names, then rebuilds the totals from the lines.
 */
#include "diario.h"

#include "accountcodes.h"
#include "campos.h"
#include "catalog.h"
#include "chart.h"
#include "corte.h"
#include "dbserver.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/fileio.h"
#include "engine/newfile.h"
#include "engine/table.h"
#include "fieldlimits.h"
#include "identidad.h"
#include "mes.h"
#include "pendiente.h"
#include "tablas.h"
#include "verificar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <map>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace journal {

using tablas::numero;
using tablas::texto;

namespace {

// Lines and headers hold N 18.2 amounts; asientos.NUMERO is N 6.
constexpr Centavos kMaxImporte(999999999999999LL * 100 + 99);
// One integer digit fewer than kMaxImporte: in an N 18.2 field the minus sign takes a place, so
// -99999999999999.99 fills the 18 characters as 999999999999999.99 does.
constexpr Centavos kMinImporte(-(99999999999999LL * 100 + 99));
constexpr int kMaxNumero = 999999;

// Another workstation holds a table: told as the data layer words it.
Razon ocupada() { return Razon::conTexto(tablaOcupada()); }
// Right-aligns the id in eight characters, the id part of the iditem key: 42 becomes six spaces
// then 42.
QString claveId(qint64 id) { return QStringLiteral("%1").arg(id, 8); }

// Thrown as a lock error whenever a lock or an Append is refused, so the operation goes no
// further.
[[noreturn]] void bloqueoNegado(const QString& file) {
    throw engine::AppError(engine::KindLock, "JOURNAL", 20,
                           QStringLiteral("El ejercicio está siendo modificado en otra terminal"), file,
                           "lock", 0, true);
}

// Lines of entry id in item order, read while their ID still equals id; empty for an id of 0 or
// less or when no line has it.
QVector<LineaGuardada> lineasDe(dbserver& asimovim, qint64 id) {
    QVector<LineaGuardada> out;
    asimovim.clearFilter();
    asimovim.setOrder(QStringLiteral("iditem"));
    if (id <= 0 || !asimovim.seek(claveId(id))) return out;
    for (; !asimovim.Eof() && numero(asimovim.get(campos::asimovim::ID)) == id; asimovim.skip(1)) {
        LineaGuardada l;
        l.item = int(numero(asimovim.get(campos::asimovim::ITEM)));
        l.cuenta = texto(asimovim.get(campos::asimovim::CUENTA));
        l.fecha = asimovim.get(campos::asimovim::FECHA).toDate();
        l.importe = Centavos::deCampo(asimovim.get(campos::asimovim::IMPORTE));
        l.detalle = asimovim.get(campos::asimovim::DETALLE).toString();
        out << l;
    }
    return out;
}

// Fills the header fields of out, not its lines; false, out untouched, for an id of 0 or less or
// one no header has.
bool cabeceraDe(dbserver& asientos, qint64 id, AsientoGuardado* out) {
    asientos.clearFilter();
    asientos.setOrder(QStringLiteral("id"));
    if (id <= 0 || !asientos.seek(qlonglong(id))) return false;
    out->id = id;
    out->numero = int(numero(asientos.get(campos::asientos::NUMERO)));
    out->fecha = asientos.get(campos::asientos::FECHA).toDate();
    out->detalle = texto(asientos.get(campos::asientos::DETALLE));
    out->debe = Centavos::deCampo(asientos.get(campos::asientos::DEBE));
    out->haber = Centavos::deCampo(asientos.get(campos::asientos::HABER));
    return true;
}

// Blanks every record of a table whose ID is `id` (tag "id").
void blanquearId(dbserver& t, qint64 id) {
    // Seeks again after each blank until nothing is found under id, with a kill point after each;
    // an id of 0 or less blanks nothing.
    t.clearFilter();
    t.setOrder(QStringLiteral("id"));
    while (id > 0 && t.seek(qlonglong(id))) {
        t.delRec();
        puntoDeCorte();
    }
}

// True when some header numbered n has a positive ID; headers numbered n with an ID of 0 or less
// do not count.
bool numeroEnUso(dbserver& asientos, int n) {
    asientos.clearFilter();
    asientos.setOrder(QStringLiteral("numero"));
    if (!asientos.seek(qlonglong(n))) return false;
    for (; !asientos.Eof() && numero(asientos.get(campos::asientos::NUMERO)) == n; asientos.skip(1))
        if (numero(asientos.get(campos::asientos::ID)) > 0) return true;
    return false;
}

// The largest key of the tag is the last record in its order; an empty table gives 0.
qint64 mayor(dbserver& t, const QString& tag, const QString& field) {
    t.clearFilter();
    t.setOrder(tag);
    t.goBottom();
    return t.Eof() ? 0 : numero(t.get(field));
}

// A free header: number 0 and id 0, found on the tag numero; else a new record.
void cabeceraLibre(dbserver& asientos) {
    // Leaves the cursor on the reused or appended record, which the following escribirCabecera
    // overwrites; a header numbered 0 with a positive ID is passed over.
    asientos.clearFilter();
    asientos.setOrder(QStringLiteral("numero"));
    if (asientos.seek(qlonglong(0))) {
        for (; !asientos.Eof() && numero(asientos.get(campos::asientos::NUMERO)) == 0; asientos.skip(1))
            if (numero(asientos.get(campos::asientos::ID)) == 0) return;
    }
    if (!asientos.Append()) bloqueoNegado(asientos.table()->fileName());
}

// A free line: id 0 and item 0 on the tag iditem; else a new record.
void lineaLibre(dbserver& asimovim, bool reusar) {
    // The key sought is id 0 padded to eight and item 0 padded to four, and only the first record
    // there is tried; with reusar false a record is always appended.
    asimovim.clearFilter();
    asimovim.setOrder(QStringLiteral("iditem"));
    if (reusar && asimovim.seek(claveId(0) + QStringLiteral("%1").arg(0, 4))) {
        if (numero(asimovim.get(campos::asimovim::ID)) == 0 && numero(asimovim.get(campos::asimovim::ITEM)) == 0) return;
    }
    if (!asimovim.Append()) bloqueoNegado(asimovim.table()->fileName());
}

// Each row is one change of its table (with its keys): a killed writer leaves it
// whole or as it was, never an id without its line.
void escribirLinea(dbserver& asimovim, qint64 id, int item, const QString& cuenta, const QDate& fecha,
                   Centavos importe, const QString& detalle) {
    // Writes into the record under the cursor, so lineaLibre or a seek must place it first;
    // MOVIMIENTO is always set to 0.
    asimovim.fieldsPut({{campos::asimovim::ID, qlonglong(id)},
                        {campos::asimovim::ITEM, qlonglong(item)},
                        {campos::asimovim::CUENTA, cuenta},
                        {campos::asimovim::FECHA, fecha},
                        {campos::asimovim::IMPORTE, importe.aCampo()},
                        {campos::asimovim::DETALLE, detalle},
                        {campos::asimovim::MOVIMIENTO, qlonglong(0)}});
    puntoDeCorte();
}

void escribirCabecera(dbserver& asientos, qint64 id, int num, const QDate& fecha, const QString& detalle,
                      Centavos debe, Centavos haber) {
    // Overwrites the record under the cursor: a free header for a new entry, the entry's own
    // header when modifying.
    asientos.fieldsPut({{campos::asientos::ID, qlonglong(id)},
                        {campos::asientos::NUMERO, qlonglong(num)},
                        {campos::asientos::FECHA, fecha},
                        {campos::asientos::DETALLE, detalle},
                        {campos::asientos::DEBE, debe.aCampo()},
                        {campos::asientos::HABER, haber.aCampo()}});
    puntoDeCorte();
}

// Amounts go as decimal strings of cents and come back through toLongLong; the header totals are
// left out and summed again from the lines on recovery.
QJsonObject aJson(const AsientoGuardado& a) {
    QJsonArray lineas;
    for (const LineaGuardada& l : a.lineas)
        lineas.append(QJsonObject{{"item", l.item},
                                  {"cuenta", l.cuenta},
                                  {"fecha", l.fecha.toString("yyyyMMdd")},
                                  {"importe", QString::number(l.importe.valor())},
                                  {"detalle", l.detalle}});
    return QJsonObject{{"numero", a.numero},
                       {"fecha", a.fecha.toString("yyyyMMdd")},
                       {"detalle", a.detalle},
                       {"lineas", lineas}};
}

// An empty or malformed text gives an invalid QDate.
QDate fechaJson(const QJsonValue& v) { return QDate::fromString(v.toString(), "yyyyMMdd"); }

// The year a record must name, its dates read from its periodo row (locked).
Ejercicio ejercicioDe(int cliente, int periodo, dbserver* fila) {
    // Without the locked row both dates stay invalid.
    return Ejercicio{cliente, periodo, fila ? fila->get(campos::periodo::FECHAINI).toDate() : QDate(),
                     fila ? fila->get(campos::periodo::FECHAFIN).toDate() : QDate()};
}

}  // namespace

// The year's four tables, open shared, with their file locks held.
struct Diario::Anio {
    std::unique_ptr<dbserver> asientos, asimovim, balance, configen;
    std::unique_ptr<dbserver> periodo;  // the year's row, locked; null when periodo lacks it
    Pendiente pendiente;
    bool anotado = false;  // this operation put down a record
    explicit Anio(const QString& folder) : pendiente(folder) {}

    // Repositions on every call, so each get or set reaches configen's first record wherever the
    // cursor was left.
    dbserver& cfg() {
        configen->clearFilter();
        configen->setOrder(QString());
        configen->goTop();
        if (configen->Eof() && !configen->Append()) bloqueoNegado(configen->table()->fileName());
        return *configen;
    }
    // Every file of the four tables durable before the record of the operation goes.
    // One flush of the folder's file system: cheaper than one per file, and
    // the folder's files are what matter.
    void sincronizarTodo() { sincronizarCarpeta(QFileInfo(asientos->table()->fileName()).path()); }
};

// Folders and the account mask are resolved here once, so the object keeps to this client and year
// for its whole life.
Diario::Diario(const QString& programa, int cliente, int periodo)
    : programa_(programa), cliente_(cliente), periodo_(periodo) {
    client_ = catalog::clientFolder(programa, cliente);
    year_ = catalog::yearFolder(programa, cliente, periodo);
    mask_ = accounts::mascaraCliente(programa, cliente);
}

Razon Diario::conAnio(const std::function<Razon(Anio&)>& op) {
    Anio a(year_);
    a.asientos = tablas::abrirTabla(year_, "asientos");
    a.asimovim = tablas::abrirTabla(year_, "asimovim");
    a.balance = tablas::abrirTabla(year_, "balance");
    a.configen = tablas::abrirTabla(year_, "configen");
    // A table that cannot be opened refuses the operation before any lock is taken.
    if (!a.asientos || !a.asimovim || !a.balance || !a.configen) return ocupada();
    // Each lock is retried through conPaciencia; still refused, it throws before anything is
    // written.
    for (dbserver* t : {a.asientos.get(), a.asimovim.get(), a.balance.get(), a.configen.get()})
        if (!tablas::conPaciencia([t] { return t->Lock(); })) bloqueoNegado(t->table()->fileName());
    // The year's periodo row too, before anything is written: an operation that
    // changes its flags never finds it held half-way through.
    a.periodo = tablas::abrirTabla(client_, "periodo");
    if (!a.periodo) return ocupada();
    a.periodo->setOrder(QStringLiteral("periodo"));
    // A year without a periodo row runs on with a.periodo null: escribirPeriodo then writes
    // nothing and the record's identity carries invalid dates.
    if (a.periodo->seek(qlonglong(periodo_))) {
        dbserver* per = a.periodo.get();
        if (!tablas::conPaciencia([per] { return per->RLock(); })) bloqueoNegado(per->table()->fileName());
    } else {
        a.periodo.reset();
    }
    // A record left behind means an earlier operation did not finish: it is recovered under these
    // same locks first, and when it has to be set aside this operation is refused with the notice
    // instead.
    if (a.pendiente.existe()) {
        apartado_ = recuperarEn(a);
        if (!apartado_.isEmpty()) return Razon::conTexto(textoRehusada(apartado_));
    }
    const Razon r = op(a);
    // Committed: a copy of its record, wherever it comes back from, is stale now.
    if (a.anotado && !a.pendiente.existe()) renovarSello(year_);
    return r;
}

Recuperacion Diario::recuperar() {
    Recuperacion out;
    // Checked without locks first: with no record it returns at once, locking nothing.
    if (!Pendiente(year_).existe()) return out;
    apartado_.clear();
    engine::guarded([&] {
        // The empty operation only lets conAnio recover under its locks; hubo is true once it is
        // reached, even if another workstation recovered the record in between.
        conAnio([&](Anio&) {
            out.hubo = true;
            return Razon{};
        });
    });
    // A record set aside reports its notice, though conAnio itself refused.
    if (!apartado_.isEmpty()) {
        out.hubo = true;
        out.aviso = apartado_;
    }
    return out;
}

void Diario::anotar(Anio& a, QJsonObject registro) {
    // The year's identity and its current stamp travel with the record; validar in recuperarEn
    // compares them before anything is replayed.
    const Ejercicio e = ejercicioDe(cliente_, periodo_, a.periodo.get());
    registro.insert(QStringLiteral("ejercicio"), identidad(e, selloDe(year_)));
    a.pendiente.escribir(registro);
    a.anotado = true;
}

DatosPeriodo Diario::datosPeriodo() const {
    // Read from its own unlocked copy of periodo; a table that cannot be opened or a missing row
    // leaves hallado false and every flag at its default.
    DatosPeriodo d;
    auto periodo = tablas::abrirTabla(client_, "periodo");
    if (!periodo) return d;
    periodo->setOrder(QStringLiteral("periodo"));
    if (periodo->seek(qlonglong(periodo_))) {
        d.hallado = true;
        d.fechaIni = periodo->get(campos::periodo::FECHAINI).toDate();
        d.fechaFin = periodo->get(campos::periodo::FECHAFIN).toDate();
        d.abierto = periodo->get(campos::periodo::ABIERTO).toBool();
        d.cerrado = periodo->get(campos::periodo::CERRADO).toBool();
        d.migrado = periodo->get(campos::periodo::MIGRADO).toBool();
        d.idApertura = numero(periodo->get(campos::periodo::IDAPERTURA));
        d.idCierreR = numero(periodo->get(campos::periodo::IDCIERRER));
        d.idCierreP = numero(periodo->get(campos::periodo::IDCIERREP));
        d.idAjuste = numero(periodo->get(campos::periodo::IDASIINFLA));
    }
    periodo->close();
    return d;
}

void Diario::escribirPeriodo(Anio& a, const std::function<void(dbserver&)>& cambio) {
    // Writes only at the row conAnio locked; without it the change is dropped.
    if (!a.periodo) return;
    cambio(*a.periodo);
    puntoDeCorte();
    // periodo is opened from the client folder, not the year's, and its file is synced here right
    // after the change.
    sincronizar(a.periodo->table()->fileName());
}

AsientoGuardado Diario::leer(qint64 id) const {
    // An entry with id 0 comes back when a table cannot be opened or no header has the id.
    AsientoGuardado a;
    auto asientos = tablas::abrirTabla(year_, "asientos");
    auto asimovim = tablas::abrirTabla(year_, "asimovim");
    if (!asientos || !asimovim) return a;
    if (cabeceraDe(*asientos, id, &a)) a.lineas = lineasDe(*asimovim, id);
    return a;
}

qint64 Diario::idDeNumero(int n) const {
    auto asientos = tablas::abrirTabla(year_, "asientos");
    // The first header numbered n with a positive ID; 0 for n of 0 or less, a number not found or
    // a busy table.
    if (!asientos || n <= 0) return 0;
    asientos->setOrder(QStringLiteral("numero"));
    if (!asientos->seek(qlonglong(n))) return 0;
    for (; !asientos->Eof() && numero(asientos->get(campos::asientos::NUMERO)) == n; asientos->skip(1))
        if (numero(asientos->get(campos::asientos::ID)) > 0) return numero(asientos->get(campos::asientos::ID));
    return 0;
}

// ---- saving ---------------------------------------------------------------------------

Razon caracterNoGuardable(const QString& detalle, const QStringList& detalles) {
    // Row -1 stands for the header's detail, rows from 0 for the lines' details; the first text
    // with a character fieldlimits rejects is reported with its row.
    Razon r = Razon::de(Razon::Tipo::CaracterNoGuardable);
    for (int fila = -1; fila < detalles.size(); ++fila) {
        r.caracter = fieldlimits::noGuardable(fila < 0 ? detalle : detalles[fila]);
        if (r.caracter.isEmpty()) continue;
        r.fila = fila;
        return r;
    }
    return Razon{};
}

Guardado Diario::guardar(const Asiento& asiento) {
    Guardado g;
    QVector<Linea> lineas;
    Centavos debe, haber;
    // Validation runs before any lock, on an unlocked read of periodo; escribirAsiento reads it
    // again under the locks.
    g.razon = validarAsiento(asiento, datosPeriodo(), &lineas, &debe, &haber);
    if (!g.ok()) return g;
    const Razon r = conAnio([&](Anio& a) { return escribirAsiento(a, asiento, lineas, debe, haber, &g); });
    // A refusal from the locked step returns a fresh Guardado, so nothing escribirAsiento filled
    // in before refusing reaches the caller.
    if (!r.ok()) {
        Guardado rechazo;
        rechazo.razon = r;
        return rechazo;
    }
    return g;
}

Razon Diario::validarAsiento(const Asiento& asiento, const DatosPeriodo& per, QVector<Linea>* lineas,
                             Centavos* debe, Centavos* haber) const {
    using T = Razon::Tipo;
    // A closed year takes entries only when it was imported closed (migrado).
    if (per.cerrado && !per.migrado) return Razon::de(T::EjercicioCerrado);
    QStringList detalles;
    for (const Linea& l : asiento.lineas) detalles << l.detalle;
    const Razon caracter = caracterNoGuardable(asiento.detalle, detalles);
    if (!caracter.ok()) return caracter;

    // Rows without amounts go; every account must be the full code of a postable one.
    // The adjustment entry keeps its balancing line even at 0: it names the account
    // that takes the result of the adjustment.
    QVector<int> fila;  // each kept line's place in the lines given
    // A line with both amounts zero is dropped unless this is the adjustment entry; fila maps each
    // kept line back to the caller's row for the messages.
    for (int i = 0; i < asiento.lineas.size(); ++i) {
        const Linea& l = asiento.lineas[i];
        if (l.debe != Centavos() || l.haber != Centavos() || asiento.ajusteInflacion) {
            *lineas << l;
            fila << i;
        }
    }
    {
        auto plan = tablas::abrirTabla(year_, "planctas");
        if (!plan) return ocupada();
        plan->setOrder(QStringLiteral("codigo"));
        // Both kinds are collected over all the lines: an unknown account is reported before a
        // summary account, even when the summary one comes first.
        Razon incorrecta, noImputable;
        for (int i = 0; i < lineas->size(); ++i) {
            // A negative amount in either cell is allowed: the line keeps debit
            // minus credit, and the totals below follow that signed amount.
            const QString& cuenta = (*lineas)[i].cuenta;
            if (!tablas::buscarCodigo(*plan, cuenta)) {
                if (incorrecta.ok()) incorrecta = Razon::enLinea(T::CuentaIncorrecta, fila[i], cuenta);
            } else if (numero(plan->get(campos::planctas::SUBCUENTAS)) > 0) {
                if (noImputable.ok()) noImputable = Razon::enLinea(T::CuentaNoImputable, fila[i], cuenta);
            }
        }
        if (!incorrecta.ok()) return incorrecta;
        if (!noImputable.ok()) return noImputable;
    }
    for (int i = 0; i < lineas->size(); ++i) {
        const Linea& l = (*lineas)[i];
        // The signed amount decides the side: debit 50 and credit 80 give -30, which adds 30 to
        // the credit total.
        const Centavos imp = l.debe - l.haber;
        if (imp > kMaxImporte || imp < kMinImporte) return Razon::enLinea(T::ImporteGrande, fila[i], l.cuenta);
        if (imp > Centavos()) *debe += imp;
        else *haber -= imp;
    }
    if (*debe != *haber) return Razon::de(T::SaldoDistinto);
    // The date is held to the year's bounds only when the periodo row was found; an invalid date
    // is always refused.
    if (!asiento.fecha.isValid() || (per.hallado && (asiento.fecha < per.fechaIni || asiento.fecha > per.fechaFin)))
        return Razon::de(T::FechaInvalida);
    if (*debe == Centavos()) return Razon::de(T::DebeHaberCero);
    // Every line can fit while their sum does not, so the total meets the same limit.
    if (*debe > kMaxImporte) return Razon::de(T::ImporteGrande);
    return Razon{};
}

Razon Diario::escribirAsiento(Anio& a, const Asiento& asiento, const QVector<Linea>& lineas, Centavos debe,
                              Centavos haber, Guardado* g) {
    using T = Razon::Tipo;
    // An id above 0 modifies that entry; 0 makes a new one.
    const bool modificacion = asiento.id > 0;
    // The year may have been closed by another workstation since the checks.
    const DatosPeriodo ahora = datosPeriodo();
    if (ahora.cerrado && !ahora.migrado) return Razon::de(T::EjercicioCerrado);
    dbserver& cab = *a.asientos;
    // The adjustment entry is written only as a new entry while the year names none and its
    // periodo row is locked; otherwise it is refused as existing, with the number of the year's
    // adjustment entry, 0 when none can be read.
    if (asiento.ajusteInflacion && (modificacion || ahora.idAjuste > 0 || !a.periodo)) {
        // Another workstation made it since this one checked: named as the check names it.
        AsientoGuardado hecho;
        cabeceraDe(cab, ahora.idAjuste, &hecho);
        Razon r = Razon::de(T::AjusteExistente);
        r.numero = hecho.numero;
        return r;
    }
    dbserver& mov = *a.asimovim;
    Totales cambios;
    AsientoGuardado anterior;
    qint64 id = asiento.id;
    int num = 0;
    // The counters as they stood, recorded so recovery can put them back if the save is cut short.
    const qint64 ultId = numero(a.cfg().get(campos::configen::ULTIDASI));
    const qint64 ultNum = numero(a.cfg().get(campos::configen::ULTNUMASI));
    if (modificacion) {
        // A header gone, or numbered 0 or less, means another workstation deleted the entry.
        if (!cabeceraDe(cab, id, &anterior) || anterior.numero <= 0) return Razon::de(T::AsientoEliminado);
        anterior.lineas = lineasDe(mov, id);
        // The old lines are posted negated, each in its own month, so with the new lines added the
        // plan is the net change from the old entry to the new.
        for (const LineaGuardada& l : anterior.lineas)
            postear(cambios, l.cuenta, l.importe, mesClave(l.fecha), mask_, -1);
        num = anterior.numero;
    } else {
        // The free number and the counters under the same locks: one step.
        num = std::max(asiento.numero, 1);
        while (numeroEnUso(cab, num)) ++num;
        // Past six digits no number fits the header field.
        if (num > kMaxNumero) return Razon::de(T::SinNumerosLibres);
        // Asked 5 with 5 and 6 in use, num has climbed to 7: the caller is told the number moved
        // and which one it asked for.
        if (num != asiento.numero) {
            g->numeroMovido = true;
            g->numeroPedido = asiento.numero;
        }
        // Taking whichever is higher covers a counter that lags behind the table and a highest
        // entry that has since been deleted.
        id = std::max(ultId, mayor(cab, "id", campos::asientos::ID)) + 1;
    }
    // The new lines go in at the entry's month, and the whole change is planned before anything is
    // written.
    const int mes = mesClave(asiento.fecha);
    for (const Linea& l : lineas) postear(cambios, l.cuenta.trimmed(), l.debe - l.haber, mes, mask_);
    const Plan plan = planear(*a.balance, cambios);

    QJsonObject intento{{"op", modificacion ? "modificacion" : "alta"},
                        {"ids", QJsonArray{QString::number(id)}},
                        {"ultidasi", QString::number(ultId)},
                        {"ultnumasi", QString::number(ultNum)}};
    // A modification keeps the old entry in full: recovery writes it back from this.
    if (modificacion) intento["anterior"] = aJson(anterior);
    anotar(a, intento);

    if (!modificacion) {
        // Counters first, then the header: a kill between them leaves the record, and recovery
        // blanks the id and restores the counters it holds.
        a.cfg().set(campos::configen::ULTNUMASI, qlonglong(num));
        a.cfg().set(campos::configen::ULTIDASI, qlonglong(id));
        puntoDeCorte();
        cabeceraLibre(cab);
    } else {
        // The old lines are removed and the header kept, cursor on it, to be overwritten in place
        // with the same number.
        mov.setOrder(QStringLiteral("id"));
        while (mov.seek(qlonglong(id))) {
            mov.delRec();
            puntoDeCorte();
        }
        cab.setOrder(QStringLiteral("id"));
        cab.seek(qlonglong(id));
    }
    escribirCabecera(cab, id, num, asiento.fecha, asiento.detalle.trimmed(), debe, haber);
    int item = 0;
    for (const Linea& l : lineas) {
        // New entries reuse a free line; a modification always appends.
        lineaLibre(mov, !modificacion);
        // Items are renumbered from 1 over the kept lines, each stored as debit minus credit with
        // the header's date.
        escribirLinea(mov, id, ++item, l.cuenta.trimmed(), asiento.fecha, l.debe - l.haber, l.detalle);
    }
    aplicar(*a.balance, plan);
    if (asiento.ajusteInflacion) escribirPeriodo(a, [&](dbserver& p) { p.set(campos::periodo::IDASIINFLA, qlonglong(id)); });
    // Everything is flushed before the record goes: a kill before the flush still finds the record
    // to recover from.
    a.sincronizarTodo();
    a.pendiente.borrar();
    g->id = id;
    g->numero = num;
    g->debe = debe;
    g->haber = haber;
    return Razon{};
}

// ---- deleting -------------------------------------------------------------------------

Razon Diario::eliminarAsiento(qint64 id) {
    // An id of 0 or less deletes nothing and succeeds.
    if (id <= 0) return Razon{};
    const DatosPeriodo per = datosPeriodo();
    return conAnio([&](Anio& a) -> Razon {
        AsientoGuardado e;
        // Lines without a header are still removed and their totals reversed.
        if (!cabeceraDe(*a.asientos, id, &e)) e.id = 0;
        e.lineas = lineasDe(*a.asimovim, id);
        // Nothing under the id: already deleted, counted as done.
        if (e.id == 0 && e.lineas.isEmpty()) return Razon{};
        Totales cambios;
        for (const LineaGuardada& l : e.lineas) postear(cambios, l.cuenta, l.importe, mesClave(l.fecha), mask_, -1);
        const Plan plan = planear(*a.balance, cambios);
        anotar(a, QJsonObject{{"op", "baja"}, {"ids", QJsonArray{QString::number(id)}}});
        // The flags come from the read made before the locks: deleting the opening entry also
        // clears ABIERTO, deleting the adjustment entry clears its id.
        if (per.idApertura == id)
            escribirPeriodo(a, [](dbserver& p) {
                p.set(campos::periodo::IDAPERTURA, qlonglong(0));
                p.set(campos::periodo::ABIERTO, false);
            });
        else if (per.idAjuste == id)
            escribirPeriodo(a, [](dbserver& p) { p.set(campos::periodo::IDASIINFLA, qlonglong(0)); });
        blanquearId(*a.asimovim, id);
        blanquearId(*a.asientos, id);
        aplicar(*a.balance, plan);
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

Razon Diario::eliminarCierres() {
    const DatosPeriodo per = datosPeriodo();
    if (per.idCierreP <= 0 && per.idCierreR <= 0) return Razon{};  // nothing to delete
    // Holds a race test between the unlocked read and the locks.
    puntoDeEspera();
    return conAnio([&](Anio& a) -> Razon {
        // Another workstation may have deleted these entries since the read above,
        // and closed the year again: only the entries read go, and only while the
        // year still names them, or the year would open with closing entries live.
        const DatosPeriodo ahora = datosPeriodo();
        if (ahora.idCierreP != per.idCierreP || ahora.idCierreR != per.idCierreR) return Razon{};
        // Both ids are recorded, so recovery blanks them and clears the year's closing flags
        // again.
        anotar(a, QJsonObject{{"op", "bajacierre"},
                              {"ids", QJsonArray{QString::number(per.idCierreP),
                                                 QString::number(per.idCierreR)}}});
        blanquearId(*a.asimovim, per.idCierreP);
        blanquearId(*a.asientos, per.idCierreP);
        blanquearId(*a.asimovim, per.idCierreR);
        blanquearId(*a.asientos, per.idCierreR);
        escribirPeriodo(a, [](dbserver& p) {
            p.set(campos::periodo::IDCIERREP, qlonglong(0));
            p.set(campos::periodo::IDCIERRER, qlonglong(0));
            p.set(campos::periodo::CERRADO, false);
        });
        // The closing entries posted gross totals: only a rebuild from the
        // lines gives the totals of the year without them.
        recalcularEn(a);
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

// ---- monthly totals ----------------------------------------------------------------------

void Diario::recalcularEn(Anio& a, const Avance& avance) {
    dbserver& cab = *a.asientos;
    dbserver& mov = *a.asimovim;
    dbserver& bal = *a.balance;
    // The steps told are the records of the three passes: headers, lines, rows,
    // each walked in natural order, so the files' counts are the steps (counting
    // them by walking would be one more silent pass over each table).
    const qint64 nCab = avance ? qint64(cab.table()->recCount()) : 0;
    const qint64 nMov = avance ? qint64(mov.table()->recCount()) : 0;
    const qint64 total = avance ? nCab + nMov + qint64(bal.table()->recCount()) : 0;
    qint64 pasados = 0;
    // Only headers with a positive ID count: their lines make the totals, and lines under any
    // other id are deleted as orphans.
    QSet<qint64> ids;
    cab.clearFilter();
    cab.setOrder(QString());
    {
        engine::Table& t = *cab.table();
        // fieldPos counts from 1; the ID is parsed straight from the record's bytes at the field's
        // offset.
        const engine::FieldDesc& f = t.fields()[t.fieldPos(campos::asientos::ID) - 1];
        for (t.goTop(); !t.eof(); t.skip()) {
            // Records are counted only when someone is told, who hears every kCadaAvance records.
            if (avance && ++pasados % kCadaAvance == 0) avance(pasados, total);
            engine::Decimal id;
            if (engine::Decimal::parse(t.recordBytes().constData() + f.offset, f.width, &id) && id.units > 0)
                ids.insert(id.units);
        }
    }
    if (avance) avance(nCab, total);
    QVector<quint32> huerfanas;
    Avance lineas;
    // The lines' own progress is shifted past the headers, so the steps run on from nCab.
    if (avance) lineas = [&](qint64 hecho, qint64) { avance(nCab + hecho, total); };
    Totales deseado = desdeLineas(mov, mask_, [&ids](qint64 id) { return ids.contains(id); }, &huerfanas, lineas);
    if (avance) avance(nCab + nMov, total);
    for (quint32 r : huerfanas) {
        mov.goTo(r);
        mov.delRec();
        puntoDeCorte();
    }
    for (auto it = deseado.begin(); it != deseado.end(); ++it) {
        // Checked before any balance row is written: a total wider than its field throws and
        // leaves balance as it was, the orphans already gone.
        if (it->debe > kMaxImporte || it->haber > kMaxImporte)
            throw engine::AppError(engine::KindDataWidth, "JOURNAL", 3,
                                   QStringLiteral("El total de la cuenta %1 no cabe en su campo").arg(it.key().first),
                                   bal.table()->fileName(), "recalcularBalance");
    }
    // Each row written once, and only when it changes: rows of keys the lines
    // give take their totals, every other row is blanked.
    bal.clearFilter();
    bal.setOrder(QString());
    QSet<Clave> hechas;
    QVector<quint32> libres;  // blank rows, taken before any new one is appended
    pasados = nCab + nMov;
    for (bal.goTop(); !bal.Eof(); bal.skip(1)) {
        if (avance && ++pasados % kCadaAvance == 0) avance(pasados, total);
        const Clave k(texto(bal.get(campos::balance::CUENTA)), int(numero(bal.get(campos::balance::MES))));
        const Movimiento actual{Centavos::deCampo(bal.get(campos::balance::DEBE)),
                                Centavos::deCampo(bal.get(campos::balance::HABER))};
        auto it = deseado.constFind(k);
        // The first row of each wanted key takes its totals, written only when they differ; a
        // second row of the same key counts as unwanted.
        if (it != deseado.constEnd() && !hechas.contains(k)) {
            hechas.insert(k);
            if (actual != *it) {
                bal.fieldsPut(
                    {{campos::balance::DEBE, it->debe.aCampo()}, {campos::balance::HABER, it->haber.aCampo()}});
                puntoDeCorte();
            }
        } else if (!k.first.isEmpty() || k.second != 0 || actual != Movimiento()) {
            bal.delRec();
            puntoDeCorte();
            libres << bal.RecNo();
        } else {
            libres << bal.RecNo();
        }
    }
    // The rows still missing: blank rows first, then appended in blocks, each block
    // one change of the table.
    constexpr int kFilasPorBloque = 128;
    QVector<dbserver::Campos> bloque;
    auto anadirBloque = [&] {
        if (bloque.isEmpty()) return;
        bal.AppendFilas(bloque);
        bloque.clear();
        puntoDeCorte();
    };
    for (auto it = deseado.constBegin(); it != deseado.constEnd(); ++it) {
        if (hechas.contains(it.key())) continue;
        const dbserver::Campos fila{{campos::balance::CUENTA, it.key().first},
                                    {campos::balance::MES, qlonglong(it.key().second)},
                                    {campos::balance::DEBE, it->debe.aCampo()},
                                    {campos::balance::HABER, it->haber.aCampo()}};
        // Free rows are filled first, one change each, so the file grows only when none is left.
        if (!libres.isEmpty()) {
            bal.goTo(libres.takeFirst());
            bal.fieldsPut(fila);
            puntoDeCorte();
            continue;
        }
        bloque << fila;
        if (bloque.size() == kFilasPorBloque) anadirBloque();
    }
    // The last, partial block.
    anadirBloque();
    if (avance) avance(total, total);
}

Razon Diario::recalcularBalance(const Avance& avance) {
    return conAnio([&](Anio& a) {
        // The record holds only the op: recovering it is the rebuild itself.
        anotar(a, QJsonObject{{"op", "recalculo"}});
        recalcularEn(a, avance);
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

Razon Diario::modificaBalance(const QString& code, Centavos importe, int mes) {
    // One amount posted to code at month mes through a plan, recorded as a recalculation, so a
    // cut-short change is mended by a rebuild from the lines.
    return conAnio([&](Anio& a) {
        Totales t;
        postear(t, code, importe, mes, mask_);
        const Plan plan = planear(*a.balance, t);
        anotar(a, QJsonObject{{"op", "recalculo"}});
        aplicar(*a.balance, plan, false);
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

// Sums every month of code and tells whether debit and credit differ; a busy table or an empty
// code gives false.
bool Diario::shouldClose(const QString& code) const {
    auto bal = tablas::abrirTabla(year_, "balance");
    if (!bal) return false;
    const QString c = code.trimmed();
    bal->setOrder(QStringLiteral("cuentames"));
    Centavos debe, haber;
    if (!c.isEmpty() && bal->seek(c))
        for (; !bal->Eof() && texto(bal->get(campos::balance::CUENTA)) == c; bal->skip(1)) {
            debe += Centavos::deCampo(bal->get(campos::balance::DEBE));
            haber += Centavos::deCampo(bal->get(campos::balance::HABER));
        }
    return debe != haber;
}

// ---- renumbering --------------------------------------------------------------------------

void Diario::renumerarEn(Anio& a, const Avance& avance) {
    // Read from periodo on its own, to rank the opening and closing entries.
    const DatosPeriodo per = datosPeriodo();
    struct Cab {
        QDate fecha;
        int rango;
        quint32 recno;
        int numero;
    };
    QVector<Cab> cabs;
    dbserver& cab = *a.asientos;
    cab.clearFilter();
    cab.setOrder(QString());
    // The steps told: every header read, then every one numbered.
    const qint64 leer = avance ? qint64(cab.table()->recCount()) : 0;
    qint64 hecho = 0;
    for (cab.goTop(); !cab.Eof(); cab.skip(1)) {
        // Until the live headers are known, the total told is twice the records read.
        if (avance && ++hecho % kCadaAvance == 0) avance(hecho, 2 * leer);
        const qint64 id = numero(cab.get(campos::asientos::ID));
        if (id <= 0) continue;
        // On the same date the opening entry comes first, then ordinary entries, then the results
        // closing, then the patrimonial closing; equal ranks keep file order.
        const int rango = id == per.idApertura ? 0 : id == per.idCierreR ? 2 : id == per.idCierreP ? 3 : 1;
        cabs << Cab{cab.get(campos::asientos::FECHA).toDate(), rango, cab.RecNo(), int(numero(cab.get(campos::asientos::NUMERO)))};
    }
    std::stable_sort(cabs.begin(), cabs.end(), [](const Cab& x, const Cab& y) {
        if (x.fecha != y.fecha) return x.fecha < y.fecha;
        if (x.rango != y.rango) return x.rango < y.rango;
        return x.recno < y.recno;
    });
    const qint64 total = leer + cabs.size();
    int n = 0;
    for (const Cab& c : cabs) {
        ++n;
        if (avance && n % kCadaAvance == 0) avance(leer + n, total);
        // Headers already at their number are not written.
        if (c.numero == n) continue;
        cab.goTo(c.recno);
        cab.set(campos::asientos::NUMERO, qlonglong(n));
        puntoDeCorte();
    }
    // The counter becomes the count of live entries, the last number given; with none it is 0.
    a.cfg().set(campos::configen::ULTNUMASI, qlonglong(n));
    puntoDeCorte();
    if (avance) avance(total, total);
}

Razon Diario::renumerarAsientos(const Avance& avance) {
    const DatosPeriodo per = datosPeriodo();
    // A closed year not imported refuses renumbering before any lock.
    if (per.cerrado && !per.migrado) return Razon::de(Razon::Tipo::CerradoParaRenumerar);
    return conAnio([&](Anio& a) {
        anotar(a, QJsonObject{{"op", "renumeracion"}});
        renumerarEn(a, avance);
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

// ---- recovery ------------------------------------------------------------------------------

QString Diario::recuperarEn(Anio& a) {
    const QJsonObject p = a.pendiente.leer();
    if (p.isEmpty()) {
        // Cut short while the record itself was written: no table was touched.
        a.pendiente.borrar();
        return {};
    }
    std::unique_ptr<dbserver> plan;
    // The chart is opened once, on first need, to tell whether a named account is postable.
    const auto imputable = [&](const QString& cuenta) {
        if (!plan) {
            plan = tablas::abrirTabla(year_, "planctas");
            if (plan) plan->setOrder(QStringLiteral("codigo"));
        }
        return plan && tablas::buscarCodigo(*plan, cuenta) && numero(plan->get(campos::planctas::SUBCUENTAS)) == 0;
    };
    const Ejercicio anio = ejercicioDe(cliente_, periodo_, a.periodo.get());
    // Whatever validar rejects, judged on the record, this year's identity, the stamp and the
    // chart, is set aside rather than replayed.
    const Apartado motivo = validar(p, anio, leerSello(year_), imputable);
    if (motivo != Apartado::Ninguno) return apartarEn(a, motivo);
    const QString op = p.value("op").toString();
    QVector<qint64> ids;
    // Ids travel as strings, like amounts.
    for (const QJsonValue& v : p.value("ids").toArray()) ids << v.toString().toLongLong();
    auto contadores = [&] {
        // Only records that carry counters restore them.
        if (!p.contains("ultidasi")) return;
        a.cfg().set(campos::configen::ULTIDASI, p.value("ultidasi").toString().toLongLong());
        a.cfg().set(campos::configen::ULTNUMASI, p.value("ultnumasi").toString().toLongLong());
    };
    if (op == "renumeracion") {
        // Renumbering is simply run again: it derives every number from the headers.
        renumerarEn(a);
    } else if (op != "recalculo") {
        // Every op but a recalculation first blanks all the ids it names, whatever part of them
        // was written.
        for (qint64 id : ids) {
            blanquearId(*a.asimovim, id);
            blanquearId(*a.asientos, id);
        }
        // New entries are undone: the counters go back to their values before the operation.
        if (op == "alta" || op == "cierre" || op == "apertura") contadores();
        // A modification is rolled back: the old entry is written again under the same id and
        // number, its header totals summed from the recorded lines.
        if (op == "modificacion" && !ids.isEmpty()) {
            const QJsonObject e = p.value("anterior").toObject();
            const qint64 id = ids.first();
            Centavos debe, haber;
            for (const QJsonValue& v : e.value("lineas").toArray()) {
                const QJsonObject l = v.toObject();
                const Centavos imp(l.value("importe").toString().toLongLong());
                // Appended, not reused, like the lines of a modification.
                lineaLibre(*a.asimovim, false);
                escribirLinea(*a.asimovim, id, l.value("item").toInt(), l.value("cuenta").toString(),
                              fechaJson(l.value("fecha")), imp, l.value("detalle").toString());
                if (imp > Centavos()) debe += imp;
                else haber -= imp;
            }
            cabeceraLibre(*a.asientos);
            escribirCabecera(*a.asientos, id, e.value("numero").toInt(), fechaJson(e.value("fecha")),
                             e.value("detalle").toString(), debe, haber);
        }
        // The periodo row follows the op: a closing or opening gets its saved flags back, a
        // deletion of closings completes their clearing, a new adjustment entry's id is cleared, a
        // deletion clears the opening or adjustment id it named.
        if (op == "cierre" || op == "apertura" || op == "bajacierre" || op == "baja" || op == "alta") {
            const QJsonObject per = p.value("periodo").toObject();
            // Read unlocked, to compare the ids the row names now.
            const DatosPeriodo actual = datosPeriodo();
            escribirPeriodo(a, [&](dbserver& f) {
                if (op == "cierre" || op == "apertura") {
                    f.set(campos::periodo::CERRADO, per.value("cerrado").toBool());
                    f.set(campos::periodo::MIGRADO, per.value("migrado").toBool());
                    f.set(campos::periodo::ABIERTO, per.value("abierto").toBool());
                    f.set(campos::periodo::IDCIERRER, per.value("idcierrer").toString().toLongLong());
                    f.set(campos::periodo::IDCIERREP, per.value("idcierrep").toString().toLongLong());
                    f.set(campos::periodo::IDAPERTURA, per.value("idapertura").toString().toLongLong());
                } else if (op == "bajacierre") {
                    f.set(campos::periodo::IDCIERREP, qlonglong(0));
                    f.set(campos::periodo::IDCIERRER, qlonglong(0));
                    f.set(campos::periodo::CERRADO, false);
                } else if (op == "alta") {
                    if (!ids.isEmpty() && actual.idAjuste == ids.first()) f.set(campos::periodo::IDASIINFLA, qlonglong(0));
                } else if (!ids.isEmpty() && actual.idApertura == ids.first()) {
                    f.set(campos::periodo::IDAPERTURA, qlonglong(0));
                    f.set(campos::periodo::ABIERTO, false);
                } else if (!ids.isEmpty() && actual.idAjuste == ids.first()) {
                    f.set(campos::periodo::IDASIINFLA, qlonglong(0));
                }
            });
        }
    }
    // Totals may be half applied by any op but a renumbering, so they are rebuilt from the lines
    // now in place.
    if (op != "renumeracion") recalcularEn(a);
    a.sincronizarTodo();
    a.pendiente.borrar();
    // Copies of the record kept elsewhere no longer match this stamp.
    renovarSello(year_);
    return {};
}

QString Diario::apartarEn(Anio& a, Apartado motivo) {
    // The record may be a save's, killed half-way, its stamp changed since:
    // nothing undoes that save now, so the year stays as it was left, with the
    // totals its lines give. Those are mended while the record is still in place:
    // a process killed meanwhile leaves it, and the next comer does the same
    // again. The check reads through objects of its own while this operation's
    // locks keep every other writer out.
    Revision r;
    const QStringList antes = verificarEjercicio(year_);
    // Only findings about totals call for a rebuild, done while the record still stands.
    r.recalculado = std::any_of(antes.cbegin(), antes.cend(), deTotales);
    if (r.recalculado) {
        recalcularEn(a);
        a.sincronizarTodo();
    }
    // The record is moved aside; archivo says where it went, for the notice.
    const QString archivo = apartar(year_);
    // Checked again, the record gone: what the notice names.
    QHash<qint64, qint64> numeros;
    // numeros maps ids to entry numbers, so the findings name entries as the user knows them.
    r.hallazgos = paraElUsuario(verificarEjercicio(year_, &numeros), numeros);
    return textoApartado(motivo, periodo_, archivo, r);
}

// ---- closing and opening entries --------------------------------------------------------

namespace {

// The integer before the first dot: 3.1.02 gives 3, text that is not a number gives 0.
int primerGrupo(const QString& code) { return code.section(QLatin1Char('.'), 0, 0).trimmed().toInt(); }

// The flags before the operation, ids as strings, for recovery to write back.
QJsonObject periodoJson(const DatosPeriodo& d) {
    return QJsonObject{{"cerrado", d.cerrado},
                       {"migrado", d.migrado},
                       {"abierto", d.abierto},
                       {"idcierrer", QString::number(d.idCierreR)},
                       {"idcierrep", QString::number(d.idCierreP)},
                       {"idapertura", QString::number(d.idApertura)}};
}

// A year takes its closing entries once; one imported closed takes them here.
Razon cerrable(const DatosPeriodo& d) {
    // A row not found is told as a busy table.
    if (!d.hallado) return ocupada();
    if (d.cerrado && !d.migrado) return Razon::de(Razon::Tipo::PeriodoCerrado);
    return Razon{};
}

// The chart: every account in code order, the summary ones apart.
struct CuentasPlan {
    QStringList codigos;
    QSet<QString> madres;
};

// False only when planctas cannot be opened; rows with no code are skipped.
bool leerPlan(const QString& year, CuentasPlan* out) {
    auto plan = tablas::abrirTabla(year, "planctas");
    if (!plan) return false;
    plan->setOrder(QStringLiteral("codigo"));
    for (plan->goTop(); !plan->Eof(); plan->skip(1)) {
        const QString c = texto(plan->get(campos::planctas::CODIGO));
        if (c.isEmpty()) continue;
        out->codigos << c;
        if (numero(plan->get(campos::planctas::SUBCUENTAS)) > 0) out->madres.insert(c);
    }
    return true;
}

// The postable accounts each closing entry closes: the patrimonial range by the
// first group of its codes, the results on the side of the chart the range
// leaves them (after it when the chart starts within it, before it otherwise).
struct Reparto {
    QStringList resultado, patrimonial;
};

Reparto repartir(const CuentasPlan& plan, const QString& desde, const QString& hasta) {
    Reparto out;
    // Compared as text: with desde 1 and a chart starting at 1.1, results are the groups after
    // hasta; a chart starting at 0.1 puts them in the groups before desde.
    const bool alInicio = plan.codigos.isEmpty() || !(plan.codigos.first() < desde);
    const int gDesde = primerGrupo(desde), gHasta = primerGrupo(hasta);
    for (const QString& c : plan.codigos) {
        // Summary accounts are skipped; a group outside the range on the side away from the
        // results lands in neither list.
        if (plan.madres.contains(c)) continue;
        const int g = primerGrupo(c);
        if (g >= gDesde && g <= gHasta) out.patrimonial << c;
        else if (alInicio ? g > gHasta : g < gDesde) out.resultado << c;
    }
    return out;
}

// Every row of balance, by account then month.
using Saldos = std::map<QString, std::map<int, Movimiento>>;

Saldos saldosDe(dbserver& bal) {
    Saldos out;
    bal.clearFilter();
    bal.setOrder(QString());
    for (bal.goTop(); !bal.Eof(); bal.skip(1)) {
        const QString c = texto(bal.get(campos::balance::CUENTA));
        if (c.isEmpty()) continue;
        // Rows repeating an account and month are summed into one.
        Movimiento& m = out[c][int(numero(bal.get(campos::balance::MES)))];
        m.debe += Centavos::deCampo(bal.get(campos::balance::DEBE));
        m.haber += Centavos::deCampo(bal.get(campos::balance::HABER));
    }
    return out;
}

// One closing entry worked out in memory.
struct Cierre {
    qint64 id = 0;
    int numero = 0;
    QString detalle;
    QVector<QPair<QString, Centavos>> lineas;  // account, amount
    Centavos debe, haber;
};

// The lines and gross postings that close `cuentas` (ascending codes) against
// the totals `saldos`.
void cerrar(Cierre& c, const QStringList& cuentas, const Saldos& saldos, int mes, const QString& mask,
            Totales& postings) {
    for (const QString& cta : cuentas) {
        auto it = saldos.find(cta);
        // An account with no balance row, or whose debits equal its credits, gets no line.
        if (it == saldos.end()) continue;
        Centavos d, h;
        for (const auto& m : it->second) {
            d += m.second.debe;
            h += m.second.haber;
        }
        if (d == h) continue;  // shouldClose
        // The posting is gross: debit 500 and credit 200 add 200 to debit and 500 to credit at mes
        // for each code cadena gives, and the line is -300, a credit of 300.
        for (const QString& x : cadena(cta, mask)) {
            Movimiento& p = postings[Clave(x, mes)];
            p.debe += h;
            p.haber += d;
        }
        c.lineas << qMakePair(cta, h - d);
        if (h - d > Centavos()) c.debe += h - d;
        else c.haber += d - h;
    }
}

// The lines of both closing entries, already numbered: the results one balanced
// on `resul`, then the patrimonial one over the totals the first leaves. Returns
// the gross postings of both.
Totales armarCierres(Cierre& r, Cierre& p, const Reparto& cuentas, Saldos saldos, const QString& resul, int mes,
                     const QString& mask) {
    r.detalle = QStringLiteral("Cierre de cuentas de resultado");
    p.detalle = QStringLiteral("Cierre de cuentas patrimoniales");
    Totales postings;
    cerrar(r, cuentas.resultado, saldos, mes, mask, postings);
    // The result account balances the first entry: debits 1000 and credits 400 give -600, a credit
    // of 600, making 1000 against 1000.
    const Centavos balanceo = r.haber - r.debe;
    r.lineas << qMakePair(resul, balanceo);
    if (balanceo > Centavos()) r.debe += balanceo;
    else r.haber -= balanceo;
    // The result account's posting is net, unlike the closed accounts'.
    postear(postings, resul, balanceo, mes, mask);
    // The second entry sees the first one's postings.
    for (auto it = postings.constBegin(); it != postings.constEnd(); ++it) {
        Movimiento& m = saldos[it.key().first][it.key().second];
        m.debe += it->debe;
        m.haber += it->haber;
    }
    Totales segundo;
    cerrar(p, cuentas.patrimonial, saldos, mes, mask, segundo);
    for (auto it = segundo.constBegin(); it != segundo.constEnd(); ++it) {
        postings[it.key()].debe += it->debe;
        postings[it.key()].haber += it->haber;
    }
    return postings;
}

// The totals before the closing entries, for the trial balance without them:
// each copy written beside and renamed over, so no reader sees half of one. The
// year's folder is the group's: the copy is made as engine/newfile.h makes every
// file there, and a link, FIFO or folder under either name fails the closing.
void guardarBalanceSinCierres(const QString& year) {
    const engine::io::Folder carpeta(year);
    // The table and its index file are copied, each under its own kill point.
    for (const char* ext : {".dbf", ".cdx"}) {
        const QString from = QStringLiteral("balance") + ext;
        const QString to = QStringLiteral("_balance") + ext;
        auto fallo = [&](const QString& motivo) {
            throw engine::AppError(engine::KindWrite, "JOURNAL", 11, motivo, carpeta.pathOf(to), "cierres", 0, true);
        };
        // The source is opened relative to the folder, refusing a link and not blocking on a FIFO;
        // fstat must then show a regular file.
        const int in = carpeta.isOpen() ? ::openat(carpeta.fd(), QFile::encodeName(from).constData(),
                                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                        : -1;
        struct stat st {};
        if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (in >= 0) ::close(in);
            fallo(QStringLiteral("No se pudo copiar el balance: %1 no es un archivo común").arg(carpeta.pathOf(from)));
        }
        engine::io::NewFile copia = engine::io::NewFile::temporary(carpeta, to + QLatin1Char('.'), QStringLiteral(".tmp"));
        bool ok = copia.isOpen();
        QByteArray pieza(1 << 16, Qt::Uninitialized);
        // Copied in 64 KiB pieces; a read interrupted by a signal is retried, any other read
        // failure or a failed write fails the closing.
        for (ssize_t n; ok && (n = ::read(in, pieza.data(), size_t(pieza.size()))) != 0;) {
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0 && copia.write(pieza.constData(), n);
        }
        ::close(in);
        QString motivo;
        if (!ok) fallo(QStringLiteral("No se pudo copiar el balance en %1").arg(carpeta.pathOf(to)));
        // The finished copy replaces _balance under its final name; a refusal carries its reason.
        if (!copia.replace(to, &motivo)) fallo(motivo);
        puntoDeCorte();
    }
}

void escribirCierre(dbserver& asientos, dbserver& asimovim, const Cierre& c, const QDate& fecha) {
    // Items are numbered from 1 and the lines carry no detail.
    cabeceraLibre(asientos);
    escribirCabecera(asientos, c.id, c.numero, fecha, c.detalle, c.debe, c.haber);
    int item = 0;
    for (const auto& l : c.lineas) {
        lineaLibre(asimovim, true);
        escribirLinea(asimovim, c.id, ++item, l.first, fecha, l.second, QString());
    }
}

}  // namespace

Razon Diario::cierres() {
    using T = Razon::Tipo;
    // Checked once before the chart is read and again under the locks.
    const Razon antes = cerrable(datosPeriodo());
    if (!antes.ok()) return antes;
    CuentasPlan cuentas;
    if (!leerPlan(year_, &cuentas)) return ocupada();
    // Holds a race test between the unlocked checks and the locks.
    puntoDeEspera();
    return conAnio([&](Anio& a) -> Razon {
        // Another workstation may have closed the year since the read above: read
        // again under the locks, or both would post a pair of closing entries.
        const DatosPeriodo ahora = datosPeriodo();
        const Razon todavia = cerrable(ahora);
        if (!todavia.ok()) return todavia;
        const QString desde = texto(a.cfg().get(campos::configen::CTADESDE));
        const QString hasta = texto(a.cfg().get(campos::configen::CTAHASTA));
        const QString resul = texto(a.cfg().get(campos::configen::CTARESUL));
        // Closing needs the patrimonial range and the result account from configen.
        if (desde.isEmpty() || hasta.isEmpty()) return Razon::de(T::SinCuentasPatrimoniales);
        if (resul.isEmpty()) return Razon::de(T::SinCuentaResultado);

        const qint64 ultId = numero(a.cfg().get(campos::configen::ULTIDASI));
        const qint64 ultNum = numero(a.cfg().get(campos::configen::ULTNUMASI));
        Cierre r, p;
        // The results closing takes the next id and the number after the highest in use; the
        // patrimonial one the id and number after those.
        r.id = std::max(ultId, mayor(*a.asientos, "id", campos::asientos::ID)) + 1;
        r.numero = int(mayor(*a.asientos, "numero", campos::asientos::NUMERO)) + 1;
        p.id = r.id + 1;
        p.numero = r.numero + 1;
        if (p.numero > kMaxNumero) return Razon::de(T::SinNumerosLibres);
        // Both entries are posted at the month of the year's last date and dated on it.
        const Totales postings = armarCierres(r, p, repartir(cuentas, desde, hasta), saldosDe(*a.balance), resul,
                                              mesClave(ahora.fechaFin), mask_);
        for (const Cierre* c : {&r, &p})
            if (c->debe > kMaxImporte || c->haber > kMaxImporte) return Razon::de(T::CierreGrande);
        const Plan plan = planear(*a.balance, postings);

        // The record carries the flags before the close and the old counters, so recovery blanks
        // both entries and puts all of them back.
        anotar(a, QJsonObject{{"op", "cierre"},
                              {"ids", QJsonArray{QString::number(r.id), QString::number(p.id)}},
                              {"ultidasi", QString::number(ultId)},
                              {"ultnumasi", QString::number(ultNum)},
                              {"periodo", periodoJson(ahora)}});
        // The totals without the closings are copied aside before either entry is written.
        guardarBalanceSinCierres(year_);
        for (const Cierre* c : {&r, &p}) escribirCierre(*a.asientos, *a.asimovim, *c, ahora.fechaFin);
        aplicar(*a.balance, plan);
        escribirPeriodo(a, [&](dbserver& f) {
            f.set(campos::periodo::IDCIERRER, qlonglong(r.id));
            f.set(campos::periodo::IDCIERREP, qlonglong(p.id));
            f.set(campos::periodo::CERRADO, true);
            f.set(campos::periodo::MIGRADO, false);
        });
        // Counters last: a kill before them is undone from the record's values.
        a.cfg().set(campos::configen::ULTIDASI, qlonglong(p.id));
        a.cfg().set(campos::configen::ULTNUMASI, qlonglong(p.numero));
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

Razon Diario::confirmarApertura() const {
    using T = Razon::Tipo;
    const DatosPeriodo per = datosPeriodo();
    // Checks in order: this year already opened, no previous year, previous not closed, previous
    // closed here without its closing, this year closed and not imported.
    if (per.abierto) return Razon::de(T::AperturaExistente);
    // The previous year is read through a Diario of its own, periodo_ - 1.
    const DatosPeriodo ant = Diario(programa_, cliente_, periodo_ - 1).datosPeriodo();
    if (!ant.hallado) return Razon::de(T::SinEjercicioAnterior);
    if (!ant.cerrado) return Razon::de(T::AnteriorSinCerrar);
    // A year imported and never closed here has no closing entry: its opening
    // entry is made without lines. One closed here must have its closing entry.
    if (ant.idCierreP <= 0 && !ant.migrado) return Razon::de(T::AnteriorSinCierres);
    if (per.cerrado && !per.migrado) return Razon::de(T::CerradoParaApertura);
    return Razon{};
}

Razon Diario::apertura() {
    using T = Razon::Tipo;
    const Razon pre = confirmarApertura();
    if (!pre.ok()) return pre;
    const DatosPeriodo per = datosPeriodo();
    const DatosPeriodo ant = Diario(programa_, cliente_, periodo_ - 1).datosPeriodo();
    QVector<LineaGuardada> previas;
    // A previous year with a patrimonial closing hands over its lines; a migrated one without it
    // gives an opening entry with no lines.
    if (ant.idCierreP > 0) {
        auto mov = tablas::abrirTabla(catalog::yearFolder(programa_, cliente_, periodo_ - 1), "asimovim");
        if (!mov) return ocupada();
        previas = lineasDe(*mov, ant.idCierreP);
    }
    {
        auto plan = tablas::abrirTabla(year_, "planctas");
        if (!plan) return ocupada();
        plan->setOrder(QStringLiteral("codigo"));
        // Each account must exist in this year's chart; whether it is postable is not checked
        // here.
        for (const LineaGuardada& l : previas)
            if (!tablas::buscarCodigo(*plan, l.cuenta)) {
                Razon r = Razon::de(T::CuentaInexistente);
                r.cuenta = l.cuenta;
                return r;
            }
    }
    const int mes = mesClave(per.fechaIni);
    return conAnio([&](Anio& a) -> Razon {
        // Checked again under the locks: another workstation may have opened the year.
        if (datosPeriodo().abierto) return Razon::de(T::AperturaExistente);
        const qint64 ultId = numero(a.cfg().get(campos::configen::ULTIDASI));
        const qint64 ultNum = numero(a.cfg().get(campos::configen::ULTNUMASI));
        const qint64 id = std::max(ultId, mayor(*a.asientos, "id", campos::asientos::ID)) + 1;
        // Numbers start after the counter and climb past any in use.
        int num = int(ultNum) + 1;
        while (numeroEnUso(*a.asientos, num)) ++num;
        if (num > kMaxNumero) return Razon::de(T::SinNumerosLibres);
        Totales cambios;
        Centavos debe, haber;
        for (const LineaGuardada& l : previas) {
            // Each closing amount is reversed: a closing line of -300 opens as 300, a debit of
            // 300.
            postear(cambios, l.cuenta, -l.importe, mes, mask_);
            if (-l.importe > Centavos()) debe -= l.importe;
            else haber += l.importe;
        }
        const Plan plan = planear(*a.balance, cambios);
        anotar(a, QJsonObject{{"op", "apertura"},
                              {"ids", QJsonArray{QString::number(id)}},
                              {"ultidasi", QString::number(ultId)},
                              {"ultnumasi", QString::number(ultNum)},
                              {"periodo", periodoJson(per)}});
        a.cfg().set(campos::configen::ULTIDASI, qlonglong(id));
        a.cfg().set(campos::configen::ULTNUMASI, qlonglong(num));
        puntoDeCorte();
        // Lines keep the closing entry's items and details and take the year's first date; the
        // header follows them.
        for (const LineaGuardada& l : previas) {
            lineaLibre(*a.asimovim, true);
            escribirLinea(*a.asimovim, id, l.item, l.cuenta, per.fechaIni, -l.importe, l.detalle);
        }
        cabeceraLibre(*a.asientos);
        escribirCabecera(*a.asientos, id, num, per.fechaIni, "Asiento de apertura", debe, haber);
        aplicar(*a.balance, plan);
        escribirPeriodo(a, [&](dbserver& f) {
            f.set(campos::periodo::IDAPERTURA, qlonglong(id));
            f.set(campos::periodo::ABIERTO, true);
        });
        a.sincronizarTodo();
        a.pendiente.borrar();
        return Razon{};
    });
}

}  // namespace journal
