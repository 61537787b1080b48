// anio_grande FOLDER [ENTRIES]: a program folder with client 1 and its year 2024
// of ENTRIES generated entries (default 100,000) with their monthly totals, for
// trying the long operations' windows on a large year, by hand or under Xvfb.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "diario.h"
#include "generador.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    const int entries = argc > 2 ? std::atoi(argv[2]) : 100000;
    const QString year = generador::prepararAnio(root);
    generador::escribirAsientos(year, generador::escribirPlan(year), entries, QStringLiteral("/dev/null"));
    if (!journal::Diario(root, 1, 2024).recalcularBalance().ok()) return 1;
    std::printf("%s\n", argv[1]);
    return 0;
}
