// The picker of postable accounts: exec() answers the chosen account's record
// number in planctas, 0 when the window is closed. A stale choice (the account
// was deleted or became a summary account meanwhile) is refused and the list
// shown again.
#pragma once

#include "recordlist.h"
#include "ui_nuevolistacuentas.h"
#include "wiring.h"

#include <QKeyEvent>
#include <QString>
#include <QTreeWidgetItem>

class NuevoListaCuentas : public ui_nuevolistacuentas {
public:
    // cPlan: the chart (planctas of the current directory when empty).
    explicit NuevoListaCuentas(QWidget* parent, const QString& cPlan = QString());

    void setHeaders();
    // False when the chart could not be read (the user is told).
    bool completarTree();
    void listo(QTreeWidgetItem* oItem);
    bool tecla(QKeyEvent* oEvento);

private:
    accounts::RecordList lista_;
    shell::Wiring oWiring_;
};
