// The main window's migration page: finding the earlier product's data and
// converting the ticked fiscal years. The handlers only read the page's widgets,
// call the logic (migration/logic) and show what it answers.
#include "ppal.h"

#include <QApplication>
#include <QFileDialog>
#include <QVBoxLayout>

#include "migrar.h"
#include "progreso.h"
#include "ubicar.h"

namespace {

// The companies of a folder into the combo, each with its number as item data:
// a deleted company leaves a gap, so the position is not the number.
QString llenarEmpresas(QComboBox* combo, const QString& carpeta) {
    const migracion::Empresas e = migracion::listarEmpresas(carpeta);
    for (const migracion::Empresa& x : e.lista) combo->addItem(x.texto(), x.numero);
    return e.error;
}

}  // namespace

void ppal::preMigrar() {
    const QStringList halladas = migracion::buscarUbicaciones(migracion::volumenesMontados());
    if (halladas.isEmpty()) {
        migrar_comboUbicaciones->setEnabled(false);
        migrar_checkOtro->setChecked(true);
        migrar_checkOtro->setEnabled(false);
        migrar_lineOtro->setEnabled(true);
        migrar_btnExplorar->setEnabled(true);
    } else {
        migrar_comboUbicaciones->setEnabled(true);
        migrar_checkOtro->setChecked(false);
        migrar_checkOtro->setEnabled(true);
        migrar_lineOtro->setEnabled(false);
        migrar_btnExplorar->setEnabled(false);
        // The import works on the selected location from here on; the button
        // may still be disabled from a typed folder without data.
        migrar_comboClientes->setEnabled(true);
        migrar_btnmigrar->setEnabled(true);
        acOpcion = halladas;
        completarMigrarComboUbicaciones();
    }
    showFrame("migrar");
}

void ppal::completarMigrarComboUbicaciones() {
    migrar_comboUbicaciones->clear();
    for (const QString& c : acOpcion) migrar_comboUbicaciones->addItem(QDir::toNativeSeparators(c));
}

void ppal::completarMigrarComboClientes(int nUbicacion) {
    if (nUbicacion <= 0 || nUbicacion > acOpcion.size()) return;
    migrar_comboClientes->clear();
    const QString error = llenarEmpresas(migrar_comboClientes, acOpcion.at(nUbicacion - 1));
    if (!error.isEmpty()) Alerta(error, "Error");
}

void ppal::completarMigrarComboClientes2() {
    migrar_comboClientes->clear();
    const QString error = llenarEmpresas(migrar_comboClientes, migrar_lineOtro->text());
    if (!error.isEmpty()) Alerta(error, "Error");
}

void ppal::completarMigrarComboPeriodos(int nCliente) {
    aMigrarChecks.clear();
    QLayout* layout = framemigrar_check->layout();
    if (!layout) layout = new QVBoxLayout(framemigrar_check);
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (nCliente <= 0 || nCliente > migrar_comboClientes->count()) return;
    const int empresa = migrar_comboClientes->itemData(nCliente - 1).toInt();
    QString carpeta;
    if (migrar_checkOtro->isChecked()) carpeta = migrar_lineOtro->text();
    else if (migrar_comboUbicaciones->currentIndex() >= 0 && migrar_comboUbicaciones->currentIndex() < acOpcion.size())
        carpeta = acOpcion.at(migrar_comboUbicaciones->currentIndex());
    const migracion::Anios anios = migracion::listarAnios(carpeta, empresa);
    for (int y : anios.anios) {
        auto* box = new QCheckBox(QString::number(y), framemigrar_check);
        layout->addWidget(box);
        aMigrarChecks.append(box);
    }
    if (!anios.problemas.isEmpty()) Alerta(anios.problemas.join("\r\n"), "Error");
}

void ppal::activarLineMigracion(int nEstado) {
    if (nEstado == 0) {
        migrar_lineOtro->setEnabled(false);
        migrar_btnExplorar->setEnabled(false);
        migrar_comboUbicaciones->setEnabled(true);
        migrar_btnmigrar->setEnabled(true);
        completarMigrarComboClientes(migrar_comboUbicaciones->currentIndex() + 1);
        migrar_comboClientes->setEnabled(true);
    } else {
        migrar_lineOtro->setEnabled(true);
        migrar_btnExplorar->setEnabled(true);
        migrar_comboUbicaciones->setEnabled(false);
        verificarSiExisteSistema(migrar_lineOtro->text());
    }
}

void ppal::verificarSiExisteSistema(const QString& cRuta) {
    migrar_comboClientes->setEnabled(false);
    migrar_btnmigrar->setEnabled(false);
    if (migracion::esCarpetaAnterior(cRuta)) {
        migrar_comboClientes->setEnabled(true);
        completarMigrarComboClientes2();
        migrar_btnmigrar->setEnabled(true);
    } else {
        // The companies and years of the folder typed before are not this one's.
        migrar_comboClientes->clear();
    }
}

void ppal::explorarUbicacionMigrar() {
    QFileDialog dialogo(MainWindow, QString(), QDir::rootPath());
    dialogo.setFileMode(QFileDialog::Directory);
    dialogo.setOption(QFileDialog::ShowDirsOnly, true);
    if (dialogo.exec() == QDialog::Accepted && !dialogo.selectedFiles().isEmpty())
        migrar_lineOtro->setText(dialogo.selectedFiles().first());
}

void ppal::migrar() {
    migracion::Pedido pedido;
    pedido.programa = cDefaultPath;
    pedido.cliente = nCurCli;
    pedido.periodoActual = nPeriodoActual;
    if (migrar_checkOtro->isChecked()) pedido.carpeta = migrar_lineOtro->text();
    else if (migrar_comboUbicaciones->currentIndex() >= 0 && migrar_comboUbicaciones->currentIndex() < acOpcion.size())
        pedido.carpeta = acOpcion.at(migrar_comboUbicaciones->currentIndex());
    pedido.empresa = migrar_comboClientes->currentData().toInt();
    for (QCheckBox* box : aMigrarChecks)
        if (box->isChecked()) pedido.anios << box->text().toInt();
    migracion::Informe informe;
    {
        Progreso ventana(MainWindow, "Migración", "Migrando los ejercicios...");
        informe = migracion::migrar(pedido, ventana.avance());
    }
    for (const migracion::Mensaje& m : informe.mensajes) Alerta(m.texto, m.titulo);
    // The chart and entries pages keep what they last read; an import into the
    // client's current year replaces its chart and brings its entries.
    if (!informe.importados.isEmpty()) {
        llenarPlan();
        llenarAsientos();
    }
}
