#include "dialogIndices.h"

#include "indices.h"
#include "tablas.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QPushButton* boton(const QString& texto, const char* nombre, QWidget* parent) {
    auto* b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nombre));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

const QStringList kMeses{"Enero", "Febrero", "Marzo",      "Abril",   "Mayo",      "Junio",
                         "Julio", "Agosto",  "Septiembre", "Octubre", "Noviembre", "Diciembre"};

// The value as the list shows it: trailing zeros gone, the point kept ("105.").
QString valorCorto(qint64 v) {
    QString t = inflation::textoValor(v);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    return t;
}

}  // namespace

DialogNuevoItemIndice::DialogNuevoItemIndice(const QString& programa, qint64 id, const QDate& fecha, QWidget* parent)
    : QDialog(parent), nIdIndice(id), aFecha(fecha), programa_(programa) {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Agregar item"));
    resize(232, 150);
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Fecha"), this));
    dateEdit = new QDateEdit(this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setCalendarPopup(true);
    v->addWidget(dateEdit);
    v->addWidget(new QLabel(QStringLiteral("Valor"), this));
    lineEdit = new QLineEdit(this);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    v->addWidget(lineEdit);
    auto* h = new QHBoxLayout;
    btn_agregar = boton(QStringLiteral("Agregar"), "btn_agregar", this);
    auto* cancelar = boton(QStringLiteral("Cancelar"), "btn_cancelar", this);
    h->addWidget(btn_agregar);
    h->addWidget(cancelar);
    v->addLayout(h);
    connect(btn_agregar, &QPushButton::clicked, this, [this] { agregar(); });
    connect(cancelar, &QPushButton::clicked, this, [this] { done(0); });
    if (aFecha.isValid()) {
        lModificacion = true;
        dateEdit->setDate(aFecha);
        dateEdit->setReadOnly(true);
        lineEdit->setText(inflation::textoValor(inflation::valorEn(inflation::valoresDe(programa_, id), aFecha)));
        btn_agregar->setText(QStringLiteral("Guardar cambios"));
    } else {
        dateEdit->setDate(inflation::fechaPropuesta(programa_, id, QDate::currentDate()));
    }
    lineEdit->setFocus();
}

void DialogNuevoItemIndice::agregar() {
    QString texto = lineEdit->text();
    texto.replace(QLatin1Char(','), QLatin1Char('.'));
    qint64 valor = 0;
    // A typed slip is refused, never stored as 0.
    if (!inflation::leerValor(texto, &valor) || valor <= 0) {
        Alerta(QStringLiteral("El valor debe ser un número mayor que cero, con hasta %1 decimales")
                       .arg(inflation::kDecimalesValor),
                   QStringLiteral("Advertencia"));
        return;
    }
    const Resultado r = lModificacion ? inflation::modificarValor(programa_, nIdIndice, aFecha, valor)
                                      : inflation::agregarValor(programa_, nIdIndice, dateEdit->date(), valor);
    if (!r.ok()) {
        Alerta(r.error, QStringLiteral("Advertencia"));
        return;
    }
    done(int(nIdIndice));
}

DialogIndices::DialogIndices(const QString& programa, QWidget* parent) : QDialog(parent), programa_(programa) {
    setObjectName(QStringLiteral("Dialog"));
    setWindowTitle(QStringLiteral("Índices de inflación"));
    auto* h = new QHBoxLayout(this);

    frame_indices = new QFrame(this);
    auto* vi = new QVBoxLayout(frame_indices);
    auto* actualizar = boton(QStringLiteral("Actualizar IPC"), "btn_actualizar_ipc", frame_indices);
    vi->addWidget(actualizar, 0, Qt::AlignRight);
    treeIndices = new QTreeWidget(frame_indices);
    treeIndices->setRootIsDecorated(false);
    treeIndices->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Nombre")});
    vi->addWidget(treeIndices);
    auto* hi = new QHBoxLayout;
    auto* agregarIndice = boton(QStringLiteral("Agregar"), "btn_agregar_indice", frame_indices);
    hi->addWidget(agregarIndice);
    hi->addWidget(boton(QStringLiteral("Eliminar"), "btn_eliminar_indice", frame_indices));
    vi->addLayout(hi);

    frame_items = new QFrame(this);
    auto* vv = new QVBoxLayout(frame_items);
    auto* atras = boton(QString(), "btn_go_back", frame_items);
    atras->setIcon(QIcon(QStringLiteral(":/logo/img/arrow_back.png")));
    atras->setFlat(true);
    vv->addWidget(atras, 0, Qt::AlignLeft);
    treeItems = new QTreeWidget(frame_items);
    treeItems->setRootIsDecorated(false);
    treeItems->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Valor")});
    vv->addWidget(treeItems);
    auto* hv = new QHBoxLayout;
    auto* agregarItem = boton(QStringLiteral("Agregar"), "btn_agregar_item", frame_items);
    auto* eliminarIt = boton(QStringLiteral("Eliminar"), "btn_eliminar_item", frame_items);
    hv->addWidget(agregarItem);
    hv->addWidget(eliminarIt);
    vv->addLayout(hv);

    frame_nuevo_indice = new QFrame(this);
    auto* vn = new QVBoxLayout(frame_nuevo_indice);
    vn->addStretch();
    vn->addWidget(new QLabel(QStringLiteral("Nombre"), frame_nuevo_indice));
    line_indice = new QLineEdit(frame_nuevo_indice);
    line_indice->setMaxLength(20);
    vn->addWidget(line_indice);
    auto* hn = new QHBoxLayout;
    auto* confirmarIndice = boton(QStringLiteral("Agregar"), "btn_confirmar_indice", frame_nuevo_indice);
    auto* cancelar = boton(QStringLiteral("Cancelar"), "btn_cancelar", frame_nuevo_indice);
    hn->addWidget(confirmarIndice);
    hn->addWidget(cancelar);
    vn->addLayout(hn);
    vn->addStretch();

    for (QFrame* f : {frame_indices, frame_items, frame_nuevo_indice}) {
        f->setFrameShape(QFrame::StyledPanel);
        f->setFrameShadow(QFrame::Raised);
        h->addWidget(f);
    }
    connect(agregarIndice, &QPushButton::clicked, this, [this] {
        pagina(frame_nuevo_indice);
        line_indice->setFocus();
    });
    connect(cancelar, &QPushButton::clicked, this, [this] {
        pagina(frame_indices);
        line_indice->clear();
    });
    connect(confirmarIndice, &QPushButton::clicked, this, [this] { crearIndice(); });
    connect(treeIndices, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it, int) { mostrarItems(it->text(0).toLongLong()); });
    connect(atras, &QPushButton::clicked, this, [this] { pagina(frame_indices); });
    connect(agregarItem, &QPushButton::clicked, this, [this] { dialogNuevoItem(); });
    connect(eliminarIt, &QPushButton::clicked, this, [this] { eliminarItem(); });
    connect(treeItems, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* it, int) { modificarItem(it); });
    // The download needs the service's address among the settings; until then
    // the button stays without effect rather than sending anything anywhere.
    actualizar->setEnabled(false);
    pagina(frame_indices);
    resize(380, 300);
    completarIndices();
}

void DialogIndices::pagina(QFrame* visible) {
    for (QFrame* f : {frame_indices, frame_items, frame_nuevo_indice}) f->setVisible(f == visible);
}

void DialogIndices::completarIndices() {
    treeIndices->clear();
    auto t = tablas::abrirTabla(programa_, QStringLiteral("indices"));
    if (!t) return;
    t->setOrder(QStringLiteral("id"));
    for (t->goTop(); !t->Eof(); t->skip(1))
        if (tablas::numero(t->get("ID")) > 0)
            treeIndices->addTopLevelItem(new QTreeWidgetItem(
                {QString::number(tablas::numero(t->get("ID"))), tablas::texto(t->get("NOMBRE"))}));
}

void DialogIndices::crearIndice() {
    if (line_indice->text().trimmed().isEmpty()) return;
    const Resultado r = inflation::crearIndice(programa_, line_indice->text());
    if (!r.ok()) {
        Alerta(r.error, QStringLiteral("Error"));
        return;
    }
    pagina(frame_indices);
    line_indice->clear();
    completarIndices();
}

void DialogIndices::mostrarItems(qint64 id) {
    nCurrentIdItem = id;
    treeItems->clear();
    pagina(frame_items);
    for (const inflation::ValorIndice& v : inflation::valoresDe(programa_, id)) {
        auto* it = new QTreeWidgetItem({v.fecha.toString(QStringLiteral("dd-MM-yy")), valorCorto(v.valor)});
        // The full date rides with the row: its text carries only two digits of the year.
        it->setData(0, Qt::UserRole, v.fecha);
        treeItems->addTopLevelItem(it);
    }
}

void DialogIndices::dialogNuevoItem() {
    DialogNuevoItemIndice d(programa_, nCurrentIdItem);
    d.exec();
    mostrarItems(nCurrentIdItem);
}

void DialogIndices::modificarItem(QTreeWidgetItem* fila) {
    if (!fila) return;
    DialogNuevoItemIndice d(programa_, nCurrentIdItem, fila->data(0, Qt::UserRole).toDate());
    if (d.exec() > 0) mostrarItems(nCurrentIdItem);
}

void DialogIndices::eliminarItem() {
    QTreeWidgetItem* fila = treeItems->currentItem();
    if (!fila) return;
    const QDate fecha = fila->data(0, Qt::UserRole).toDate();
    const qint64 valor = inflation::valorEn(inflation::valoresDe(programa_, nCurrentIdItem), fecha);
    const QString pregunta = QStringLiteral("¿Está seguro de que desea eliminar el índice?\nMes: %1/%2\nValor: %3")
                                 .arg(kMeses.value(fecha.month() - 1))
                                 .arg(fecha.year())
                                 .arg(inflation::textoValor(valor));
    if (!confirmar(pregunta, QStringLiteral("Confirmar"), this)) return;
    const Resultado r = inflation::eliminarValor(programa_, nCurrentIdItem, fecha);
    if (!r.ok()) Alerta(r.error, QStringLiteral("Error"));
    mostrarItems(nCurrentIdItem);
}
