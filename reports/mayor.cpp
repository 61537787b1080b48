#include "mayor.h"

#include "informes.h"
#include "mayorcuenta.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
Mayor::AbrirAsiento& abrir() {
    static Mayor::AbrirAsiento f;
    return f;
}
}  // namespace

void Mayor::setAbrirAsiento(AbrirAsiento f) { abrir() = std::move(f); }

Mayor::Mayor(const QString& cCuenta, int cliente, int periodo, const QString& cPrograma)
    : QDialog(nullptr), nCurCli(cliente), nPeriodoActual(periodo),
      carpeta_(informes::Ejercicio{cPrograma, cliente, periodo}.carpeta()) {
    setObjectName("Dialog");
    setWindowTitle("Mayor");
    resize(514, 579);
    auto* v = new QVBoxLayout(this);
    lbl_cuenta = new QLabel(this);
    lbl_detallecuenta = new QLabel(this);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel("Cuenta:", this));
    h->addWidget(lbl_cuenta);
    h->addWidget(lbl_detallecuenta);
    h->addStretch();
    v->addLayout(h);
    tree_mayor = new QTreeWidget(this);
    v->addWidget(tree_mayor);
    auto total = [&](const QString& texto, QLabel*& lbl) {
        lbl = new QLabel("TextLabel", this);
        auto* t = new QHBoxLayout;
        t->addStretch();
        t->addWidget(new QLabel(texto, this));
        t->addWidget(lbl);
        v->addLayout(t);
    };
    total("Debe:", lbl_debe);
    total("Haber:", lbl_haber);
    total("Saldo:", lbl_saldo);
    btn_anterior = new QPushButton("Anterior", this);
    btn_siguiente = new QPushButton("Siguiente", this);
    auto* b = new QHBoxLayout;
    b->addWidget(btn_anterior);
    b->addWidget(btn_siguiente);
    v->addLayout(b);

    tree_mayor->setHeaderLabels({"Asiento", "Fecha", "Detalle", "Debe", "Haber", "Saldo"});
    tree_mayor->setSortingEnabled(true);
    tree_mayor->sortByColumn(0, Qt::DescendingOrder);
    completarTree(cCuenta);
    connect(tree_mayor, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it, int) { modificarAsiento(it); });
    connect(btn_anterior, &QPushButton::clicked, this, [this] { anterior(); });
    connect(btn_siguiente, &QPushButton::clicked, this, [this] { siguiente(); });
}

void Mayor::completarTree(const QString& cCuenta) {
    tree_mayor->clear();
    const informes::LedgerCuenta m = informes::mayorDeCuenta(carpeta_, cCuenta);
    for (const informes::FilaCuenta& f : m.filas) {
        auto* it = new QTreeWidgetItem(tree_mayor);
        it->setText(0, QString::number(f.numero));
        it->setData(0, kIdRole, f.id);
        it->setText(1, f.fecha.toString("yyyy/MM/dd"));
        it->setText(2, f.detalle);
        it->setText(3, informes::montoPantalla(f.debe, f.conDebe));
        it->setText(4, informes::montoPantalla(f.haber, f.conHaber));
        it->setText(5, informes::montoPantalla(f.debe - f.haber));
    }
    lbl_detallecuenta->setText(m.detalle);
    lbl_cuenta->setText(m.codigo);
    lbl_debe->setText(informes::montoPantalla(m.debe));
    lbl_haber->setText(informes::montoPantalla(m.haber));
    lbl_saldo->setText(informes::montoPantalla(m.debe - m.haber));
}

void Mayor::modificarAsiento(QTreeWidgetItem* item) {
    if (!item || !abrir()) return;
    abrir()(this, nCurCli, nPeriodoActual, item->data(0, kIdRole).toLongLong());
}

void Mayor::siguiente() {
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), true);
    if (!c.isEmpty()) completarTree(c);
}

void Mayor::anterior() {
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), false);
    if (!c.isEmpty()) completarTree(c);
}
