// bench_asientos: the entries page and the entry dialog on a large year.
//
//   bench_asientos [ENTRIES]        (default 100,000)
//
// A year of ENTRIES entries; the page's fill (rows read in number order, items
// made and added to the tree) is timed beside one plain read of asientos in the
// same order, fields and all, and beside the tree alone: the same items made
// and added from the rows already in memory, so that the read's own share shows
// whatever the engine's walk costs. Then the dialog is opened on an entry of 50
// lines (printed; no reference). The last lines read "ratio NAME VALUE".
#include "arbolasientos.h"
#include "catalog.h"
#include "chart.h"
#include "dialogasientos.h"
#include "indexbuild.h"
#include "listaasientos.h"
#include "medidas.h"
#include "programfolder.h"
#include "tablas.h"
#include "textos.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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
    // The page's tree as the main window sets it up: sorted by number.
    auto arbol = [] {
        auto tree = std::make_unique<QTreeWidget>();
        tree->setColumnCount(6);
        tree->setSortingEnabled(true);
        tree->sortByColumn(0, Qt::AscendingOrder);
        return tree;
    };
    QElapsedTimer t;
    QVector<journal::FilaAsiento> filas;
    // One pass of each first (the file in the cache, the tree's first items made),
    // then seven of each in turn, each side first every other time: a tree of
    // 100,000 items costs what the allocator has at hand, which the tree freed just
    // before leaves to whoever comes next. The medians count.
    lecturaPlana(anio);
    journal::filasAsientos(anio, &filas);
    journal::llenarArbol(arbol().get(), filas);
    std::vector<double> refs, pages, trees;
    int items = 0;
    auto llenarPagina = [&] {
        const auto pagina = arbol();
        t.restart();
        journal::filasAsientos(anio, &filas);
        const double leido = t.nsecsElapsed() / 1e6;
        journal::llenarArbol(pagina.get(), filas);
        pages.push_back(t.nsecsElapsed() / 1e6);
        items = pagina->topLevelItemCount();
        std::printf("entries page fill: %.1f ms (rows read in %.1f ms), %d items\n", pages.back(), leido, items);
    };
    auto llenarDesdeMemoria = [&] {
        const auto enMemoria = arbol();
        t.restart();
        journal::llenarArbol(enMemoria.get(), filas);
        trees.push_back(t.nsecsElapsed() / 1e6);
        std::printf("tree from the rows in memory: %.1f ms\n", trees.back());
    };
    for (int vez = 0; vez < 7; ++vez) {
        refs.push_back(lecturaPlana(anio));
        if (vez % 2 == 0) {
            llenarPagina();
            llenarDesdeMemoria();
        } else {
            llenarDesdeMemoria();
            llenarPagina();
        }
    }
    using medidas::mediana;
    const double ref = mediana(refs), ours = mediana(pages), tree = mediana(trees);
    // Each round's fill over its own tree, the two made a moment apart under the
    // same load; the median of those is what a burst of other work cannot tilt.
    std::vector<double> sobreArbol;
    for (size_t i = 0; i < pages.size(); ++i) sobreArbol.push_back(pages[i] / trees[i]);
    const double fillOverTree = mediana(sobreArbol);
    std::printf("medians: plain read %.1f ms, page fill %.1f ms, tree %.1f ms\n", ref, ours, tree);

    // An entry of 50 lines, saved as the program saves it.
    QStringList cuentas;
    for (const accounts::Cuenta& c : accounts::Chart(anio, "111220").cuentas())
        if (c.subcuentas == 0) cuentas << c.codigo.trimmed();
    journal::Asiento a;
    a.fecha = QDate(2024, 5, 1);
    a.numero = n + 1;
    a.detalle = "Cincuenta líneas";
    for (int i = 0; i < 50; ++i)
        a.lineas << journal::Linea{cuentas[i % cuentas.size()], "línea", Centavos(i % 2 ? 0 : 100 + i),
                                   Centavos(i % 2 ? 100 + i - 1 : 0)};
    const journal::Guardado g = journal::Diario(folder.path(), 1, 2024).guardar(a);
    if (!g.ok()) std::printf("save refused: %s\n", journal::mensaje(g.razon).texto.toUtf8().constData());
    t.restart();
    dialogasientos d(nullptr, folder.path(), 1, nullptr, true, 2024);
    d.mostrarId(g.id);
    d.modificar();
    std::printf("dialog on an entry of 50 lines: %.1f ms, %d rows\n", t.nsecsElapsed() / 1e6,
                d.tableWidget->rowCount());
    struct Linea {
        const char* nombre;
        double ratio, meta;
    };
    const Linea lineas[] = {{"pagina_asientos", ours / ref, 3.0}, {"pagina_over_tree", fillOverTree, 1.5}};
    std::printf("%-18s %8s %8s\n", "", "ratio", "target");
    for (const Linea& l : lineas) std::printf("%-18s %8.2f %8.1f\n", l.nombre, l.ratio, l.meta);
    for (const Linea& l : lineas) std::printf("ratio %s %.3f\n", l.nombre, l.ratio);
    return 0;
}
