// An import killed with SIGKILL at each of its writes, into a new year folder and
// into the client's own folder of that year: whatever point it died at, the next
// import of the year leaves the client with the whole year once and one periodo
// row for it.
#include "dbfread.h"
#include "dbserver.h"
#include "programfolder.h"

#include <QDate>

#include "migrar.h"


namespace {
QStringList readWithDbfread(const QString& dbf, const QStringList& fields) {
    return testsupport::dbfread::rows(dbf, fields);
}
}  // namespace

namespace {

struct Corrida {
    int salida = -1;
    bool matado = false;
    int escrituras = 0;
};

Corrida correr(const QStringList& args, int corte) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NUMEROVA_CORTE", QString::number(corte));
    p.setProcessEnvironment(env);
    p.start(MIGRAR_CHILD, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    Corrida c;
    c.matado = p.exitStatus() == QProcess::CrashExit;
    c.salida = p.exitCode();
    c.escrituras = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
    return c;
}

}  // namespace

TEST(MigracionCortada, EveryKillPointLeavesTheYearWholeAfterTheNextImport) {
    QTemporaryDir datos;
    {
        QProcess py;
        py.start("/usr/bin/python3", {ANTERIOR_PY, datos.path()});
        ASSERT_TRUE(py.waitForFinished(60000));
        ASSERT_EQ(py.exitCode(), 0);
    }
    // Company 2's July-June year again as 2020, for the client's own 2020 folder.
    for (const char* p : {"as", "mo", "pc"})
        ASSERT_TRUE(QFile::copy(QDir(datos.path()).filePath(QString(p) + "002_89.dbf"),
                                QDir(datos.path()).filePath(QString(p) + "002_90.dbf")));
    struct Caso {
        const char* que;
        int empresa;
        int anio;
        bool julio;  // the client's 2020 as a July-June year
    };
    const Caso casos[] = {{"new year folder", 1, 2019, false}, {"existing folder without entries", 2, 2020, true}};
    for (const Caso& caso : casos) {
        auto preparar = [&](testsupport::ProgramFolder& f) {
            f.addClient(7, "C7", "Cliente", 112200, {2020}, false);
            if (!caso.julio) return;
            dbserver p(QDir(f.clientFolder(7)).filePath("periodo"));
            p.goTop();
            ASSERT_TRUE(p.RLock());
            p.set("FECHAINI", QDate(2019, 7, 1));
            p.set("FECHAFIN", QDate(2020, 6, 30));
        };
        auto estado = [&](const testsupport::ProgramFolder& f) {
            const QString y = f.yearFolder(7, caso.anio);
            QStringList s = readWithDbfread(QDir(f.clientFolder(7)).filePath("periodo.dbf"),
                                            {"PERIODO", "FECHAINI", "MIGRADO", "CERRADO"});
            // Blank rows are free rows: where the import put its rows does not matter.
            QStringList filas = readWithDbfread(y + "/asientos.dbf", {"ID", "NUMERO", "DEBE"});
            filas += readWithDbfread(y + "/asimovim.dbf", {"ID", "ITEM", "IMPORTE"});
            filas += readWithDbfread(y + "/planctas.dbf", {"CODIGO"});
            filas += readWithDbfread(y + "/balance.dbf", {"CUENTA", "MES", "DEBE", "HABER"});
            filas.sort();
            filas.removeAll("ID=0|NUMERO=0|DEBE=0.0");
            filas.removeAll("ID=0|ITEM=0|IMPORTE=0.0");
            filas.removeAll("CODIGO=");
            filas.removeAll("CUENTA=|MES=0|DEBE=0.0|HABER=0.0");
            s += filas;
            s += readWithDbfread(y + "/configen.dbf", {"ULTIDASI", "ULTNUMASI"});
            s += QDir(f.clientFolder(7)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            s += QDir(y).entryList({"*.pendiente"}, QDir::Files);
            return s;
        };
        const QStringList args{"7", "2020", datos.path(), QString::number(caso.empresa), QString::number(caso.anio)};

        testsupport::ProgramFolder limpio;
        preparar(limpio);
        const Corrida entera = correr(QStringList{limpio.path()} + args, 0);
        ASSERT_EQ(entera.salida, 0) << caso.que;
        ASSERT_GT(entera.escrituras, 20) << caso.que;
        const QStringList esperado = estado(limpio);

        for (int n = 1; n <= entera.escrituras; ++n) {
            testsupport::ProgramFolder f;
            preparar(f);
            const Corrida c = correr(QStringList{f.path()} + args, n);
            ASSERT_TRUE(c.matado) << caso.que << ", write " << n;
            migracion::migrar(migracion::Pedido{f.path(), 7, 2020, datos.path(), caso.empresa, {caso.anio}});
            EXPECT_EQ(estado(f), esperado) << caso.que << ", killed at write " << n;
        }
    }
}
