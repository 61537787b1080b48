// carpeta_demo FOLDER: a program folder for trying the journal's windows by hand
// or under Xvfb: client 1 (mask 111220) with its year 2024 and a small chart whose
// account 1.1.1.01.02 has the alias 12, beside the code 1.2.0.00.00.
#include "anio.h"
#include "tablas.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    anio::Cliente cli(111220, {2024}, {"1.1.1.01.01", "1.1.1.01.02", "1.2.0.00.00", "2.1.1.01.01", "4.1.1.01.01"}, 1);
    {
        dbserver plan(QDir(cli.year(2024)).filePath("planctas"), QDir(cli.year(2024)).filePath("planctas"));
        plan.setOrder("codigo");
        const char* nombres[][2] = {{"1.1.1.01.01", "Caja"},        {"1.1.1.01.02", "Banco"},
                                    {"1.2.0.00.00", "Inversiones"}, {"2.1.1.01.01", "Proveedores"},
                                    {"4.1.1.01.01", "Ventas"}};
        for (auto& n : nombres)
            if (tablas::buscarCodigo(plan, n[0]) && plan.RLock()) plan.set("DETALLE", QString::fromUtf8(n[1]));
        if (tablas::buscarCodigo(plan, "1.1.1.01.02") && plan.RLock()) plan.set("ALIAS", qlonglong(12));
    }
    testsupport::copyTree(cli.path(), QString::fromLocal8Bit(argv[1]));
    std::printf("%s\n", argv[1]);
    return 0;
}
