// The index tables' changes on a program folder: ids above the counter and every
// id in use, one value per month, and a change that finds its value gone.
#include "indices.h"

#include "dbserver.h"
#include "programfolder.h"
#include "resultado.h"
#include "tablas.h"

#include <QDir>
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

}  // namespace
