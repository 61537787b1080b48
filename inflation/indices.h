// The price indices (indices) and their monthly values (inditem), tables of the
// program folder shared by every client. A value is kept exact in millionths,
// the decimals of its field; no binary floating point touches it.
#pragma once

#include "resultado.h"

class dbserver;

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>

namespace inflation {

constexpr int kDecimalesValor = 6;
// VALOR is N(18, 6): at most 11 digits before the point.
constexpr int kEnterosValor = 11;

struct ValorIndice {
    QDate fecha;
    qint64 valor = 0;  // millionths
};

// "108.7" -> 108700000. False for text that is not a plain decimal number, or
// carries more decimals than the field keeps, or is too wide for it; blank text is
// not a number either.
bool leerValor(const QString& texto, qint64* valor);
// 108700000 -> "108.700000".
QString textoValor(qint64 valor);

// The "idfecha" key of the value of index `id` dated `fecha`. The id is not
// padded, so a seek of it is a prefix search that may land on another index's
// value: buscarValor checks the records it passes.
QString claveValor(qint64 id, const QDate& fecha);
// Makes the record of index `id` dated `fecha` current in `t` (inditem, its
// order set to "idfecha"); false when there is none.
bool buscarValor(dbserver& t, qint64 id, const QDate& fecha);

// Every value of index `id`, in date order. Found by the id, never by the
// interleaved order of the "idfecha" keys of several indices.
QVector<ValorIndice> valoresDe(const QString& programa, qint64 id);
// The value of index `id` dated `fecha`; 0 when there is none.
qint64 valorEn(const QVector<ValorIndice>& valores, const QDate& fecha);
// Each index's latest value dated from `desde` to `hasta` (both included); an
// index without one has no entry.
QHash<qint64, qint64> ultimosValores(const QString& programa, const QDate& desde, const QDate& hasta);
// How many values of any index are dated from `desde` to `hasta`.
int valoresEntre(const QString& programa, const QDate& desde, const QDate& hasta);
// The name of index `id`, and whether it is monthly; false when there is no such index.
bool datosIndice(const QString& programa, qint64 id, QString* nombre, bool* mensual);

// ---- changes: each under the lock that keeps it one step on a shared folder ----

// A new monthly index named `nombre` (trimmed; at most 20 characters): its id is
// above both datos.ULTINDICE and every id in use. An empty name creates nothing.
Resultado crearIndice(const QString& programa, const QString& nombre, qint64* id = nullptr);
// The value of index `id` for the month of `fecha`, stored under its first day;
// refused ("Ya existe un índice para ese mes") when the month has one.
Resultado agregarValor(const QString& programa, qint64 id, const QDate& fecha, qint64 valor);
// Changes or deletes the value dated `fecha`; only that record is ever written,
// and one deleted meanwhile is told, never written over another.
Resultado modificarValor(const QString& programa, qint64 id, const QDate& fecha, qint64 valor);
Resultado eliminarValor(const QString& programa, qint64 id, const QDate& fecha);
// The date the value dialog proposes: a month after the index's latest value,
// or `hoy` when it has none.
QDate fechaPropuesta(const QString& programa, qint64 id, const QDate& hoy);

}  // namespace inflation
