// A change record left behind is read back from a shared folder, where anyone
// with write access may have put it or planted links around it. One whose paths
// leave the base folder, or reach anything through a link, must not remove,
// move or write anything outside it: it is set aside whole and the user told,
// and the folder's next change goes through. A record of this program's own is
// still completed. A change of the writer's own is made through the tables it
// holds, whatever their names, or gives the reason its operation fails with.
#include "cambios.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <unistd.h>

#include "dbserver.h"
#include "engine/table.h"
#include "messages.h"
#include "testsupport.h"

using namespace engine;
using testsupport::field;

namespace {

class CambiosTest : public ::testing::Test {
protected:
    void SetUp() override {
        setNetErr(false);
        // The program folder, a folder beside it that is none of its business,
        // each with a table and a folder holding a file; outside, a valid
        // record too, for a link to lead to.
        for (const char* d : {"programa/viejo", "programa/nueva", "fuera/datos"}) ASSERT_TRUE(QDir().mkpath(path(d)));
        const std::pair<const char*, const char*> archivos[] = {{"programa/viejo/a.txt", "contenido"},
                                                                {"programa/nueva/a.txt", "contenido"},
                                                                {"programa/carga", "carga"},
                                                                {"fuera/datos/a.txt", "contenido"},
                                                                {"fuera/registro", R"({"quitar":["nueva"]})"}};
        for (const auto& a : archivos) {
            QFile x(path(a.first));
            ASSERT_TRUE(x.open(QIODevice::WriteOnly));
            x.write(a.second);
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
    // Every name below the folder outside, with a file's bytes or a link's target.
    QStringList afuera() const {
        QStringList out;
        QDirIterator it(path("fuera"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo fi(it.next());
            QFile f(fi.filePath());
            out << fi.filePath() + (fi.isSymLink() ? " -> " + fi.symLinkTarget()
                                    : fi.isFile() && f.open(QIODevice::ReadOnly) ? " = " + f.readAll().toHex()
                                                                                 : QString());
        }
        out.sort();
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(CambiosTest, ARecordIsCompletedOnlyWithinItsBaseFolder) {
    const QString fuera = dir.path() + "/fuera";
    const struct {
        const char* cual;
        QString json;  // the record left under its name; none when empty
        // Links planted in the program folder before: name, target outside.
        std::vector<std::pair<const char*, QString>> enlaces;
        bool apartado;              // set aside and told
        bool quitaNueva, escribeT;  // what a record of this program's own makes
        // Second names (hard links) planted in the program folder: name, file outside.
        std::vector<std::pair<const char*, QString>> segundos = {};
    } casos[] = {
        {"quitar dentro", R"({"quitar":["nueva"]})", {}, false, true, false},
        {"escritura dentro", R"({"escrituras":[{"tabla":"t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})", {},
         false, false, true},
        {"quitar subiendo", R"({"quitar":["../fuera/datos"]})", {}, true, false, false},
        {"quitar escondido", R"({"quitar":["nueva/../../fuera/datos"]})", {}, true, false, false},
        {"quitar absoluto", QString(R"({"quitar":["%1/datos"]})").arg(fuera), {}, true, false, false},
        {"quitar la base", R"({"quitar":["."]})", {}, true, false, false},
        {"quitar vacio", R"({"quitar":[""]})", {}, true, false, false},
        {"renombrar hacia afuera", R"({"renombrar":[["viejo","../fuera/llevado"]]})", {}, true, false, false},
        {"renombrar desde afuera", R"({"renombrar":[["../fuera/datos","traido"]]})", {}, true, false, false},
        {"escritura afuera", R"({"escrituras":[{"tabla":"../fuera/t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         {}, true, false, false},
        // A record that would be refused whole: its good parts are not made either.
        {"escritura dentro y quitar afuera",
         R"({"quitar":["../fuera/datos"],"escrituras":[{"tabla":"t","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         {}, true, false, false},
        {"escritura por un enlace a un archivo",
         R"({"escrituras":[{"tabla":"t2","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})",
         {{"t2.dbf", fuera + "/t.dbf"}}, true, false, false},
        {"escritura a una tabla con otro nombre",
         R"({"escrituras":[{"tabla":"t2","recno":1,"campos":[["NOMBRE",{"s":"despues"}]]}]})", {}, true, false, false,
         {{"t2.dbf", fuera + "/t.dbf"}}},
        {"quitar un enlace a una carpeta", R"({"quitar":["enlace","nueva"]})", {{"enlace", fuera + "/datos"}}, true,
         false, false},
        // A folder being built takes a link planted in it away as a link.
        {"quitar una carpeta con un enlace dentro", R"({"quitar":["nueva"]})", {{"nueva/enlace", fuera + "/datos"}},
         false, true, false},
        {"renombrar por un enlace en el camino", R"({"renombrar":[["carga","enlace/.bashrc"]]})",
         {{"enlace", fuera}}, true, false, false},
        // The folder's next record is written where a link waits for it.
        {"enlace bajo el nombre temporal", {}, {{"x.pendiente.tmp", fuera + "/datos/a.txt"}}, false, false, false},
        {"enlace bajo el nombre del registro", {}, {{"x.pendiente", fuera + "/registro"}}, true, false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cual);
        QDir(path("programa")).removeRecursively();
        QDir(path("fuera")).removeRecursively();
        SetUp();
        for (const auto& e : c.enlaces) ASSERT_TRUE(QFile::link(e.second, path("programa/") + e.first));
        for (const auto& e : c.segundos)
            ASSERT_EQ(::link(QFile::encodeName(e.second).constData(),
                             QFile::encodeName(path("programa/") + e.first).constData()),
                      0);
        if (!c.json.isEmpty()) {
            QFile r(path("programa/x.pendiente"));
            ASSERT_TRUE(r.open(QIODevice::WriteOnly));
            r.write(c.json.toUtf8());
        }
        const QStringList antes = afuera();
        QStringList dichos;
        messages::MessageHook hook;
        hook.alerta = [&](const QString& texto, const QString&) { dichos << texto; };
        const messages::ScopedHook escucha(hook);

        cambios::EnCurso registro(path("programa"), path("programa"), "x");
        EXPECT_TRUE(registro.completar());
        // Either way the record is gone: one that can never be completed must
        // not block every later change, nor be told again at each.
        EXPECT_FALSE(registro.existe());
        EXPECT_TRUE(registro.completar());
        EXPECT_EQ(dichos.size(), c.apartado ? 1 : 0) << dichos.join('\n').toStdString();
        EXPECT_EQ(QFileInfo(path("programa/x.pendiente.apartado")).exists() ||
                      QFileInfo(path("programa/x.pendiente.apartado")).isSymLink(),
                  c.apartado);
        EXPECT_TRUE(QFile::exists(path("programa/viejo/a.txt")));
        EXPECT_EQ(QFile::exists(path("programa/nueva/a.txt")), !c.quitaNueva);
        EXPECT_EQ(nombre("programa/t.dbf"), QString(c.escribeT ? "despues" : "antes"));

        // The folder's next change goes through.
        registro.escribir({{}, {}, {{"t", 1, {{"NOMBRE", QString("luego")}}}}});
        EXPECT_TRUE(registro.completar());
        EXPECT_EQ(nombre("programa/t.dbf"), QString("luego"));
        EXPECT_FALSE(registro.existe());

        EXPECT_EQ(afuera(), antes);
    }
}

// A writer's own change is made through the tables it holds open, and through
// tables it opens, whatever other names their files have. What it cannot make
// comes back as the reason for its operation to fail with, with nothing shown
// besides; a change given up whole leaves no record, one made in part leaves its
// record for the next comer.
TEST_F(CambiosTest, AWritersOwnChangeIsMadeOrGivesItsReason) {
    const cambios::Escritura despues{"t", 1, {{"NOMBRE", QString("despues")}}};
    const cambios::Escritura filaQueFalta{"t", 5, {{"NOMBRE", QString("despues")}}};
    const struct {
        const char* cual;
        cambios::Registro cambio;
        bool abierta;        // the writer holds t open and names it
        bool segundoNombre;  // t.dbf has a second name outside
        bool enlace;         // "enlace" leads to the folder outside
        const char* porque;  // what the reason says; made whole when empty
        bool nada, escribeT, mueveViejo;
    } casos[] = {
        {"tabla abierta con otro nombre", {{}, {}, {despues}}, true, true, false, "", false, true, false},
        {"tabla sin abrir con otro nombre", {{}, {}, {despues}}, false, true, false, "", false, true, false},
        {"renombrar por un enlace", {{}, {{"carga", "enlace/llevado"}}, {despues}}, true, false, true,
         "enlace/llevado queda fuera de la carpeta", true, false, false},
        {"fila que no se puede agregar", {{}, {}, {filaQueFalta}}, true, false, false,
         "No se pudo agregar la fila 5 a la tabla", true, false, false},
        // The move is made and stays made: the record finishes the rest later.
        {"a medias", {{}, {{"viejo", "movido"}}, {filaQueFalta}}, true, false, false, "Una parte ya se hizo",
         false, false, true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cual);
        QDir(path("programa")).removeRecursively();
        QDir(path("fuera")).removeRecursively();
        SetUp();
        if (c.segundoNombre) {
            ASSERT_EQ(::link(QFile::encodeName(path("programa/t.dbf")).constData(),
                             QFile::encodeName(path("fuera/copia.dbf")).constData()),
                      0);
        }
        if (c.enlace) {
            ASSERT_TRUE(QFile::link(path("fuera"), path("programa/enlace")));
        }
        QStringList dichos;
        messages::MessageHook hook;
        hook.alerta = [&](const QString& texto, const QString&) { dichos << texto; };
        const messages::ScopedHook escucha(hook);

        cambios::Hecho hecho;
        {
            std::unique_ptr<dbserver> t;
            cambios::Abiertas abiertas;
            if (c.abierta) {
                t = std::make_unique<dbserver>(path("programa/t"));
                ASSERT_TRUE(t->isOpen() && t->Lock());
                abiertas.insert("t", t.get());
            }
            cambios::EnCurso registro(path("programa"), path("programa"), "x");
            registro.escribir(c.cambio);
            hecho = registro.hacer(c.cambio, abiertas);
            EXPECT_EQ(registro.existe(), !hecho.ok() && !hecho.nada);
        }
        EXPECT_EQ(hecho.ok(), QString(c.porque).isEmpty());
        EXPECT_TRUE(hecho.porque.contains(c.porque)) << hecho.porque.toStdString();
        EXPECT_EQ(hecho.nada, c.nada);
        EXPECT_EQ(dichos, QStringList());
        EXPECT_EQ(nombre("programa/t.dbf"), QString(c.escribeT ? "despues" : "antes"));
        EXPECT_EQ(QFileInfo::exists(path("programa/movido/a.txt")), c.mueveViejo);
        EXPECT_TRUE(QFile::exists(path("programa/carga")));
        EXPECT_FALSE(QFileInfo::exists(path("fuera/llevado")));
    }
}

}  // namespace
