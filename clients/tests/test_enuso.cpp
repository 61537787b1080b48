// Two workstations on one program folder, each a process with its own computer
// name: a client the other one has selected cannot be removed or have its year
// renamed, and nothing moves; once it lets go, the removal goes through. Two
// that start at one moment both select the client, also when one of them is
// building the year's missing index files.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <atomic>
#include <memory>
#include <thread>

#include "dbfread.h"
#include "programfolder.h"
#include "retenedor.h"
#include "engine/error.h"
#include "engine/table.h"
#include "enuso.h"
#include "intrusos.h"
#include "sesion.h"

using altacliente::DatosCliente;

namespace {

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

// The other workstation, holding client `id` selected until told to stop.
class OtraTerminal {
public:
    OtraTerminal(const QString& programa, int id) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NUMEROVA_TERMINAL", "OTRA-PC");
        p_.setProcessEnvironment(env);
        p_.start(CLIENTES_CHILD, {programa, QString::number(id)});
        EXPECT_TRUE(p_.waitForReadyRead(30000)) << p_.readAllStandardError().toStdString();
        EXPECT_EQ(p_.readLine().trimmed(), "listo OTRA-PC");
    }
    ~OtraTerminal() { soltar(); }
    void soltar() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.write("fin\n");
        p_.closeWriteChannel();
        EXPECT_TRUE(p_.waitForFinished(30000));
        EXPECT_EQ(p_.exitCode(), 0);
    }

private:
    QProcess p_;
};

}  // namespace

TEST(EnUso, AnotherWorkstationHoldsTheClient) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "ESTA-PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6"), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1"), false).ok());
    ASSERT_EQ(s.nCurCli, 2);

    OtraTerminal otra(prog.path(), 1);
    EXPECT_TRUE(s.clienteEnUso(1));
    EXPECT_FALSE(s.clienteEnUso(2));  // our own selection is not "another terminal"

    EXPECT_EQ(s.eliminarCliente(1).error, clientes::kNoSePuedeEliminar);
    EXPECT_TRUE(QFile::exists(prog.file("1/periodo.dbf")));
    EXPECT_FALSE(QDir(prog.file("papelera/1")).exists());
    EXPECT_TRUE(testsupport::dbfread::records(prog.file("papelera/papelera.dbf")).isEmpty());
    EXPECT_EQ(testsupport::dbfread::records(prog.file("usuario.dbf"))[0].toObject()["ID"].toInt(), 1);

    // Moving the only year of the held client is refused the same way.
    auto ficha = s.clientes().ficha(1);
    ASSERT_TRUE(ficha);
    DatosCliente d = ficha->datos;
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    EXPECT_EQ(s.modificarCliente(1, d).error, altacliente::kClienteEnUso);
    EXPECT_TRUE(QDir(prog.file("1/2024")).exists());
    EXPECT_EQ(testsupport::dbfread::records(prog.file("1/periodo.dbf"))[0].toObject()["PERIODO"].toInt(), 2024);

    otra.soltar();
    EXPECT_FALSE(s.clienteEnUso(1));
    ASSERT_TRUE(s.eliminarCliente(1).ok());
    EXPECT_TRUE(QFile::exists(prog.file("papelera/1/periodo.dbf")));
    EXPECT_EQ(s.nCurCli, 2);
}

TEST(EnUso, OurOwnSelectedClientCanBeRemoved) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "ESTA-PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6"), false).ok());
    // The other workstation selects the same client, then leaves; the lock we
    // hold ourselves stays shared throughout.
    {
        OtraTerminal otra(prog.path(), 1);
        EXPECT_TRUE(s.clienteEnUso(1));
    }
    EXPECT_FALSE(s.clienteEnUso(1));
    ASSERT_TRUE(s.eliminarCliente(1).ok());
    EXPECT_EQ(s.nCurCli, 0);
}

TEST(EnUso, RemovingOurClientWhileTheNextOneIsHeldLeavesItsFolderBehind) {
    testsupport::ProgramFolder prog;
    Sesion s(prog.path(), "ESTA-PC");
    ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6"), false).ok());
    ASSERT_TRUE(s.agregarCliente(cliente("B", "30-71234567-1"), false).ok());
    ASSERT_EQ(QDir::currentPath(), prog.file("2/2024"));

    // Another workstation is removing client 1 (its exclusive lock): our client
    // goes to papelera, and the fallback to client 1 cannot be selected.
    enuso::BloqueoCliente otra;
    ASSERT_TRUE(otra.exclusivo(prog.file("1")));
    EXPECT_FALSE(s.eliminarCliente(2).ok());
    EXPECT_TRUE(QDir(prog.file("papelera/2/2024")).exists());
    EXPECT_EQ(s.nCurCli, 0);
    // Nothing may go on reading or writing the removed client's year by bare
    // table names from inside papelera.
    EXPECT_EQ(QDir::currentPath(), prog.path());
    EXPECT_TRUE(engine::searchPath().isEmpty());

    otra.soltar();
    ASSERT_TRUE(s.seleccionarCliente().ok());
    EXPECT_EQ(s.nCurCli, 1);
}

// Another workstation asking whether a client is in use holds its lock to itself
// for a moment: a selection at that moment waits it out; a hold that lasts (a
// removal under way) still refuses it.
TEST(EnUso, AMomentsHoldOfAnotherWorkstationIsWaitedOut) {
    testsupport::ProgramFolder prog;
    const QString carpeta = prog.file("1");
    ASSERT_TRUE(QDir().mkpath(carpeta));
    for (const bool suelta : {true, false}) {
        SCOPED_TRACE(suelta ? "let go at once" : "held");
        enuso::BloqueoCliente otra;
        ASSERT_TRUE(otra.exclusivo(carpeta));
        std::atomic<bool> pide{false};
        std::thread t([&] {
            while (suelta && !pide.load()) std::this_thread::yield();
            if (suelta) otra.soltar();
        });
        enuso::BloqueoCliente esta;
        pide = true;
        EXPECT_EQ(esta.compartir(carpeta), suelta);
        EXPECT_EQ(esta.tomado(), suelta);
        t.join();
    }
}

// A year written by another program lacks some of its index files: the first of
// two workstations started together builds them, each under an exclusive open
// of its table, and the second waits that moment out instead of telling the user
// the year is open elsewhere.
TEST(EnUso, TwoWorkstationsStartingTogetherBothSelectTheClient) {
    testsupport::ProgramFolder prog;
    {
        Sesion s(prog.path(), "ESTA-PC");
        ASSERT_TRUE(s.agregarCliente(cliente("A", "20-12345678-6"), false).ok());
        s.sinCliente();
    }
    const QDir anio(prog.file("1/2024"));
    for (int ronda = 0; ronda < 20; ++ronda) {
        for (const char* indice : {"configen.cdx", "asitipo.cdx", "movitipo.cdx"})
            ASSERT_TRUE(QFile::remove(anio.filePath(indice))) << indice;
        std::unique_ptr<QProcess> terminales[2];
        for (int i = 0; i < 2; ++i) {
            auto& p = terminales[i];
            p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("NUMEROVA_TERMINAL", QString("PC-%1").arg(i));
            p->setProcessEnvironment(env);
            p->start(CLIENTES_CHILD, {prog.path(), "1", "espera"});
            ASSERT_TRUE(p->waitForReadyRead(30000));
            ASSERT_EQ(p->readLine().trimmed(), "espera");
        }
        for (auto& p : terminales) p->write("\n");
        for (auto& p : terminales) EXPECT_TRUE(p->waitForBytesWritten(30000));
        for (int i = 0; i < 2; ++i) {
            auto& p = terminales[i];
            while (!p->canReadLine() && p->waitForReadyRead(30000)) {
            }
            EXPECT_EQ(p->readLine().trimmed(), QString("listo PC-%1").arg(i))
                << "round " << ronda << ": " << p->readAllStandardError().toStdString();
        }
        for (auto& p : terminales) {
            if (p->state() == QProcess::NotRunning) continue;
            p->write("fin\n");
            p->closeWriteChannel();
            EXPECT_TRUE(p->waitForFinished(30000));
        }
        for (const char* indice : {"configen.cdx", "asitipo.cdx", "movitipo.cdx"})
            EXPECT_TRUE(QFile::exists(anio.filePath(indice))) << indice;
    }
}

// The lock file sits in the client's folder, which the group writes: a link
// (pointing where nothing is yet), a FIFO or a folder under its name is never
// opened through nor used, and nothing is made outside the folder.
TEST(EnUso, ALockFileNameHoldingSomethingElseIsNeverUsed) {
    using namespace intrusos;
    for (Cosa cosa : kCosas) {
        SCOPED_TRACE(intrusos::nombre(cosa));
        QTemporaryDir cliente;
        Ajeno ajeno;
        const QString lck = enuso::archivoBloqueo(cliente.path());
        const QString fuera = ajeno.casa.filePath("creado");
        if (cosa == Cosa::Enlace) {
            ASSERT_EQ(::symlink(nativo(fuera).constData(), nativo(lck).constData()), 0);
        } else {
            ASSERT_TRUE(plantar(cosa, lck, ajeno));
        }
        enuso::BloqueoCliente b;
        EXPECT_FALSE(b.compartir(cliente.path()));
        EXPECT_FALSE(QFileInfo::exists(fuera));
        EXPECT_EQ(ajeno.cambio().toStdString(), "");
        EXPECT_EQ(tipo(lck), tipoDe(cosa));
    }
    // A folder without one gets its own, the group's in a group folder.
    CarpetaDeGrupo grupo;
    enuso::BloqueoCliente b;
    EXPECT_TRUE(b.compartir(grupo.ruta()));
    EXPECT_EQ(permisos(enuso::archivoBloqueo(grupo.ruta())), mode_t(0664));
}

// A table another workstation holds open exclusively (a plain holder, not our
// engine) is told as busy when a client is selected, never as a client without
// years or one that does not exist; once it lets go the selection goes through.
TEST(EnUso, ATableHeldElsewhereIsToldAsBusyWhenAClientIsSelected) {
    testsupport::ProgramFolder prog;
    prog.addClient(1, "A", "Cliente A", 111220, {2024});
    struct Case {
        const char* tabla;
        const char* mensaje;
    };
    const Case cases[] = {
        {"1/periodo.dbf", "La tabla periodo está en uso en otra terminal."},
        {"usuario.dbf", "La tabla usuario está en uso en otra terminal."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tabla);
        testsupport::Retenedor otra(RETENEDOR_PY);
        ASSERT_TRUE(otra.hold(prog.file(c.tabla), "abierta"));
        Sesion s(prog.path(), "ESTA-PC");
        QString dicho;
        try {
            dicho = s.seleccionarCliente(1).error;
        } catch (const engine::AppError& e) {
            // Where the selection cannot go on, the handler's retryable error
            // carries the same words.
            dicho = e.description;
            EXPECT_TRUE(e.canRetry);
        }
        EXPECT_EQ(dicho, QString::fromUtf8(c.mensaje));
        EXPECT_EQ(s.nCurCli, 0);
        otra.release();
        EXPECT_TRUE(s.seleccionarCliente(1).ok());
        EXPECT_EQ(s.nCurCli, 1);
        s.sinCliente();
    }
}
