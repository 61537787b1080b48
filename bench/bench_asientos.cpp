// bench_asientos: the entries page and the entry dialog on a large year.
//
//   bench_asientos [ENTRIES]        (default 100,000)
//
// A year of ENTRIES entries; the page's fill (rows read in number order, items
// made and added to the tree) is timed beside one plain read of asientos in the
// same order, fields and all. Then the dialog is opened on an entry of 50 lines
// (printed; no reference). Last line: "ratio pagina_asientos VALUE".
#include "arbolasientos.h"
#include "catalog.h"
#include "chart.h"
#include "dialogasientos.h"
#include "indexbuild.h"
#include "listaasientos.h"
#include "programfolder.h"
#include "tablas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

double lecturaPlana(const QString& anio) {
    QElapsedTimer t;
    t.start();
    auto asientos = tablas::abrirTabla(anio, "asientos");
    asientos->setOrder("numero");
    qint64 suma = 0;
    for (asientos->goTop(); !asientos->Eof(); asientos->skip(1)) {
        suma += asientos->get("ID").toLongLong() + asientos->get("NUMERO").toLongLong();
        suma += asientos->get("FECHA").toDate().day() + asientos->get("DETALLE").toString().size();
        suma += asientos->get("DEBE").isValid() + asientos->get("HABER").isValid();
    }
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("plain ordered read: %.1f ms (%lld)\n", ms, suma);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    testsupport::ProgramFolder folder;
    folder.addClient(1, "B1", "Banco", catalog::kChartMask, {2024});
    const QString anio = folder.yearFolder(1, 2024);
    {
        dbserver t(QDir(anio).filePath("asientos"), QVariant(), false);
        for (int i = 1; i <= n; ++i) {
            t.Append();
            t.set("ID", qlonglong(i));
            t.set("NUMERO", qlonglong(n + 1 - i));  // number order is not record order
            t.set("FECHA", QDate(2024, 1, 1).addDays(i % 365));
            t.set("DETALLE", QString("Asiento %1").arg(i));
            t.set("DEBE", 1234.5);
            t.set("HABER", 1234.5);
        }
    }
    indexbuild::buildIndex(QDir(anio).filePath("asientos.dbf"),
                           catalog::tagsFor("asientos", catalog::Builder::NewFiscalYear),
                           indexbuild::WhenPresent::Replace);
    lecturaPlana(anio);  // warm the cache for both sides
    const double ref = lecturaPlana(anio);

    QTreeWidget tree;
    tree.setColumnCount(6);
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    QElapsedTimer t;
    t.start();
    QVector<journal::FilaAsiento> filas;
    journal::filasAsientos(anio, &filas);
    std::printf("  rows read: %.1f ms\n", t.nsecsElapsed() / 1e6);
    journal::llenarArbol(&tree, filas);
    const double ours = t.nsecsElapsed() / 1e6;
    std::printf("entries page fill: %.1f ms, %d items\n", ours, tree.topLevelItemCount());

    // An entry of 50 lines, saved as the program saves it.
    QStringList cuentas;
    for (const accounts::Cuenta& c : accounts::Chart(anio, "111220").cuentas())
        if (c.subcuentas == 0) cuentas << c.codigo.trimmed();
    journal::Asiento a;
    a.fecha = QDate(2024, 5, 1);
    a.numero = n + 1;
    a.detalle = "Cincuenta líneas";
    for (int i = 0; i < 50; ++i)
        a.lineas << journal::Linea{cuentas[i % cuentas.size()], "línea", i % 2 ? 0 : 100 + i, i % 2 ? 100 + i - 1 : 0};
    const journal::Guardado g = journal::Diario(folder.path(), 1, 2024).guardar(a);
    if (!g.ok()) std::printf("save refused: %s\n", g.error.toUtf8().constData());
    t.restart();
    dialogasientos d(nullptr, folder.path(), 1, nullptr, true, 2024);
    d.mostrarId(g.id);
    d.modificar();
    std::printf("dialog on an entry of 50 lines: %.1f ms, %d rows\n", t.nsecsElapsed() / 1e6,
                d.tableWidget->rowCount());
    std::printf("ratio pagina_asientos %.2f\n", ours / ref);
    return 0;
}
