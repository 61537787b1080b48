/*
 * Pick list of one table's records. cargar fills the tree from a RecordList built from the stored
 * file, fields, order and filter. It puts each row's record number under kRecno and keeps the
 * items in aItem. listo hands the chosen row back to confirmar and closes with the confirmed
 * record number. edita opens the add-account dialog and reloads. Every reload calls vaciar first,
 * because cargar only appends.
 */
#include "listacuentas.h"

#include "altacuenta.h"
#include "chart.h"

#include <QFileInfo>
#include <QHeaderView>
#include <dataman.h>

namespace {
constexpr int kRecno = Qt::UserRole;
}

listacuentas::listacuentas(QWidget* parent, const QString& cDbf_, const QStringList& aCampos_,
                           const QStringList& oTitulos_, const QVariant& nModo, int nCurCli_,
                           const QString& cOrder_, dbserver::Condition bFiltro_, bool lEdita, const QString& cUsx_)
    : aCampos(aCampos_), cDbf(cDbf_), cOrder(cOrder_), nCurCli(nCurCli_), bFiltro(std::move(bFiltro_)),
      oTitulos(oTitulos_), cUsx(cUsx_) {
    init(parent);
    cargar(oTitulos);
    // Column 1's resize mode changes only when nModo holds a value above -1; an invalid value or
    // -1 keeps the default.
    if (nModo.isValid() && nModo.toInt() > -1)
        treeWidget->header()->setSectionResizeMode(1, QHeaderView::ResizeMode(nModo.toInt()));
    btnedita->setEnabled(lEdita);
    oWiring_.connect(treeWidget, "itemDoubleClicked(QTreeWidgetItem*,int)", [this] { listo(); });
    oWiring_.connect(btnselec, "clicked()", [this] { listo(); });
    oWiring_.connect(btnedita, "clicked()", [this] { edita(); });
}

// A new RecordList is built on each call, so every load and every confirmation reads the table as
// it is now, with the same fields, order and filter.
accounts::RecordList listacuentas::lista() const { return accounts::RecordList(cDbf, aCampos, cOrder, bFiltro); }

bool listacuentas::cargar(const QStringList& titulos) {
    treeWidget->setColumnCount(titulos.size());
    treeWidget->setHeaderLabels(titulos);
    bool leido = true;
    // Whatever rows the load returns are still shown; a failed read only adds the alert after
    // them.
    for (const accounts::FilaLista& row : lista().cargar(&leido)) {
        auto* item = new QTreeWidgetItem(treeWidget, row.textos);
        item->setData(0, kRecno, row.recno);
        aItem.append(item);
    }
    if (!leido) Dataman().Alerta(tablaOcupada(), QStringLiteral("Error"));
    // Only for a planctas file is column 1 sized to its contents, whatever the folder or the case
    // of the name.
    if (QFileInfo(cDbf).completeBaseName().compare(QLatin1String("planctas"), Qt::CaseInsensitive) == 0)
        treeWidget->resizeColumnToContents(1);
    return leido;
}

void listacuentas::listo() {
    QTreeWidgetItem* item = treeWidget->currentItem();
    if (!item) return;
    accounts::FilaLista row;
    // The row is rebuilt from the item: the record number and the shown text of every column. A
    // result of 0 means the row was not confirmed.
    row.recno = item->data(0, kRecno).toUInt();
    for (int i = 0; i < treeWidget->columnCount(); ++i) row.textos << item->text(i);
    const quint32 recno = lista().confirmar(row);
    if (recno == 0) {
        // Refilled first: a table another workstation holds is told as such by the
        // refill, and says nothing about the row chosen.
        vaciar();
        if (cargar(oTitulos))
            Dataman().Alerta(QStringLiteral("El registro elegido fue modificado o eliminado en otra terminal; "
                                            "la lista se actualizó"),
                             QStringLiteral("Error"));
        return;
    }
    // The dialog's result is the confirmed record number, which is non-zero here.
    done(int(recno));
}

void listacuentas::edita() {
    // The folder of cDbf is passed only when cDbf is an absolute path; otherwise an empty text
    // goes.
    altacuenta alta(Dialog, cUsx, QString(), QFileInfo(cDbf).isAbsolute() ? QFileInfo(cDbf).absolutePath() : QString());
    alta.btnseguir->setEnabled(false);
    alta.checkBox->setEnabled(false);
    alta.exec();
    // The list is reloaded whatever the add dialog did.
    vaciar();
    cargar(oTitulos);
}

void listacuentas::vaciar() {
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    for (QTreeWidgetItem* item : aItem) delete item;
    aItem.clear();
}
