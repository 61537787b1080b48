// A workstation for the adjustment's kill-point tests: makes the year's
// inflation-adjustment entry, or deletes one entry, and exits 0 when it went
// through, 1 with the refusal on stderr otherwise.
//
//   ajuste_child PROGRAM CLIENT YEAR crear | baja ID
#include "ajuste.h"
#include "engine/error.h"
#include "textosajuste.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 5) return 2;
    Resultado r = Resultado::falla(QStringLiteral("operación desconocida"));
    engine::guarded([&] {
        if (a[4] == "crear") {
            const inflation::Creado g = inflation::Ajuste(a[1], a[2].toInt(), a[3].toInt()).crear();
            r = Resultado::falla(inflation::mensaje(g.razon).texto);
        }
        else if (a[4] == "baja" && a.size() > 5)
            r = Resultado::falla(
                journal::mensaje(journal::Diario(a[1], a[2].toInt(), a[3].toInt()).eliminarAsiento(a[5].toLongLong()))
                    .texto);
    });
    if (r.ok()) return 0;
    std::fprintf(stderr, "%s\n", r.error.toUtf8().constData());
    return 1;
}
