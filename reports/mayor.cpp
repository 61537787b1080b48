#include "mayor.h"

#include "informes.h"
#include "mayorcuenta.h"

namespace {
Mayor::AbrirAsiento& abrir() {
    static Mayor::AbrirAsiento f;
    return f;
}
}  // namespace

void Mayor::setAbrirAsiento(AbrirAsiento f) { abrir() = std::move(f); }

Mayor::Mayor(const QString& cCuenta, int cliente, int periodo, const QString& cPrograma)
    : nCurCli(cliente), nPeriodoActual(periodo), carpeta_(informes::Ejercicio{cPrograma, cliente, periodo}.carpeta()) {
    init(nullptr);
    tree_mayor->setHeaderLabels({"Asiento", "Fecha", "Detalle", "Debe", "Haber", "Saldo"});
    // Sorting is on before the first row, so the rows come sorted as the header
    // shows: the entry numbers as texts, descending.
    tree_mayor->setSortingEnabled(true);
    tree_mayor->sortByColumn(0, Qt::DescendingOrder);
    completarTree(cCuenta);
    oWiring_.connect(tree_mayor, "itemDoubleClicked(QTreeWidgetItem*,int)",
                     [this](const shell::SignalArgs& a) { modificarAsiento(a.pointer<QTreeWidgetItem>(0)); });
    oWiring_.connect(btn_anterior, "clicked()", [this] { anterior(); });
    oWiring_.connect(btn_siguiente, "clicked()", [this] { siguiente(); });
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
    abrir()(Dialog, nCurCli, nPeriodoActual, item->data(0, kIdRole).toLongLong());
}

void Mayor::siguiente() {
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), true);
    if (!c.isEmpty()) completarTree(c);
}

void Mayor::anterior() {
    const QString c = informes::cuentaVecina(carpeta_, lbl_cuenta->text(), false);
    if (!c.isEmpty()) completarTree(c);
}
