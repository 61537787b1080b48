// The range assignment of a price index in a process of its own, for the test
// that kills it at each of its writes (killwrite preloaded).
//
//   asignar_child YEAR_FOLDER DESDE HASTA INDICE
//
// Exit 0 when the assignment went through, 1 with the refusal on stderr.
#include "chart.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) return 2;
    Resultado r;
    engine::guarded([&] { r = accounts::Chart(a[1], QString()).asignarIndice(a[2], a[3], a[4].toInt()); });
    if (r.ok()) return 0;
    std::fprintf(stderr, "%s\n", r.error.toUtf8().constData());
    return 1;
}
