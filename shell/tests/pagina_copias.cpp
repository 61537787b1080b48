// The main window's backup, driven as a user drives it: the settings page's
// button clicked, the question answered through the message hook, the archive
// read back by `unzip -t`.
#include "programfolder.h"
#include "testsupport.h"
#include "ppal.h"

#include <dbserver.h>
#include <indexbuild.h>
#include <messages.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Collects every alert and question text shown through the message hook while the object lives.
// Each question is answered with `respuesta`, which is false (No) unless a test sets it. The
// hook's lambdas capture `this`, so a Cajas must stay where it was built. The hook is declared
// after the fields it writes, so they are constructed first.
struct Cajas {
    QStringList alertas;
    QStringList preguntas;
    bool respuesta = false;
    messages::ScopedHook hook{messages::MessageHook{
        [this](const QString& t, const QString&) { alertas << t; },
        [this](const QString& t, const QString&, QObject*) {
            preguntas << t;
            return respuesta;
        },
        {}}};
};

class VentanaCopias : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir::setCurrent(programa));
    }
    // The window is destroyed while the program folder is still current. Only then does the
    // current directory move out of it, before `carpeta` is destroyed with the fixture.
    void TearDown() override {
        p.reset();
        QDir::setCurrent(QDir::tempPath());
    }
    // `convertido` is passed straight to ppal's constructor; with true the constructor itself runs
    // a backup, as the last test shows.
    void abrir(bool convertido) {
        QDir::setCurrent(programa);
        p = std::make_unique<ppal>(convertido);
    }
    // Only files directly inside copias that match *.zip are listed, so the list is empty when the
    // folder is missing.
    QStringList zips() const { return QDir(programa + "/copias").entryList({"*.zip"}, QDir::Files); }
    // Reads ULTCOPIA from the first record of datos. It yields an invalid QDate while no backup
    // has been dated.
    QDate ultimaCopia() const {
        dbserver d(programa + "/datos");
        d.goTop();
        return d.get("ULTCOPIA").toDate();
    }

    testsupport::ProgramFolder carpeta;
    QString programa = carpeta.path();
    Cajas cajas;
    std::unique_ptr<ppal> p;
};

// Followed by the date as dd-MM-yy, so 7 March 2024 gives "...el día 07-03-24".
const QString Etiqueta = "La última copia de seguridad se realizó el día ";

}  // namespace

TEST_F(VentanaCopias, ButtonWritesTheArchiveDatesItAndOffersTheDrive) {
    abrir(false);
    const QString antes = p->lblUltimaCopia->text();
    QTest::mouseClick(p->btnCopiaDeSeguridad, Qt::LeftButton);

    ASSERT_EQ(zips().size(), 1) << cajas.alertas.join('\n').toStdString();
    // Eight digits, an underscore and six digits, e.g. "20240307_154210.zip".
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}\\.zip$").match(zips()[0]).hasMatch()) << zips()[0].toStdString();
    QProcess unzip;
    unzip.start("unzip", {"-t", "-qq", programa + "/copias/" + zips()[0]});
    // `unzip -t -qq` tests every entry quietly; a nonzero exit code means a damaged archive.
    ASSERT_TRUE(unzip.waitForFinished(60000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    EXPECT_TRUE(cajas.alertas.isEmpty()) << cajas.alertas.join('\n').toStdString();
    EXPECT_EQ(cajas.preguntas, QStringList{"¿Guardar también en Google Drive?"});
    EXPECT_EQ(ultimaCopia(), QDate::currentDate());
    EXPECT_NE(p->lblUltimaCopia->text(), antes);
    EXPECT_EQ(p->lblUltimaCopia->text(), Etiqueta + QDate::currentDate().toString("dd-MM-yy"));
    EXPECT_EQ(p->oSnackLbl->text(), "Copia finalizada");
}

// "Sí" without the program's OAuth client: told, and the backup still counts.
TEST_F(VentanaCopias, DriveWithoutItsClientFileIsToldAfterACompleteBackup) {
    abrir(false);
    // Answers "Sí" to the Drive question.
    cajas.respuesta = true;
    QTest::mouseClick(p->btnCopiaDeSeguridad, Qt::LeftButton);
    EXPECT_EQ(zips().size(), 1);
    ASSERT_EQ(cajas.alertas.size(), 1);
    // The alert must name the expected client file inside the program folder.
    EXPECT_TRUE(cajas.alertas[0].contains(programa + "/client_secret.json")) << cajas.alertas[0].toStdString();
    EXPECT_EQ(ultimaCopia(), QDate::currentDate());
    EXPECT_EQ(p->oSnackLbl->text(), "Copia finalizada");
}

TEST_F(VentanaCopias, FailedBackupIsToldAndNeitherDatedNorAnnounced) {
    abrir(false);
    // A plain file takes the copias folder's name, so creating the folder fails.
    ASSERT_TRUE(QDir(programa + "/copias").removeRecursively());
    QFile estorbo(programa + "/copias");
    ASSERT_TRUE(estorbo.open(QIODevice::WriteOnly));
    estorbo.close();
    const QString antes = p->lblUltimaCopia->text();

    QTest::mouseClick(p->btnCopiaDeSeguridad, Qt::LeftButton);
    ASSERT_EQ(cajas.alertas.size(), 1);
    EXPECT_TRUE(cajas.alertas[0].startsWith("No se pudo crear la carpeta")) << cajas.alertas[0].toStdString();
    EXPECT_TRUE(cajas.preguntas.isEmpty());
    EXPECT_FALSE(ultimaCopia().isValid());
    EXPECT_EQ(p->lblUltimaCopia->text(), antes);
    EXPECT_NE(p->oSnackLbl->text(), "Copia finalizada");
}

// After a start that converted periodo: the backup without the question.
TEST_F(VentanaCopias, StartAfterAConversionBacksUpWithoutAsking) {
    // No click is needed: constructing the window with true is what runs the backup.
    abrir(true);
    EXPECT_EQ(zips().size(), 1);
    EXPECT_TRUE(cajas.preguntas.isEmpty());
    EXPECT_EQ(ultimaCopia(), QDate::currentDate());
    // The index rebuild that follows the backup at such a start has the last word
    // in the snackbar.
    EXPECT_EQ(p->oSnackLbl->text(), "Se ha reorganizado correctamente");
}
