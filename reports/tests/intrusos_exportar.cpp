// The PDF and XLSX exports into a folder the group writes, with a link to another
// member's private file, a FIFO or a folder put under the export's name or its
// temporary's before the export starts and while it writes: the export either
// puts its own regular file in place or fails saying so, naming the file, and the
// file outside the folder keeps its mode, content and name.
#include "excel.h"
#include "intrusos.h"
#include "pintar.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace intrusos;

namespace {

enum class Momento { FinalAntes, SobranteAntes, TemporalDurante, FinalDurante };
const Momento kMomentos[] = {Momento::FinalAntes, Momento::SobranteAntes, Momento::TemporalDurante,
                             Momento::FinalDurante};
const char* nombre(Momento m) {
    switch (m) {
        case Momento::FinalAntes: return "under the export's name before";
        case Momento::SobranteAntes: return "under a leftover temporary's name before";
        case Momento::TemporalDurante: return "swapped for the temporary while it is written";
        case Momento::FinalDurante: return "under the export's name while it is written";
    }
    return "";
}

// The two formats, each with what happens between the temporary's creation and
// the rename (`durante`) and an independent reader of the result.
struct Formato {
    const char* extension;
    std::function<bool(const QString& ruta, const std::function<void()>& durante, QString* error)> exportar;
    std::function<bool(const QString& ruta)> legible;
};

bool pdf(const QString& ruta, const std::function<void()>& durante, QString* error) {
    QPrinter printer(QPrinter::HighResolution);
    return informes::imprimirPdf(&printer, ruta, [&](QPrinter* p, const QString& archivo) {
        durante();
        informes::Documento d;
        d.paginas = 2;
        return informes::pintar(p, d, archivo);
    }, error);
}

bool xlsx(const QString& ruta, const std::function<void()>& durante, QString* error) {
    TExcelWriter w(ruta);
    w.AddSheet("Plan")->WriteString(0, 0, "Caja").WriteNumber(0, 1, 12.5);
    // The library opens its file when the book is closed.
    durante();
    return w.Close(error);
}

int correr(const QString& programa, const QStringList& args, QByteArray* salida = nullptr) {
    QProcess p;
    p.start(programa, args);
    if (!p.waitForFinished(60000)) return -1;
    if (salida) *salida = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

const Formato kFormatos[] = {
    {"pdf", pdf, [](const QString& r) { return correr("pdfinfo", {r}) == 0; }},
    {"xlsx", xlsx,
     [](const QString& r) {
         QByteArray out;
         return correr("/usr/bin/python3", {LEER_XLSX, r}, &out) == 0 && out.contains("Caja");
     }},
};

// What holds after every export, whatever was put where: nothing outside the
// folder changed; a success left the export's own regular file, the group's to
// write; a failure said so in Spanish, naming the file.
void comprobar(const Formato& f, bool ok, const QString& error, const QString& final, const Ajeno& ajeno,
               bool plantadoAlFinal = false) {
    EXPECT_EQ(ajeno.cambio().toStdString(), "");
    if (ok) {
        EXPECT_EQ(tipo(final), mode_t(S_IFREG));
        EXPECT_TRUE(f.legible(final));
        EXPECT_EQ(permisos(final) & 0060, mode_t(0060)) << QString::number(permisos(final), 8).toStdString();
    } else {
        EXPECT_TRUE(error.startsWith("No se") && error.contains(final)) << error.toStdString();
        // A link is never made the export's file; one put there stays as it is.
        if (!plantadoAlFinal) {
            EXPECT_NE(tipo(final), mode_t(S_IFLNK));
        }
    }
}

}  // namespace

TEST(IntrusosExportar, EveryThingPlantedBeforeOrWhileWritingReachesNothingOutside) {
    const QRegularExpression temporal("^\\.numerova-.*\\.(pdf|xlsx)$");
    for (const Formato& f : kFormatos)
        for (Cosa c : kCosas)
            for (Momento m : kMomentos) {
                SCOPED_TRACE(QString("%1, %2 %3").arg(f.extension, intrusos::nombre(c), nombre(m)).toStdString());
                CarpetaDeGrupo carpeta;
                Ajeno ajeno;
                const QString final = carpeta.ruta(QString("listado.") + f.extension);
                const QString sobrante = carpeta.ruta(QString(".numerova-Ab12Cd.") + f.extension);
                if (m == Momento::FinalAntes) {
                    ASSERT_TRUE(plantar(c, final, ajeno));
                }
                if (m == Momento::SobranteAntes) {
                    ASSERT_TRUE(plantar(c, sobrante, ajeno));
                }
                int cambiados = 0;
                const auto durante = [&] {
                    if (m == Momento::TemporalDurante) cambiados = cambiar(carpeta.ruta(), temporal, c, ajeno);
                    if (m == Momento::FinalDurante) cambiados = plantar(c, final, ajeno) ? 1 : 0;
                };
                QString error;
                const bool ok = f.exportar(final, durante, &error);
                comprobar(f, ok, error, final, ajeno, m == Momento::FinalAntes || m == Momento::FinalDurante);
                if (m == Momento::TemporalDurante || m == Momento::FinalDurante) {
                    EXPECT_EQ(cambiados, 1);
                    EXPECT_FALSE(ok);
                }
                if (m == Momento::FinalAntes) {
                    EXPECT_FALSE(ok);
                    EXPECT_EQ(tipo(final), tipoDe(c));
                }
                // What looks like another export's leftover is not a file of one:
                // it is neither followed nor removed.
                if (m == Momento::SobranteAntes) {
                    EXPECT_TRUE(ok) << error.toStdString();
                    EXPECT_EQ(tipo(sobrante), tipoDe(c));
                }
            }
}

// The temporary swapped by a second thread the moment it is created, as a member
// watching the folder does: the export never writes the other member's file.
TEST(IntrusosExportar, ATemporarySwappedTheMomentItIsMadeIsNeverWrittenThrough) {
    const QRegularExpression temporal("^\\.numerova-.*\\.(pdf|xlsx)$");
    for (const Formato& f : kFormatos)
        for (Cosa c : kCosas) {
            SCOPED_TRACE(QString("%1, %2").arg(f.extension, intrusos::nombre(c)).toStdString());
            CarpetaDeGrupo carpeta;
            Ajeno ajeno;
            const QString final = carpeta.ruta(QString("listado.") + f.extension);
            Cambiador cambiador(carpeta.ruta(), temporal, c, ajeno);
            ASSERT_TRUE(cambiador.vigilando());
            for (int i = 0; i < 20; ++i) {
                QString error;
                const bool ok = f.exportar(final, [] {}, &error);
                comprobar(f, ok, error, final, ajeno);
                quitar(final);
            }
            EXPECT_GT(cambiador.hechos(), 0);
        }
}

// The folder the user picks is theirs to reach however they reach it: a Documents
// folder that is a link to another disk is written in, the file landing there.
TEST(IntrusosExportar, AFolderTheUserReachesThroughALinkIsWrittenIn) {
    for (const Formato& f : kFormatos) {
        SCOPED_TRACE(f.extension);
        CarpetaDeGrupo disco;
        QTemporaryDir casa;
        const QString documentos = casa.filePath("Documentos");
        ASSERT_EQ(::symlink(QFile::encodeName(disco.ruta()).constData(), QFile::encodeName(documentos).constData()), 0);
        QString error;
        EXPECT_TRUE(f.exportar(documentos + "/listado." + f.extension, [] {}, &error)) << error.toStdString();
        EXPECT_TRUE(f.legible(disco.ruta(QString("listado.") + f.extension)));
    }
}
