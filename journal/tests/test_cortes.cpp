// A process killed at each write of a journal operation in turn: after every
// kill the year's recovery brings it to the state before or after the
// operation, with totals that match the lines, and the entry is wholly there or
// wholly absent.
#include "anio.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "1.1.1.01.02", "2.1.1.01.01", "3.1.1.01.01", "4.1.1.01.01",
                            "5.1.1.01.01"};

// What a year looks like for the comparison: every entry with its lines.
QStringList estado(const QString& programa, int cliente, int year) {
    QStringList out;
    journal::Diario d(programa, cliente, year);
    const QString folder = d.carpeta();
    dbserver t(QDir(folder).filePath("asientos"));
    QList<qint64> ids;
    for (t.goTop(); !t.Eof(); t.skip(1))
        if (t.get("ID").toLongLong() > 0) ids << t.get("ID").toLongLong();
    std::sort(ids.begin(), ids.end());
    for (qint64 id : ids) {
        const journal::AsientoGuardado e = d.leer(id);
        QString s = QString("%1 #%2 %3 %4").arg(id).arg(e.numero).arg(e.fecha.toString("yyyyMMdd"), e.detalle);
        for (const journal::LineaGuardada& l : e.lineas)
            s += QString(" [%1 %2 %3]").arg(l.item).arg(l.cuenta).arg(l.importe);
        out << s;
    }
    const journal::DatosPeriodo p = d.datosPeriodo();
    out << QString("periodo %1 %2 %3 %4 %5").arg(p.cerrado).arg(p.abierto).arg(p.idCierreR).arg(p.idCierreP).arg(p.idApertura);
    dbserver b(QDir(folder).filePath("balance"));
    QStringList filas;
    for (b.goTop(); !b.Eof(); b.skip(1))
        if (!b.get("CUENTA").toString().trimmed().isEmpty())
            filas << QString("%1 %2 %3 %4")
                         .arg(b.get("CUENTA").toString().trimmed())
                         .arg(b.get("MES").toLongLong())
                         .arg(b.get("DEBE").value<engine::Decimal>().toString(),
                              b.get("HABER").value<engine::Decimal>().toString());
    filas.sort();
    return out + filas;
}

struct Caso {
    const char* op;
    QStringList args;
};

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillPointRecoversToBeforeOrAfter) {
    const Caso caso = GetParam();
    Cliente base(111220, {2024, 2025}, kHojas);
    base.configen(2024, "1.0.0.00.00", "3.0.0.00.00", "3.1.1.01.01");
    {
        journal::Diario d = base.diario(2024);
        const QDate f[] = {QDate(2024, 3, 1), QDate(2024, 1, 15), QDate(2024, 1, 15)};
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(d.guardar(asiento(f[i], {debe("1.1.1.01.01", c("100.00") * (i + 1)),
                                                 debe("5.1.1.01.01", c("1.50")),
                                                 haber("4.1.1.01.01", c("100.00") * (i + 1) + c("1.50"))},
                                          10 - i))
                            .ok());
    }
    const int year = QString(caso.op) == "apertura" ? 2025 : 2024;
    if (year == 2025) {
        ASSERT_TRUE(base.diario(2024).cierres().ok());
    }
    if (QString(caso.op) == "recalculo") {
        // Totals gone astray, for the recalculation to mend.
        dbserver b(QDir(base.year(2024)).filePath("balance"));
        b.goTop();
        ASSERT_TRUE(b.RLock());
        b.set("DEBE", QVariant::fromValue(engine::Decimal::fromCents(1)));
    }
    const bool antesLimpio = base.verificar(year).isEmpty();
    const QStringList antes = estado(base.path(), base.id(), year);

    // The state after: the operation run to its end on a copy.
    QTemporaryDir fin;
    ASSERT_TRUE(testsupport::copyTree(base.path(), fin.path()));
    auto correr = [&](const QString& programa, int corte) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUMEROVA_CORTE", QString::number(corte));
        p.setProcessEnvironment(env);
        p.start(DIARIO_CHILD, QStringList{programa, QString::number(base.id()), QString::number(year), caso.op} + caso.args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit;
    };
    ASSERT_TRUE(correr(fin.path(), 0));
    const QStringList despues = estado(fin.path(), base.id(), year);
    ASSERT_NE(antes, despues);

    int cortes = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        if (correr(dir.path(), n)) break;  // no write left to cut
        ++cortes;
        journal::Diario(dir.path(), base.id(), year).recuperar();
        const QStringList ahora = estado(dir.path(), base.id(), year);
        EXPECT_TRUE(ahora == antes || ahora == despues) << caso.op << " cut at " << n << ":\n"
                                                        << ahora.join('\n').toStdString();
        const QStringList v = journal::verificarEjercicio(QDir(dir.path()).filePath(QString("%1/%2").arg(base.id()).arg(year)));
        EXPECT_TRUE(v.isEmpty() || (ahora == antes && !antesLimpio)) << caso.op << " cut at " << n << ":\n" << v.join('\n').toStdString();
        if (HasFailure()) break;
    }
    EXPECT_GT(cortes, 3);
}

const Caso kCasos[] = {
    {"alta", {"7"}},  {"modificar", {"2"}}, {"baja", {"3"}},     {"recalculo", {}},
    {"renumeracion", {}}, {"cierre", {}},   {"apertura", {}},
};

INSTANTIATE_TEST_SUITE_P(Journal, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });

}  // namespace
