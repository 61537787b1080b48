// The backup archive in "copias", a folder the group writes, with a link to
// another member's private file, a FIFO or a folder put under the archive's name
// or its temporary's before the backup starts and while it runs: the backup
// either puts its own complete archive in place or fails saying so, naming the
// archive, and the file outside the folder keeps its mode, content and name.
#include "intrusos.h"
#include "zipcopia.h"

#include <QDateTime>
#include <QProcess>

#include <gtest/gtest.h>

using namespace intrusos;

namespace {

const QDateTime Momento(QDate(2024, 3, 5), QTime(14, 30, 12));
const QString Nombre = "copias/20240305_143012.zip";
const QRegularExpression Temporal("\\.zip\\..+\\.tmp$");

enum class Cuando { FinalAntes, SobranteAntes, TemporalDurante, FinalDurante };
const Cuando kCuandos[] = {Cuando::FinalAntes, Cuando::SobranteAntes, Cuando::TemporalDurante, Cuando::FinalDurante};
const char* nombre(Cuando m) {
    switch (m) {
        case Cuando::FinalAntes: return "under the archive's name before";
        case Cuando::SobranteAntes: return "under a dead backup's temporary name before";
        case Cuando::TemporalDurante: return "swapped for the temporary while it is written";
        case Cuando::FinalDurante: return "under the archive's name while it is written";
    }
    return "";
}

// A program folder of the group with a table whose compression takes a while,
// so that a second thread has time to act.
struct Programa : CarpetaDeGrupo {
    QString copias = ruta("copias");
    QString final = ruta(Nombre);
    Programa() {
        QFile t(ruta("asientos.dbf"));
        EXPECT_TRUE(t.open(QIODevice::WriteOnly));
        QByteArray bytes(2 << 20, Qt::Uninitialized);
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char((i % 7919) * 31 + i / 4096);
        t.write(bytes);
        t.close();
        EXPECT_TRUE(QDir().mkdir(copias));
        ::chmod(nativo(copias).constData(), 02775);
    }
};

bool unzipT(const QString& zip) {
    QProcess p;
    p.start("unzip", {"-t", zip});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Nothing outside the folder changed; a success left the backup's own complete
// archive, the group's to write; a failure said so, naming the archive.
void comprobar(const copias::Resultado& r, const Programa& p, const Ajeno& ajeno, bool plantadoAlFinal = false) {
    EXPECT_EQ(ajeno.cambio().toStdString(), "");
    if (r.ok()) {
        EXPECT_EQ(tipo(p.final), mode_t(S_IFREG));
        EXPECT_TRUE(unzipT(p.final));
        EXPECT_EQ(permisos(p.final) & 0060, mode_t(0060)) << QString::number(permisos(p.final), 8).toStdString();
    } else {
        EXPECT_TRUE(r.error.startsWith("No se") && r.error.contains(p.final)) << r.error.toStdString();
        // A link is never made the archive; one put there stays as it is.
        if (!plantadoAlFinal) {
            EXPECT_NE(tipo(p.final), mode_t(S_IFLNK));
        }
    }
}

}  // namespace

TEST(IntrusosCopia, EveryThingPlantedBeforeOrWhileWritingReachesNothingOutside) {
    for (Cosa c : kCosas)
        for (Cuando m : kCuandos) {
            SCOPED_TRACE(QString("%1 %2").arg(intrusos::nombre(c), nombre(m)).toStdString());
            Programa p;
            Ajeno ajeno;
            const QString sobrante = p.ruta(Nombre + ".3f9a.tmp");
            if (m == Cuando::FinalAntes) {
                ASSERT_TRUE(plantar(c, p.final, ajeno));
            }
            if (m == Cuando::SobranteAntes) {
                ASSERT_TRUE(plantar(c, sobrante, ajeno));
            }
            int cambiados = 0;
            copias::Opciones o;
            o.avance = [&](const QString&) {
                if (cambiados) return;
                if (m == Cuando::TemporalDurante) cambiados = cambiar(p.copias, Temporal, c, ajeno);
                if (m == Cuando::FinalDurante) cambiados = plantar(c, p.final, ajeno) ? 1 : 0;
            };
            const copias::Resultado r = copias::crearCopia(p.ruta(), Momento, o);
            comprobar(r, p, ajeno, m == Cuando::FinalAntes || m == Cuando::FinalDurante);
            if (m == Cuando::TemporalDurante || m == Cuando::FinalDurante) {
                EXPECT_EQ(cambiados, 1);
                EXPECT_FALSE(r.ok());
            }
            if (m == Cuando::FinalAntes) {
                EXPECT_FALSE(r.ok());
                EXPECT_EQ(tipo(p.final), tipoDe(c));
            }
            // What looks like a dead backup's temporary but is not a regular file
            // of one name is neither followed nor removed.
            if (m == Cuando::SobranteAntes) {
                EXPECT_TRUE(r.ok()) << r.error.toStdString();
                EXPECT_EQ(tipo(sobrante), tipoDe(c));
            }
        }
}

// The temporary swapped by a second thread the moment it is created, before the
// zip library starts writing: the backup never writes the other member's file,
// and never leaves a link under the archive's name.
TEST(IntrusosCopia, ATemporarySwappedTheMomentItIsMadeIsNeverWrittenThrough) {
    for (Cosa c : kCosas) {
        SCOPED_TRACE(intrusos::nombre(c));
        Programa p;
        Ajeno ajeno;
        Cambiador cambiador(p.copias, Temporal, c, ajeno);
        ASSERT_TRUE(cambiador.vigilando());
        for (int i = 0; i < 15; ++i) {
            const copias::Resultado r = copias::crearCopia(p.ruta(), Momento);
            comprobar(r, p, ajeno);
            quitar(p.final);
        }
        EXPECT_GT(cambiador.hechos(), 0);
    }
}
