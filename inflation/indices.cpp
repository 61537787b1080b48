/*
 * Reads and writes the price indices of the program folder. The indices table holds each id, name
 * and monthly flag; inditem holds one value per index and month, in millionths; datos keeps the
 * last id issued. Reads open the tables for reading, while every change first locks a table or
 * record through conPaciencia and answers a Resultado, with tablaOcupada when the lock or the
 * write fails.
 */
#include "indices.h"

#include "campos.h"
#include "engine/field.h"
#include "fieldlimits.h"
#include "tablas.h"

#include <QDir>
#include <algorithm>

namespace inflation {

using tablas::numero;

namespace {

// A decimal field is rescaled to millionths. Any other value is a whole number, so 105 becomes
// 105000000.
qint64 valorDe(const QVariant& v) {
    if (v.canConvert<engine::Decimal>()) return v.value<engine::Decimal>().rescaled(kDecimalesValor).units;
    return numero(v) * 1000000;
}

}  // namespace

// Accepts a comma-free decimal text. Example: "105.5" parses with scale 1 and rescales to
// 105500000 millionths.
bool leerValor(const QString& texto, qint64* valor) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return false;
    engine::Decimal d;
    // More decimals than the field keeps are refused rather than rounded.
    if (!engine::Decimal::parse(t.toLatin1(), &d) || d.scale > kDecimalesValor) return false;
    engine::Decimal e;
    if (!d.rescale(kDecimalesValor, &e)) return false;
    // The field's own width, sign and point included: the engine would refuse it.
    if (e.toString().size() > kEnterosValor + 1 + kDecimalesValor) return false;
    *valor = e.units;
    return true;
}

// The id followed by the date as eight digits, the same shape the idfecha order sorts by.
QString claveValor(qint64 id, const QDate& fecha) {
    return QString::number(id) + fecha.toString(QStringLiteral("yyyyMMdd"));
}

// When this answers true, t is left on the matching record, which valorBloqueado relies on.
bool buscarValor(dbserver& t, qint64 id, const QDate& fecha) {
    const QString clave = claveValor(id, fecha);
    t.setOrder(QStringLiteral("idfecha"));
    // The keys of index 12 or 120 may begin like this one: whole keys are
    // compared until they stop beginning so.
    for (t.seek(clave, true); !t.Eof(); t.skip(1)) {
        const QString k = claveValor(numero(t.get(campos::inditem::ID)), t.get(campos::inditem::FECHA).toDate());
        // Once a key no longer starts with the searched one, the matching keys have all passed.
        if (!k.startsWith(clave)) return false;
        if (k == clave) return true;
    }
    return false;
}

QString textoValor(qint64 valor) { return engine::Decimal{valor, kDecimalesValor}.toString(); }

// An id of zero or less yields an empty list without opening the table.
QVector<ValorIndice> valoresDe(const QString& programa, qint64 id) {
    QVector<ValorIndice> out;
    if (id <= 0) return out;
    auto t = tablas::abrirParaLeer(programa, QStringLiteral("inditem"));
    t->setOrder(QStringLiteral("id"));
    if (!t->seek(qlonglong(id))) return out;
    for (; !t->Eof() && numero(t->get(campos::inditem::ID)) == id; t->skip(1))
        out << ValorIndice{t->get(campos::inditem::FECHA).toDate(), valorDe(t->get(campos::inditem::VALOR))};
    // Sorted by date, so last() is the latest value and reverse walks find the latest value first.
    std::stable_sort(out.begin(), out.end(),
                     [](const ValorIndice& a, const ValorIndice& b) { return a.fecha < b.fecha; });
    return out;
}

// 0 means no value for that exact date; callers treat it as missing.
qint64 valorEn(const QVector<ValorIndice>& valores, const QDate& fecha) {
    for (const ValorIndice& v : valores)
        if (v.fecha == fecha) return v.valor;
    return 0;
}

// Indices with no value between desde and hasta, both included, are left out of the hash.
QHash<qint64, qint64> ultimosValores(const QString& programa, const QDate& desde, const QDate& hasta) {
    QHash<qint64, qint64> out;
    auto ind = tablas::abrirParaLeer(programa, QStringLiteral("indices"));
    QVector<qint64> ids;
    // The ids are gathered before valoresDe opens inditem for each one.
    for (ind->goTop(); !ind->Eof(); ind->skip(1))
        if (numero(ind->get(campos::indices::ID)) > 0) ids << numero(ind->get(campos::indices::ID));
    for (qint64 id : ids) {
        const QVector<ValorIndice> vs = valoresDe(programa, id);
        for (auto it = vs.crbegin(); it != vs.crend(); ++it)
            if (it->fecha >= desde && it->fecha <= hasta) {
                out.insert(id, it->valor);
                break;
            }
    }
    return out;
}

// Reads every record of inditem, because no order is set.
int valoresEntre(const QString& programa, const QDate& desde, const QDate& hasta) {
    auto t = tablas::abrirParaLeer(programa, QStringLiteral("inditem"));
    int n = 0;
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        const QDate f = t->get(campos::inditem::FECHA).toDate();
        if (numero(t->get(campos::inditem::ID)) > 0 && f >= desde && f <= hasta) ++n;
    }
    return n;
}

// Either output pointer may be null. The answer is false for a non-positive or unknown id.
bool datosIndice(const QString& programa, qint64 id, QString* nombre, bool* mensual) {
    if (id <= 0) return false;
    auto t = tablas::abrirParaLeer(programa, QStringLiteral("indices"));
    t->setOrder(QStringLiteral("id"));
    if (!t->seek(qlonglong(id))) return false;
    if (nombre) *nombre = tablas::texto(t->get(campos::indices::NOMBRE));
    if (mensual) *mensual = t->get(campos::indices::MENSUAL).toBool();
    return true;
}

namespace {

const QString kYaExiste = QStringLiteral("Ya existe un índice para ese mes");
const QString kEliminado = QStringLiteral("El valor de ese mes ya no existe: otro usuario lo eliminó");

// Makes the record of index `id` dated `fecha` current and locked; refused when
// it is not there (anymore: the lock re-read it), or busy on another workstation.
Resultado valorBloqueado(dbserver& t, qint64 id, const QDate& fecha) {
    if (!buscarValor(t, id, fecha)) return Resultado::falla(kEliminado);
    if (!tablas::conPaciencia([&] { return t.RLock(); })) return Resultado::falla(tablaOcupada());
    // The fields are compared again after the lock because the record may have changed between the
    // search and the lock.
    if (numero(t.get(campos::inditem::ID)) != id || t.get(campos::inditem::FECHA).toDate() != fecha)
        return Resultado::falla(kEliminado);
    return Resultado{};
}

}  // namespace

// The name is trimmed and cut to twenty characters. An empty result succeeds without creating
// anything and leaves idOut untouched.
Resultado crearIndice(const QString& programa, const QString& nombreIn, qint64* idOut) {
    const QString nombre = nombreIn.trimmed().left(20);
    if (nombre.isEmpty()) return Resultado{};
    const QString caracter = fieldlimits::noGuardable(nombre);
    if (!caracter.isEmpty())
        return Resultado::falla(
            QStringLiteral("El nombre del índice no admite el carácter %1: cámbielo por otro").arg(caracter));
    // datos has no index file.
    auto datos = std::make_unique<dbserver>(QDir(programa).filePath(QStringLiteral("datos")));
    if (!datos->isOpen()) datos.reset();
    auto ind = tablas::abrirTabla(programa, QStringLiteral("indices"));
    if (!datos || !ind) return Resultado::falla(tablaOcupada());
    // Both tables stay locked while the counter is read and raised, so two workstations cannot
    // issue the same id.
    if (!tablas::conPaciencia([&] { return datos->Lock(); }) || !tablas::conPaciencia([&] { return ind->Lock(); }))
        return Resultado::falla(tablaOcupada());
    datos->goTop();
    // An empty datos table gets its first record here.
    if (datos->Eof() && !datos->Append()) return Resultado::falla(tablaOcupada());
    qint64 id = numero(datos->get(campos::datos::ULTINDICE));
    // The new id is one past the larger of the counter and the table's highest id: a counter of 4
    // with an id 7 present gives 8.
    for (ind->goTop(); !ind->Eof(); ind->skip(1)) id = std::max(id, numero(ind->get(campos::indices::ID)));
    ++id;
    // The counter first: a process stopped between the two leaves a gap, never a twin.
    datos->set(campos::datos::ULTINDICE, qlonglong(id));
    // One change: a process stopped half-way leaves no record without its id or name.
    if (!ind->Append({{campos::indices::ID, qlonglong(id)},
                      {campos::indices::NOMBRE, nombre},
                      {campos::indices::MENSUAL, true}}))
        return Resultado::falla(tablaOcupada());
    if (idOut) *idOut = id;
    return Resultado{};
}

// Only one value is allowed per index and month, whatever the day. The stored date is always the
// first of the month.
Resultado agregarValor(const QString& programa, qint64 id, const QDate& fecha, qint64 valor) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t) return Resultado::falla(tablaOcupada());
    // The file lock makes the month's check and the append one step.
    if (!tablas::conPaciencia([&] { return t->Lock(); })) return Resultado::falla(tablaOcupada());
    t->setOrder(QStringLiteral("id"));
    // With no values for this id, the seek fails and the append goes ahead.
    if (t->seek(qlonglong(id)))
        for (; !t->Eof() && numero(t->get(campos::inditem::ID)) == id; t->skip(1)) {
            const QDate f = t->get(campos::inditem::FECHA).toDate();
            if (f.year() == fecha.year() && f.month() == fecha.month()) return Resultado::falla(kYaExiste);
        }
    // One change: a process stopped half-way leaves no record without its id.
    if (!t->Append({{campos::inditem::ID, qlonglong(id)},
                    {campos::inditem::FECHA, QDate(fecha.year(), fecha.month(), 1)},
                    {campos::inditem::VALOR, QVariant::fromValue(engine::Decimal{valor, kDecimalesValor})}}))
        return Resultado::falla(tablaOcupada());
    return Resultado{};
}

// fecha must be the stored date exactly, which is the first of its month.
Resultado modificarValor(const QString& programa, qint64 id, const QDate& fecha, qint64 valor) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t) return Resultado::falla(tablaOcupada());
    const Resultado r = valorBloqueado(*t, id, fecha);
    if (!r.ok()) return r;
    // The record is current and locked after valorBloqueado succeeds.
    t->set(campos::inditem::VALOR, QVariant::fromValue(engine::Decimal{valor, kDecimalesValor}));
    return Resultado{};
}

Resultado eliminarValor(const QString& programa, qint64 id, const QDate& fecha) {
    auto t = tablas::abrirTabla(programa, QStringLiteral("inditem"));
    if (!t) return Resultado::falla(tablaOcupada());
    const Resultado r = valorBloqueado(*t, id, fecha);
    if (!r.ok()) return r;
    t->delRec();
    return Resultado{};
}

// Proposes the month after the latest value, keeping that value's day, which agregarValor stores
// as the first. An index with no values gets hoy.
QDate fechaPropuesta(const QString& programa, qint64 id, const QDate& hoy) {
    const QVector<ValorIndice> vs = valoresDe(programa, id);
    return vs.isEmpty() ? hoy : vs.last().fecha.addMonths(1);
}

}  // namespace inflation
