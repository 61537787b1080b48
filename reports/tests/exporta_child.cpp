// The writer of the exports' kill-point tests (test_cortes_exportar.cpp), run with
// killwrite preloaded: the chart of a client's year exported to a PDF or an XLSX
// file, run to its end unless the kill comes first.
//
//   exporta_child PROGRAMA pdf|xlsx RUTA
#include <QApplication>
#include <QPrinter>
#include <cstdio>

#include "exportar.h"
#include "pintar.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 4) return 2;
    const informes::Ejercicio e{QString::fromLocal8Bit(argv[1]), 1, 2024};
    const QByteArray op = argv[2];
    const QString ruta = QString::fromLocal8Bit(argv[3]);
    QString error;
    bool ok = false;
    if (op == "pdf") {
        QPrinter printer(QPrinter::HighResolution);
        const QVector<informes::FilaPlan> filas = informes::planDeCuentas(e);
        ok = informes::imprimirPdf(&printer, ruta, [&](QPrinter* p, const QString& archivo) {
            return informes::imprimir(p, [&](const informes::Hoja& h, const informes::Metricas& m,
                                             informes::Salida& s) {
                       return informes::trazarPlan(informes::filasDe(filas), "ACME", h, m, s);
                   }, archivo) == informes::Impreso::Hecho;
        }, &error);
    } else if (op == "xlsx") {
        const informes::Exportado x = informes::planctasXml(e, ruta);
        ok = x.ok;
        error = x.error;
    } else {
        return 2;
    }
    if (!ok) {
        std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
