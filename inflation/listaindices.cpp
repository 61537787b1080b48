#include "listaindices.h"

#include "tablas.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ListaIndices::ListaIndices(const QString& programa, QWidget* parent) : QDialog(parent), programa_(programa) {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Indices de inflación"));
    resize(400, 300);
    auto* v = new QVBoxLayout(this);
    treeIndices = new QTreeWidget(this);
    treeIndices->setObjectName(QStringLiteral("treeIndices"));
    treeIndices->setRootIsDecorated(false);
    v->addWidget(treeIndices);
    auto* h = new QHBoxLayout;
    auto* seleccionar = new QPushButton(QStringLiteral("Seleccionar"), this);
    seleccionar->setObjectName(QStringLiteral("btn_seleccionar"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("btn_cancelar"));
    for (QPushButton* b : {seleccionar, cancelar}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        h->addWidget(b);
    }
    v->addLayout(h);
    connect(cancelar, &QPushButton::clicked, this, [this] { done(0); });
    connect(seleccionar, &QPushButton::clicked, this, [this] { seleccionarItem(); });
    connect(treeIndices, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { done(item->text(0).toInt()); });
    completarLista();
}

void ListaIndices::completarLista() {
    treeIndices->clear();
    treeIndices->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Nombre")});
    treeIndices->addTopLevelItem(new QTreeWidgetItem({QStringLiteral("-1"), QStringLiteral("Ninguno")}));
    auto t = tablas::abrirTabla(programa_, QStringLiteral("indices"));
    if (!t) return;
    t->setOrder(QStringLiteral("id"));
    for (t->goTop(); !t->Eof(); t->skip(1)) {
        const qint64 id = tablas::numero(t->get("ID"));
        if (id <= 0) continue;
        treeIndices->addTopLevelItem(new QTreeWidgetItem({QString::number(id), tablas::texto(t->get("NOMBRE"))}));
    }
}

void ListaIndices::seleccionarItem() {
    if (QTreeWidgetItem* item = treeIndices->currentItem()) done(item->text(0).toInt());
}
