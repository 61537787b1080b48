// Account codes and the client's mask.
//
// A client's mask USX is a number of up to six decimal digits; digit k (from the
// left) is the width of level k, and trailing zeros mark levels the client does not
// use: 111220 means levels 1-3 one digit wide, levels 4-5 two digits, no level 6.
// Every function here takes the mask as its text ("111220").
//
// An account code is the groups of its levels, each exactly as wide as its level,
// joined by "."; it is stored completed to the full mask, the groups below the
// account's level all zeros: 1.1.0.00.00 is a level-2 account under 111220. A
// stored code is at most 15 characters (planctas.CODIGO).
//
// Groups of a code are cut by position, not by its dots: group 1 is the first w1
// characters, group k starts right after group k-1 and the dot that follows it.
//
// Parent depth m: 0 when group 2 is zero, 1 when group 2 is non-zero and group 3
// zero, and so on; 5 when groups 2 to 6 are all non-zero. The code's level is
// m + 1. A zero group ends the code even when later groups are non-zero. The
// parent of a code is the code with its last non-zero group set to zeros.
//
// Nothing here opens a table: the functions that must know whether a code is in
// the chart (buscaHija, cuentaMadreSuprema) ask a ChartLookup.
#pragma once

#include <QString>
#include <QVector>
#include <functional>

class dbserver;

namespace accountcodes {

// Answers whether a code is in the current chart (planctas, tag codigo).
using ChartLookup = std::function<bool(const QString& code)>;

constexpr int kLevels = 6;
// planctas.CODIGO is 15 characters wide; a mask whose dotted code is longer
// cannot be stored.
constexpr int kMaxCodeLength = 15;

// The six level widths of a mask text; digits beyond the sixth are ignored and
// anything that is not a digit counts as 0.
QVector<int> anchos(const QString& mask);

// The six groups of a code under the given widths (empty where the width is 0 or
// the code ends early).
QVector<QString> grupos(const QString& code, const QVector<int>& widths);

// Parent depth m (0-5) of a code under the given widths; an empty or non-numeric
// group counts as zero.
int profundidadMadre(const QString& code, const QVector<int>& widths);

// True for a mask a client can use: every used level 1 to 9 digits wide, the
// unused levels only at the end, at least one level, and a dotted code that fits
// the 15 characters of planctas.CODIGO.
bool mascaraValida(const QString& mask);

// The mask number of a sample code's group widths: 1.1.01.001 gives 112300.
// A sample that cannot describe a usable mask (a group wider than 9 digits, an
// empty group before a non-empty one, more than six groups, a code too long for
// the chart) gives 0, so the caller can refuse it instead of storing a mask that
// does not match what the user typed.
int CuentaToUsx(const QString& code);

// The zero template: 111220 gives 0.0.0.00.00, or 0000000 without dots.
QString completaMascara(const QString& mask, bool dots = true);

// Sum of the mask's digits: the length of an undotted code.
int sumaStr(const QString& mask);

// The code followed by the part of the zero template beyond its length:
// 1.1 gives 1.1.0.00.00 under 111220.
QString completaCuenta(const QString& code, const QString& mask, bool dots = true);

// Dots an undotted code: 1110101 under 111220 gives 1.1.1.01.01.
QString ponerPuntos(const QString& code, const QString& mask);

// Regular-expression text for a dotted code (\d\.\d\.\d\.\d\d\.\d\d for 111220)
// and for an undotted one (\d\d\d\d\d\d\d).
QString validator(const QString& mask);
QString validator2(const QString& mask);

// The parent code, completed to the mask when `complete` is true; a null QString
// when the code has no parent (level 1). An empty mask means the code's own
// CuentaToUsx.
QString buscaMadre(const QString& code, const QString& mask = QString(),
                   bool complete = true);

// The first free child of a code (its next level's group counting up from the
// code's value until the chart lacks the candidate). When the next level is full
// the result holds "*" in that group: callers read it as "no more sub-accounts
// here". Without a next level (or with noChild), the sibling when `sibling` is
// true, else "". The sibling is not looked up in the chart; a sibling past the
// last value of its group is refused the same way, with "*" in the group.
QString buscaHija(const QString& code, const QString& mask, const ChartLookup& inChart,
                  bool sibling = false, bool noChild = false);

// The first free top-level code (1.0.0.00.00 on an empty chart under 111220), or
// "Error" when every value of level 1 is taken.
QString cuentaMadreSuprema(const QString& mask, const ChartLookup& inChart);

// The same two over the current fiscal year's chart: "planctas" (found through
// the table search path) opened shared on its tag codigo for the one call and
// closed before it returns. A chart another workstation holds exclusively raises
// the retryable not-open error rather than answering without looking.
QString buscaHija(const QString& code, const QString& mask, bool sibling = false,
                  bool noChild = false);
QString cuentaMadreSuprema(const QString& mask);

// Seeks the code in an open chart on its controlling order; true when the row
// found has sub-accounts (SUBCUENTAS not 0). A code not found is no mother.
bool isMother(const QString& code, dbserver& planctas);

// True when a code (or buscaHija's result) holds the "*" of a full level.
inline bool nivelLleno(const QString& code) { return code.contains(QLatin1Char('*')); }

}  // namespace accountcodes
