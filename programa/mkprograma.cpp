// mkprograma SOURCES OUT: writes the shipped program folder's tables into OUT
// from the text sources (programa/tablas). Run by the build; see README.md.
#include <QCoreApplication>
#include <QTextStream>

#include "engine/error.h"
#include "shipfolder.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: mkprograma SOURCES OUT\n";
        return 2;
    }
    try {
        shipfolder::writeProgramFolder(args[1], args[2]);
    } catch (const engine::AppError& e) {
        err << "mkprograma: " << e.description << "\n";
        return 1;
    }
    return 0;
}
