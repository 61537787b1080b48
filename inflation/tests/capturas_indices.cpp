// capturas_indices DIR: the index picker and the range dialog on a real X server
// (run it under xvfb-run) over the shipped chart, pictured into
// DIR/indices-lista.png and DIR/ajustar-cuentas.png.
#include "appresources.h"
#include "dialogAjustarCuentas.h"
#include "listaindices.h"

#include "foto.h"
#include "indices.h"
#include "programfolder.h"

#include <QApplication>
#include <QTest>
#include <cstdio>

namespace {

bool mostrar(QWidget* w, const QString& file) {
    w->show();
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowExposed(w)) std::printf("window not shown\n");
    return testsupport::foto(w, file);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    // As the program starts: its images, its fonts and their size.
    shell::registerImages();
    shell::registerFonts();
    shell::useFormDefaultFont();
    const QString dir = QString::fromLocal8Bit(argv[1]);
    testsupport::ProgramFolder folder;
    folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
    for (const char* nombre : {"Mayorista", "Construcción"})
        if (!inflation::crearIndice(folder.path(), QString::fromUtf8(nombre))) return 1;
    ListaIndices lista(folder.path());
    lista.treeIndices->setCurrentItem(lista.treeIndices->topLevelItem(1));
    DialogAjustarCuentas ajuste(folder.path(), folder.yearFolder(1, 2024));
    const bool ok = mostrar(lista.widget(), dir + "/indices-lista.png") &&
                    mostrar(ajuste.widget(), dir + "/ajustar-cuentas.png");
    return ok ? 0 : 1;
}
