// The rules of the chart tree and of its code editor, without tables or widgets.
//
// The tree shows one item per account under the item of its parent. A row's
// parent is found from the code alone: the code's own group widths (CuentaToUsx)
// give its groups, and the parent is the code with its last non-zero group set to
// zeros. The code editor lets the user type only the account's own group: the
// parent's groups and the deeper zero groups are fixed in its input mask, so a
// code change can never move an account to another parent or level.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace accounts {

// The parent code of a stored code, completed to the code's own mask; a null text
// for a top-level account.
QString codigoMadre(const QString& code);

// Where the tree puts each row of a chart walked in code order.
constexpr int kRaiz = -1;       // a top-level item
constexpr int kSinMadre = -2;   // its parent has no row before it: not shown
// For each code, kRaiz, kSinMadre, or the index of the row it goes under: the
// last earlier row whose code is the parent code (so when two rows carry the same
// code the sub-accounts go under the one made last).
QVector<int> ubicarEnArbol(const QStringList& codes);

// The input mask (Qt notation) of the code editor for an account: "9" for each
// digit of the account's own group, every other character fixed. For 1.1.01.000
// (widths 1, 1, 2, 3) it is \1\.\1\.99.\0\0\0; for the top-level 1.0.00.000 it
// is 9\.\0.\0\0.\0\0\0.
QString mascaraEdicion(const QString& code);

// Where the editor puts its cursor: on the first digit of the account's own group.
int posicionCursor(const QString& code);

// Why a code typed in the editor cannot replace `code` (empty when it can): the
// new code must keep the parent and the level, and its own group must be digits
// and not all zeros.
QString revisarCodigoNuevo(const QString& code, const QString& newCode);

// Why a code typed in the add-account dialog, once completed to the mask, cannot
// be an account (empty when it can): it must fill the mask with digits, start
// with a non-zero group, and have no non-zero group after a zero one.
QString revisarCodigoCompleto(const QString& completed, const QString& mask);

}  // namespace accounts
