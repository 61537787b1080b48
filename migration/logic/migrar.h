// Converting fiscal years of a company of the earlier product into fiscal years
// of the current client.
//
// Each ticked year is handled on its own; what happens to one never stops the
// others:
// - a year whose folder already holds entries is skipped;
// - its three tables ("as" entries, "mo" lines, "pc" chart) are read and checked
//   in full before anything is written; a missing or damaged one refuses the year
//   naming the file; so do entries whose debit and credit totals differ;
// - a new year is built in a scratch folder beside the client's years and put in
//   place by a rename only once it is complete; its periodo row comes last, and
//   never a second one for the same year. A failure removes the scratch folder,
//   so nothing of a refused year stays stored. A year folder carries a marker
//   file from the scratch folder until its periodo row is written: an import
//   killed in between is completed by the next import of that year. A year
//   filled in its own existing folder (one without entries) carries the marker
//   while it is filled, and an import killed then is redone by the next one;
// - the figures are kept as the earlier product had them: ids are the entries'
//   record numbers, numbers and amounts as they were, the monthly totals from the
//   chart's monthly columns (added to every ancestor), never recomputed; a row
//   of the entries table numbered 0 that has no lines holds no entry and is left
//   out;
// - the counters of the year are set past every imported id and number;
// - afterwards the year's invariants are checked (journal::verificarEjercicio)
//   and what they find is reported to the user, never changed.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

#include "avance.h"

namespace migracion {

struct Mensaje {
    QString texto;
    QString titulo;
};

struct Pedido {
    QString programa;      // program folder
    int cliente = 0;       // current client
    int periodoActual = 0; // current fiscal year of the client
    QString carpeta;       // the earlier product's data folder
    int empresa = 0;       // company number in it (record number of usuario)
    QVector<int> anios;    // ticked years, in their order
};

struct Informe {
    QVector<Mensaje> mensajes;  // for the user, in the order they are shown
    QVector<int> importados;
    QVector<int> rechazados;    // refused or skipped
};

// `avance` is told how far the import of the ticked years has got.
Informe migrar(const Pedido& pedido, const journal::Avance& avance = {});

// Called between the steps of a new year that write no record (the rename of its
// folder into place), for the tests that kill the import there. Null: none.
void fijarPuntoDeCorte(std::function<void(const char*)> punto);

// The entries of an earlier entries table whose debit and credit totals differ,
// by their numbers as text. Throws ArchivoAnterior for a damaged file.
QStringList controlaSaldoAsientos(const QString& archivo);

// A day and month in a year; 29 February in a year without one is 28 February.
QDate fechaEnAnio(int anio, int mes, int dia);

extern const char* const kSinEjercicios;     // "Debe seleccionar al menos un ejercicio para migrar"
extern const char* const kMascarasDistintas; // "Las máscaras de cuenta no coinciden"
extern const char* const kImportacionCorrecta;

}  // namespace migracion
