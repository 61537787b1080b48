// The settings page without its widgets: its checks in order, and the save of the
// accounts, the paper, the no-dots flag and the opening entry of this
// workstation's year.
#include <gtest/gtest.h>

#include "configuracion.h"
#include "dbserver.h"
#include "dbfread.h"
#include "programfolder.h"
#include "sesion.h"

#include "catalog.h"
#include "engine/error.h"
#include "engine/locks.h"
#include "engine/table.h"

#include <QFile>
#include <QFileInfo>

#include "lock_holder.h"

using namespace configuracion;

// Each case pairs a choice with the exact list validar must return. A list of several errors, as
// in "from after to", fixes both that every failing check is reported and the order in which they
// come.
TEST(Configuracion, ChecksInOrder) {
    // The five level-1 accounts the range is judged against. The cases expect a range that starts
    // at the first account or ends at the last one, and never one that takes all five.
    const QVector<Cuenta> nivel1 = {{"1.0.0.00.00", ""}, {"2.0.0.00.00", ""}, {"3.0.0.00.00", ""},
                                    {"4.0.0.00.00", ""}, {"5.0.0.00.00", ""}};
    struct Caso {
        const char* nombre;
        // Brace-filled in the order from, to, result account, adjustment account; an empty
        // adjustment passes.
        Eleccion e;
        // Empty means the choice is accepted.
        QStringList errores;
    } casos[] = {
        {"balance sheet 1-3", {"1.0.0.00.00", "3.0.0.00.00", "3.2.2.01.02", "5.4.2.01.01"}, {}},
        {"no adjustment account", {"1.0.0.00.00", "3.0.0.00.00", "3.2.2.01.02", ""}, {}},
        {"range at the end", {"3.0.0.00.00", "5.0.0.00.00", "3.2.2.01.02", "1.1.1.01.01"}, {}},
        {"a level-1 result account is its own ancestor", {"1.0.0.00.00", "3.0.0.00.00", "2.0.0.00.00", ""}, {}},
        {"a combo without selection", {"1.0.0.00.00", "", "3.2.2.01.02", ""}, {kFaltanCampos}},
        {"every account", {"1.0.0.00.00", "5.0.0.00.00", "3.2.2.01.02", ""}, {kTodasPatrimoniales}},
        {"neither end", {"2.0.0.00.00", "4.0.0.00.00", "3.2.2.01.02", ""}, {kPrimeraOUltima}},
        {"from after to", {"3.0.0.00.00", "1.0.0.00.00", "3.2.2.01.02", ""},
         {kDesdeMayor, kPrimeraOUltima, kResultadoFuera}},
        {"result outside", {"1.0.0.00.00", "3.0.0.00.00", "4.1.0.00.00", ""}, {kResultadoFuera}},
        {"adjustment inside", {"1.0.0.00.00", "3.0.0.00.00", "3.2.2.01.02", "2.1.0.00.00"}, {kRecpamPatrimonial}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The whole lists are compared, so an extra, missing or reordered error fails the case.
        EXPECT_EQ(validar(nivel1, c.e, "111220"), c.errores);
    }
}

// Client 1 with the year 2024 and the ready-made chart.
static void agregarCliente(Sesion& s) {
    altacliente::DatosCliente d;
    d.codigo = "A";
    d.nombre = "A";
    d.cuit = "20-12345678-6";
    d.fechaIni = {2024, 1, 1};
    d.fechaFin = {2024, 12, 31};
    d.mascara = "1.1.1.01.01";
    ASSERT_TRUE(s.agregarCliente(d, true).ok());
}

TEST(Configuracion, SavesTheOpeningEntryOfThisWorkstationsYear) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "PC");
    agregarCliente(s);
    // An ASSERT inside agregarCliente returns only from that helper, so the test has to stop here
    // itself.
    if (HasFatalFailure()) return;
    {
        dbserver a(prog.file("1/2024/asientos"));
        for (int n : {1, 2}) {
            ASSERT_TRUE(a.Append());
            // IDs 11 and 12 differ from the numbers 1 and 2, so a save of entry 1 as the opening
            // can be seen to store its ID (11), not its number.
            a.set("ID", qlonglong(10 + n));
            a.set("NUMERO", qlonglong(n));
            a.set("DETALLE", n == 1 ? "Apertura" : "Ventas");
        }
    }

    // Read before any save, the page holds the defaults: the first level-1 account as the start of
    // the range, 3.2.2.01.02 as the result account, and each entry shown as "number - detail".
    Pagina p = leer(prog.path(), 1, 2024);
    EXPECT_EQ(p.nivel1.size(), 5);
    EXPECT_EQ(p.nivel1[0].texto, "1.0.0.00.00 - ACTIVO");
    EXPECT_EQ(p.desde, "1.0.0.00.00");
    EXPECT_EQ(p.resultado, "3.2.2.01.02");
    ASSERT_EQ(p.asientos.size(), 2);
    EXPECT_EQ(p.asientos[0].texto, "1 - Apertura");
    EXPECT_EQ(p.textoUltimaCopia(), "Hasta ahora no se han realizado copias de seguridad");
    p.ultimaCopia = {2024, 3, 5};
    // The date is shown as dd-MM-yy: 2024-03-05 gives 05-03-24.
    EXPECT_EQ(p.textoUltimaCopia(), "La última copia de seguridad se realizó el día 05-03-24");

    // Another workstation has made 2025 current since this page was filled.
    ASSERT_TRUE(s.nuevoEjercicio(s.proponerEjercicio()).ok());
    Eleccion e{"1.0.0.00.00", "2.0.0.00.00", "2.1.1.01.01", "", 11, 2, true};
    ASSERT_TRUE(guardar(prog.path(), 1, 2024, e).ok());
    // Row 0 is 2024 and row 1 is 2025, now current. Only 2024's row takes 11, so guardar writes
    // the year it is given, not the current one.
    const QJsonArray periodo = testsupport::dbfread::records(prog.file("1/periodo.dbf"));
    EXPECT_EQ(periodo[0].toObject()["IDAPERTURA"].toInt(), 11);
    EXPECT_EQ(periodo[1].toObject()["IDAPERTURA"].toInt(), 0);
    const Pagina q = leer(prog.path(), 1, 2024);
    EXPECT_EQ(q.hasta, "2.0.0.00.00");
    EXPECT_EQ(q.ajuste, "");
    EXPECT_EQ(q.tipoHoja, 2);
    EXPECT_TRUE(q.sinPuntos);
    EXPECT_EQ(q.idApertura, 11);

    // An entry removed meanwhile is not stored; nothing else is either.
    e.idApertura = 99;
    // The page type is changed together with the removed entry 99, so the refused save can be seen
    // to have written nothing: the type stays 2.
    e.tipoHoja = 0;
    EXPECT_FALSE(guardar(prog.path(), 1, 2024, e).ok());
    EXPECT_EQ(leer(prog.path(), 1, 2024).tipoHoja, 2);
    // An idApertura of 0 names no entry and is accepted.
    e.idApertura = 0;
    ASSERT_TRUE(guardar(prog.path(), 1, 2024, e).ok());
    EXPECT_EQ(leer(prog.path(), 1, 2024).idApertura, 0);
    // Client 0 is refused.
    EXPECT_FALSE(guardar(prog.path(), 0, 2024, e).ok());
}

// A failure between the save's writes. Another workstation holding usuario's
// index lock for a while, then letting go: the user retries and the save goes
// on from where it stood. A row that cannot be had (datos without its row, the
// append failing): nothing is written at all.
TEST(Configuracion, AFailureBetweenTheWritesOfTheSaveIsRetriedThereOrWritesNothing) {
    struct Caso {
        const char* nombre;
        bool datosSinFila;      // datos has no row: the save appends it
        bool reintentar;        // the failure is a lock the other workstation releases
        // Whether guardar should report success.
        bool guardado;
    } casos[] = {
        {"usuario's index held, then released", false, true, true},
        {"the append of datos' row fails", true, false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        testsupport::ProgramFolder prog;
        Sesion s(prog.path(), "PC");
        agregarCliente(s);
        if (HasFatalFailure()) return;
        if (c.datosSinFila) {
            for (const char* ext : {".dbf", ".fpt"}) QFile::remove(prog.file(QString("datos") + ext));
            // Recreated empty from the catalog's fields, so datos has no row and the save must
            // append one.
            engine::Table::create(prog.file("datos.dbf"), catalog::table("datos").fields);
        }
        // Kept for the failure case, which expects these values unchanged.
        const Pagina antes = leer(prog.path(), 1, 2024);
        const QString usuario = prog.file("usuario.dbf");

        testsupport::LockHolder otra;
        bool sostenido = false;
        engine::setWriteProbe([&](const QString& path, quint32) {
            const QString name = QFileInfo(path).fileName();
            // The lock is taken once, on the first write to configen.dbf, so the save meets it
            // between its own writes. sostenido keeps the retry from taking it again.
            if (c.reintentar && name == "configen.dbf" && !sostenido) {
                ASSERT_TRUE(sostenido = otra.hold(usuario, engine::kIndexLock));
            }
            // In the other case, every write to datos.dbf fails with a write error, so the append
            // of its row is refused.
            if (!c.reintentar && name == "datos.dbf")
                throw engine::AppError(engine::KindWrite, "DBF", 1011, "Write error: no space left", path);
        });
        int preguntas = 0;
        engine::setErrorHandler([&](const engine::AppError& e) {
            // Only lock and write errors count as questions to the user. The other workstation
            // lets go before the answer, so a retry finds the lock free; an error that cannot be
            // retried takes the default action.
            if (e.kind != engine::KindLock && e.kind != engine::KindWrite) return engine::silentRules(e);
            ++preguntas;
            otra.release();
            return e.canRetry ? engine::ErrorAction::Retry : engine::ErrorAction::Default;
        });
        const Eleccion e{"1.0.0.00.00", "2.0.0.00.00", "2.1.1.01.01", "", 0, 2, true};
        bool ok = false;
        engine::runHandler([&] { ok = guardar(prog.path(), 1, 2024, e).ok(); });
        // The hooks are cleared so that the leer calls below and the next case run without them.
        engine::setErrorHandler({});
        engine::setWriteProbe({});

        // Both cases expect one question: the lock is asked about once before the retry succeeds,
        // and the write error once.
        EXPECT_EQ(preguntas, 1);
        EXPECT_EQ(ok, c.guardado);
        const Pagina despues = leer(prog.path(), 1, 2024);
        if (c.guardado) {
            EXPECT_EQ(despues.hasta, "2.0.0.00.00");
            EXPECT_EQ(despues.resultado, "2.1.1.01.01");
            EXPECT_TRUE(despues.sinPuntos);
            EXPECT_EQ(despues.tipoHoja, 2);
        } else {
            EXPECT_EQ(despues.hasta, antes.hasta) << "nothing written";
            EXPECT_EQ(despues.resultado, antes.resultado);
            EXPECT_EQ(despues.sinPuntos, antes.sinPuntos);
        }
        // A retried save still leaves a single configen row, not a second one appended.
        EXPECT_EQ(testsupport::dbfread::records(prog.file("1/2024/configen.dbf")).size(), 1) << "one settings row";
    }
}

