// The settings page of the current client and fiscal year, without its widgets:
// what the page shows, its checks, and the save.
//
// The opening entry is stored as IDAPERTURA of this workstation's year (the year
// the page was filled for), not of whichever year another workstation last made
// current, and it is chosen by its id, never found again from the text shown.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include "resultado.h"

namespace configuracion {

struct Cuenta {
    QString codigo;  // trimmed
    QString texto;   // code, " - ", name
};

struct Asiento {
    qlonglong id = 0;
    qlonglong numero = 0;
    QString texto;  // number, " - ", detail
};

struct Pagina {
    int tipoHoja = 0;  // 0 A4, 1 Carta, 2 Oficio
    QDate ultimaCopia;
    QVector<Cuenta> nivel1;      // level-1 accounts in code order
    QVector<Cuenta> imputables;  // accounts without sub-accounts, in code order
    QVector<Asiento> asientos;   // the year's entries in number order
    QString desde, hasta, resultado, ajuste;  // stored codes
    qlonglong idApertura = 0;
    bool sinPuntos = false;
    QString textoUltimaCopia() const;
};

// What the user chose; empty codes where a combo has no selection.
struct Eleccion {
    QString desde, hasta, resultado, ajuste;
    qlonglong idApertura = 0;
    int tipoHoja = 0;
    bool sinPuntos = false;
};

// Absolute folders from the program folder, the client and the year (both > 0).
Pagina leer(const QString& programa, int cliente, int periodo);

// The level-1 accounts of the year's chart as it is now, in code order, as leer
// gives them: what a save is checked against, read without the rest of the page.
QVector<Cuenta> nivel1(const QString& programa, int cliente, int periodo);

// Every failing check in the page's order (several boxes may follow one click);
// empty when the save may go on. `nivel1` is the chart's level-1 accounts in code
// order and `mascara` the client's mask (usuario.USX as text).
QStringList validar(const QVector<Cuenta>& nivel1, const Eleccion& e, const QString& mascara);

// Writes configen, usuario.LSINPUNTOS, datos.TIPOHOJA and the year's IDAPERTURA,
// as one change (cambios.h).
Resultado guardar(const QString& programa, int cliente, int periodo, const Eleccion& e);
// Completes a save whose writer died; selecting the year and filling the page
// run it.
Resultado completarPendiente(const QString& programa, int cliente, int periodo);

extern const char* const kFaltanCampos;
extern const char* const kDesdeMayor;
extern const char* const kPrimeraOUltima;
extern const char* const kTodasPatrimoniales;
extern const char* const kResultadoFuera;
extern const char* const kRecpamPatrimonial;
extern const char* const kGuardado;

}  // namespace configuracion
