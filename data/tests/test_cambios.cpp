// A change record left behind is read back from a shared folder: one whose paths
// leave the base folder (damaged, or put there by someone else) must not remove,
// move or write anything outside it, while a record of this program's own is
// still completed.
#include "cambios.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "dbserver.h"
#include "engine/table.h"
#include "testsupport.h"

using namespace engine;
using testsupport::field;

namespace {

class CambiosTest : public ::testing::Test {
protected:
    void SetUp() override {
        setNetErr(false);
        // The program folder, a folder beside it that is none of its business,
        // each with a table and a folder holding a file.
        for (const char* d : {"programa/viejo", "programa/nueva", "fuera/datos"}) ASSERT_TRUE(QDir().mkpath(path(d)));
        for (const char* f : {"programa/viejo/a.txt", "programa/nueva/a.txt", "fuera/datos/a.txt"}) {
            QFile x(path(f));
            ASSERT_TRUE(x.open(QIODevice::WriteOnly));
            x.write("contenido");
        }
        for (const char* t : {"programa/t.dbf", "fuera/t.dbf"}) {
            Table::create(path(t), {field("NOMBRE", 'C', 10)});
            Table tabla;
            ASSERT_TRUE(tabla.open(path(t), OpenMode::Exclusive));
            tabla.append();
            tabla.setValue("NOMBRE", "antes");
        }
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QString nombre(const char* t) {
        dbserver x(path(t));
        x.goTo(1);
        return x.get("NOMBRE").toString().trimmed();
    }
    QTemporaryDir dir;
};

TEST_F(CambiosTest, ARecordIsCompletedOnlyWithinItsBaseFolder) {
    const QString afuera = dir.path() + "/fuera";
    const struct {
        const char* cual;
        QString json;
        bool quitaNueva, escribeT;  // what a record of this program's own makes
    } casos[] = {
        {"quitar dentro", R"({"quitar":["nueva"]})", true, false},
        {"escritura dentro", R"({"escrituras":[{"tabla":"t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         false, true},
        {"quitar subiendo", R"({"quitar":["../fuera/datos"]})", false, false},
        {"quitar escondido", R"({"quitar":["nueva/../../fuera/datos"]})", false, false},
        {"quitar absoluto", QString(R"({"quitar":["%1/datos"]})").arg(afuera), false, false},
        {"quitar la base", R"({"quitar":["."]})", false, false},
        {"quitar vacio", R"({"quitar":[""]})", false, false},
        {"renombrar hacia afuera", R"({"renombrar":[["viejo","../fuera/llevado"]]})", false, false},
        {"renombrar desde afuera", R"({"renombrar":[["../fuera/datos","traido"]]})", false, false},
        {"escritura afuera", R"({"escrituras":[{"tabla":"../fuera/t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         false, false},
        // A record that would be refused whole: its good parts are not made either.
        {"escritura dentro y quitar afuera",
         R"({"quitar":["../fuera/datos"],"escrituras":[{"tabla":"t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cual);
        QDir(path("programa")).removeRecursively();
        QDir(path("fuera")).removeRecursively();
        SetUp();
        {
            QFile r(path("programa/x.pendiente"));
            ASSERT_TRUE(r.open(QIODevice::WriteOnly));
            r.write(c.json.toUtf8());
        }
        cambios::EnCurso registro(path("programa"), path("programa"), "x");
        EXPECT_TRUE(registro.completar());
        // Either way the record is gone: one that can never be completed must
        // not block every later change.
        EXPECT_FALSE(registro.existe());

        EXPECT_TRUE(QFile::exists(path("fuera/datos/a.txt")));
        EXPECT_FALSE(QFile::exists(path("fuera/llevado")));
        EXPECT_FALSE(QFile::exists(path("programa/traido")));
        EXPECT_TRUE(QFile::exists(path("programa/viejo/a.txt")));
        EXPECT_EQ(nombre("fuera/t.dbf"), QString("antes"));
        EXPECT_EQ(QFile::exists(path("programa/nueva/a.txt")), !c.quitaNueva);
        EXPECT_EQ(nombre("programa/t.dbf"), QString(c.escribeT ? "despues" : "antes"));
    }
}

}  // namespace
