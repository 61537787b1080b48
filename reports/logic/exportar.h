// The listings as XLSX workbooks (excel.h), one sheet each, made from the same
// rows as the print (informes.h). Where the workbook differs from the print it
// does so on purpose: codes without dots for a client who keeps them so, names
// not indented, the journal's running totals, the ledger's opening-balance rows.
#pragma once

#include "informes.h"

#include <QString>

namespace informes {

struct Exportado {
    bool ok = false;
    bool cancelado = false;  // stopped by its Avance: nothing written, no error
    QString ruta;   // where the workbook was written
    QString error;  // why it was not
};

// Where the workbook goes for the path the user chose: a final ".xml" becomes
// ".xlsx", a name without ".xlsx" gets it; nothing else changes (the case of
// the path is kept).
QString rutaXlsx(const QString& elegida);
// A client's name as one safe file-name component: no "/", no control
// characters, no leading dots.
QString componenteSeguro(const QString& nombre);
// The folder the save dialogs propose: the documents folder where it exists,
// else the home folder (never the dialog's fallback, the current directory,
// which is the year's table folder).
QString carpetaPropuesta(const QString& documentos, const QString& inicio);
// The file name proposed in the save dialogs: "<folder>/<title> - <client>".
QString rutaPropuesta(const QString& carpeta, const QString& titulo, const QString& cliente);

// Each export tells its Avance of every row it reads and stops, writing nothing,
// when that answers false. One whose rows cannot fit a sheet is refused before
// any row is written.
Exportado planctasXml(const Ejercicio& e, const QString& ruta, const Avance& avance = {});
Exportado libroXml(const Ejercicio& e, const QString& ruta, const RangoLibro& r, const Avance& avance = {});
Exportado mayorXml(const Ejercicio& e, const QString& ruta, const RangoMayor& r, const Avance& avance = {});
Exportado balanceXml(const Ejercicio& e, const QString& ruta, const OpcionesBalance& o, const Avance& avance = {});

// The rows of the journal book's and the ledgers' workbooks, headings included,
// told before any is written: a bound from the tables' record counts when that
// fits a sheet, else the count itself (the journal's from its lines' index keys).
qint64 filasDelLibro(const Ejercicio& e, const RangoLibro& r);
qint64 filasDelMayor(const Ejercicio& e, const RangoMayor& r);

}  // namespace informes
