// The import in a process of its own, for the tests that kill it: runs one
// import and, with NUMEROVA_CORTE=N in the environment, kills itself with SIGKILL
// at the N-th write (a record reaching a table, or a step without one such as
// the rename of the year's folder). Prints the number of writes it made.
//
//   migrar_child PROGRAM CLIENT CURRENT_YEAR DATA_FOLDER COMPANY YEAR
#include <signal.h>

#include <QCoreApplication>
#include <cstdio>

#include "engine/table.h"
#include "migrar.h"

namespace {
int escrituras = 0;
int corteEn = 0;
void contar() {
    if (++escrituras == corteEn) ::raise(SIGKILL);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 7) return 2;
    corteEn = qEnvironmentVariableIntValue("NUMEROVA_CORTE");
    engine::setWriteProbe([](const QString&, quint32) { contar(); });
    migracion::fijarPuntoDeCorte([](const char*) { contar(); });
    migracion::Pedido p{a[1], a[2].toInt(), a[3].toInt(), a[4], a[5].toInt(), {a[6].toInt()}};
    const migracion::Informe inf = migracion::migrar(p);
    std::printf("%d\n", escrituras);
    return inf.importados.isEmpty() ? 1 : 0;
}
