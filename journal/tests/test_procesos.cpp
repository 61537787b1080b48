// Several workstations on one fiscal year at once, as separate processes
// started together through a pipe: no number or id taken twice, no entry lost,
// and the year's invariants hold at the end. Closing entries made or deleted by
// two workstations that both read the year before either took its locks.
#include "anio.h"

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <memory>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "4.1.1.01.01", "5.1.1.01.01"};

// Starts every child, then lets them all go at once; returns their outputs.
QStringList correr(const Cliente& cli, const QVector<QStringList>& args) {
    std::vector<std::unique_ptr<QProcess>> ps;
    for (const QStringList& extra : args) {
        auto p = std::make_unique<QProcess>();
        p->start(DIARIO_CHILD, QStringList{cli.path(), QString::number(cli.id()), "2024"} + extra);
        EXPECT_TRUE(p->waitForStarted());
        ps.push_back(std::move(p));
    }
    for (auto& p : ps) p->write("\n");
    QStringList out;
    for (auto& p : ps) {
        p->closeWriteChannel();
        EXPECT_TRUE(p->waitForFinished(600000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        out += QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    return out;
}

QMap<qint64, int> entradas(const Cliente& cli) {
    QMap<qint64, int> ids;
    dbserver t(QDir(cli.year(2024)).filePath("asientos"));
    for (t.goTop(); !t.Eof(); t.skip(1))
        if (t.get("ID").toLongLong() > 0) ids.insert(t.get("ID").toLongLong(), t.get("NUMERO").toInt());
    return ids;
}

TEST(Procesos, TwoWorkstationsTypingTheSameNumberNeverShareOne) {
    Cliente cli(111220, {2024}, kHojas);
    const QStringList out = correr(cli, {{"altas", "40"}, {"altas", "40"}});
    QSet<QString> ids, numeros;
    for (const QString& l : out) {
        ids.insert(l.section(' ', 1, 1));
        numeros.insert(l.section(' ', 2, 2));
    }
    EXPECT_EQ(out.size(), 80);
    EXPECT_EQ(ids.size(), 80);
    EXPECT_EQ(numeros.size(), 80);
    EXPECT_EQ(entradas(cli).size(), 80);
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

TEST(Procesos, EightWorkstationsSavingModifyingAndDeleting) {
    Cliente cli(111220, {2024}, kHojas);
    QVector<QStringList> args;
    for (int i = 0; i < 8; ++i) args << QStringList{"mezcla", QString::number(101 + i), "250"};
    const QStringList out = correr(cli, args);
    QSet<qint64> vivos, altas;
    for (const QString& l : out) {
        const qint64 id = l.section(' ', 1, 1).toLongLong();
        if (l.startsWith("alta")) {
            EXPECT_FALSE(altas.contains(id)) << "id " << id << " saved twice";
            altas.insert(id);
            vivos.insert(id);
        } else {
            vivos.remove(id);
        }
    }
    const QMap<qint64, int> hay = entradas(cli);
    EXPECT_EQ(QSet<qint64>(hay.keyBegin(), hay.keyEnd()), vivos);
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();

    // The totals posted one entry at a time are what a rebuild from the lines gives.
    const QMap<QString, QString> incremental = cli.balance(2024);
    ASSERT_TRUE(cli.diario(2024).recalcularBalance().ok());
    EXPECT_EQ(cli.balance(2024), incremental);
}

// A workstation held at its wait point, between what it read of the year and
// the locks under which it writes, until the test lets it go.
class Retenida {
public:
    Retenida(const Cliente& cli, const QString& op) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUMEROVA_ESPERA", "1");
        p_.setProcessEnvironment(env);
        p_.start(DIARIO_CHILD, {cli.path(), QString::number(cli.id()), "2024", op});
        EXPECT_TRUE(p_.waitForStarted());
        while (!p_.canReadLine() && p_.waitForReadyRead(60000)) {
        }
        EXPECT_EQ(p_.readLine().trimmed(), "espera") << p_.readAllStandardError().toStdString();
    }
    // Lets it go on, without waiting for it.
    void soltar() {
        if (suelta_) return;
        suelta_ = true;
        p_.write("\n");
        EXPECT_TRUE(p_.waitForBytesWritten(60000));
        p_.closeWriteChannel();
    }
    // Lets it go to the end: its refusal, empty when it went through.
    QString seguir() {
        soltar();
        EXPECT_TRUE(p_.waitForFinished(120000));
        EXPECT_EQ(p_.exitStatus(), QProcess::NormalExit);
        return p_.exitCode() == 0 ? QString() : QString::fromUtf8(p_.readAllStandardError()).trimmed();
    }

private:
    QProcess p_;
    bool suelta_ = false;
};

class CierreSimultaneo : public ::testing::Test {
protected:
    CierreSimultaneo() : cli(111220, {2024}, kHojas) {
        cli.configen(2024, "1.0.0.00.00", "2.0.0.00.00", "2.1.1.01.01");
        journal::Diario d = cli.diario(2024);
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 2, 1), {debe("1.1.1.01.01", c("800.00")),
                                                          haber("4.1.1.01.01", c("800.00"))})).ok());
        EXPECT_TRUE(d.guardar(asiento(QDate(2024, 6, 1), {debe("5.1.1.01.01", c("300.00")),
                                                          haber("1.1.1.01.02", c("300.00"))}, 2)).ok());
    }

    // The ids of the entries described as closing entries.
    QList<qint64> cierres() const {
        QList<qint64> ids;
        dbserver t(QDir(cli.year(2024)).filePath("asientos"));
        for (t.goTop(); !t.Eof(); t.skip(1))
            if (t.get("ID").toLongLong() > 0 && t.get("DETALLE").toString().startsWith("Cierre de cuentas"))
                ids << t.get("ID").toLongLong();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    Cliente cli;
};

TEST_F(CierreSimultaneo, TheSecondClosingIsRefused) {
    Retenida una(cli, "cierre"), otra(cli, "cierre");
    EXPECT_EQ(una.seguir(), "");
    EXPECT_EQ(otra.seguir(), "El período ya se encuentra cerrado");
    const journal::DatosPeriodo per = cli.diario(2024).datosPeriodo();
    EXPECT_TRUE(per.cerrado);
    EXPECT_EQ(cierres(), QList<qint64>({per.idCierreR, per.idCierreP}));
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

// A year written by another program lacks one of its index files: the first of
// two workstations closing it together builds it under an exclusive open, and the
// second waits that moment out and then finds the year closed. Neither waits on
// the other for good: one opening a table while the other appends to it once took
// the index lock and then the header lock while the appender held the header lock
// and waited for the index lock. Every index file of the year missing in turn, and
// none, round after round; each round ends within seconds.
TEST_F(CierreSimultaneo, ClosingTogetherEndsWhicheverIndexIsMissing) {
    journal::Diario d = cli.diario(2024);
    // The index files of the tables a closing opens: the year's and periodo's.
    const QDir anio(cli.year(2024));
    QStringList faltantes{QString()};
    for (const char* t : {"planctas", "asientos", "asimovim", "balance", "configen"})
        faltantes << anio.filePath(QString(t) + ".cdx");
    faltantes << QDir(cli.clientFolder(cli.id())).filePath("periodo.cdx");
    for (const QString& f : faltantes) {
        ASSERT_TRUE(f.isEmpty() || QFile::exists(f)) << f.toStdString();
    }
    constexpr int kRondas = 200;
    for (int ronda = 0; ronda < kRondas; ++ronda) {
        const QString falta = faltantes[ronda % faltantes.size()];
        const std::string donde = "round " + std::to_string(ronda) + ", missing: " +
                                  (falta.isEmpty() ? std::string("none") : QFileInfo(falta).fileName().toStdString());
        if (!falta.isEmpty()) {
            ASSERT_TRUE(QFile::remove(falta)) << donde;
        }
        Retenida una(cli, "cierre"), otra(cli, "cierre");
        QElapsedTimer reloj;
        reloj.start();
        una.soltar();
        otra.soltar();
        QStringList rechazos{una.seguir(), otra.seguir()};
        EXPECT_LT(reloj.elapsed(), 8000) << donde;
        std::sort(rechazos.begin(), rechazos.end());
        EXPECT_EQ(rechazos, QStringList({"", "El período ya se encuentra cerrado"})) << donde;
        const journal::DatosPeriodo per = d.datosPeriodo();
        EXPECT_TRUE(per.cerrado) << donde;
        EXPECT_EQ(cierres(), QList<qint64>({per.idCierreR, per.idCierreP})) << donde;
        if (!falta.isEmpty()) {
            EXPECT_TRUE(QFile::exists(falta)) << donde;
        }
        EXPECT_TRUE(cli.verificar(2024).isEmpty()) << donde << cli.verificar(2024).join('\n').toStdString();
        ASSERT_TRUE(d.eliminarCierres().ok()) << donde;
        if (::testing::Test::HasFailure()) break;
    }
}

// Both read the closing entries; the first deletes them and the year is closed
// again before the second takes the locks: the second finds nothing of what it
// read, and the new closing entries stay with the year closed.
TEST_F(CierreSimultaneo, ADeletionLeavesClosingEntriesItDidNotRead) {
    journal::Diario d = cli.diario(2024);
    ASSERT_TRUE(d.cierres().ok());
    Retenida una(cli, "bajacierre"), otra(cli, "bajacierre");
    EXPECT_EQ(una.seguir(), "");
    EXPECT_FALSE(d.datosPeriodo().cerrado);
    EXPECT_TRUE(cierres().isEmpty());
    ASSERT_TRUE(d.cierres().ok());
    const journal::DatosPeriodo nuevo = d.datosPeriodo();
    EXPECT_EQ(otra.seguir(), "");
    const journal::DatosPeriodo per = d.datosPeriodo();
    EXPECT_TRUE(per.cerrado);
    EXPECT_EQ(per.idCierreR, nuevo.idCierreR);
    EXPECT_EQ(per.idCierreP, nuevo.idCierreP);
    EXPECT_EQ(cierres(), QList<qint64>({per.idCierreR, per.idCierreP}));
    EXPECT_TRUE(cli.verificar(2024).isEmpty()) << cli.verificar(2024).join('\n').toStdString();
}

}  // namespace
