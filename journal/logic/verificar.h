// The invariants of a fiscal-year folder, checked from its files alone (the
// developer tool's check-year and the journal's tests):
// - every entry's lines sum to zero and match its header's DEBE and HABER;
// - ids unique and greater than 0, numbers unique among numbered entries;
// - no line without a header (an entry without lines is allowed);
// - every line on a postable account of the chart, dated inside the year and on
//   its entry's date;
// - for every account and month, balance's DEBE - HABER equal to the net of the
//   lines rolled up to every ancestor by the client's mask, and DEBE and HABER
//   each equal to the lines' debits and credits, except in the rows the closing
//   entries post gross totals to (their accounts' chains in their month);
// - every tag of every year table agrees with its table;
// - no operation left unfinished (pendiente.h).
// The client and program folders are the year folder's parent and grandparent.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace journal {

// One text per violation; empty when everything holds. `numeros`, when given,
// gets the number of every entry by its id, to name the entries to the user.
QStringList verificarEjercicio(const QString& yearFolder, QHash<qint64, qint64>* numeros = nullptr);

// Whether a violation is one of the monthly totals against the lines: what a
// recalculation from the lines mends.
bool deTotales(const QString& hallazgo);

// The violations as the user reads them, one line each, in Spanish, an entry
// named by its number (`numeros`: id -> number) and its id; past `maximo`, one
// more line says how many are left out.
QStringList paraElUsuario(const QStringList& hallazgos, const QHash<qint64, qint64>& numeros, int maximo = 40);

}  // namespace journal
