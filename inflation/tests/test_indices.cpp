// The index tables' changes on a program folder: ids above the counter and every
// id in use, one value per month, and a change that finds its value gone.
#include "indices.h"

#include "dbfread.h"
#include "dbserver.h"
#include "programfolder.h"
#include "resultado.h"
#include "tablas.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Indices : public ::testing::Test {
protected:
    QString p() const { return folder.path(); }
    void ultIndice(qint64 n) {
        dbserver d(QDir(p()).filePath("datos"));
        d.goTop();
        if (d.Eof()) ASSERT_TRUE(d.Append());
        else ASSERT_TRUE(d.RLock());
        d.set("ULTINDICE", n);
    }
    QStringList valores(qint64 id) const {
        QStringList out;
        for (const auto& v : inflation::valoresDe(p(), id))
            out << v.fecha.toString("yyyy-MM-dd") + "=" + inflation::textoValor(v.valor);
        return out;
    }
    testsupport::ProgramFolder folder;
};

TEST_F(Indices, NewIdsPassBothTheCounterAndTheIdsInUse) {
    ultIndice(3);
    qint64 id = 0;
    ASSERT_TRUE(inflation::crearIndice(p(), "  Mayorista  ", &id).ok());
    EXPECT_EQ(id, 4);
    ultIndice(1);  // a counter behind the table
    ASSERT_TRUE(inflation::crearIndice(p(), "Costo construcción", &id).ok());
    EXPECT_EQ(id, 5);
    QString nombre;
    bool mensual = false;
    ASSERT_TRUE(inflation::datosIndice(p(), 4, &nombre, &mensual));
    EXPECT_EQ(nombre, "Mayorista");
    EXPECT_TRUE(mensual);
    id = 0;
    EXPECT_TRUE(inflation::crearIndice(p(), "   ", &id).ok());
    EXPECT_EQ(id, 0);
    // A name with a character the tables lack is refused, naming it, and takes no id.
    EXPECT_EQ(inflation::crearIndice(p(), QString::fromUtf8("Índice €"), &id).error,
              QString::fromUtf8("El nombre del índice no admite el carácter € (U+20AC): cámbielo por otro"));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(inflation::datosIndice(p(), 6, &nombre, &mensual));
}

TEST_F(Indices, OneValuePerMonthAndChangesOnlyTheirOwnRecord) {
    ASSERT_TRUE(inflation::agregarValor(p(), 1, QDate(2024, 3, 17), 105000000).ok());
    EXPECT_EQ(inflation::fechaPropuesta(p(), 1, QDate(2020, 1, 1)), QDate(2024, 4, 1));
    EXPECT_EQ(inflation::fechaPropuesta(p(), 2, QDate(2020, 1, 9)), QDate(2020, 1, 9));
    EXPECT_EQ(inflation::agregarValor(p(), 1, QDate(2024, 3, 1), 1).error, "Ya existe un índice para ese mes");
    ASSERT_TRUE(inflation::agregarValor(p(), 11, QDate(2024, 3, 1), 7000000).ok());  // another index, same month
    ASSERT_TRUE(inflation::agregarValor(p(), 1, QDate(2024, 4, 1), 106500000).ok());
    EXPECT_EQ(valores(1), (QStringList{"2024-03-01=105.000000", "2024-04-01=106.500000"}));

    ASSERT_TRUE(inflation::modificarValor(p(), 1, QDate(2024, 3, 1), 104000000).ok());
    ASSERT_TRUE(inflation::eliminarValor(p(), 1, QDate(2024, 4, 1)).ok());
    // Gone meanwhile: told, and nothing else is written.
    EXPECT_FALSE(inflation::modificarValor(p(), 1, QDate(2024, 4, 1), 1).ok());
    EXPECT_FALSE(inflation::eliminarValor(p(), 1, QDate(2024, 4, 1)).ok());
    EXPECT_EQ(valores(1), QStringList{"2024-03-01=104.000000"});
    EXPECT_EQ(valores(11), QStringList{"2024-03-01=7.000000"});
}

// A value another workstation holds is busy, not gone: the user is told to try
// again, and the value is left as it was.
TEST_F(Indices, AValueHeldElsewhereIsToldBusyNotDeleted) {
    ASSERT_TRUE(inflation::agregarValor(p(), 1, QDate(2024, 3, 1), 105000000).ok());
    tablas::setPacienciaBloqueo(0);
    dbserver otra(QDir(p()).filePath("inditem"), QDir(p()).filePath("inditem"));
    otra.setOrder("idfecha");
    ASSERT_TRUE(otra.seek(inflation::claveValor(1, QDate(2024, 3, 1))));
    ASSERT_TRUE(otra.RLock());
    EXPECT_EQ(inflation::modificarValor(p(), 1, QDate(2024, 3, 1), 1).error.toStdString(), tablaOcupada().toStdString());
    EXPECT_EQ(inflation::eliminarValor(p(), 1, QDate(2024, 3, 1)).error.toStdString(), tablaOcupada().toStdString());
    otra.close();
    tablas::setPacienciaBloqueo(1000);
    EXPECT_EQ(valores(1), QStringList{"2024-03-01=105.000000"});
}

// Each change, killed at each of its writes: the next open finds every record as
// it was before or after the change, the tags matching the records, and the
// counter never behind an id in use.
TEST_F(Indices, AKilledChangeLeavesEachRecordAsBeforeOrAfter) {
    ultIndice(1);
    ASSERT_TRUE(inflation::agregarValor(p(), 1, QDate(2024, 3, 1), 105000000).ok());
    ASSERT_TRUE(inflation::agregarValor(p(), 10, QDate(2024, 4, 1), 8000000).ok());
    const QStringList cambios[] = {
        {"crear", "Mayorista"},
        {"agregar", "1", "2024-04-01", "106.5"},
        {"modificar", "1", "2024-03-01", "104.25"},
        {"eliminar", "1", "2024-03-01"},
    };
    // Both tables' live records, and the counter against the ids.
    auto estado = [](const QString& dir) {
        QStringList f = testsupport::dbfread::rows(QDir(dir).filePath("indices.dbf"), {"ID", "NOMBRE", "MENSUAL"}) +
                        testsupport::dbfread::rows(QDir(dir).filePath("inditem.dbf"), {"ID", "FECHA", "VALOR"});
        f.sort();
        return f;
    };
    auto sano = [](const QString& dir, const QString& donde) {
        for (const char* t : {"indices.dbf", "inditem.dbf"}) {
            const testsupport::RunResult r = testsupport::run(NUMEROVA_DB, {"check", QDir(dir).filePath(t)});
            EXPECT_EQ(r.exitCode, 0) << donde.toStdString() << " " << t << ": " << r.err.constData();
        }
        dbserver d(QDir(dir).filePath("datos"));
        d.goTop();
        const qint64 ult = d.Eof() ? 0 : tablas::numero(d.get("ULTINDICE"));
        dbserver ind(QDir(dir).filePath("indices"), QDir(dir).filePath("indices"));
        for (ind.goTop(); !ind.Eof(); ind.skip(1))
            EXPECT_LE(tablas::numero(ind.get("ID")), ult) << donde.toStdString();
    };
    const QStringList antes = estado(p());
    for (const QStringList& cambio : cambios) {
        QTemporaryDir entero;
        ASSERT_TRUE(testsupport::copyTree(p(), entero.path()));
        const testsupport::RunResult r = testsupport::run(INDICES_CHILD, QStringList{entero.path()} + cambio);
        ASSERT_EQ(r.exitCode, 0) << r.out.constData();
        const QStringList despues = estado(entero.path());
        ASSERT_NE(despues, antes) << cambio.join(' ').toStdString();
        int cortes = 0;
        for (int n = 1;; ++n) {
            QTemporaryDir dir;
            ASSERT_TRUE(testsupport::copyTree(p(), dir.path()));
            const testsupport::KilledRun k = testsupport::runKilledAt(INDICES_CHILD, QStringList{dir.path()} + cambio, n);
            const QString donde = cambio.first() + " cut at " + QString::number(n);
            // The next workstation's opens complete or drop an interrupted change.
            for (const char* t : {"indices", "inditem"}) {
                dbserver abrir(QDir(dir.path()).filePath(t), QDir(dir.path()).filePath(t));
                abrir.goTop();
            }
            sano(dir.path(), donde);
            const QStringList ahora = estado(dir.path());
            if (!k.killed) {
                EXPECT_EQ(ahora, despues) << donde.toStdString();
                break;
            }
            ++cortes;
            EXPECT_TRUE(ahora == antes || ahora == despues)
                << donde.toStdString() << ": " << ahora.join(", ").toStdString();
            if (HasFailure()) break;
        }
        EXPECT_GT(cortes, 0) << cambio.first().toStdString();
        if (HasFailure()) break;
    }
}

}  // namespace
