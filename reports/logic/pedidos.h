// A listing as the report page asks for it: the name of its paint operation and
// its parameter set (an array for the journal book and the ledgers, a map for the
// trial balance), read into the plain ranges of informes.h and laid out.
#pragma once

#include "paginas.h"

#include <QVariant>

namespace informes {

// The journal book: {first date, last date, "fecha"} or {first number, last number, "id"}.
RangoLibro rangoLibro(const QVariant& p);
QVariant parametrosLibro(const RangoLibro& r);
// The ledgers: {first code, last code, month key or 0}.
RangoMayor rangoMayor(const QVariant& p);
QVariant parametrosMayor(const RangoMayor& r);
// The trial balance: "cDesde", "cHasta", "nMes", "nColumnas" (0: month and year), "lSinCierre".
OpcionesBalance opcionesBalance(const QVariant& p);
QVariant parametrosBalance(const OpcionesBalance& o);

struct Pedido {
    QString informe;  // "pintaPlan", "pintaLibro", "pintaMayor", "pintaBalance"
    QVariant parametros;
};

// Lays the listing out as its rows are read, each stroke sent to `salida` as it
// is made; the journal book and the ledgers are read from the tables afresh for
// each pass of the layout, so a long year is drawn in the memory of one entry or
// account. The ledger's lines whose entry is missing come back in `sinAsiento`.
Trazado trazarPedido(const Ejercicio& e, const Pedido& p, const Hoja& h, const Metricas& m, Salida& salida,
                     const Avance& avance = {}, QVector<qint64>* sinAsiento = nullptr);
// The same kept whole.
Documento documento(const Ejercicio& e, const Pedido& p, const Hoja& h, const Metricas& m,
                    QVector<qint64>* sinAsiento = nullptr);
// The title of a listing in its proposed file name; empty for an unknown one.
QString tituloDe(const QString& informe);

}  // namespace informes
