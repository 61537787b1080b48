/*
 * Guards the record of an unfinished operation: it keeps the year's random stamp file, builds the
 * identity object a record must carry, and checks a record's values against the shape its
 * operation writes. selloDe and renovarSello read or replace the stamp; identidad joins it with
 * the year's client, period and dates. validar compares a record's "ejercicio" with that identity,
 * then applies the per-operation checks built from the helpers in the anonymous namespace. apartar
 * renames a rejected record, and textoApartado and textoRehusada word the notice. Every failed
 * write throws an engine::AppError carrying errno.
 */
#include "identidad.h"

#include "corte.h"
#include "engine/error.h"
#include "pendiente.h"
#include "registros.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <limits>

namespace journal {

namespace {

const QString kSello = QStringLiteral("ejercicio.sello");
// Stamp length in characters: two 64-bit numbers at 16 hexadecimal digits each.
constexpr int kLargoSello = 32;

// As pendiente.cpp: the kill-point build leaves the syncs out.
#ifdef NUMEROVA_PUNTOS_DE_CORTE
constexpr bool kSincronizar = false;
#else
constexpr bool kSincronizar = true;
#endif

// asimovim.IMPORTE is N 18.2; asientos.NUMERO is N 6.
constexpr qint64 kMaxImporte = 999999999999999LL * 100 + 99;
constexpr qint64 kMinImporte = -(99999999999999LL * 100 + 99);
constexpr int kMaxNumero = 999999;

// Always throws. Callers copy the failing call's error into errno first so the error carries it.
[[noreturn]] void fallo(int subcode, const QString& texto, const QString& path, const char* op) {
    throw engine::AppError(engine::KindWrite, "JOURNAL", subcode, texto, path, op, errno, true);
}

// Only lowercase hex is accepted, which is all selloNuevo produces; uppercase, a shorter or a
// longer file reads as no stamp.
bool esSello(const QByteArray& b) {
    if (b.size() != kLargoSello) return false;
    for (char ch : b)
        if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
    return true;
}

void escribirSello(const QString& folder, const QByteArray& sello) {
    const QString path = QDir(folder).filePath(kSello);
    // The write is synced unless this is the kill-point build; a failure reports the file and
    // operation the registros layer names.
    if (const registros::Fallo f = registros::escribir(path, sello, kSincronizar)) {
        errno = f.error;
        fallo(12, QStringLiteral("No se pudo escribir el sello del ejercicio"), f.archivo, f.op);
    }
    // A record names the stamp only once the stamp's name is on the disk.
    sincronizar(folder);
    puntoDeCorte();
}

// Forcing bit 63 keeps leading zeros from being dropped, so each number prints as exactly 16
// digits: a draw of 0x1 becomes 8000000000000001.
QByteArray selloNuevo() {
    QRandomGenerator* g = QRandomGenerator::system();
    return (QByteArray::number(g->generate64() | (quint64(1) << 63), 16) +
            QByteArray::number(g->generate64() | (quint64(1) << 63), 16));
}

// A whole number written as decimal text, as the record writes ids, counters and
// amounts (a JSON number would lose digits past 2^53).
bool entero(const QJsonValue& v, qint64 min, qint64 max) {
    // At most 18 digits, so toLongLong cannot overflow qint64, whose maximum has 19 digits.
    static const QRegularExpression forma(QStringLiteral("^-?[0-9]{1,18}$"));
    if (!v.isString() || !forma.match(v.toString()).hasMatch()) return false;
    const qint64 n = v.toString().toLongLong();
    return n >= min && n <= max;
}

// A small whole number written as a JSON number (entry numbers, line items).
bool enteroJson(const QJsonValue& v, int min, int max) {
    // Refuses strings and fractions: 3.5 fails the floor test. A NaN fails every comparison and is
    // refused too.
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    return d == std::floor(d) && d >= min && d <= max;
}

bool fechaDelAnio(const QJsonValue& v, const Ejercicio& e) {
    if (!v.isString()) return false;
    const QDate f = QDate::fromString(v.toString(), QStringLiteral("yyyyMMdd"));
    if (!f.isValid()) return false;
    // When either of the year's dates is invalid, any valid date is accepted.
    return !e.fechaIni.isValid() || !e.fechaFin.isValid() || (f >= e.fechaIni && f <= e.fechaFin);
}

bool ids(const QJsonObject& p, int cuantos, qint64 min) {
    const QJsonValue v = p.value(QStringLiteral("ids"));
    // With no ids expected, a missing key or an empty array both pass; anything else fails.
    if (cuantos == 0) return v.isUndefined() || (v.isArray() && v.toArray().isEmpty());
    if (!v.isArray() || v.toArray().size() != cuantos) return false;
    // Each id must be decimal text no smaller than min; min 0 lets an id be 0.
    for (const QJsonValue& id : v.toArray())
        if (!entero(id, min, std::numeric_limits<qint64>::max())) return false;
    return true;
}

bool contadores(const QJsonObject& p) {
    const qint64 max = std::numeric_limits<qint64>::max();
    // Both counters must be present as decimal text, 0 or more.
    return entero(p.value(QStringLiteral("ultidasi")), 0, max) && entero(p.value(QStringLiteral("ultnumasi")), 0, max);
}

bool periodo(const QJsonObject& p) {
    const QJsonValue v = p.value(QStringLiteral("periodo"));
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    // The periodo snapshot needs all three flags as booleans and all three ids as decimal text of
    // 0 or more; a missing key fails.
    for (const char* k : {"cerrado", "migrado", "abierto"})
        if (!o.value(QLatin1String(k)).isBool()) return false;
    for (const char* k : {"idcierrer", "idcierrep", "idapertura"})
        if (!entero(o.value(QLatin1String(k)), 0, std::numeric_limits<qint64>::max())) return false;
    return true;
}

// The entry a modification puts back: every line on a postable account of the
// chart and a date of the year, with a whole amount that fits its field.
bool anterior(const QJsonObject& p, const Ejercicio& e, const std::function<bool(const QString&)>& imputable) {
    const QJsonValue v = p.value(QStringLiteral("anterior"));
    if (!v.isObject()) return false;
    const QJsonObject a = v.toObject();
    if (!enteroJson(a.value(QStringLiteral("numero")), 1, kMaxNumero) ||
        !fechaDelAnio(a.value(QStringLiteral("fecha")), e) || !a.value(QStringLiteral("detalle")).isString() ||
        !a.value(QStringLiteral("lineas")).isArray())
        return false;
    for (const QJsonValue& lv : a.value(QStringLiteral("lineas")).toArray()) {
        if (!lv.isObject()) return false;
        const QJsonObject l = lv.toObject();
        const QJsonValue cuenta = l.value(QStringLiteral("cuenta"));
        // Each line needs an item in 1..9999, an account the caller's imputable accepts, a date of
        // the year, an amount inside the IMPORTE field's bounds and a text detail.
        if (!enteroJson(l.value(QStringLiteral("item")), 1, 9999) || !cuenta.isString() ||
            !imputable(cuenta.toString()) || !fechaDelAnio(l.value(QStringLiteral("fecha")), e) ||
            !entero(l.value(QStringLiteral("importe")), kMinImporte, kMaxImporte) ||
            !l.value(QStringLiteral("detalle")).isString())
            return false;
    }
    return true;
}

}  // namespace

QString leerSello(const QString& yearFolder) {
    const registros::Lectura l = registros::leer(QDir(yearFolder).filePath(kSello));
    // A link, a device, a read error or malformed content all give an empty string, which validar
    // treats as foreign.
    return l.estado == registros::Lectura::Texto && esSello(l.texto) ? QString::fromLatin1(l.texto) : QString();
}

QString selloDe(const QString& yearFolder) {
    QString s = leerSello(yearFolder);
    if (s.isEmpty()) {
        // No stamp yet: one is written and read back, so the caller gets the text actually on
        // disk.
        renovarSello(yearFolder);
        s = leerSello(yearFolder);
    }
    return s;
}

void renovarSello(const QString& yearFolder) { escribirSello(yearFolder, selloNuevo()); }

QJsonObject identidad(const Ejercicio& e, const QString& sello) {
    return QJsonObject{{"cliente", e.cliente},
                       {"periodo", e.periodo},
                       {"fechaini", e.fechaIni.toString(QStringLiteral("yyyyMMdd"))},
                       {"fechafin", e.fechaFin.toString(QStringLiteral("yyyyMMdd"))},
                       {"sello", sello}};
}

Apartado validar(const QJsonObject& p, const Ejercicio& e, const QString& sello,
                 const std::function<bool(const QString&)>& imputable) {
    // The whole object must be equal, so an extra key, a missing date or a different stamp all
    // make the record foreign.
    if (sello.isEmpty() || p.value(QStringLiteral("ejercicio")) != QJsonValue(identidad(e, sello)))
        return Apartado::Ajeno;
    const QString op = p.value(QStringLiteral("op")).toString();
    bool bien;
    // alta and apertura share the id and counter checks; only apertura also carries the periodo
    // snapshot.
    if (op == "alta" || op == "apertura")
        bien = ids(p, 1, 1) && contadores(p) && (op == "alta" || periodo(p));
    else if (op == "modificacion")
        bien = ids(p, 1, 1) && contadores(p) && anterior(p, e, imputable);
    else if (op == "baja")
        bien = ids(p, 1, 1);
    else if (op == "cierre")
        bien = ids(p, 2, 1) && contadores(p) && periodo(p);
    else if (op == "bajacierre")  // a year without closing entries names 0
        bien = ids(p, 2, 0);
    else if (op == "recalculo" || op == "renumeracion")
        bien = ids(p, 0, 0);
    else
        return Apartado::Desconocida;
    // A known operation with any bad value is Invalido; an unknown one is Desconocida.
    return bien ? Apartado::Ninguno : Apartado::Invalido;
}

QString apartar(const QString& yearFolder) {
    const QString desde = QDir(yearFolder).filePath(Pendiente::nombre());
    // No record: nothing is moved and the empty name tells the caller so.
    if (!registros::existe(desde)) return {};
    // The name itself moves, whatever it is (a link stays a link, its target untouched).
    const QString hacia = registros::apartar(desde);
    // An empty destination means the rename failed; this throws instead of leaving the record in
    // place.
    if (hacia.isEmpty())
        fallo(13, QStringLiteral("No se pudo apartar el registro de la operación en curso"), desde, "rename");
    return hacia;
}

QString textoApartado(Apartado motivo, int periodo, const QString& archivo, const Revision& revision) {
    // Any motive other than Desconocida or Invalido is worded as a record of another year.
    const QString por = motivo == Apartado::Desconocida ? QStringLiteral("nombra una operación desconocida")
                        : motivo == Apartado::Invalido  ? QStringLiteral("contiene datos inválidos")
                                                        : QStringLiteral("no corresponde a este ejercicio");
    QString t = QStringLiteral("El registro de una operación inconclusa del ejercicio %1 %2. Se apartó sin aplicarlo, en %3")
                    .arg(periodo)
                    .arg(por, archivo);
    // The entries are said to be untouched only when the check found nothing.
    t += revision.hallazgos.isEmpty() ? QStringLiteral("; los asientos del ejercicio no se modificaron.")
                                      : QStringLiteral(".");
    if (revision.recalculado)
        t += QStringLiteral(" Los saldos mensuales no coincidían con los movimientos y se recalcularon.");
    if (!revision.hallazgos.isEmpty())
        t += QStringLiteral(" La verificación del ejercicio encontró lo siguiente:\n") + revision.hallazgos.join('\n');
    return t;
}

QString textoRehusada(const QString& aviso) {
    // After a list of findings the refusal goes on a line of its own.
    return aviso + (aviso.contains('\n') ? QStringLiteral("\n") : QStringLiteral(" ")) +
           QStringLiteral("La operación no se realizó: vuelva a intentarla.");
}

}  // namespace journal
