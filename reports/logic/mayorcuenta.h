// The on-screen ledger of one account: one row per entry with lines on it (the
// entry's debit, credit and difference on the account), the account's totals,
// and its neighbours among the accounts that have lines.
#pragma once

#include "centavos.h"

#include <QDate>
#include <QString>
#include <QVector>

namespace informes {

struct FilaCuenta {
    qint64 id = 0;
    int numero = 0;
    QDate fecha;
    QString detalle;
    Centavos debe, haber;
    bool conDebe = false, conHaber = false;  // whether some line made up each sum
};

struct LedgerCuenta {
    QString codigo, detalle;
    QVector<FilaCuenta> filas;  // entries in the order their lines come on the tag cuenta
    Centavos debe, haber;
};

LedgerCuenta mayorDeCuenta(const QString& carpeta, const QString& codigo);
bool tieneMovimientos(const QString& carpeta, const QString& codigo);
// The next (or previous) account after `codigo` that has lines; empty when none.
QString cuentaVecina(const QString& carpeta, const QString& codigo, bool siguiente);
// "1500.00", "-250.00"; a sum no line made up is "0".
QString montoPantalla(Centavos importe, bool contribuido = true);

}  // namespace informes
