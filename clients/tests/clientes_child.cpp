// A second workstation for the tests: selects a client of a program folder under
// the computer name of NUMEROVA_TERMINAL, says "listo", and keeps it selected
// until its standard input closes or gives a line. With "espera" after the id it
// first says "espera" and selects only once a line comes, so a test lets several
// workstations start at one moment.
//
//   clientes_child PROGRAM ID [espera]
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "sesion.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "espera")) return 2;
    std::string linea;
    if (argc == 4) {
        std::printf("espera\n");
        std::fflush(stdout);
        std::getline(std::cin, linea);
    }
    Sesion s(QString::fromLocal8Bit(argv[1]));
    const Resultado r = s.seleccionarCliente(QString(argv[2]).toInt());
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listo %s\n", s.terminal().toLocal8Bit().constData());
    std::fflush(stdout);
    std::getline(std::cin, linea);
    return 0;
}
