// The rows of the listings, read from a fiscal year's tables and computed apart
// from any painting: the chart, the journal book, the ledgers and the trial
// balance. The printed pages (paginas.h) and the workbooks (exportar.h) are both
// made from these; where the two differ on purpose, the difference is a choice
// the caller makes here (Orden), not a second reading of the tables.
//
// Amounts are exact cents; nothing goes through a binary float.
#pragma once

#include "centavos.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVector>
#include <functional>

namespace informes {

// Where a listing reads: the program folder, the client and the fiscal year.
struct Ejercicio {
    QString programa;
    int cliente = 0;
    int periodo = 0;
    QString carpeta() const;         // the year's folder
    QString carpetaCliente() const;  // the client's folder
};

// The year's dates and state, from the client's periodo.
struct Fechas {
    bool hallado = false;
    QDate inicio, fin;
    bool cerrado = false;
};
Fechas fechasDe(const Ejercicio& e);

// The client's name and whether its codes are exported without dots.
struct Cliente {
    QString nombre;
    bool sinPuntos = false;
};
Cliente clienteDe(const Ejercicio& e);

// An amount's printed text right-aligned in `ancho`; a text that does not fit is
// that many '*'.
QString importeEnCampo(Centavos importe, int ancho);
// dd-mm-yy
QString fechaCorta(const QDate& d);
// The months of the fiscal year in their real order, as their first days.
QVector<QDate> mesesDelEjercicio(const QDate& inicio, const QDate& fin);

// How a long listing tells how far it has come: rows done of `total` (0 while
// the total is not known yet). Answering false stops the listing.
using Avance = std::function<bool(qint64 hechos, qint64 total)>;

// Whether the lines come as the print shows them or as the workbook writes them.
enum class Orden { Impresion, Planilla };

// ---- chart of accounts -------------------------------------------------------
struct FilaPlan {
    QString codigo;   // trimmed
    QString detalle;  // as stored
    int nivel = 1;
    int alias = 0;
    int subcuentas = 0;
};
QVector<FilaPlan> planDeCuentas(const Ejercicio& e);

// ---- journal book -------------------------------------------------------------
struct RangoLibro {
    bool porFecha = true;
    QDate desde, hasta;          // date mode
    int numDesde = 0, numHasta = 0;  // number mode: entry numbers, never ids
};
struct LineaLibro {
    int item = 0;
    QString cuenta;   // trimmed
    QString nombre;   // the account's name, empty when the chart lacks it
    QString detalle;  // trimmed, whole
    Centavos importe;
};
struct AsientoLibro {
    qint64 id = 0;
    int numero = 0;
    QDate fecha;
    QString detalle;
    Centavos debe, haber;
    QVector<LineaLibro> lineas;
};
struct LibroDiario {
    QString rango;  // "Desde el ... al ..."
    QVector<AsientoLibro> asientos;
};
// The chart's names by code (trimmed), the first of equal codes as a seek finds
// it: read once for a listing however often it walks its lines.
using Nombres = QHash<QString, QString>;
Nombres nombresDeCuentas(const Ejercicio& e);

// Print: entries by date then number, lines by item (every line, wherever its
// items start). Workbook: entries by date only, lines in record order.
LibroDiario libroDiario(const Ejercicio& e, const RangoLibro& rango, Orden orden);
// "Desde el 01-01-24 al 31-12-24", "Desde el asiento 5 al 9".
QString textoRango(const RangoLibro& rango);
// What a walk of the journal book reads of each entry: all of it, or the entry
// alone, its lines left unread.
enum class Lectura { Completa, SinLineas };
// The same entries one at a time, none kept: a long year is listed in the memory
// of one entry. `cada` answers false to stop the walk. The names come from
// `nombres` when given, else from the chart read here.
QString recorrerLibro(const Ejercicio& e, const RangoLibro& rango, Orden orden,
                      const std::function<bool(const AsientoLibro&)>& cada, const Nombres* nombres = nullptr,
                      Lectura lectura = Lectura::Completa);

// ---- ledgers --------------------------------------------------------------------
struct RangoMayor {
    QString desde, hasta;  // dotted codes as shown
    int mes = 0;           // month key, 0: the whole year
};
struct LineaMayor {
    qint64 id = 0;
    QDate fecha;
    int numero = 0;
    bool conAsiento = true;  // false: the entry header is missing
    QString detalle;         // entry's and line's details joined by " - "
    Centavos importe;
    Centavos saldo;          // running balance after the line
};
struct CuentaMayor {
    QString codigo;          // trimmed
    QString detalle;         // as stored
    Centavos saldoInicial;
    QVector<LineaMayor> lineas;
    Centavos debe, haber;
    Centavos saldo() const { return saldoInicial + debe - haber; }
};
struct Mayor {
    bool porMes = false;
    QDate desde, hasta;
    QVector<CuentaMayor> cuentas;
    QVector<qint64> sinAsiento;  // ids of lines whose entry header is missing (print)
};
// Print: only accounts with lines in the period; lines by date then entry number;
// a line without its entry is left out and its id reported. Workbook: accounts
// with lines in the period or an opening balance; lines in table order; a line
// without its entry kept with number 0.
Mayor mayor(const Ejercicio& e, const RangoMayor& rango, Orden orden);
// The same accounts one at a time, none kept; answers the period and mode.
// `cada` answers false to stop the walk.
Mayor recorrerMayor(const Ejercicio& e, const RangoMayor& rango, Orden orden,
                    const std::function<bool(const CuentaMayor&)>& cada);

// ---- trial balance -------------------------------------------------------------
struct OpcionesBalance {
    QString desde, hasta;
    int mes = 0;
    bool conMes = true;     // month and year columns (else year only)
    bool sinCierre = false; // the totals before the closing entries
};
struct CuentaBalance {
    QString codigo, nombre;
    int nivel = 1, subcuentas = 0;
    Centavos debeMes, haberMes, debeAnio, haberAnio;
};
struct Balance {
    QString nombreMes, anioTexto;
    bool leidoSinCierre = false;
    QVector<CuentaBalance> cuentas;
    Centavos debeMes, haberMes, debeAnio, haberAnio;  // postable accounts only
};
Balance balance(const Ejercicio& e, const OpcionesBalance& o);

}  // namespace informes
