// A second workstation for the lock tests: one Table, driven by the commands of
// table_commands.h, one per line on stdin, each answered by one line on stdout.
// The test waits for the answer, so it always knows the child's state without
// sleeping.
#include "table_commands.h"

#include <QCoreApplication>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    engine::Table table;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") break;
        // endl flushes: the test is waiting for this line.
        std::cout << runTableCommand(table, QString::fromStdString(line)).toStdString() << std::endl;
    }
    return 0;
}
