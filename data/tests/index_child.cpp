// Another workstation writing an indexed table: commands on stdin, one answer line
// each on stdout, so the test always knows where the child is without sleeping.
//
//   open PATH          ok | error ...
//   run SEED COUNT     ok APPENDS      (COUNT random writes of index_workload.h)
//   check              ok | error PROBLEM   (every tag against the records, as this
//                                           process now sees them)
#include <QCoreApplication>
#include <iostream>
#include <string>

#include "engine/error.h"
#include "engine/tableindex.h"
#include "index_workload.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    engine::Table table;
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList w = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        QString answer;
        try {
            if (w.value(0) == "open") {
                answer = table.open(w.value(1), engine::OpenMode::Shared) ? "ok" : "error refused";
            } else if (w.value(0) == "run") {
                std::mt19937 rng(w.value(1).toUInt());
                workload::Tally tally;
                for (int i = 0; i < w.value(2).toInt(); ++i) workload::randomOp(table, rng, tally);
                answer = QString("ok %1").arg(tally.appends);
            } else if (w.value(0) == "check") {
                const QStringList problems = table.indexes()->check();
                answer = problems.isEmpty() ? "ok" : "error " + problems.first();
            } else {
                answer = "error unknown command";
            }
        } catch (const engine::AppError& e) {
            answer = QString("error %1").arg(e.what());
        }
        std::cout << answer.toStdString() << std::endl;
    }
    return 0;
}
