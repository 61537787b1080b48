// The clients' write paths killed before each of their writes in turn: saving a
// new client with its first year, opening the next year, the wizard's
// modification, removing a client and the settings page's save. After every kill
// the next workstation finds the clients whole (before or after the change),
// every table and year passes the developer tool's checks, and the same change
// can be made again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <algorithm>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "cambios.h"
#include "chart.h"
#include "configuracion.h"
#include "dbserver.h"
#include "cortes.h"
#include "dbfread.h"
#include "programfolder.h"
#include "sesion.h"
#include "testsupport.h"

using testsupport::cortes::filas;

namespace {

// The folder every kill test starts from: one client with its 2024, and the
// counter of clients at 1, so the next client takes id 2.
void unCliente(testsupport::ProgramFolder& base) {
    base.addClient(1, "ACME", "Acme SA", 111220, {2024});
    dbserver last(base.file("lastusu"));
    last.goTop();
    ASSERT_TRUE(last.Eof() ? last.Append() : last.RLock());
    last.set("ID", 1LL);
}

// The clients as a workstation sees them: usuario, each client's years with the
// tables of each year, the removed clients and the practice's settings.
// lastusu and config are left out: an id once taken stays taken, and the
// workstation's last client follows any selection.
QStringList estado(const QString& programa, QStringList* anios = nullptr) {
    // The folders of clients and years: none left behind by a change that died.
    const auto carpetas = [](const QString& d) {
        return QDir(d).entryList({"[0-9]*"}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name).join(',');
    };
    QStringList out = filas(QDir(programa).filePath("usuario.dbf"));
    out << "clientes: " + carpetas(programa);
    out << filas(QDir(programa).filePath("datos.dbf"));
    // When a client was removed is the clock's, not the change's.
    out << filas(QDir(programa).filePath("papelera/papelera.dbf"))
               .replaceInStrings(QRegularExpression("\\|(FECHA|HORA)ELIMI=[^|]*"), "");
    out << "papelera: " + QDir(QDir(programa).filePath("papelera")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).join(',');
    Sesion s(programa, "PC-OTRA");
    for (const clientes::FilaCliente& c : s.clientes().listar()) {
        const QString cliente = s.clientes().carpetaCliente(c.id);
        // Every row of periodo counts as a year for the wizard: none left blank.
        out << QString("cliente %1 cuenta %2 ejercicios").arg(c.id).arg(s.clientes().ficha(c.id)->periodos);
        // Which year is current follows every selection, not the change.
        out << QString("cliente %1: ").arg(c.id) + carpetas(cliente)
            << filas(QDir(cliente).filePath("periodo.dbf")).replaceInStrings(QRegularExpression("PERACTUAL=\\w+\\|"), "");
        ejercicios::Ejercicios e(programa, c.id);
        for (const ejercicios::Ejercicio& x : e.listar()) {
            const QString anio = e.carpeta(x.periodo);
            if (anios) *anios << anio;
            out << QString("anio %1: ").arg(x.periodo) +
                       QDir(anio).entryList({"*.dbf", "*.fpt"}, QDir::Files, QDir::Name).join(',');
            for (const char* t : {"configen", "planctas"}) out << filas(QDir(anio).filePath(QString(t) + ".dbf"));
        }
    }
    return out;
}

struct Caso {
    const char* op;
    // Makes the same change again after the kill: true when it was made.
    bool (*otraVez)(const QString& programa);
};

bool alta(const QString& programa) {
    Sesion s(programa, "PC-OTRA");
    altacliente::DatosCliente d;
    d.codigo = "NUEVO";
    d.nombre = "Cliente nuevo";
    d.cuit = "20-12345678-6";
    d.fechaIni = {2024, 7, 1};
    d.fechaFin = {2025, 6, 30};
    d.mascara = "1.1.1.01.00";
    const Resultado r = s.agregarCliente(d, true);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.ok();
}

bool ejercicio(const QString& programa) {
    Sesion s(programa, "PC-OTRA");
    if (!s.seleccionarCliente(1).ok()) return false;
    const Resultado r = s.nuevoEjercicio(s.proponerEjercicio());
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.ok();
}

bool modificar(const QString& programa) {
    Sesion s(programa, "PC-OTRA");
    auto f = s.clientes().ficha(1);
    if (!f) return false;
    f->datos.fechaIni = {2024, 7, 1};
    f->datos.fechaFin = {2025, 6, 30};
    const Resultado r = s.modificarCliente(1, f->datos);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.ok();
}

bool eliminar(const QString& programa) {
    Sesion s(programa, "PC-OTRA");
    const Resultado r = s.eliminarCliente(1);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.ok();
}

bool config(const QString& programa) {
    configuracion::Eleccion e;
    e.desde = "1.0.0.00.00";
    const Resultado r = configuracion::guardar(programa, 1, 2024, e);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.ok();
}

class Cortes : public ::testing::TestWithParam<Caso> {};

TEST_P(Cortes, EveryKillLeavesTheClientsWholeAndTheChangeRepeatable) {
    const Caso caso = GetParam();
    testsupport::ProgramFolder base;
    ASSERT_NO_FATAL_FAILURE(unCliente(base));
    const QStringList antes = estado(base.path());

    QTemporaryDir fin;
    ASSERT_TRUE(testsupport::copyTree(base.path(), fin.path()));
    const testsupport::KilledRun entero = testsupport::runKilledAt(ESCRITOR_CHILD, {fin.path(), caso.op}, 0);
    ASSERT_EQ(entero.exitCode, 0) << entero.err.constData();
    QStringList aniosFin;
    const QStringList despues = estado(fin.path(), &aniosFin);
    ASSERT_NE(antes, despues);
    // What the change wrote, as another program reads it: the same rows that are
    // not blank (free).
    for (const QString& carpeta : QStringList{fin.path()} + aniosFin)
        for (const QString& dbf : testsupport::cortes::tablas(carpeta)) {
            int llenas = 0;
            for (const QJsonValue& r : testsupport::dbfread::records(dbf)) {
                const QJsonObject o = r.toObject();
                llenas += std::any_of(o.begin(), o.end(), [](const QJsonValue& v) {
                    return !(v.isNull() || v == QJsonValue("") || v == QJsonValue(0) || v == QJsonValue(false));
                });
            }
            EXPECT_EQ(llenas, filas(dbf).size()) << dbf.toStdString();
        }

    int cortes = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        const testsupport::KilledRun k = testsupport::runKilledAt(ESCRITOR_CHILD, {dir.path(), caso.op}, n, dir.path());
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            break;
        }
        ++cortes;
        SCOPED_TRACE(QString("%1 cut at %2").arg(caso.op).arg(n).toStdString());
        // A workstation that completes what the writer left is killed too, at
        // each of its writes in turn, each time from what the previous cut left.
        if (!testsupport::cortes::pendientes(dir.path()).isEmpty())
            for (int m = 1;; ++m) {
                const testsupport::KilledRun c =
                    testsupport::runKilledAt(ESCRITOR_CHILD, {dir.path(), "seleccionar"}, m, dir.path());
                if (!c.killed) {
                    EXPECT_EQ(c.exitCode, 0) << c.err.constData();
                    break;
                }
            }
        // The next workstation lists the clients and selects each one.
        QStringList carpetas{dir.path()};
        {
            Sesion s(dir.path(), "PC-OTRA");
            for (const clientes::FilaCliente& c : s.clientes().listar()) {
                carpetas << s.clientes().carpetaCliente(c.id);
                const Resultado r = s.seleccionarCliente(c.id);
                EXPECT_TRUE(r.ok()) << c.id << ": " << r.error.toStdString();
            }
            s.sinCliente();
            // The next client saved opens lastusu; config follows every selection.
            filas(QDir(dir.path()).filePath("lastusu.dbf"));
        }
        QStringList anios;
        const QStringList ahora = estado(dir.path(), &anios);
        EXPECT_TRUE(ahora == antes || ahora == despues)
            << "against before:\n" << testsupport::cortes::diferencia(antes, ahora).toStdString()
            << "against after:\n" << testsupport::cortes::diferencia(despues, ahora).toStdString();
        QStringList problemas = testsupport::cortes::revisar(NUMEROVA_DB, carpetas + anios, anios);
        problemas += testsupport::cortes::pendientes(dir.path());
        EXPECT_TRUE(problemas.isEmpty()) << problemas.join('\n').toStdString();
        if (ahora == antes) {
            EXPECT_TRUE(caso.otraVez(dir.path()));
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(cortes, 2);
}

const Caso kCasos[] = {
    {"alta", alta}, {"ejercicio", ejercicio}, {"modificar", modificar}, {"eliminar", eliminar}, {"config", config},
};

INSTANTIATE_TEST_SUITE_P(Clientes, Cortes, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.op); });

// A save that is refused half-way (a template missing) removes what it built and
// leaves no record behind: one left would remove, at the next change, a folder
// of that name made meanwhile (the year's, when a modification moves it there).
TEST(Cortes, ARefusedChangeLeavesNoRecordToUndoLater) {
    const struct {
        const char* op;
        const char* carpeta;  // what the refused change would have made
    } casos[] = {{"alta", "2"}, {"ejercicio", "1/2025"}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.op);
        testsupport::ProgramFolder prog;
        prog.addClient(1, "ACME", "Acme SA", 111220, {2024});
        {
            dbserver last(prog.file("lastusu"));
            last.goTop();
            ASSERT_TRUE(last.Eof() ? last.Append() : last.RLock());
            last.set("ID", 1LL);
        }
        ASSERT_TRUE(QFile::remove(prog.file("0/balance.dbf")));
        const testsupport::KilledRun r = testsupport::runKilledAt(ESCRITOR_CHILD, {prog.path(), c.op}, 0);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(QString::fromLocal8Bit(r.err).contains("balance.dbf")) << r.err.constData();
        EXPECT_FALSE(QFileInfo::exists(prog.file(c.carpeta)));
        EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
    }
}


// An opening of the next year killed just after it put down its record, before
// the year's folder was made: the record removes a folder of that name. A
// modification that moves the client's only year to that name must not let the
// next selection remove the moved year with all its tables.
TEST(Cortes, AYearMovedWhereADeadOpeningWasToBuildStaysWhole) {
    testsupport::ProgramFolder prog;
    prog.addClient(1, "ACME", "Acme SA", 111220, {2024});
    const QString cliente = prog.file("1");
    cambios::EnCurso(prog.path(), cliente, "periodo").escribir({{"1/2025"}, {}, {}});
    ASSERT_FALSE(QFileInfo::exists(prog.file("1/2025")));

    EXPECT_TRUE(modificar(prog.path()));
    ASSERT_TRUE(QFileInfo::exists(prog.file("1/2025/planctas.dbf")));
    Sesion s(prog.path(), "PC-OTRA");
    const Resultado r = s.seleccionarCliente(1);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(prog.file("1/2025/planctas.dbf")));
    EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
}


// The settings' save writes the practice's page type and the client's points
// flag besides the year's own settings. A save killed at any write, then a save
// from another year, then the dead save's year selected: the later save's values
// stand, not the dead one's redone over them.
TEST(Cortes, ADeadSettingsSaveNeverUndoesALaterOneOfAnotherYear) {
    testsupport::ProgramFolder base;
    base.addClient(1, "ACME", "Acme SA", 111220, {2024, 2025});
    int cortes = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        const testsupport::KilledRun k = testsupport::runKilledAt(ESCRITOR_CHILD, {dir.path(), "config"}, n, dir.path());
        if (!k.killed) break;
        ++cortes;
        SCOPED_TRACE(QString("cut at %1").arg(n).toStdString());

        configuracion::Eleccion e;  // the child saves page type 2 and no points
        e.desde = "1.0.0.00.00";
        e.tipoHoja = 1;
        e.sinPuntos = false;
        const Resultado r = configuracion::guardar(dir.path(), 1, 2025, e);
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        {
            Sesion s(dir.path(), "PC-OTRA");
            ASSERT_TRUE(s.seleccionarCliente(1).ok());
            ASSERT_TRUE(s.seleccionarPeriodo(2024).ok());
        }
        const QStringList datos = filas(QDir(dir.path()).filePath("datos.dbf"));
        EXPECT_TRUE(datos.join('\n').contains("TIPOHOJA=1")) << datos.join('\n').toStdString();
        const QStringList usuario = filas(QDir(dir.path()).filePath("usuario.dbf"));
        EXPECT_TRUE(usuario.join('\n').contains("LSINPUNTOS=false")) << usuario.join('\n').toStdString();
        EXPECT_EQ(testsupport::cortes::pendientes(dir.path()), QStringList());
        if (HasFailure()) break;
    }
    EXPECT_GT(cortes, 2);
}


// A change of the chart killed after its record: an account's code, and the
// year's settings that named it, still to be written. The settings page and its
// save come first: the page shows the chart as it will be, and a setting the
// user then saves is not overwritten when the chart is next shown.
TEST(Cortes, TheSettingsPageFinishesADeadChangeOfTheChartFirst) {
    testsupport::ProgramFolder prog;
    prog.addClient(1, "ACME", "Acme SA", 111220, {2024});
    const QString anio = prog.file("1/2024");
    ASSERT_TRUE(testsupport::cortes::codigoCortado(anio, "CTAAJUSTE", false));

    const configuracion::Pagina pagina = configuracion::leer(prog.path(), 1, 2024);
    QStringList imputables;
    for (const configuracion::Cuenta& c : pagina.imputables) imputables << c.codigo;
    EXPECT_TRUE(imputables.contains("1.1.1.01.09")) << imputables.join(',').toStdString();
    EXPECT_FALSE(imputables.contains("1.1.1.01.03"));
    EXPECT_EQ(pagina.ajuste, QString("1.1.1.01.09"));

    configuracion::Eleccion e;
    e.desde = "1.0.0.00.00";
    e.ajuste = "1.1.1.01.01";
    ASSERT_TRUE(configuracion::guardar(prog.path(), 1, 2024, e).ok());
    accounts::Chart(anio, "111220").cuentas();
    EXPECT_TRUE(filas(QDir(anio).filePath("configen.dbf")).join('\n').contains("CTAAJUSTE=1.1.1.01.01"))
        << filas(QDir(anio).filePath("configen.dbf")).join('\n').toStdString();
    EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
}


// A change of the chart killed half-way in the newest year: an account's new
// code written, the setting that named it not yet. The next year copies that
// year's chart and settings, so it copies them as the change leaves them, never
// a setting naming an account its chart does not have.
TEST(Cortes, ANewYearCopiesTheChartAsADeadChangeOfItLeavesIt) {
    testsupport::ProgramFolder prog;
    prog.addClient(1, "ACME", "Acme SA", 111220, {2024});
    ASSERT_TRUE(testsupport::cortes::codigoCortado(prog.file("1/2024"), "CTAAJUSTE", true));

    Sesion s(prog.path(), "PC-OTRA");
    ASSERT_TRUE(s.seleccionarCliente(1).ok());
    const Resultado r = s.nuevoEjercicio(s.proponerEjercicio());
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    const QString nuevo = prog.file("1/2025");
    EXPECT_TRUE(filas(QDir(nuevo).filePath("planctas.dbf")).join('\n').contains("CODIGO=1.1.1.01.09|"));
    EXPECT_TRUE(filas(QDir(nuevo).filePath("configen.dbf")).join('\n').contains("CTAAJUSTE=1.1.1.01.09"))
        << filas(QDir(nuevo).filePath("configen.dbf")).join('\n').toStdString();
    EXPECT_EQ(testsupport::cortes::pendientes(prog.path()), QStringList());
}


// Two members of a group that shares the program folder, each with a user id of
// their own (needs root to switch to them).
const uid_t kUnMiembro = 64101, kOtroMiembro = 64102;
const gid_t kGrupo = 64100;

// The writer run as the member `uid` under `mascara`, killed at its write `corte`.
testsupport::KilledRun como(uid_t uid, const char* mascara, const QString& programa, const QStringList& op, int corte) {
    const QString sh = QString("umask %1 && exec setpriv --reuid=%2 --regid=%3 --clear-groups \"$@\"")
                           .arg(mascara)
                           .arg(uid)
                           .arg(kGrupo);
    return testsupport::runKilledAt("/bin/sh", QStringList{"-c", sh, "sh", ESCRITOR_CHILD, programa} + op, corte,
                                    programa);
}

// The folder as a group shares it: every file the group's to write, every folder
// setgid.
bool compartir(const QString& ruta) {
    const QFileInfo fi(ruta);
    const QByteArray n = QFile::encodeName(ruta);
    if (::chown(n.constData(), 0, kGrupo) != 0 || ::chmod(n.constData(), fi.isDir() ? 02775 : 0664) != 0) return false;
    if (fi.isDir())
        for (const QString& e : QDir(ruta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!compartir(QDir(ruta).filePath(e))) return false;
    return true;
}

// A copy of `base` shared by the group, in `raiz` (listed by its owner only, as a
// share's parent is); `sinRedo`: without its redo files, which the first member
// to write a table then makes. Empty when it could not be made.
QString compartida(const QTemporaryDir& raiz, const QString& base, bool sinRedo) {
    const QString programa = QDir(raiz.path()).filePath("programa");
    if (::chmod(QFile::encodeName(raiz.path()).constData(), 0711) != 0 || !testsupport::copyTree(base, programa))
        return {};
    QDirIterator rdo(programa, {"*.rdo"}, QDir::Files, QDirIterator::Subdirectories);
    while (sinRedo && rdo.hasNext())
        if (!QFile::remove(rdo.next())) return {};
    return compartir(programa) ? programa : QString();
}

// A group-shared program folder (setgid folders, the group's umask 002): a
// change left by one member's workstation, killed half-way with its record and
// an armed redo file it made, is completed by the next member who opens the
// folder.
TEST(Cortes, AChangeLeftByOneMemberOfTheGroupIsCompletedByAnother) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user ids";
    // A redo file armed (state byte 1) that the first member made.
    const auto redoArmado = [&](const QString& programa) {
        QDirIterator it(programa, {"*.rdo"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            QFile rdo(f);
            struct stat st {};
            if (::stat(QFile::encodeName(f).constData(), &st) == 0 && st.st_uid == kUnMiembro &&
                rdo.open(QIODevice::ReadOnly) && rdo.read(5).mid(4) == QByteArray(1, 1))
                return true;
        }
        return false;
    };

    testsupport::ProgramFolder base;
    ASSERT_NO_FATAL_FAILURE(unCliente(base));
    const QStringList antes = estado(base.path());
    // A change that moves a year folder, and one that builds a client's folders.
    for (const char* op : {"modificar", "alta"}) {
        SCOPED_TRACE(op);
        QTemporaryDir fin;
        ASSERT_TRUE(testsupport::copyTree(base.path(), fin.path()));
        ASSERT_EQ(testsupport::runKilledAt(ESCRITOR_CHILD, {fin.path(), op}, 0).exitCode, 0);
        const QStringList despues = estado(fin.path());

        bool hallado = false;
        for (int n = 1; !hallado; ++n) {
            QTemporaryDir raiz;
            const QString programa = compartida(raiz, base.path(), true);
            ASSERT_FALSE(programa.isEmpty());
            const testsupport::KilledRun a = como(kUnMiembro, "002", programa, {op}, n);
            ASSERT_TRUE(a.killed) << "no cut left a record with an armed redo file: " << a.err.constData();
            if (testsupport::cortes::pendientes(programa).isEmpty() || !redoArmado(programa)) continue;
            hallado = true;
            SCOPED_TRACE(QString("cut at %1").arg(n).toStdString());

            const testsupport::KilledRun b = como(kOtroMiembro, "002", programa, {"seleccionar"}, 0);
            EXPECT_FALSE(b.killed);
            EXPECT_EQ(b.exitCode, 0) << b.err.constData();
            EXPECT_EQ(testsupport::cortes::pendientes(programa), QStringList());
            const QStringList ahora = estado(programa);
            EXPECT_TRUE(ahora == antes || ahora == despues)
                << "against before:\n" << testsupport::cortes::diferencia(antes, ahora).toStdString()
                << "against after:\n" << testsupport::cortes::diferencia(despues, ahora).toStdString();
        }
    }
}


// The same folder with members who keep Debian's umask 022: what one member makes
// there stays the group's to write, or the next member cannot open it. The first
// makes a client, then dies opening its next year; the second selects that client,
// which completes the year, and rebuilds its indexes, each file written over one
// of the group's keeping the group's write.
TEST(Cortes, WhatAMemberMakesStaysTheGroupsWhateverTheUmask) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user ids";
    testsupport::ProgramFolder base;
    ASSERT_NO_FATAL_FAILURE(unCliente(base));
    // Every file and folder the group's to write, folders setgid.
    const auto ajenos = [](const QString& programa) {
        QStringList fuera;
        QDirIterator it(programa, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(f).constData(), &st) != 0 || st.st_gid != kGrupo ||
                (st.st_mode & 07777) != (S_ISDIR(st.st_mode) ? 02775 : 0664))
                fuera << QString("%1 %2").arg(QString::number(st.st_mode & 07777, 8), f.mid(programa.size() + 1));
        }
        return fuera;
    };
    bool hallado = false;
    for (int n = 1; !hallado; ++n) {
        QTemporaryDir raiz;
        const QString programa = compartida(raiz, base.path(), false);
        ASSERT_FALSE(programa.isEmpty());
        const testsupport::KilledRun alta = como(kUnMiembro, "022", programa, {"alta"}, 0);
        ASSERT_FALSE(alta.killed);
        ASSERT_EQ(alta.exitCode, 0) << alta.err.constData();
        const testsupport::KilledRun a = como(kUnMiembro, "022", programa, {"ejercicio", "2"}, n);
        ASSERT_TRUE(a.killed) << "no cut left the next year half-made: " << a.err.constData();
        if (testsupport::cortes::pendientes(programa).isEmpty()) continue;
        hallado = true;
        SCOPED_TRACE(QString("cut at %1").arg(n).toStdString());

        const testsupport::KilledRun b = como(kOtroMiembro, "022", programa, {"seleccionar"}, 0);
        EXPECT_FALSE(b.killed);
        EXPECT_EQ(b.exitCode, 0) << b.err.constData();
        EXPECT_EQ(testsupport::cortes::pendientes(programa), QStringList());
        const testsupport::KilledRun c = como(kOtroMiembro, "022", programa, {"reorganizar", "2"}, 0);
        EXPECT_FALSE(c.killed);
        EXPECT_EQ(c.exitCode, 0) << c.err.constData();
        EXPECT_EQ(ajenos(programa), QStringList());
        // The indexes the second member rebuilt are among them.
        int rehechos = 0;
        QDirIterator cdx(QDir(programa).filePath("2"), {"*.cdx"}, QDir::Files, QDirIterator::Subdirectories);
        while (cdx.hasNext()) {
            struct stat st {};
            rehechos += ::stat(QFile::encodeName(cdx.next()).constData(), &st) == 0 && st.st_uid == kOtroMiembro;
        }
        EXPECT_GT(rehechos, 0);
    }
}


// A client folder one member copied into the group's folder keeping its modes
// (cp -a: folders 2755, files 644, that member's own group), with a link to a file
// of that member's outside the program folder and a FIFO planted in it by
// someone. Selected by its owner under umask 022, it is given back to the group,
// the link and what it points at left as they are, and what the owner makes there
// next is the group's too. Selected first by another member, the selection stops
// before any table, with a message naming the owner and the command that
// repairs it, which lets the other member in once an administrator runs it.
TEST(Cortes, AClientFolderCopiedInByOneMemberIsTheGroupsBeforeAnyTableOpens) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch user ids";
    const gid_t kSuGrupo = 64103;
    testsupport::ProgramFolder base;
    ASSERT_NO_FATAL_FAILURE(unCliente(base));
    // Files and folders of `programa` not the group's to write, links and FIFOs aside.
    const auto ajenos = [&](const QString& programa) {
        QStringList fuera;
        QDirIterator it(programa, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            struct stat st {};
            if (::lstat(QFile::encodeName(f).constData(), &st) != 0) fuera << f;
            else if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) &&
                     (st.st_gid != kGrupo || (st.st_mode & 07777) != (S_ISDIR(st.st_mode) ? 02775 : 0664)))
                fuera << QString("%1 %2").arg(QString::number(st.st_mode & 07777, 8), f.mid(programa.size() + 1));
        }
        return fuera;
    };
    const auto listado = [](const QString& carpeta) {
        QStringList l;
        QDirIterator it(carpeta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            struct stat st {};
            ::lstat(QFile::encodeName(f).constData(), &st);
            l << QString("%1 %2 %3 %4").arg(f).arg(st.st_mode, 0, 8).arg(st.st_uid).arg(st.st_gid);
        }
        l.sort();
        return l;
    };
    // chown and chmod on each name, links left alone (lchown is never asked).
    std::function<bool(const QString&)> copiadaConCpA = [&](const QString& ruta) {
        struct stat st {};
        const QByteArray n = QFile::encodeName(ruta);
        if (::lstat(n.constData(), &st) != 0) return false;
        if (::chown(n.constData(), kUnMiembro, kSuGrupo) != 0 ||
            ::chmod(n.constData(), S_ISDIR(st.st_mode) ? 02755 : 0644) != 0)
            return false;
        if (S_ISDIR(st.st_mode))
            for (const QString& e : QDir(ruta).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
                if (!copiadaConCpA(QDir(ruta).filePath(e))) return false;
        return true;
    };

    for (const bool primeroElDueno : {true, false}) {
        SCOPED_TRACE(primeroElDueno ? "selected by its owner" : "selected by another member");
        QTemporaryDir raiz;
        const QString programa = compartida(raiz, base.path(), false);
        ASSERT_FALSE(programa.isEmpty());
        const QString cliente = QDir(programa).filePath("1");
        ASSERT_TRUE(copiadaConCpA(cliente));
        // The owner's file outside the program folder that a link in the client points at.
        const QString suyo = QDir(raiz.path()).filePath("privado.txt");
        testsupport::writeFile(suyo, "privado");
        ASSERT_EQ(::chown(QFile::encodeName(suyo).constData(), kUnMiembro, kSuGrupo), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(suyo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(suyo, QDir(cliente).filePath("enlace")));
        ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(cliente).filePath("tubo")).constData(), 0644), 0);
        const QStringList antes = listado(cliente);

        if (primeroElDueno) {
            const testsupport::KilledRun a = como(kUnMiembro, "022", programa, {"seleccionar"}, 0);
            ASSERT_EQ(a.exitCode, 0) << a.err.constData();
            EXPECT_EQ(ajenos(programa), QStringList());
            const testsupport::KilledRun nuevo = como(kUnMiembro, "022", programa, {"ejercicio"}, 0);
            ASSERT_EQ(nuevo.exitCode, 0) << nuevo.err.constData();
            EXPECT_EQ(ajenos(programa), QStringList());
        } else {
            const testsupport::KilledRun b = como(kOtroMiembro, "022", programa, {"seleccionar"}, 0);
            EXPECT_EQ(b.exitCode, 1) << b.err.constData();
            const QString err = QString::fromLocal8Bit(b.err);
            EXPECT_TRUE(err.contains("El cliente no se abre")) << b.err.constData();
            EXPECT_FALSE(err.contains("DBF")) << b.err.constData();
            EXPECT_TRUE(err.contains(QString("de %1").arg(kUnMiembro))) << b.err.constData();
            // Nothing made or changed in the client: no index, no lock file.
            EXPECT_EQ(listado(cliente), antes);
            // The command, on a line of its own, run by an administrator (the link
            // and the FIFO are not the owner's to change).
            const QStringList lineas = err.split('\n').filter(QRegularExpression("^chgrp -R "));
            ASSERT_EQ(lineas.size(), 1) << b.err.constData();
            const QString cmd = lineas.first();
            QProcess sh;
            sh.start("/bin/sh", {"-c", cmd});
            ASSERT_TRUE(sh.waitForFinished(60000));
            ASSERT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().constData();
            EXPECT_EQ(ajenos(programa), QStringList());
            const testsupport::KilledRun otra = como(kOtroMiembro, "022", programa, {"seleccionar"}, 0);
            EXPECT_EQ(otra.exitCode, 0) << otra.err.constData();
        }
        // The link and the owner's file it points at are as they were.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(suyo).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_gid, kSuGrupo);
        EXPECT_EQ(testsupport::readFile(suyo), QByteArray("privado"));
        EXPECT_EQ(QFile::symLinkTarget(QDir(cliente).filePath("enlace")), suyo);
    }
}


// A journal save killed half-way: the client's selection makes its year current,
// and finds the year as a click on the year does, the save undone or finished,
// whether the client is taken at start or clicked in the list.
TEST(Cortes, SelectingTheClientRecoversASaveKilledHalfWay) {
    testsupport::ProgramFolder base;
    base.addClient(1, "ACME", "Acme SA", 111220, {2024});
    const struct {
        const char* como;
        int id;  // 0: the workstation's stored client, as at start
    } caminos[] = {{"at start", 0}, {"clicked", 1}};
    int mitades = 0;
    for (int n = 1;; ++n) {
        QTemporaryDir cortado;
        ASSERT_TRUE(testsupport::copyTree(base.path(), cortado.path()));
        const testsupport::KilledRun k = testsupport::runKilledAt(ESCRITOR_CHILD, {cortado.path(), "asiento"}, n);
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            break;
        }
        if (testsupport::cortes::pendientes(cortado.path()).isEmpty()) continue;
        ++mitades;
        for (const auto& c : caminos) {
            SCOPED_TRACE(QString("cut at %1, client selected %2").arg(n).arg(c.como).toStdString());
            QTemporaryDir dir;
            ASSERT_TRUE(testsupport::copyTree(cortado.path(), dir.path()));
            {
                Sesion s(dir.path(), "PC-OTRA");
                const Resultado r = s.seleccionarCliente(c.id);
                ASSERT_TRUE(r.ok()) << r.error.toStdString();
                s.sinCliente();
            }
            EXPECT_EQ(testsupport::cortes::pendientes(dir.path()), QStringList());
            const QString anio = QDir(dir.path()).filePath("1/2024");
            EXPECT_EQ(testsupport::cortes::revisar(NUMEROVA_DB, {}, {anio}), QStringList());
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(mitades, 2);
}


}  // namespace
