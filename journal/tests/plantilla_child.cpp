// A workstation saving template entries, for the process tests: waits for a line
// on stdin, saves COUNT templates of two lines and prints each number taken.
//
//   plantilla_child YEAR_FOLDER COUNT
//   plantilla_child YEAR_FOLDER eliminar NUMBER     (at once)
#include "plantillas.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 3) return 2;
    if (a[2] == QLatin1String("eliminar")) return journal::Plantillas(a[1]).eliminar(a[3].toInt()).ok() ? 0 : 1;
    std::string go;
    std::getline(std::cin, go);
    journal::Plantillas p(a[1]);
    for (int i = 0; i < a[2].toInt(); ++i) {
        int n = 0;
        const Resultado r = p.guardar(QStringLiteral("Tipo %1").arg(app.applicationPid()),
                                               {{1, "1.1.1.01.01", "uno"}, {2, "2.1.1.01.01", "dos"}}, &n);
        if (!r.ok()) {
            std::fprintf(stderr, "%s\n", r.error.toUtf8().constData());
            return 1;
        }
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    return 0;
}
