// The main window's work on the chart of accounts: the tree of the current
// fiscal year, its in-place editors, adding and deleting accounts, and the
// launchers of the add-account and import dialogs. The handlers are wired by
// ppal::init; the rules they apply live in accounts::Chart.
#include "ppal.h"

#include "listaindices.h"

#include "altacuenta.h"
#include "catalog.h"
#include "chart.h"
#include "chartimport.h"
#include "chartrules.h"
#include "importarCuenta.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Selectable, editable and enabled: the tree's own editing stays off (no edit
// triggers); the flag tells the editors which cells may change.
constexpr Qt::ItemFlags kFlagsCuenta = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

QString carpetaAnio(const ppal& p) {
    return catalog::yearFolder(p.cDefaultPath, p.nCurCli, p.nPeriodoActual);
}

accounts::Chart planDe(const ppal& p) {
    return accounts::Chart(carpetaAnio(p), accounts::mascaraCliente(p.cDefaultPath, p.nCurCli));
}

// The client's mask, for the work that chooses or checks codes. Empty when the
// clients' table could not be read; the user is told then, since every code
// would look invalid and every level full under an empty mask.
QString mascaraDe(ppal& p) {
    const QString mask = accounts::mascaraCliente(p.cDefaultPath, p.nCurCli);
    if (mask.isEmpty()) p.Alerta(tablaOcupada(), QStringLiteral("Error"));
    return mask;
}

bool hayEjercicio(const ppal& p) { return p.nCurCli > 0 && p.nPeriodoActual > 0; }

QTreeWidgetItem* itemCuenta(const QStringList& texts) {
    auto* item = new QTreeWidgetItem(texts);
    item->setFlags(kFlagsCuenta);
    return item;
}

}  // namespace

void ppal::llenarPlan() {
    // The items go, and an open editor with them.
    oLineEditPlan = nullptr;
    oTreeWidgetItem = nullptr;
    treePlan->clear();
    bool leido = true;
    if (hayEjercicio(*this)) {
        const QVector<accounts::Cuenta> rows = planDe(*this).cuentas(&leido);
        const QHash<int, QString> indices = accounts::nombresIndices(cDefaultPath);
        QStringList codes;
        for (const accounts::Cuenta& c : rows) codes << c.codigo;
        const QVector<int> place = accounts::ubicarEnArbol(codes);
        QVector<QTreeWidgetItem*> items;
        QVector<QTreeWidgetItem*> sinMadre;
        for (int i = 0; i < rows.size(); ++i) {
            const accounts::Cuenta& c = rows[i];
            const QString indice = c.indice == 0 ? QStringLiteral("Ninguno") : indices.value(c.indice);
            QTreeWidgetItem* item = itemCuenta({c.codigo, c.detalle, QString::number(c.alias), indice});
            if (place[i] == accounts::kRaiz) treePlan->addTopLevelItem(item);
            else if (place[i] >= 0) items[place[i]]->addChild(item);
            else sinMadre.append(item);  // its parent has no row: not shown
            items.append(item);
        }
        qDeleteAll(sinMadre);
    }
    treePlan->expandAll();
    treePlan->resizeColumnToContents(0);
    treePlan->resizeColumnToContents(1);
    // A chart that could not be read is not an empty one: no import is offered.
    btnImportarPlan->setVisible(leido && treePlan->topLevelItemCount() == 0);
    if (!leido) Alerta(tablaOcupada(), QStringLiteral("Error"));
}

void ppal::agregarCuenta() {
    if (!hayEjercicio(*this)) return;
    const QString mascara = mascaraDe(*this);
    if (mascara.isEmpty()) return;
    accounts::Chart chart(carpetaAnio(*this), mascara);
    QTreeWidgetItem* actual = treePlan->currentItem();
    if (!actual) {
        const accounts::Cambio r = chart.agregarCuentaSuperior();
        if (!r) {
            Alerta(r.error, QStringLiteral("Error"));
            return;
        }
        treePlan->addTopLevelItem(itemCuenta({r.codigo}));
        btnImportarPlan->hide();
    } else {
        const accounts::Cambio r = chart.agregarSubcuenta(actual->text(0));
        if (!r) {
            Alerta(r.error, QStringLiteral("Error"));
            return;
        }
        actual->addChild(itemCuenta({r.codigo, QString(), QString::number(r.alias)}));
        actual->setText(2, QStringLiteral("0"));
        actual->setExpanded(true);
    }
    for (int col : {0, 1, 2}) treePlan->resizeColumnToContents(col);
}

void ppal::eliminarCuenta() {
    QTreeWidgetItem* actual = treePlan->currentItem();
    if (!actual) {
        Alerta(QStringLiteral("Debe seleccionar una cuenta"), QStringLiteral("Error"));
        return;
    }
    const accounts::Cambio r = planDe(*this).eliminar(actual->text(0));
    if (!r) {
        Alerta(r.error, QStringLiteral("Error"));
        return;
    }
    // The item goes with every item below it: a tree shown before another
    // workstation deleted the sub-accounts still has them. An editor open on any
    // of them goes too.
    for (QTreeWidgetItem* i = oTreeWidgetItem; i; i = i->parent())
        if (i == actual) {
            oLineEditPlan = nullptr;
            oTreeWidgetItem = nullptr;
            break;
        }
    delete actual;  // leaves its parent item or the top level
    if (treePlan->topLevelItemCount() == 0) btnImportarPlan->show();
}

void ppal::tecla(QKeyEvent* oEvento) {
    if (lIgnorarTecla) {
        lIgnorarTecla = false;
        return;
    }
    QTreeWidgetItem* actual = treePlan->currentItem();
    if (!actual) return;
    switch (oEvento->key()) {
        case Qt::Key_Delete: eliminarCuenta(); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2: editarCuenta(actual, 1); break;
        default: break;
    }
}

void ppal::editarCuenta(QTreeWidgetItem* oItem, int nColumna) {
    if (!treePlan->currentItem() || !oItem) {
        Alerta(QStringLiteral("Debe seleccionar una cuenta"), QStringLiteral("Error"));
        return;
    }
    // An editor still open (a code left half typed ends no edit on losing the
    // focus) is discarded, so that no cell keeps showing what the chart never got.
    if (oLineEditPlan && oTreeWidgetItem) {
        QTreeWidgetItem* previo = oTreeWidgetItem;
        oLineEditPlan = nullptr;
        treePlan->removeItemWidget(previo, nColumnaPlan);
    }
    const QString codigo = oItem->text(0);
    // The price index is chosen in the picker, not typed, and only a postable
    // account carries one.
    if (nColumna == 3) {
        if (planDe(*this).cuenta(codigo).subcuentas > 0) return;
        ListaIndices lista(cDefaultPath);
        const int id = lista.exec();
        if (id == 0) return;
        const accounts::Cambio r = planDe(*this).cambiarIndice(codigo, id);
        if (!r) {
            Alerta(r.error, QStringLiteral("Error"));
            return;
        }
        oItem->setText(3, id < 0 ? QStringLiteral("Ninguno") : accounts::nombresIndices(cDefaultPath).value(id));
        return;
    }
    if (nColumna < 0 || nColumna > 2) return;
    if (nColumna == 0) {
        const QString motivo = verificarCuenta(codigo);
        if (!motivo.isEmpty()) {
            Alerta(motivo, QStringLiteral("Error"));
            return;
        }
    } else if (nColumna == 2 && planDe(*this).cuenta(codigo).subcuentas > 0) {
        Alerta(QStringLiteral("La cuenta no puede tener alias ya que posee subcuentas"), QStringLiteral("Error"));
        return;
    }
    oTreeWidgetItem = oItem;
    nColumnaPlan = nColumna;
    auto* editor = new QLineEdit;
    editor->setFrame(false);
    if (nColumna == 0) editor->setInputMask(obtenerInputMask(codigo));
    if (nColumna == 1) editor->setMaxLength(accounts::kDetalleMax);
    if (nColumna == 2) editor->setInputMask(QStringLiteral("000"));
    editor->setText(oItem->text(nColumna));
    if (nColumna == 0) editor->setCursorPosition(accounts::posicionCursor(codigo));
    if (nColumna == 2) editor->setCursorPosition(qMax(0, editor->text().trimmed().size() - 1));
    oLineEditPlan = editor;
    oWiring.connect(editor, "editingFinished()", [this] { lineToTreeWidget(); });
    oWiring.connect(editor, QEvent::KeyPress,
                    [this](QEvent* e) { return cancelarModificacionCuenta(static_cast<QKeyEvent*>(e)); });
    treePlan->setItemWidget(oItem, nColumna, editor);
    editor->setFocus();
}

void ppal::lineToTreeWidget() {
    // Forgotten first: the message box of a refusal, and the removal of the
    // editor, take its focus away and end its editing once more.
    QLineEdit* editor = oLineEditPlan;
    QTreeWidgetItem* item = oTreeWidgetItem;
    oLineEditPlan = nullptr;
    if (!editor || !item) return;
    const QString texto = editor->text();
    const QString codigo = item->text(0);
    accounts::Chart chart = planDe(*this);
    accounts::Cambio r;
    switch (nColumnaPlan) {
        case 0:
            r = chart.cambiarCodigo(codigo, texto);
            if (r) item->setText(0, r.codigo);
            break;
        case 1:
            r = chart.cambiarDetalle(codigo, texto);
            if (r) item->setText(1, texto);
            break;
        default: {
            // The cell and a refusal show the alias as typed ("012"), as the user knows it.
            const QString escrito = texto.trimmed();
            r = chart.cambiarAlias(codigo, escrito.toInt(), escrito);
            if (r) item->setText(2, escrito.isEmpty() ? QStringLiteral("0") : escrito);
            break;
        }
    }
    treePlan->removeItemWidget(item, nColumnaPlan);
    lIgnorarTecla = true;
    treePlan->setFocus();
    treePlan->resizeColumnToContents(nColumnaPlan);
    if (!r) Alerta(r.error, QStringLiteral("Error"));
}

bool ppal::cancelarModificacionCuenta(QKeyEvent* oEvento) {
    if (oEvento->key() != Qt::Key_Escape) return false;
    QTreeWidgetItem* item = oTreeWidgetItem;
    oLineEditPlan = nullptr;
    if (item) treePlan->removeItemWidget(item, nColumnaPlan);
    lIgnorarTecla = false;
    treePlan->setFocus();
    return true;
}

QString ppal::obtenerInputMask(const QString& cCodigo) const { return accounts::mascaraEdicion(cCodigo); }

QString ppal::verificarCuenta(const QString& cCodigo) { return planDe(*this).verificarCuenta(cCodigo); }

void ppal::importarPlan() {
    if (!hayEjercicio(*this)) return;
    const QString cMascara = mascaraDe(*this);
    if (cMascara.isEmpty()) return;
    const int mascara = cMascara.toInt();
    if (!accounts::hayOrigen(accounts::origenesImportacion(cDefaultPath, mascara, nCurCli, nPeriodoActual))) {
        Alerta(QString::fromUtf8(accounts::kSinOrigenes), QStringLiteral("Error en la importación"));
        return;
    }
    importarCuenta dialogo(mascara, nCurCli, cDefaultPath, nPeriodoActual, carpetaAnio(*this));
    dialogo.exec();
    llenarPlan();
}

void ppal::agregarCuentaNueva() {
    if (!hayEjercicio(*this)) return;
    const QString mascara = mascaraDe(*this);
    if (mascara.isEmpty()) return;
    altacuenta dialogo(MainWindow, mascara, QString(), carpetaAnio(*this));
    dialogo.exec();
    llenarPlan();
}
