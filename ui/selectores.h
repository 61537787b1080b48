// The pickers a dialog opens to choose a record: the entry dialog's accounts,
// entries and templates, and the postable account of the listings' filters and
// of the adjustment's range. Their windows belong to the chart of accounts, which
// the dialogs of the other subsystems do not reach: the program hands them over
// once at its start (accounts::entregarSelectores), as does the tests' main of
// windows, and a test may put its own in their place.
#pragma once

#include <dbserver.h>

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QWidget;

namespace selectores {

// The rows of one table, one column per field, among which one is chosen.
struct Registros {
    enum class Agregar { Activo, Inactivo, Oculto };  // the "Agregar cuenta" button

    QString tabla;               // the table's path; its index file has the same name
    QStringList campos;          // the fields shown, one column each
    QStringList titulos;         // the columns' titles
    QVariant modo;               // resize mode of the second column; invalid for none
    int cliente = 0;             // the client the table belongs to
    QString orden;               // the tag the rows are listed in
    dbserver::Condition filtro;  // the rows listed; every row when empty
    Agregar agregar = Agregar::Inactivo;
    QString mascara;             // the client's mask, for an account added from the list
    QString titulo;              // the window's title; the form's when empty
};

// Each answers the record number of the row chosen, 0 when none was.
using ElegirRegistro = std::function<quint32(QWidget* parent, const Registros& pedido)>;
// Among the postable accounts of the chart `plan` (a planctas path).
using ElegirCuenta = std::function<quint32(QWidget* parent, const QString& plan)>;

// Through the picker handed over; before one is, nothing is chosen.
quint32 elegirRegistro(QWidget* parent, const Registros& pedido);
quint32 elegirCuenta(QWidget* parent, const QString& plan);

// Each puts a picker in place and returns the one it replaces.
ElegirRegistro setElegirRegistro(ElegirRegistro f);
ElegirCuenta setElegirCuenta(ElegirCuenta f);

}  // namespace selectores
