// A modal list of the rows of one table, from which the user picks one; exec()
// answers the record number of the row chosen, 0 when the window is closed.
// Rows carry their record numbers (accounts::RecordList); a row that was blanked
// or reused meanwhile is refused and the list shown again.
#pragma once

#include "recordlist.h"
#include "ui_listacuentas.h"
#include "wiring.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QVariant>

class listacuentas : public ui_listacuentas {
public:
    // In order: parent, table, field names, column titles, resize mode of the
    // second column (an invalid QVariant for none), client id, tag, filter (or
    // none), whether "Agregar cuenta" is enabled, the client's mask.
    listacuentas(QWidget* parent, const QString& cDbf, const QStringList& aCampos, const QStringList& oTitulos,
                 const QVariant& nModo, int nCurCli, const QString& cOrder, dbserver::Condition bFiltro,
                 bool lEdita, const QString& cUsx);

    QList<QTreeWidgetItem*> aItem;
    QStringList aCampos;
    QString cDbf;
    QString cOrder;
    int nCurCli = 0;
    dbserver::Condition bFiltro;
    QStringList oTitulos;
    QString cUsx;

    // False when the table could not be read (the user is told).
    bool cargar(const QStringList& titulos);
    void listo();
    void edita();
    void vaciar();

private:
    accounts::RecordList lista() const;
    shell::Wiring oWiring_;
};
