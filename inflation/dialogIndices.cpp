#include "dialogIndices.h"

#include "anchos.h"
#include "chart.h"
#include "conventions.h"
#include "indices.h"

#include <QApplication>
#include <QFont>
#include <QPushButton>
#include <QTreeWidget>

namespace {

// The value as the list shows it: trailing zeros gone, the point kept ("105.").
QString valorCorto(qint64 v) {
    QString t = inflation::textoValor(v);
    while (t.endsWith(QLatin1Char('0'))) t.chop(1);
    return t;
}

// Style sheets cannot make text upper case: the buttons' own font does.
void mayusculas(std::initializer_list<QPushButton*> botones) {
    for (QPushButton* b : botones) {
        QFont f = b->font();
        f.setCapitalization(QFont::AllUppercase);
        b->setFont(f);
    }
}

// The pointer waits while the network does.
struct Espera {
    Espera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Espera() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

DialogNuevoItemIndice::DialogNuevoItemIndice(const QString& programa, qint64 id, const QDate& fecha)
    : programa_(programa) {
    init(id, fecha);
}

void DialogNuevoItemIndice::init(qint64 id, const QDate& fecha) {
    ui_dialogNuevoItemIndice::init(nullptr);
    nIdIndice = id;
    aFecha = fecha;
    mayusculas({btn_agregar, btn_cancelar});
    oWiring_.connect(btn_agregar, "clicked()", [this] { agregar(); });
    oWiring_.connect(btn_cancelar, "clicked()", [this] { done(0); });
    // Four-digit years, as every date edit of the program: a two-digit year typed
    // would take the century of the date it replaces.
    dateEdit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    anchos::asegurar(dateEdit, anchos::digitosAnchos(dateEdit->fontMetrics(), QStringLiteral("00/00/0000")));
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
        Alerta(QStringLiteral("El valor debe ser un número mayor que cero, de hasta %1 enteros y %2 decimales")
                   .arg(inflation::kEnterosValor)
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

DialogIndices::DialogIndices(const QString& programa) : programa_(programa) { init(); }

void DialogIndices::init() {
    ui_dialogIndices::init(nullptr);
    frame_items->hide();
    frame_nuevo_indice->hide();
    resize(380, 300);
    mayusculas({btn_actualizar_ipc, btn_agregar_indice, btn_eliminar_indice, btn_agregar_item, btn_eliminar_item,
                btn_confirmar_indice, btn_cancelar});
    oWiring_.connect(btn_agregar_indice, "clicked()", [this] {
        pagina(frame_nuevo_indice);
        line_indice->setFocus();
    });
    oWiring_.connect(btn_cancelar, "clicked()", [this] {
        pagina(frame_indices);
        line_indice->clear();
    });
    oWiring_.connect(btn_confirmar_indice, "clicked()", [this] { crearIndice(); });
    oWiring_.connect(btn_eliminar_indice, "clicked()", [this] {
        if (QTreeWidgetItem* fila = treeIndices->currentItem()) eliminarIndice(fila->text(0).toLongLong());
    });
    oWiring_.connect(treeIndices, "itemDoubleClicked(QTreeWidgetItem*,int)", [this](const shell::SignalArgs& a) {
        if (auto* fila = a.pointer<QTreeWidgetItem>(0)) mostrarItems(fila->text(0).toLongLong());
    });
    oWiring_.connect(btn_go_back, "clicked()", [this] { pagina(frame_indices); });
    oWiring_.connect(btn_agregar_item, "clicked()", [this] { dialogNuevoItem(); });
    oWiring_.connect(btn_eliminar_item, "clicked()", [this] { eliminarItem(); });
    oWiring_.connect(treeItems, "itemDoubleClicked(QTreeWidgetItem*,int)", [this](const shell::SignalArgs& a) {
        modificarItem(a.pointer<QTreeWidgetItem>(0));
    });
    oWiring_.connect(btn_actualizar_ipc, "clicked()", [this] { actualizarIpc(); });
    treeIndices->setHeaderLabels({QStringLiteral("Id"), QStringLiteral("Nombre")});
    treeItems->setHeaderLabels({QStringLiteral("Fecha"), QStringLiteral("Valor")});
    completarIndices();
}

void DialogIndices::pagina(QFrame* visible) {
    // Hidden first: two pages shown at once, even for a moment, widen the window for good.
    for (QFrame* f : {frame_indices, frame_items, frame_nuevo_indice})
        if (f != visible) f->hide();
    visible->show();
}

void DialogIndices::completarIndices() {
    treeIndices->clear();
    for (const accounts::IndicePrecios& i : accounts::indicesPorId(programa_))
        treeIndices->addTopLevelItem(new QTreeWidgetItem({QString::number(i.id), i.nombre}));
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

void DialogIndices::eliminarIndice(qint64) {}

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
    // The list makes its first row current on taking the focus, highlighted
    // nowhere: only a row the user chose is asked about.
    QTreeWidgetItem* fila = treeItems->currentItem();
    if (!fila || !fila->isSelected()) return;
    const QDate fecha = fila->data(0, Qt::UserRole).toDate();
    const qint64 valor = inflation::valorEn(inflation::valoresDe(programa_, nCurrentIdItem), fecha);
    const QString pregunta = QStringLiteral("¿Está seguro de que desea eliminar el índice?\nMes: %1/%2\nValor: %3")
                                 .arg(conventions::monthName(fecha.month()))
                                 .arg(fecha.year())
                                 .arg(inflation::textoValor(valor));
    if (!confirmar(pregunta, QStringLiteral("Confirmar"), widget())) return;
    const Resultado r = inflation::eliminarValor(programa_, nCurrentIdItem, fecha);
    if (!r.ok()) Alerta(r.error, QStringLiteral("Error"));
    mostrarItems(nCurrentIdItem);
}

void DialogIndices::actualizarIpc() {
    Resultado r;
    {
        Espera espera;
        r = ipc::actualizar(programa_, servicio,
                            [this](const QString& d, QString& e, const http::HeaderFields& c) { return jf_Get(d, e, c); });
    }
    if (!r.ok()) {
        Alerta(r.error, QStringLiteral("Actualizar IPC"));
        return;
    }
    Alerta(ipc::kExito, ipc::kTituloExito);
}

// The request runs on a thread of its own, within the service's deadline, while
// this thread keeps the window painted. The window is disabled and input held
// back meanwhile, so nothing in it can be pressed a second time; input held back
// is let through while the window is still disabled, and goes nowhere.
QByteArray DialogIndices::jf_Get(const QString& direccion, QString& error, const http::HeaderFields& campos) {
    QByteArray cuerpo;
    QString motivo;
    const QList<QSslCertificate> autoridades = servicio.autoridades;
    const int plazo = servicio.plazoMs;
    widget()->setEnabled(false);
    http::runAside([&] { cuerpo = http::JF_GET(direccion, motivo, campos, autoridades, plazo); });
    QCoreApplication::processEvents();
    widget()->setEnabled(true);
    error = motivo;
    return cuerpo;
}
