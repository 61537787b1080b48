// A program folder copied with hard links (cp -al) shares each of its files with
// the copy: every table has a second name. The changes this program records for
// the tables it holds open are its own, and are made there as anywhere else; an
// operation either writes what it reports or fails with its reason, never an
// alert followed by success.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <functional>

#include "chart.h"
#include "configuracion.h"
#include "cortes.h"
#include "dbfread.h"
#include "messages.h"
#include "programfolder.h"
#include "sesion.h"
#include "testsupport.h"

using altacliente::DatosCliente;
using testsupport::dbfread::records;

namespace {

// Client data for a calendar-year 2024 client whose codes follow the mask "1.1.1.01.00". Only the
// code and CUIT vary between calls.
DatosCliente cliente(const QString& codigo, const QString& cuit) {
    DatosCliente d;
    d.codigo = codigo;
    d.nombre = "Cliente " + codigo;
    d.cuit = cuit;
    d.fechaIni = {2024, 1, 1};
    d.fechaFin = {2024, 12, 31};
    d.mascara = "1.1.1.01.00";
    return d;
}

// The row of a table whose field holds the value, as an independent reader finds it.
QJsonObject fila(const QString& dbf, const char* campo, const QString& valor) {
    // Scans every record and compares the field as trimmed text. The first match wins. An empty
    // object means no row holds the value, which the cases below check with isEmpty().
    for (const QJsonValue& r : records(dbf))
        if (r.toObject()[campo].toVariant().toString().trimmed() == valor) return r.toObject();
    return {};
}

QJsonObject cuenta(const testsupport::ProgramFolder& prog, const QString& codigo) {
    // Reads client 1's 2024 chart, so it is only meaningful once client "A" has been added as
    // client 1.
    return fila(prog.file("1/2024/planctas.dbf"), "CODIGO", codigo);
}

}  // namespace

// Each case gets a fresh program folder and session, so no case sees another's changes. The second
// function in each case reads the tables back with an independent reader rather than through the
// session.
TEST(SegundosNombres, EveryChangeIsWrittenOrRefusedWithItsReason) {
    using Prog = testsupport::ProgramFolder;
    // "111220" is the numeric mask CuentaToUsx derives from "1.1.1.01.00" (group widths 1,1,1,2,2,
    // then 0). A new Chart is built on each call.
    const auto plan = [](Prog& p) { return accounts::Chart(p.file("1/2024"), "111220"); };
    const struct {
        const char* cual;
        std::function<Resultado(Prog&, Sesion&)> hacer;
        // What the files hold once the change is made.
        std::function<void(Prog&)> escrito;
    } casos[] = {
        {"subcuenta", [&](Prog& p, Sesion&) -> Resultado { return plan(p).agregarSubcuenta("1.1.1.01.00"); },
         [](Prog& p) {
             EXPECT_FALSE(cuenta(p, "1.1.1.01.04").isEmpty());
             // The parent starts with three subaccounts (01 to 03), so the added one takes the
             // next free number, 04, and the count becomes 4.
             EXPECT_EQ(cuenta(p, "1.1.1.01.00")["SUBCUENTAS"].toInt(), 4);
         }},
        {"alta", [&](Prog& p, Sesion&) -> Resultado { return plan(p).alta("1.1.1.01.05", "Caja chica", 0); },
         [](Prog& p) {
             EXPECT_EQ(cuenta(p, "1.1.1.01.05")["DETALLE"].toString().trimmed(), "Caja chica");
             // Adding 05 by hand also counts as one more subaccount under the parent.
             EXPECT_EQ(cuenta(p, "1.1.1.01.00")["SUBCUENTAS"].toInt(), 4);
         }},
        {"cambio de código",
         [&](Prog& p, Sesion&) -> Resultado { return plan(p).cambiarCodigo("1.1.1.01.03", "1.1.1.01.09"); },
         [](Prog& p) {
             EXPECT_FALSE(cuenta(p, "1.1.1.01.09").isEmpty());
             // The row is renamed in place, not copied: the old code must be gone.
             EXPECT_TRUE(cuenta(p, "1.1.1.01.03").isEmpty());
         }},
        {"baja", [&](Prog& p, Sesion&) -> Resultado { return plan(p).eliminar("1.1.1.01.03"); },
         [](Prog& p) {
             EXPECT_TRUE(cuenta(p, "1.1.1.01.03").isEmpty());
             // Removing 03 leaves the other two of the original three.
             EXPECT_EQ(cuenta(p, "1.1.1.01.00")["SUBCUENTAS"].toInt(), 2);
         }},
        {"cliente nuevo",
         [](Prog&, Sesion& s) { return s.agregarCliente(cliente("B", "30-71234567-1"), true); },
         [](Prog& p) {
             // Client A holds ID 1, so the new client must get the next ID.
             EXPECT_EQ(fila(p.file("usuario.dbf"), "CODIGO", "B")["ID"].toInt(), 2);
             EXPECT_TRUE(QFile::exists(p.file("2/2024/planctas.dbf")));
         }},
        {"datos del cliente",
         [](Prog&, Sesion& s) {
             DatosCliente d = s.clientes().ficha(1)->datos;
             d.nombre = "Otro nombre";
             return s.modificarCliente(1, d);
         },
         [](Prog& p) { EXPECT_EQ(fila(p.file("usuario.dbf"), "CODIGO", "A")["NOMBRE"].toString(), "Otro nombre"); }},
        // The year's folder moves, and periodo and usuario are written.
        {"fechas del cliente",
         [](Prog&, Sesion& s) {
             DatosCliente d = s.clientes().ficha(1)->datos;
             d.fechaIni = {2024, 7, 1};
             // A year ending in 2025 is filed as period 2025, so the year's folder is renamed from
             // 2024 to 2025.
             d.fechaFin = {2025, 6, 30};
             return s.modificarCliente(1, d);
         },
         [](Prog& p) {
             EXPECT_TRUE(QFile::exists(p.file("1/2025/planctas.dbf")));
             EXPECT_EQ(fila(p.file("1/periodo.dbf"), "PERIODO", "2025")["FECHAINI"].toString(), "2024-07-01");
             EXPECT_EQ(fila(p.file("usuario.dbf"), "CODIGO", "A")["FECHAFIN"].toString(), "2025-06-30");
         }},
        {"configuración",
         [](Prog& p, Sesion&) {
             configuracion::Eleccion e{"1.0.0.00.00", "3.0.0.00.00", "3.2.2.01.02", "", 0, 1, true};
             // The checks below read the third code back as CTARESUL, the second as CTAHASTA and
             // the final flag as LSINPUNTOS.
             return configuracion::guardar(p.path(), 1, 2024, e);
         },
         [](Prog& p) {
             const QJsonObject c = records(p.file("1/2024/configen.dbf"))[0].toObject();
             EXPECT_EQ(c["CTARESUL"].toString().trimmed(), "3.2.2.01.02");
             EXPECT_EQ(c["CTAHASTA"].toString().trimmed(), "3.0.0.00.00");
             EXPECT_EQ(fila(p.file("usuario.dbf"), "CODIGO", "A")["LSINPUNTOS"].toBool(), true);
             // TIPOHOJA is stored once per program folder in datos.dbf, not per client.
             EXPECT_EQ(records(p.file("datos.dbf"))[0].toObject()["TIPOHOJA"].toInt(), 1);
         }},
        {"nuevo ejercicio", [](Prog&, Sesion& s) { return s.nuevoEjercicio(s.proponerEjercicio()); },
         [](Prog& p) {
             // The proposed year follows 2024, so it ends on 2025-12-31 in both periodo and
             // usuario.
             EXPECT_EQ(fila(p.file("1/periodo.dbf"), "PERIODO", "2025")["FECHAFIN"].toString(), "2025-12-31");
             EXPECT_EQ(fila(p.file("usuario.dbf"), "CODIGO", "A")["FECHAFIN"].toString(), "2025-12-31");
             EXPECT_TRUE(QFile::exists(p.file("1/2025/planctas.dbf")));
         }},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.cual);
        Prog prog;
        Sesion s(prog.path(), "PC");
        ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6"), true).ok());
        // Every file of the folder gets a second name in the copy.
        QTemporaryDir otra;
        // The copy is made after the client exists and before the change. Every file the change
        // touches already has a second name when it is written.
        const testsupport::RunResult copia = testsupport::run("cp", {"-al", prog.path(), otra.filePath("copia")});
        ASSERT_EQ(copia.exitCode, 0) << copia.err.toStdString();

        QStringList dichos;
        // Every alert raised during the change is collected instead of shown.
        messages::MessageHook hook;
        hook.alerta = [&](const QString& texto, const QString&) { dichos << texto; };
        const messages::ScopedHook escucha(hook);
        const Resultado r = c.hacer(prog, s);
        EXPECT_TRUE(r.ok()) << r.error.toStdString();
        c.escrito(prog);
        // A successful result with any alert raised along the way fails the case.
        EXPECT_EQ(dichos, QStringList());
        EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
    }
}
