// Importing another fiscal year's chart into the current, empty one.
//
// The source is a year of another client with the same mask, or another year of
// the current client. The import replaces the current year's planctas by a copy
// of the source's, with its own index file (tags codigo and alias), and takes
// over the source year's account settings CTADESDE, CTAHASTA and CTARESUL.
//
// Nothing of the current chart is lost when the import fails:
// - the current chart is held by an exclusive open from the first check to the
//   end, so no other workstation reads or writes it meanwhile, and it must still
//   be empty (the import is offered only for an empty chart);
// - the source is copied beside the current chart under its file lock, and the
//   copy is read in full and checked (a table with the chart's fields, every code
//   of the client's mask, no code and no alias twice) before anything is replaced;
// - the copy and its new index file then take the place of the current files by
//   rename. The old index file goes first, so a stop half-way leaves either chart
//   without an index file, which the next selection of the year builds again;
//   never a chart with another chart's index.
#pragma once

#include "chart.h"

#include <QString>
#include <QVector>

namespace accounts {

struct ClienteOrigen {
    int id = 0;
    QString codigo;
    QString nombre;
    QVector<int> periodos;  // the years offered, in year order
};

// The refusal of the launcher when there is nothing to import from.
extern const char* const kSinOrigenes;

// The clients whose mask is `mask`, in id order, each with its years: every
// other client, even one without years, and the current client only when it has
// a year besides the current one (which is never offered).
QVector<ClienteOrigen> origenesImportacion(const QString& programFolder, int mask, int currentClient,
                                           int currentYear);
// True when some year can be imported.
bool hayOrigen(const QVector<ClienteOrigen>& origenes);

// Replaces the chart of yearFolder by the chart of the source client's year.
Resultado importarPlan(const QString& programFolder, int sourceClient, int sourceYear,
                       const QString& yearFolder, const QString& mask);

}  // namespace accounts
