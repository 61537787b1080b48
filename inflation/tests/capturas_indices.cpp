// capturas_indices DIR: the index picker, the range dialog, the index dialog's
// list and values pages and the value dialog on a real X server (run it under
// xvfb-run) over the shipped chart, pictured into DIR/indices-lista.png,
// DIR/ajustar-cuentas.png, DIR/indices.png, DIR/indices-valores.png and
// DIR/indices-valor.png.
#include "dialogAjustarCuentas.h"
#include "dialogIndices.h"
#include "listaindices.h"

#include "foto.h"
#include "indices.h"
#include "programfolder.h"

#include <QApplication>

using testsupport::mostrar;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    testsupport::comoElPrograma();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    testsupport::ProgramFolder folder;
    folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
    for (const char* nombre : {"Mayorista", "Construcción"})
        if (!inflation::crearIndice(folder.path(), QString::fromUtf8(nombre))) return 1;
    ListaIndices lista(folder.path());
    lista.treeIndices->setCurrentItem(lista.treeIndices->topLevelItem(1));
    DialogAjustarCuentas ajuste(folder.path(), folder.yearFolder(1, 2024));
    for (int m = 1; m <= 3; ++m) inflation::agregarValor(folder.path(), 1, QDate(2024, m, 1), 100000000 + m * 2500000);
    DialogIndices indices(folder.path());
    bool ok = mostrar(lista.widget(), dir + "/indices-lista.png") &&
              mostrar(ajuste.widget(), dir + "/ajustar-cuentas.png") && mostrar(indices.widget(), dir + "/indices.png");
    indices.mostrarItems(1);
    ok = ok && mostrar(indices.widget(), dir + "/indices-valores.png");
    DialogNuevoItemIndice valor(folder.path(), 1, QDate(2024, 2, 1));
    ok = ok && mostrar(valor.widget(), dir + "/indices-valor.png");
    return ok ? 0 : 1;
}
