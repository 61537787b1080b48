// conversion_child FOLDER: converts every fiscal year's configen of the program
// folder FOLDER from its upgrade template, as a start of the program does, and
// exits 0 when the conversion completed.
#include <QCoreApplication>

#include "conversion.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    return conversion::ACTUTODOS("configen", QString::fromLocal8Bit(argv[1])).completed ? 0 : 1;
}
