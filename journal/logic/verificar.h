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

#include <QString>
#include <QStringList>

namespace journal {

// One text per violation; empty when everything holds.
QStringList verificarEjercicio(const QString& yearFolder);

}  // namespace journal
