// The PDF and XLSX exports killed before each of their writes in turn: the target
// holds the file it held before, whole, and the next export into the folder
// removes the file the dead one left, so they never pile up.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "lectores.h"
#include "programfolder.h"
#include "testsupport.h"

namespace {

struct Caso {
    const char* op;
    // What an independent reader makes of a whole file.
    QString (*leer)(const QString& ruta);
};

QString leerPdf(const QString& ruta) { return lectores::pdftotext({"-layout", ruta, "-"}); }
QString leerXlsx(const QString& ruta) { return lectores::leer(ruta).join('\n'); }

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillLeavesTheOldFileAndNothingThatGrows) {
    const Caso caso = GetParam();
    testsupport::ProgramFolder prog;
    prog.addClient(1, "ACME", "Acme SA", 111220, {2024});
    QTemporaryDir salida;
    const QString ruta = salida.filePath(QString("plan.") + caso.op);
    const QByteArray viejo = "the file the user had before";
    const auto exportar = [&](int corte) {
        return testsupport::runKilledAt(EXPORTA_CHILD, {prog.path(), caso.op, ruta}, corte, salida.path());
    };

    int cortes = 0;
    for (int n = 1;; ++n) {
        testsupport::writeFile(ruta, viejo);
        const testsupport::KilledRun k = exportar(n);
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            break;
        }
        ++cortes;
        SCOPED_TRACE(QString("%1 cut at %2").arg(caso.op).arg(n).toStdString());
        EXPECT_EQ(testsupport::readFile(ruta), viejo);
        // The file of this cut at most: each export removes those of the dead ones.
        EXPECT_LE(QDir(salida.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    EXPECT_GT(cortes, 1);
    const QString entero = caso.leer(ruta);
    EXPECT_TRUE(entero.contains("Caja")) << entero.toStdString();

    EXPECT_EQ(QDir(salida.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(ruta).fileName()});
}

const Caso kCasos[] = {{"pdf", leerPdf}, {"xlsx", leerXlsx}};

INSTANTIATE_TEST_SUITE_P(Exportar, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });

}  // namespace
