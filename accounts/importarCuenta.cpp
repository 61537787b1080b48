/*
 * Dialog that lists the import sources in a tree and imports the chart of the chosen year. The
 * constructor fills the tree once from origenesImportacion. Each year item carries the client id
 * and the year under kCliente and kPeriodo, and importar reads them back to call importarPlan with
 * this dialog's year folder and mask.
 */
#include "importarCuenta.h"

#include "catalog.h"
#include "chartimport.h"

#include <QDir>
#include <QTreeWidgetItem>

namespace {
constexpr int kCliente = Qt::UserRole;
constexpr int kPeriodo = Qt::UserRole + 1;
}

importarCuenta::importarCuenta(int nUsx, int nCurCli, const QString& cRuta, int nPeriodo, const QString& cCarpeta)
    : nPeriodoActual(nPeriodo), nUsx_(nUsx),
      cCarpeta_(cCarpeta.isEmpty() ? catalog::yearFolder(cRuta, nCurCli, nPeriodo) : cCarpeta) {
    ui_importarCuenta::init(nullptr);
    treeImportar->setHeaderLabels({QStringLiteral("Cliente")});
    // The double-click and the button run the same import; cRuta is captured by value for later
    // calls.
    oWiring_.connect(treeImportar, "itemDoubleClicked(QTreeWidgetItem*,int)", [this, cRuta] { importar(cRuta); });
    oWiring_.connect(btnImportar, "clicked()", [this, cRuta] { importar(cRuta); });
    llenarArbol(nUsx, nCurCli, cRuta);
}

void importarCuenta::llenarArbol(int nUsx, int nCurCli, const QString& cRuta) {
    treeImportar->clear();
    for (const accounts::ClienteOrigen& c : accounts::origenesImportacion(cRuta, nUsx, nCurCli, nPeriodoActual)) {
        auto* cliente = new QTreeWidgetItem(treeImportar, {c.codigo + QStringLiteral(" - ") + c.nombre});
        // A client item holds only the id, with no kPeriodo.
        cliente->setData(0, kCliente, c.id);
        for (int year : c.periodos) {
            auto* periodo = new QTreeWidgetItem(cliente, {QString::number(year)});
            periodo->setData(0, kCliente, c.id);
            periodo->setData(0, kPeriodo, year);
        }
    }
}

bool importarCuenta::importar(const QString& cRuta) {
    QTreeWidgetItem* item = treeImportar->currentItem();
    // A top-level item is a client, not a year, so nothing happens until a year item is selected.
    if (!item || !item->parent()) return false;
    const Resultado r = accounts::importarPlan(cRuta, item->data(0, kCliente).toInt(),
                                                         item->data(0, kPeriodo).toInt(), cCarpeta_,
                                                         QString::number(nUsx_));
    if (!r) {
        // On failure the dialog stays open, so another year can be chosen.
        Alerta(r.error, QStringLiteral("Error en la importación"));
        return false;
    }
    done(0);
    return true;
}
