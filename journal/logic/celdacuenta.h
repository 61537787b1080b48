// What the account cell of the entry grid names: the text typed is read both as
// a code (completed with zeros to the client's mask) and, when it has no dots, as
// an alias; both are looked for among the postable accounts.
#pragma once

#include "chart.h"

#include <QString>
#include <QVector>

namespace journal {

struct CandidatosCuenta {
    QString codigo;          // the code the text stands for (completed and dotted)
    int alias = 0;           // the alias it stands for; 0 when the text has dots
    accounts::Cuenta porCodigo;  // recno 0 when no postable account has that code
    accounts::Cuenta porAlias;   // recno 0 when none has that alias
    bool ninguna() const { return porCodigo.recno == 0 && porAlias.recno == 0; }
    bool ambas() const { return porCodigo.recno != 0 && porAlias.recno != 0; }
};

// `cuentas`: the chart (accounts::Chart::cuentas); summary accounts and rows
// without a code are left out here.
CandidatosCuenta buscarCuenta(const QVector<accounts::Cuenta>& cuentas, const QString& mascara,
                              const QString& texto);

}  // namespace journal
