// The writer of the index tables' kill-point test: one change of the index dialog
// on a program folder, as the dialog makes it. Prints "ok" or the reason; exit
// code 0 only when the change went through.
//   indices_child PROGRAM crear NAME
//   indices_child PROGRAM agregar|modificar ID yyyy-MM-dd VALUE
//   indices_child PROGRAM eliminar ID yyyy-MM-dd
#include "indices.h"

#include <QCoreApplication>
#include <QDate>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() < 4) {
        std::fprintf(stderr, "usage: indices_child PROGRAM OPERATION ARGS...\n");
        return 2;
    }
    const QString programa = a[1], op = a[2];
    const qint64 id = a[3].toLongLong();
    const QDate fecha = a.size() > 4 ? QDate::fromString(a[4], Qt::ISODate) : QDate();
    qint64 valor = 0;
    if (a.size() > 5 && !inflation::leerValor(a[5], &valor)) return 2;
    Resultado r = Resultado::falla("operación desconocida");
    if (op == "crear") r = inflation::crearIndice(programa, a[3]);
    else if (op == "agregar") r = inflation::agregarValor(programa, id, fecha, valor);
    else if (op == "modificar") r = inflation::modificarValor(programa, id, fecha, valor);
    else if (op == "eliminar") r = inflation::eliminarValor(programa, id, fecha);
    std::printf("%s\n", r.ok() ? "ok" : qPrintable(r.error));
    return r.ok() ? 0 : 1;
}
