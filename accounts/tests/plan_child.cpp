// The writer of the chart's kill-point tests (test_cortes_plan.cpp), run with
// killwrite preloaded: one change of a fiscal year's chart, run to its end unless
// the kill comes first.
//
//   plan_child PROGRAMA op   (the year 1/2024, mask 111220; importar fills 2/2024
//                             from it)
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "chart.h"
#include "chartimport.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    const QString programa = QString::fromLocal8Bit(argv[1]);
    const QByteArray op = argv[2];
    accounts::Chart plan(QDir(programa).filePath("1/2024"), "111220");
    Resultado r;
    if (op == "superior") r = plan.agregarCuentaSuperior();
    else if (op == "subcuenta") r = plan.agregarSubcuenta("1.1.1.00.00");
    else if (op == "alta") r = plan.alta("1.1.1.01.04", "Caja chica", 900);
    else if (op == "codigo") r = plan.cambiarCodigo("1.1.1.01.03", "1.1.1.01.09");
    else if (op == "detalle") r = plan.cambiarDetalle("1.1.1.01.03", "Fondo fijo central");
    else if (op == "alias") r = plan.cambiarAlias("1.1.1.01.03", 500);
    else if (op == "indice") r = plan.cambiarIndice("1.1.1.01.03", 1);
    else if (op == "eliminar") r = plan.eliminar("1.1.1.01.03");
    else if (op == "importar")
        r = accounts::importarPlan(programa, 1, 2024, QDir(programa).filePath("2/2024"), "111220");
    else return 2;
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
