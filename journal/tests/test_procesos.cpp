// Several workstations on one fiscal year at once, as separate processes
// started together through a pipe: no number or id taken twice, no entry lost,
// and the year's invariants hold at the end.
#include "anio.h"

#include <QProcess>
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

}  // namespace
