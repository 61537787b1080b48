// Clients and fiscal years on a program folder of the shipped kind, read back by
// dbfread: saving a client with its folders, the workstation's last client,
// opening the next year, modifying and removing clients, and the refusals.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTime>

#include "catalog.h"
#include "dbserver.h"
#include "diario.h"
#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "enuso.h"
#include "identidad.h"
#include "indexbuild.h"
#include "pendiente.h"
#include "dbfread.h"
#include "cortes.h"
#include "programfolder.h"
#include "sesion.h"

using altacliente::DatosCliente;
using testsupport::dbfread::records;

namespace {

DatosCliente cliente(const QString& codigo, const QString& cuit, QDate ini, QDate fin,
                     const QString& mascara = "1.1.1.01.00") {
    DatosCliente d;
    d.codigo = codigo;
    d.nombre = "Cliente " + codigo;
    d.direccion = "Av. Siempreviva 742";
    d.codProvi = "B";
    d.localidad = "La Plata";
    d.codigoPostal = "1900";
    d.condIva = "Responsable inscripto";
    d.cuit = cuit;
    d.fechaAct = {2020, 3, 1};
    d.fechaIni = ini;
    d.fechaFin = fin;
    d.mascara = mascara;
    return d;
}

const QDate kIni2024(2024, 1, 1), kFin2024(2024, 12, 31);

QString primerTag(const QString& dbf) {
    engine::Table t;
    t.open(dbf, engine::OpenMode::ReadOnly);
    return t.indexes() ? t.indexes()->file(0)->tagAt(0)->name().toLower() : QString();
}

// Writes one field of the first record of a table, under its record lock.
void poner(const QString& tabla, const char* campo, const QVariant& valor) {
    dbserver t(tabla);
    ASSERT_TRUE(t.isOpen());
    t.goTop();
    if (t.Eof()) {
        ASSERT_TRUE(t.Append());
    }
    ASSERT_TRUE(t.RLock());
    t.set(campo, valor);
}

}  // namespace

TEST(Clientes, NewClientWithTheBaseChart) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC-UNO");
    int id = 0;
    const Resultado r = s.agregarCliente(
        cliente("ACME", "20-12345678-6", {2024, 7, 1}, {2025, 6, 30}), true, &id);
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(id, 1);
    EXPECT_EQ(s.nCurCli, 1);
    EXPECT_EQ(s.nPeriodoActual, 2025);

    EXPECT_EQ(records(prog.file("lastusu.dbf"))[0].toObject()["ID"].toInt(), 1);
    const QJsonArray usuario = records(prog.file("usuario.dbf"));
    ASSERT_EQ(usuario.size(), 1);
    const QJsonObject u = usuario[0].toObject();
    EXPECT_EQ(u["ID"].toInt(), 1);
    EXPECT_EQ(u["CODIGO"].toString(), "ACME");
    EXPECT_EQ(u["CUIT"].toString(), "20-12345678-6");
    EXPECT_EQ(u["USX"].toInt(), 111220);
    EXPECT_EQ(u["CODPOST"].toInt(), 1900);
    EXPECT_EQ(u["FECHAINI"].toString(), "2024-07-01");
    EXPECT_EQ(u["FECHAFIN"].toString(), "2025-06-30");

    const QJsonArray config = records(prog.file("config.dbf"));
    ASSERT_EQ(config.size(), 1);
    EXPECT_EQ(config[0].toObject()["WORKSTAT"].toString(), "PC-UNO");
    EXPECT_EQ(config[0].toObject()["ULTCLIENTE"].toInt(), 1);

    const QJsonArray periodo = records(prog.file("1/periodo.dbf"));
    ASSERT_EQ(periodo.size(), 1);
    EXPECT_EQ(periodo[0].toObject()["PERIODO"].toInt(), 2025);
    EXPECT_EQ(periodo[0].toObject()["FECHAINI"].toString(), "2024-07-01");
    EXPECT_TRUE(periodo[0].toObject()["PERACTUAL"].toBool());
    EXPECT_TRUE(QFile::exists(prog.file("1/periodo.cdx")));

    // Every fiscal-year table with its index file, as a selection builds them.
    for (const catalog::Table* t : catalog::tablesIn(catalog::Home::FiscalYear)) {
        if (!t->hasTemplate) continue;
        SCOPED_TRACE(t->name.toStdString());
        EXPECT_TRUE(QFile::exists(prog.file("1/2025/" + t->name + ".dbf")));
        EXPECT_TRUE(QFile::exists(prog.file("1/2025/" + t->name + ".cdx")));
        if (t->hasMemo()) {
            EXPECT_TRUE(QFile::exists(prog.file("1/2025/" + t->name + ".fpt")));
        }
    }
    EXPECT_EQ(primerTag(prog.file("1/2025/balance.dbf")), "cuenta");

    // The ready-made chart and its settings, record for record.
    const QJsonArray plan = records(prog.file("1/2025/planctas.dbf"));
    EXPECT_GT(plan.size(), 10);
    EXPECT_EQ(plan, records(prog.file("0/planctas/planctas.dbf")));
    EXPECT_EQ(records(prog.file("1/2025/configen.dbf")), records(prog.file("0/planctas/configen.dbf")));

    EXPECT_EQ(QDir::currentPath(), prog.file("1/2025"));
    EXPECT_EQ(engine::searchPath(), (QStringList{"..", "../.."}));
}

TEST(Clientes, BaseChartOnlyForItsMask) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    struct Caso {
        const char* mascara;
        bool planBase;
        bool conPlan;
    } casos[] = {{"1.1.1.01.00", false, false}, {"1.1.01", true, false}, {"1.1.1.11.11", true, true}};
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mascara);
        const QString cuit = QStringList{"20-12345678-6", "30-71234567-1", "27-00000003-0"}[n];
        int id = 0;
        ASSERT_TRUE(s.agregarCliente(cliente(QString("C%1").arg(++n), cuit, kIni2024, kFin2024, c.mascara),
                                     c.planBase, &id).ok());
        EXPECT_EQ(records(prog.file(QString("%1/2024/planctas.dbf").arg(id))).isEmpty(), !c.conPlan);
    }
}

TEST(Clientes, SaveRefusals) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("ACME", "20-12345678-6", kIni2024, kFin2024), false).ok());

    // Code and CUIT are looked up again under usuario's lock.
    EXPECT_EQ(s.clientes().agregar(cliente("ACME", "30-71234567-1", kIni2024, kFin2024), false, nullptr).error,
              "El código ya existe para el cliente Cliente ACME");
    EXPECT_EQ(s.clientes().agregar(cliente("ACME2", "20-12345678-6", kIni2024, kFin2024), false, nullptr).error,
              "El CUIT ya existe para el cliente Cliente ACME");
    // A code that merely begins another client's is free.
    EXPECT_FALSE(s.clientes().titularCodigo("ACM"));

    // The folder the next id would name already holds files: it is left alone.
    QDir().mkpath(prog.file("3/2024"));
    QFile f(prog.file("3/notas.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    poner(prog.file("lastusu"), "ID", 2LL);
    const Resultado r = s.clientes().agregar(cliente("NUEVO", "30-71234567-1", kIni2024, kFin2024), false, nullptr);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains("ya existe")) << r.error.toStdString();
    EXPECT_TRUE(QFile::exists(prog.file("3/notas.txt")));
    EXPECT_FALSE(QFile::exists(prog.file("3/periodo.dbf")));
    EXPECT_EQ(records(prog.file("usuario.dbf")).size(), 1);

    // The id was spent; the next client gets the one after it.
    int id = 0;
    ASSERT_TRUE(s.agregarCliente(cliente("NUEVO", "30-71234567-1", kIni2024, kFin2024), false, &id).ok());
    EXPECT_EQ(id, 4);

    // CODIGO holds 15 characters: a longer code is refused, never stored cut, so
    // it is nobody's even when its first 15 characters are another client's code.
    ASSERT_TRUE(s.agregarCliente(cliente("CODIGOMUYLARGO1", "27-00000003-0", kIni2024, kFin2024), false).ok());
    EXPECT_EQ(s.clientes().titularCodigo("CODIGOMUYLARGO1"), QString("Cliente CODIGOMUYLARGO1"));
    for (const char* largo : {"CODIGOMUYLARGO1X", "CODIGOMUYLARGO1234"}) {
        SCOPED_TRACE(largo);
        EXPECT_FALSE(s.clientes().titularCodigo(largo));
        EXPECT_EQ(s.clientes().agregar(cliente(largo, "20-11111111-2", kIni2024, kFin2024), false, nullptr).error,
                  "Código: se admiten hasta 15 caracteres");
    }
    // What any field cannot hold stops the save before anything is written.
    DatosCliente postal = cliente("POSTAL", "20-11111111-2", kIni2024, kFin2024);
    postal.codigoPostal = "123456789";
    EXPECT_EQ(s.clientes().agregar(postal, false, nullptr).error, "Código postal: se admiten hasta 8 dígitos");
    EXPECT_EQ(records(prog.file("usuario.dbf")).size(), 3);
    EXPECT_EQ(records(prog.file("lastusu.dbf"))[0].toObject()["ID"].toInt(), 5);
    DatosCliente nombre = cliente("ACME", "20-12345678-6", kIni2024, kFin2024);
    nombre.nombre = QString(81, 'N');
    EXPECT_EQ(s.clientes().modificar(1, nombre, nullptr).error, "Razón social: se admiten hasta 80 caracteres");
    EXPECT_EQ(records(prog.file("usuario.dbf"))[0].toObject()["NOMBRE"].toString(), "Cliente ACME");
}

TEST(Clientes, LastClientPerWorkstation) {
    testsupport::ProgramFolder prog;
    Sesion a(prog.path(), "PC2");
    ASSERT_TRUE(a.agregarCliente(cliente("A", "20-12345678-6", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(a.agregarCliente(cliente("B", "30-71234567-1", kIni2024, kFin2024), false).ok());
    EXPECT_EQ(a.nCurCli, 2);

    // A computer whose name is the beginning of PC2's gets a row of its own and
    // the first client.
    Sesion b(prog.path(), "PC");
    ASSERT_TRUE(b.seleccionarCliente().ok());
    EXPECT_EQ(b.nCurCli, 1);
    QJsonArray config = records(prog.file("config.dbf"));
    ASSERT_EQ(config.size(), 2);
    EXPECT_EQ(config[1].toObject()["WORKSTAT"].toString(), "PC");

    Sesion a2(prog.path(), "PC2");
    ASSERT_TRUE(a2.seleccionarCliente().ok());
    EXPECT_EQ(a2.nCurCli, 2);

    // PC2's client is removed elsewhere: PC2 falls back to the first and stores it.
    b.sinCliente();
    a2.sinCliente();
    a.sinCliente();
    ASSERT_TRUE(b.eliminarCliente(2).ok());
    Sesion a3(prog.path(), "PC2");
    ASSERT_TRUE(a3.seleccionarCliente().ok());
    EXPECT_EQ(a3.nCurCli, 1);
    config = records(prog.file("config.dbf"));
    EXPECT_EQ(config[0].toObject()["ULTCLIENTE"].toInt(), 1);
    EXPECT_EQ(a3.clientes().listar().size(), 1);
}

TEST(Ejercicios, NextEndDate) {
    EXPECT_EQ(ejercicios::finSiguiente({2024, 6, 30}), QDate(2025, 6, 30));
    EXPECT_EQ(ejercicios::finSiguiente({2023, 2, 28}), QDate(2024, 2, 28));
    EXPECT_EQ(ejercicios::finSiguiente({2024, 2, 29}), QDate(2025, 2, 28));
}

TEST(Ejercicios, NextYearCarriesChartAndSettings) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("ACME", "20-12345678-6", kIni2024, kFin2024), true).ok());
    poner(prog.file("1/2024/configen"), "ULTIDASI", 7LL);
    poner(prog.file("1/2024/configen"), "ULTNUMASI", 5LL);

    const ejercicios::Propuesta p = s.proponerEjercicio();
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.periodo, 2025);
    EXPECT_EQ(p.fechaIni, QDate(2025, 1, 1));
    EXPECT_EQ(p.pregunta(), "¿Crear ejercicio con fecha de cierre 31/12/2025?");
    ASSERT_TRUE(s.nuevoEjercicio(p).ok());
    EXPECT_EQ(s.nPeriodoActual, 2025);
    EXPECT_EQ(QDir::currentPath(), prog.file("1/2025"));

    EXPECT_EQ(records(prog.file("1/2025/planctas.dbf")), records(prog.file("1/2024/planctas.dbf")));
    const QJsonObject c = records(prog.file("1/2025/configen.dbf"))[0].toObject();
    EXPECT_EQ(c["ULTIDASI"].toInt(), 0);
    EXPECT_EQ(c["ULTNUMASI"].toInt(), 0);
    EXPECT_EQ(c["CTARESUL"], records(prog.file("1/2024/configen.dbf"))[0].toObject()["CTARESUL"]);
    // A new year's index files have the catalogue's order: cuentames first.
    EXPECT_EQ(primerTag(prog.file("1/2025/balance.dbf")), "cuentames");
    const QJsonArray periodo = records(prog.file("1/periodo.dbf"));
    ASSERT_EQ(periodo.size(), 2);
    EXPECT_TRUE(periodo[1].toObject()["PERACTUAL"].toBool());
    EXPECT_FALSE(periodo[0].toObject()["PERACTUAL"].toBool());
    EXPECT_EQ(records(prog.file("usuario.dbf"))[0].toObject()["FECHAFIN"].toString(), "2025-12-31");

    // 2024 is not closed: no 2026, naming it.
    EXPECT_EQ(s.proponerEjercicio().error, "Para crear un nuevo ejercicio primero debe cerrar el período 2024");

    // Closed, 2026 may be opened, but only once: a second workstation holding the
    // same question is refused under the lock.
    dbserver per(prog.file("1/periodo"));
    per.setOrder("periodo");
    ASSERT_TRUE(per.seek(2024LL) && per.RLock());
    per.set("CERRADO", true);
    per.close();
    const ejercicios::Propuesta p26 = s.proponerEjercicio();
    ASSERT_TRUE(p26.ok());
    // A stray folder 2026 with files is never taken over.
    QDir().mkpath(prog.file("1/2026"));
    QFile f(prog.file("1/2026/otro.dbf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(s.nuevoEjercicio(p26).ok());
    EXPECT_EQ(records(prog.file("1/periodo.dbf")).size(), 2);
    EXPECT_TRUE(QFile::exists(prog.file("1/2026/otro.dbf")));
    QFile::remove(prog.file("1/2026/otro.dbf"));
    ASSERT_TRUE(s.nuevoEjercicio(p26).ok());
    per.use(prog.file("1/periodo"));
    per.setOrder("periodo");
    ASSERT_TRUE(per.seek(2025LL) && per.RLock());
    per.set("CERRADO", true);
    per.close();
    EXPECT_EQ(s.nuevoEjercicio(p26).error, "El ejercicio 2026 ya fue creado en otra terminal");
    EXPECT_EQ(records(prog.file("1/periodo.dbf")).size(), 3);

    // Selecting a year whose folder lost an index file builds it with the
    // selection's tags.
    QFile::remove(prog.file("1/2024/balance.cdx"));
    ASSERT_TRUE(s.seleccionarPeriodo(2024).ok());
    EXPECT_EQ(primerTag(prog.file("1/2024/balance.dbf")), "cuenta");
    EXPECT_EQ(QDir::currentPath(), prog.file("1/2024"));
    EXPECT_FALSE(s.seleccionarPeriodo(0).ok());
    EXPECT_FALSE(s.seleccionarPeriodo(2030).ok());
    EXPECT_EQ(s.nPeriodoActual, 2024);
}

// A periodo whose index file missed a change (another program wrote the table):
// choosing a year still leaves it the only current one.
TEST(Ejercicios, ChoosingAYearClearsEveryOtherFlagWhateverTheIndexSays) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("ACME", "20-12345678-6", kIni2024, kFin2024), true).ok());
    ASSERT_TRUE(s.nuevoEjercicio(s.proponerEjercicio()).ok());
    ASSERT_EQ(s.nPeriodoActual, 2025);
    QDir::setCurrent(prog.path());

    // 2024's flag set in the table's bytes only: its index still says false.
    QFile f(prog.file("1/periodo.dbf"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray cabecera = f.read(12);
    const int largoCabecera = quint8(cabecera[8]) | quint8(cabecera[9]) << 8;
    ASSERT_TRUE(f.seek(largoCabecera + catalog::table("periodo").field("PERACTUAL")->offset));
    ASSERT_EQ(f.write("T"), 1);
    f.close();

    ejercicios::Ejercicios e(prog.path(), 1);
    ASSERT_TRUE(e.marcarActual(2025).ok());
    QJsonArray periodo = records(prog.file("1/periodo.dbf"));
    ASSERT_EQ(periodo.size(), 2);
    EXPECT_FALSE(periodo[0].toObject()["PERACTUAL"].toBool()) << "2024";
    EXPECT_TRUE(periodo[1].toObject()["PERACTUAL"].toBool()) << "2025";
    EXPECT_EQ(e.elegido(), 2025);

    // A year that does not exist moves no flag.
    EXPECT_FALSE(e.marcarActual(2030).ok());
    periodo = records(prog.file("1/periodo.dbf"));
    EXPECT_TRUE(periodo[1].toObject()["PERACTUAL"].toBool());
}

// An index file that lacks a tag of the catalogue (written by an older program,
// or left without one by a builder) gets it when its year is selected; while
// another workstation works in the table, the selection goes on without it and
// the next one adds it.
TEST(Ejercicios, SelectingAYearAddsTheCatalogueTagsItsIndexFilesLack) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("ACME", "20-12345678-6", kIni2024, kFin2024), true).ok());
    const QString asimovim = prog.file("1/2024/asimovim.dbf");
    {
        dbserver m(prog.file("1/2024/asimovim"));
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(m.Append());
            m.set("ID", qlonglong(i));
            m.set("ITEM", qlonglong(4 - i));
            m.set("MOVIMIENTO", qlonglong(i % 2));
        }
    }
    ASSERT_TRUE(QFile::remove(prog.file("1/2024/asimovim.cdx")));
    ASSERT_TRUE(indexbuild::buildIndex(asimovim, catalog::tagsFor("asimovim", catalog::Builder::YearSelection),
                                       indexbuild::WhenPresent::Keep));
    auto tags = [&] {
        engine::Table t;
        t.open(asimovim, engine::OpenMode::ReadOnly);
        QStringList out;
        for (int i = 0; i < t.indexes()->file(0)->tagCount(); ++i) out << t.indexes()->file(0)->tagAt(i)->name().toLower();
        EXPECT_EQ(t.indexes()->check(), QStringList());
        return out;
    };
    const QStringList sinMayor = {"iditem", "cuentafech", "id", "cuenta", "item"};  // names of 10 at most
    ASSERT_EQ(tags(), sinMayor);
    {
        engine::Table otra;
        ASSERT_TRUE(otra.open(asimovim, engine::OpenMode::Shared));
        const Resultado r = s.seleccionarPeriodo(2024);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        EXPECT_EQ(tags(), sinMayor);
    }
    ASSERT_TRUE(s.seleccionarPeriodo(2024).ok());
    EXPECT_EQ(tags(), sinMayor + QStringList{"mayor"});
}

TEST(Clientes, ModifyMovesTheOnlyYear) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1", kIni2024, kFin2024), false).ok());
    ASSERT_EQ(s.nCurCli, 2);

    const auto ficha = s.clientes().ficha(1);
    ASSERT_TRUE(ficha);
    EXPECT_TRUE(ficha->fechasEditables());
    EXPECT_TRUE(ficha->mascaraEditable());
    EXPECT_EQ(ficha->datos.mascara, "1.0.0.00.00");

    // A client other than the current one: its folder is renamed, not ours.
    DatosCliente d = ficha->datos;
    d.nombre = "A renombrado";
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    ASSERT_TRUE(s.modificarCliente(1, d).ok());
    EXPECT_TRUE(QDir(prog.file("1/2025")).exists());
    EXPECT_FALSE(QDir(prog.file("1/2024")).exists());
    EXPECT_EQ(records(prog.file("1/periodo.dbf"))[0].toObject()["PERIODO"].toInt(), 2025);
    EXPECT_EQ(records(prog.file("usuario.dbf"))[0].toObject()["NOMBRE"].toString(), "A renombrado");
    EXPECT_EQ(s.nCurCli, 2);
    EXPECT_EQ(QDir::currentPath(), prog.file("2/2024"));

    // With two years the dates stay as they are, whatever the wizard sends.
    ASSERT_TRUE(s.seleccionarCliente(1).ok());
    ASSERT_TRUE(s.nuevoEjercicio(s.proponerEjercicio()).ok());
    const auto dos = s.clientes().ficha(1);
    EXPECT_FALSE(dos->fechasEditables());
    EXPECT_FALSE(dos->mascaraEditable());
    d = dos->datos;
    d.fechaIni = {2030, 1, 1};
    d.fechaFin = {2030, 12, 31};
    d.mascara = "1.1.01";
    ASSERT_TRUE(s.modificarCliente(1, d).ok());
    const QJsonObject u = records(prog.file("usuario.dbf"))[0].toObject();
    EXPECT_EQ(u["FECHAFIN"].toString(), "2026-06-30");
    EXPECT_EQ(u["USX"].toInt(), 111220);
    EXPECT_EQ(s.nPeriodoActual, 2026);
}

// A journal operation a dead writer left in the only year is completed before
// the year's dates change and its folder moves: the record names the year as
// it was, and would no longer be its own afterwards.
TEST(Clientes, ADateChangeCompletesTheYearsJournalRecordFirst) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1", kIni2024, kFin2024), false).ok());
    const QString anio = prog.file("1/2024");
    ASSERT_TRUE(journal::Diario(prog.path(), 1, 2024).recalcularBalance().ok());  // the year's stamp
    // A new entry killed after its counters were taken, before its header.
    poner(QDir(anio).filePath("configen"), "ULTIDASI", qlonglong(1));
    poner(QDir(anio).filePath("configen"), "ULTNUMASI", qlonglong(1));
    journal::Pendiente(anio).escribir(
        QJsonObject{{"op", "alta"},
                    {"ids", QJsonArray{"1"}},
                    {"ultidasi", "0"},
                    {"ultnumasi", "0"},
                    {"ejercicio", journal::identidad({1, 2024, kIni2024, kFin2024}, journal::leerSello(anio))}});

    DatosCliente d = s.clientes().ficha(1)->datos;
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    ASSERT_TRUE(s.modificarCliente(1, d).ok());
    const QString movido = prog.file("1/2025");
    ASSERT_TRUE(QDir(movido).exists());
    const QJsonObject cfg = records(QDir(movido).filePath("configen.dbf"))[0].toObject();
    EXPECT_EQ(cfg["ULTIDASI"].toInt(), 0);
    EXPECT_EQ(cfg["ULTNUMASI"].toInt(), 0);
    EXPECT_FALSE(journal::Pendiente(movido).existe());
    EXPECT_FALSE(QFile::exists(QDir(movido).filePath("diario.pendiente.apartado")));
}

// A year folder that cannot be moved (gone from under the program) refuses the
// modification whole, naming both folders as the user finds them.
TEST(Clientes, AYearFolderThatCannotMoveRefusesTheModificationWhole) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(QDir().rename(prog.file("1/2024"), prog.file("1/otra")));

    DatosCliente d = s.clientes().ficha(1)->datos;
    const QString nombre = d.nombre;
    d.nombre = "A renombrado";
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    const Resultado r = s.modificarCliente(1, d);
    EXPECT_EQ(r.error, QString("No se pudo renombrar %1 a %2.").arg(prog.file("1/2024"), prog.file("1/2025")));
    EXPECT_EQ(records(prog.file("usuario.dbf"))[0].toObject()["NOMBRE"].toString(), nombre);
    EXPECT_EQ(records(prog.file("1/periodo.dbf"))[0].toObject()["PERIODO"].toInt(), 2024);
    EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
}

// The dates of the only year and the mask may change only while no other
// workstation works in the client: one that has it selected could be saving an
// entry or an account at that moment, which the wizard's earlier look cannot see.
TEST(Clientes, ModifyingTheYearOrTheMaskWaitsUntilNobodyWorksInTheClient) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6", kIni2024, kFin2024), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1", kIni2024, kFin2024), false).ok());
    const DatosCliente antes = s.clientes().ficha(1)->datos;

    enuso::BloqueoCliente otra;  // another workstation with client 1 selected
    ASSERT_TRUE(otra.compartir(prog.file("1")));
    struct Caso {
        const char* que;
        QDate ini, fin;
        QString mascara;
    };
    for (const Caso& c : {Caso{"dates in the same year", {2024, 2, 1}, kFin2024, antes.mascara},
                          Caso{"mask", kIni2024, kFin2024, "1.1.01"}}) {
        SCOPED_TRACE(c.que);
        DatosCliente d = antes;
        d.fechaIni = c.ini;
        d.fechaFin = c.fin;
        d.mascara = c.mascara;
        d.nombre = "No guardado";
        const Resultado r = s.modificarCliente(1, d);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, altacliente::kClienteEnUso);
        const QJsonObject u = records(prog.file("usuario.dbf"))[0].toObject();
        EXPECT_EQ(u["NOMBRE"].toString(), "Cliente A");
        EXPECT_EQ(u["FECHAINI"].toString(), "2024-01-01");
        EXPECT_EQ(u["USX"].toInt(), 111220);
        EXPECT_EQ(records(prog.file("1/periodo.dbf"))[0].toObject()["FECHAINI"].toString(), "2024-01-01");
    }

    // What does not touch the year goes through.
    DatosCliente d = antes;
    d.nombre = "A renombrado";
    ASSERT_TRUE(s.modificarCliente(1, d).ok());
    EXPECT_EQ(records(prog.file("usuario.dbf"))[0].toObject()["NOMBRE"].toString(), "A renombrado");

    // Once the other workstation has left, the dates change.
    otra.soltar();
    d.fechaIni = {2024, 2, 1};
    ASSERT_TRUE(s.modificarCliente(1, d).ok());
    EXPECT_EQ(records(prog.file("1/periodo.dbf"))[0].toObject()["FECHAINI"].toString(), "2024-02-01");
}

TEST(Clientes, RemoveMovesToPapelera) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    for (const auto& c : {cliente("A", "20-12345678-6", kIni2024, kFin2024),
                          cliente("B", "30-71234567-1", kIni2024, kFin2024),
                          cliente("C", "27-00000003-0", kIni2024, kFin2024)})
        ASSERT_TRUE(s.agregarCliente(c, false).ok());
    ASSERT_EQ(s.nCurCli, 3);

    // Another client: the current one, its year and directory stay.
    const QTime antes = QTime::currentTime();
    ASSERT_TRUE(s.eliminarCliente(2).ok());
    EXPECT_EQ(s.nCurCli, 3);
    EXPECT_EQ(QDir::currentPath(), prog.file("3/2024"));
    EXPECT_FALSE(QDir(prog.file("2")).exists());
    EXPECT_TRUE(QFile::exists(prog.file("papelera/2/2024/planctas.dbf")));
    const QJsonArray papelera = records(prog.file("papelera/papelera.dbf"));
    ASSERT_EQ(papelera.size(), 1);
    const QJsonObject p = papelera[0].toObject();
    EXPECT_EQ(p["ID"].toInt(), 2);
    EXPECT_EQ(p["CODIGO"].toString(), "B");
    EXPECT_EQ(p["CUIT"].toString(), "30-71234567-1");
    EXPECT_EQ(p["FECHAELIMI"].toString(), QDate::currentDate().toString(Qt::ISODate));
    const QTime hora = QTime::fromString(p["HORAELIMI"].toString(), "HH:mm:ss");
    ASSERT_TRUE(hora.isValid()) << p["HORAELIMI"].toString().toStdString();
    EXPECT_LE(qAbs(antes.secsTo(hora)), 2);
    const QJsonObject blanco = records(prog.file("usuario.dbf"))[1].toObject();
    EXPECT_EQ(blanco["ID"].toInt(), 0);
    EXPECT_EQ(blanco["CODIGO"].toString(), "");
    EXPECT_EQ(s.clientes().listar().size(), 2);

    // The current client: the one with the lowest id takes its place.
    ASSERT_TRUE(s.eliminarCliente(3).ok());
    EXPECT_EQ(s.nCurCli, 1);
    EXPECT_EQ(QDir::currentPath(), prog.file("1/2024"));

    // The last one: no client, the program folder current.
    ASSERT_TRUE(s.eliminarCliente(1).ok());
    EXPECT_EQ(s.nCurCli, 0);
    EXPECT_EQ(QDir::currentPath(), prog.path());
    EXPECT_EQ(records(prog.file("papelera/papelera.dbf")).size(), 3);
    EXPECT_FALSE(s.eliminarCliente(1).ok());
    EXPECT_FALSE(s.eliminarCliente(0).ok());
}

// A practice whose `usuario` another workstation holds (the index rebuild opens it
// exclusively) is not taken for one without clients: counting raises the retryable
// error, so the program offers Retry instead of opening the first-client wizard.
TEST(Clientes, CountingABusyClientTableRaisesInsteadOfAnsweringNone) {
    testsupport::ProgramFolder programa;
    Sesion s(programa.path(), "PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A1", "20-12345678-6", kIni2024, kFin2024), false).ok());
    clientes::Clientes c(programa.path());
    EXPECT_EQ(c.cantidad(), 1);

    engine::Table holder;
    ASSERT_TRUE(holder.open(programa.file("usuario"), engine::OpenMode::Exclusive));
    try {
        c.cantidad();
        ADD_FAILURE() << "a busy table was counted";
    } catch (const engine::AppError& e) {
        EXPECT_EQ(e.kind, engine::KindNotOpen);
        EXPECT_TRUE(e.canRetry);
    }
    holder.close();
    EXPECT_EQ(c.cantidad(), 1);
}
