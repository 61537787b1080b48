// The rows of the entries page: every numbered entry of a year in number order,
// read in one pass, and the texts its columns show.
#pragma once

#include "centavos.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace journal {

struct FilaAsiento {
    qint64 id = 0;
    int numero = 0;
    QString detalle;  // as stored, trailing blanks included
    QDate fecha;
    Centavos debe, haber;
};

// The numbered entries (NUMERO > 0) of the year folder in number order. False
// when another workstation holds the table.
bool filasAsientos(const QString& carpetaAnio, QVector<FilaAsiento>* filas);

// The six texts of a row: the number zero-padded to `ancho` digits (so that
// numbers sort as text), the description, the date as yyyy-MM-dd, debit,
// credit and their difference with two decimals and a point.
QStringList textosFila(const FilaAsiento& f, int ancho);

// The digits of the highest number, 1 for none.
int anchoNumero(int mayor);

// What a new entry starts from: the entry with the highest number (the one the
// window shows after a discarded new entry), the date of the entry with the
// highest id (the default date), and the number proposed (ULTNUMASI + 1).
struct Punto {
    qint64 idMayorNumero = 0;
    QDate fechaUltimoId;
    int propuesto = 1;
};
Punto puntoDePartida(const QString& carpetaAnio);

// The ID of the asientos record at a record number (what the pickers answer);
// 0 for a blank one or none.
qint64 idDeRegistro(const QString& carpetaAnio, quint32 recno);

}  // namespace journal
