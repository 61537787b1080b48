// Writes the adjusted-balances workbook of one fiscal year in a process of its
// own, for the tests that kill it at each of its writes (killwrite preloaded).
//
//   saldos_child PROGRAM CLIENT YEAR PATH
//
// Exit 0 when the workbook was written, 1 with the reason on stderr otherwise.
#include "saldosajustados.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5) {
        std::cerr << "saldos_child PROGRAM CLIENT YEAR PATH\n";
        return 2;
    }
    const informes::Exportado x =
        inflation::saldosAjustadosXml(informes::Ejercicio{a[1], a[2].toInt(), a[3].toInt()}, a[4]);
    if (!x.ok) std::cerr << x.error.toStdString() << "\n";
    return x.ok ? 0 : 1;
}
