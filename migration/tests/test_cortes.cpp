// An import killed with SIGKILL at each of its writes: whatever point it died
// at, the next import of the year leaves the client with the whole year and one
// periodo row for it, or with nothing of it and the year imported then.
#include "programfolder.h"

#include "migrar.h"

using testfolder::readWithDbfread;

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
    auto preparar = [](testfolder::ProgramFolder& f) { f.addClient(7, "C7", "Cliente", 112200, {2020}, false); };
    auto estado = [](const testfolder::ProgramFolder& f) {
        const QString y = f.yearFolder(7, 2019);
        QStringList s = readWithDbfread(QDir(f.clientFolder(7)).filePath("periodo.dbf"), {"PERIODO", "MIGRADO"});
        s += readWithDbfread(y + "/asientos.dbf", {"ID", "NUMERO", "DEBE"});
        s += readWithDbfread(y + "/asimovim.dbf", {"ID", "ITEM", "IMPORTE"});
        s += readWithDbfread(y + "/planctas.dbf", {"CODIGO"});
        QStringList b = readWithDbfread(y + "/balance.dbf", {"CUENTA", "MES", "DEBE", "HABER"});
        b.sort();
        s += b;
        s += readWithDbfread(y + "/configen.dbf", {"ULTIDASI", "ULTNUMASI"});
        s += QDir(f.clientFolder(7)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        s += QDir(y).entryList({"*.pendiente"}, QDir::Files);
        return s;
    };
    auto args = [&](const testfolder::ProgramFolder& f) {
        return QStringList{f.path(), "7", "2020", datos.path(), "1", "2019"};
    };

    testfolder::ProgramFolder limpio;
    preparar(limpio);
    const Corrida entera = correr(args(limpio), 0);
    ASSERT_EQ(entera.salida, 0);
    ASSERT_GT(entera.escrituras, 20);
    const QStringList esperado = estado(limpio);

    for (int n = 1; n <= entera.escrituras; ++n) {
        testfolder::ProgramFolder f;
        preparar(f);
        const Corrida c = correr(args(f), n);
        ASSERT_TRUE(c.matado) << "write " << n;
        const migracion::Informe inf =
            migracion::migrar(migracion::Pedido{f.path(), 7, 2020, datos.path(), 1, {2019}});
        (void)inf;
        EXPECT_EQ(estado(f), esperado) << "killed at write " << n;
    }
}
