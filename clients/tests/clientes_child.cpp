// A second workstation for the tests: selects a client of a program folder under
// the computer name of NUMEROVA_TERMINAL, says "listo", and keeps it selected
// until its standard input closes or gives a line.
#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "sesion.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    Sesion s(QString::fromLocal8Bit(argv[1]));
    const Resultado r = s.seleccionarCliente(QString(argv[2]).toInt());
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", r.error.toLocal8Bit().constData());
        return 1;
    }
    std::printf("listo %s\n", s.terminal().toLocal8Bit().constData());
    std::fflush(stdout);
    std::string linea;
    std::getline(std::cin, linea);
    return 0;
}
