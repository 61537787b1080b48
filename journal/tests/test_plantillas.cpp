// Template entries: saved, listed, read and deleted; numbers never shared by two
// workstations saving at once; a save killed at any write leaves no lines that a
// later template would inherit.
#include "anio.h"
#include "plantillas.h"

#include <QProcess>
#include <QSet>
#include <memory>

using namespace anio;

namespace {

const QStringList kHojas = {"1.1.1.01.01", "2.1.1.01.01"};

QVector<journal::LineaPlantilla> lineas(const QStringList& cuentas) {
    QVector<journal::LineaPlantilla> out;
    for (int i = 0; i < cuentas.size(); ++i) out << journal::LineaPlantilla{i + 1, cuentas[i], "det " + cuentas[i]};
    return out;
}

QStringList resumen(const journal::Plantilla& p) {
    QStringList out;
    for (const auto& l : p.lineas) out << QString("%1 %2 %3").arg(l.item).arg(l.cuenta, l.detalle);
    return out;
}

TEST(Plantillas, GuardarListarLeerEliminar) {
    Cliente cli(111220, {2024}, kHojas);
    journal::Plantillas p(cli.year(2024));
    int n = 0;
    // The first row without account is left out; the item numbers keep their gap.
    ASSERT_TRUE(p.guardar(" Sueldos ", lineas({"", "1.1.1.01.01", "2.1.1.01.01"}), &n).ok());
    EXPECT_EQ(n, 1);
    for (int i = 2; i <= 5; ++i) {
        ASSERT_TRUE(p.guardar(QString("T%1").arg(i), lineas({"1.1.1.01.01"}), &n).ok());
        EXPECT_EQ(n, i);
    }
    const journal::Plantilla t1 = p.leer(1);
    EXPECT_EQ(t1.detalle, "Sueldos");
    EXPECT_EQ(resumen(t1), QStringList({"2 1.1.1.01.01 det 1.1.1.01.01", "3 2.1.1.01.01 det 2.1.1.01.01"}));
    EXPECT_EQ(resumen(p.leerRegistro(t1.recno)), resumen(t1));

    // Deleting 4 keeps the next number above 5; deleting 5 gives 5 again.
    ASSERT_TRUE(p.eliminar(4).ok());
    ASSERT_TRUE(p.guardar("T6", lineas({"2.1.1.01.01"}), &n).ok());
    EXPECT_EQ(n, 6);
    ASSERT_TRUE(p.eliminar(6).ok());
    ASSERT_TRUE(p.guardar("T6b", lineas({"1.1.1.01.01", "2.1.1.01.01"}), &n).ok());
    EXPECT_EQ(n, 6);
    // The new template 6 has only its own lines, none of the deleted one's.
    EXPECT_EQ(p.leer(6).lineas.size(), 2);

    QVector<journal::Plantilla> todas;
    ASSERT_TRUE(p.lista(&todas));
    QStringList nums;
    for (const auto& t : todas) nums << QString("%1 %2").arg(t.numero).arg(t.detalle);
    EXPECT_EQ(nums, QStringList({"1 Sueldos", "2 T2", "3 T3", "5 T5", "6 T6b"}));
    EXPECT_EQ(p.leer(4).recno, 0u);
    EXPECT_TRUE(p.leer(4).lineas.isEmpty());
}

TEST(Plantillas, DosTerminalesNuncaCompartenNumero) {
    Cliente cli(111220, {2024}, kHojas);
    std::vector<std::unique_ptr<QProcess>> ps;
    for (int i = 0; i < 2; ++i) {
        auto proc = std::make_unique<QProcess>();
        proc->start(PLANTILLA_CHILD, {cli.year(2024), "30"});
        ASSERT_TRUE(proc->waitForStarted());
        ps.push_back(std::move(proc));
    }
    for (auto& proc : ps) proc->write("\n");
    QStringList numeros;
    for (auto& proc : ps) {
        proc->closeWriteChannel();
        ASSERT_TRUE(proc->waitForFinished(300000));
        EXPECT_EQ(proc->exitCode(), 0) << proc->readAllStandardError().toStdString();
        numeros += QString::fromUtf8(proc->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    EXPECT_EQ(numeros.size(), 60);
    EXPECT_EQ(QSet<QString>(numeros.begin(), numeros.end()).size(), 60);
    journal::Plantillas p(cli.year(2024));
    for (int n = 1; n <= 60; ++n) EXPECT_EQ(p.leer(n).lineas.size(), 2) << n;
}

// Killed at each write of a save or of a deletion, the year keeps templates whose
// lines are their own: the next template saved has exactly its lines.
TEST(Plantillas, MuertaEnCadaEscrituraNoDejaLineasAjenas) {
    for (const bool borrando : {false, true}) {
        for (int corte = 1; corte <= 4; ++corte) {
            Cliente cli(111220, {2024}, kHojas);
            journal::Plantillas p(cli.year(2024));
            int n = 0;
            if (borrando) {
                ASSERT_TRUE(p.guardar("vieja", lineas({"1.1.1.01.01", "2.1.1.01.01"}), &n).ok());
            }
            QProcess proc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NUMEROVA_CORTE", QString::number(corte));
            proc.setProcessEnvironment(env);
            proc.start(PLANTILLA_CHILD, borrando ? QStringList{cli.year(2024), "eliminar", "1"}
                                                 : QStringList{cli.year(2024), "1"});
            ASSERT_TRUE(proc.waitForStarted());
            proc.write("\n");
            proc.closeWriteChannel();
            ASSERT_TRUE(proc.waitForFinished(60000));

            ASSERT_TRUE(p.guardar("nueva", lineas({"2.1.1.01.01"}), &n).ok());
            const journal::Plantilla t = p.leer(n);
            EXPECT_EQ(resumen(t), QStringList({"1 2.1.1.01.01 det 2.1.1.01.01"}))
                << (borrando ? "eliminar" : "guardar") << " corte " << corte;
            QVector<journal::Plantilla> todas;
            ASSERT_TRUE(p.lista(&todas));
            for (const auto& o : todas)
                if (o.numero != n) {
                    EXPECT_LE(p.leer(o.numero).lineas.size(), 2);
                }
        }
    }
}

}  // namespace
