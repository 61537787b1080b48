// The writer of the download's kill-point test: reads a reply body from a file and
// stores it in index 1 of a program folder, as the download does once the reply
// arrived. Prints "ok" or the reason; exit code 0 only when every value was written.
#include "ipc.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: ipc_child PROGRAM_FOLDER REPLY_FILE\n");
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[2]));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    const ipc::Lectura l = ipc::leerRespuesta(f.readAll());
    const Resultado r = l.error.isEmpty() ? ipc::guardar(QString::fromLocal8Bit(argv[1]), l.valores)
                                          : Resultado::falla(l.error);
    std::printf("%s\n", r.ok() ? "ok" : qPrintable(r.error));
    return r.ok() ? 0 : 1;
}
