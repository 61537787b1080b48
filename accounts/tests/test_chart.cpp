// Changes to a year's chart on a program folder with one client of mask 111220
// and the shipped chart: adding top-level accounts and sub-accounts, renaming,
// aliases, deleting, the add-account dialog's save, and what another workstation's
// locks do to each. The chart is read back with dbfread at the end of a scenario.
#include "chart.h"
#include "chartrules.h"
#include "dbfread.h"
#include "programfolder.h"
#include "tablas.h"
#include "accountcodes.h"

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

#include "engine/error.h"
#include "engine/locks.h"
#include "engine/table.h"
#include "engine/tableindex.h"

#include "lock_holder.h"

using namespace accounts;
using namespace tablas;
using testsupport::ProgramFolder;

namespace {

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPacienciaBloqueo(0);
        folder.addClient(1, "A1", "Alfa SA", 111220, {2024});
    }
    QString year() const { return folder.yearFolder(1, 2024); }
    Chart chart() const { return Chart(year(), mascaraCliente(folder.path(), 1)); }

    void addLine(qint64 id, qint64 numero, const QString& cuenta) {
        dbserver asientos(year() + "/asientos", year() + "/asientos");
        ASSERT_TRUE(asientos.Append());
        asientos.set("ID", id);
        asientos.set("NUMERO", numero);
        dbserver lineas(year() + "/asimovim", year() + "/asimovim");
        ASSERT_TRUE(lineas.Append());
        lineas.set("ID", id);
        lineas.set("ITEM", qlonglong(1));
        lineas.set("CUENTA", cuenta);
    }
    void addTemplateLine(qint64 movimiento, const QString& cuenta) {
        dbserver lineas(year() + "/movitipo", year() + "/movitipo");
        ASSERT_TRUE(lineas.Append());
        lineas.set("MOVIMIENTO", movimiento);
        lineas.set("ITEM", qlonglong(1));
        lineas.set("CUENTA", cuenta);
    }
    quint32 rows() {
        dbserver plan(year() + "/planctas", year() + "/planctas");
        return plan.RecCount();
    }
    QString configen(const char* field) {
        dbserver c(year() + "/configen", year() + "/configen");
        c.goTop();
        return texto(c.get(field));
    }

    // Every account's NIVEL and SUBCUENTAS against its code and its chart, and no
    // alias twice, as an independent reader sees the file.
    void expectSoundChart() {
        const QStringList lines = testsupport::dbfread::rows(
            year() + "/planctas.dbf", {"CODIGO", "NIVEL", "SUBCUENTAS", "ALIAS"});
        QMap<QString, QStringList> byCode;
        QHash<QString, int> children;
        QHash<QString, QString> aliasOwner;
        for (const QString& line : lines) {
            QStringList v = line.split('|');
            for (QString& s : v) s = s.section('=', 1);
            for (int i = 1; i < v.size(); ++i)
                if (v[i].isEmpty()) v[i] = "0";  // a blank number reads as none
            if (v[0].isEmpty()) {
                EXPECT_EQ(v.mid(1), QStringList({"0", "0", "0"})) << "a blank row keeps nothing";
                continue;
            }
            EXPECT_FALSE(byCode.contains(v[0])) << v[0].toStdString() << " twice";
            byCode[v[0]] = v;
            const QString parent = codigoMadre(v[0]);
            if (!parent.isNull()) ++children[parent];
            if (v[3] != "0") {
                EXPECT_FALSE(aliasOwner.contains(v[3])) << "alias " << v[3].toStdString() << " twice";
                aliasOwner[v[3]] = v[0];
            }
        }
        for (auto it = byCode.begin(); it != byCode.end(); ++it) {
            const QString& code = it.key();
            const QString parent = codigoMadre(code);
            if (!parent.isNull()) {
                EXPECT_TRUE(byCode.contains(parent)) << code.toStdString() << " has no parent";
            }
            const int level = accountcodes::profundidadMadre(code, accountcodes::anchos("111220")) + 1;
            EXPECT_EQ(it.value()[1].toInt(), level) << code.toStdString();
            EXPECT_EQ(it.value()[2].toInt(), children.value(code)) << code.toStdString();
            if (children.value(code) > 0) {
                EXPECT_EQ(it.value()[3], "0") << code.toStdString();
            }
        }
    }

    ProgramFolder folder;
};

TEST_F(ChartTest, AddRenameAliasAndDeleteKeepTheChartSound) {
    Chart c = chart();
    ASSERT_EQ(c.mascara(), "111220");

    // The shipped chart uses 1 to 5 at the top.
    Cambio top = c.agregarCuentaSuperior();
    ASSERT_TRUE(top) << top.error.toStdString();
    EXPECT_EQ(top.codigo, "6.0.0.00.00");
    EXPECT_EQ(c.cuenta("6.0.0.00.00").nivel, 1);

    // A postable account with an alias hands it to its first sub-account only.
    EXPECT_EQ(c.cambiarAlias("6.0.0.00.00", 7).error, "Ya existe una cuenta con el alias 7");
    ASSERT_TRUE(c.cambiarAlias("6.0.0.00.00", 500));
    Cambio first = c.agregarSubcuenta("6.0.0.00.00");
    ASSERT_TRUE(first) << first.error.toStdString();
    EXPECT_EQ(first.codigo, "6.1.0.00.00");
    EXPECT_EQ(first.alias, 500);
    Cambio second = c.agregarSubcuenta("6.0.0.00.00");
    EXPECT_EQ(second.codigo, "6.2.0.00.00");
    EXPECT_EQ(second.alias, 0);
    Cuenta parent = c.cuenta("6.0.0.00.00");
    EXPECT_EQ(parent.alias, 0);
    EXPECT_EQ(parent.subcuentas, 2);
    EXPECT_EQ(c.cuenta("6.1.0.00.00").nivel, 2);
    EXPECT_EQ(c.cambiarAlias("6.0.0.00.00", 9).error,
              "La cuenta no puede tener alias ya que posee subcuentas");
    // The account's own alias again, and 0, are never refused.
    EXPECT_TRUE(c.cambiarAlias("6.1.0.00.00", 500));
    EXPECT_TRUE(c.cambiarAlias("6.2.0.00.00", 0));

    // Deeper down, below a sub-account of the shipped chart.
    Cambio deep = c.agregarSubcuenta("1.1.1.01.00");
    EXPECT_EQ(deep.codigo, "1.1.1.01.04");
    EXPECT_EQ(c.cuenta("1.1.1.01.00").subcuentas, 4);
    EXPECT_EQ(c.cuenta("1.1.1.01.04").nivel, 5);

    // Renames keep the parent and level; another account's code is refused.
    ASSERT_TRUE(c.cambiarCodigo("6.2.0.00.00", "6.5.0.00.00"));
    EXPECT_EQ(c.cambiarCodigo("6.5.0.00.00", "6.1.0.00.00").error, "Ya existe una cuenta con el código 6.1.0.00.00");
    EXPECT_TRUE(c.cambiarCodigo("6.5.0.00.00", "6.5.0.00.00"));
    EXPECT_FALSE(c.cambiarCodigo("6.5.0.00.00", "7.5.0.00.00"));
    EXPECT_EQ(c.cuenta("6.5.0.00.00").recno, c.cuenta("6.5.0.00.00").recno);
    EXPECT_EQ(c.cuenta("6.2.0.00.00").recno, 0u);
    // A name longer than the 30 characters typed is refused, never stored cut.
    ASSERT_TRUE(c.cambiarDetalle("6.5.0.00.00", "Cuenta de prueba con un nombre"));
    EXPECT_EQ(c.cambiarDetalle("6.5.0.00.00", "Cuenta de prueba con un nombre largo de más").error,
              "El nombre de la cuenta admite hasta 30 caracteres");
    EXPECT_EQ(c.cuenta("6.5.0.00.00").detalle, "Cuenta de prueba con un nombre");
    EXPECT_EQ(c.alta("6.6", QString(31, 'x'), 0).error, "El nombre de la cuenta admite hasta 30 caracteres");
    EXPECT_EQ(c.cuenta("6.6.0.00.00").recno, 0u);

    // Deleting lowers the parent's count back to postable.
    const quint32 before = rows();
    ASSERT_TRUE(c.eliminar("6.5.0.00.00"));
    EXPECT_EQ(c.cuenta("6.0.0.00.00").subcuentas, 1);
    ASSERT_TRUE(c.eliminar("6.1.0.00.00"));
    EXPECT_EQ(c.cuenta("6.0.0.00.00").subcuentas, 0);
    EXPECT_EQ(c.cuenta("6.1.0.00.00").recno, 0u);
    // A blank row is reused before one is appended.
    ASSERT_TRUE(c.agregarSubcuenta("6.0.0.00.00"));
    EXPECT_EQ(rows(), before);

    expectSoundChart();
}

TEST_F(ChartTest, RefusalsWriteNothing) {
    Chart c = chart();
    addLine(40, 17, "1.1.1.01.01");
    addLine(41, 18, "1.1.1.01.02");
    addTemplateLine(3, "1.1.1.01.02");
    addTemplateLine(4, "1.1.1.01.03");
    const QByteArray file = testsupport::readFile(year() + "/planctas.dbf");

    struct Case {
        std::function<Cambio()> op;
        const char* message;
    } cases[] = {
        {[&] { return c.eliminar("1.1.1.01.00"); },
         "No se puede modificar la cuenta porque la misma contiene subcuentas"},
        {[&] { return c.eliminar("1.1.1.01.01"); },
         "No se puede modificar la cuenta porque la misma está siendo utilizada en el asiento 17"},
        // Used by an entry and a template: the template's message when changing it,
        {[&] { return c.cambiarCodigo("1.1.1.01.02", "1.1.1.01.09"); },
         "No se puede modificar la cuenta porque la misma está siendo utilizada en el asiento tipo 3"},
        {[&] { return c.eliminar("1.1.1.01.03"); },
         "No se puede modificar la cuenta porque la misma está siendo utilizada en el asiento tipo 4"},
        // the entry's when adding below it.
        {[&] { return c.agregarSubcuenta("1.1.1.01.02"); },
         "La cuenta seleccionada no puede tener subcuentas"},  // level 5: the mask's last
        {[&] { return c.cambiarAlias("1.1.1.01.01", 2); }, "Ya existe una cuenta con el alias 2"},
        {[&] { return c.cambiarAlias("1.1.1.01.01", 1000); }, "El alias debe ser un número de hasta tres dígitos"},
        {[&] { return c.eliminar("9.0.0.00.00"); }, "La cuenta ya no existe en el plan de cuentas"},
        // A name with a character the tables lack, in place or in the add dialog.
        {[&] { return c.cambiarDetalle("1.1.1.01.01", QString::fromUtf8("Caja en €")); },
         "El nombre de la cuenta no admite el carácter € (U+20AC): cámbielo por otro"},
        {[&] { return c.alta("6.6", QString::fromUtf8("Deudores — varios"), 0); },
         "El nombre de la cuenta no admite el carácter — (U+2014): cámbielo por otro"},
    };
    for (const Case& k : cases) {
        const Cambio r = k.op();
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, QString::fromUtf8(k.message));
    }
    EXPECT_EQ(testsupport::readFile(year() + "/planctas.dbf"), file);
}

TEST_F(ChartTest, AddingBelowAnAccountInUseNamesTheEntryFirst) {
    Chart c = chart();
    ASSERT_TRUE(c.agregarCuentaSuperior());  // 6.0.0.00.00, postable
    addTemplateLine(8, "6.0.0.00.00");
    EXPECT_EQ(c.agregarSubcuenta("6.0.0.00.00").error,
              "No se puede crear subcuenta ya que la cuenta está siendo utilizada en el asiento tipo 8");
    addLine(5, 31, "6.0.0.00.00");
    EXPECT_EQ(c.agregarSubcuenta("6.0.0.00.00").error,
              "No se puede crear subcuenta ya que la cuenta está siendo utilizada en el asiento 31");
    EXPECT_EQ(c.cuenta("6.0.0.00.00").subcuentas, 0);
}

TEST_F(ChartTest, FullLevelsAreRefusedAndNeverStored) {
    Chart c = chart();
    for (int n = 6; n <= 9; ++n) ASSERT_EQ(c.agregarCuentaSuperior().codigo, QString("%1.0.0.00.00").arg(n));
    const quint32 full = rows();
    EXPECT_EQ(c.agregarCuentaSuperior().error, "No pueden haber más cuentas de este nivel");
    for (int n = 1; n <= 9; ++n) ASSERT_EQ(c.agregarSubcuenta("9.0.0.00.00").codigo, QString("9.%1.0.00.00").arg(n));
    EXPECT_EQ(c.agregarSubcuenta("9.0.0.00.00").error, "La cuenta seleccionada no puede tener subcuentas");
    EXPECT_EQ(rows(), full + 9);
    EXPECT_EQ(c.cuenta("9.0.0.00.00").subcuentas, 9);
    expectSoundChart();
}

TEST_F(ChartTest, DeletingTheAdjustmentAccountClearsTheSetting) {
    Chart c = chart();
    ASSERT_EQ(configen("CTAAJUSTE"), "5.4.2.01.01");
    ASSERT_TRUE(c.eliminar("5.4.1.01.06"));
    EXPECT_EQ(configen("CTAAJUSTE"), "5.4.2.01.01");
    ASSERT_TRUE(c.eliminar("5.4.2.01.01"));
    EXPECT_EQ(configen("CTAAJUSTE"), "");
    expectSoundChart();
}

// While another workstation holds the year's settings, a change that would have
// to update them is refused: they must never go on naming a code the chart lost.
TEST_F(ChartTest, SettingsHeldElsewhereStopAChangeTheyWouldHaveToFollow) {
    struct Case {
        const char* what;
        std::function<Cambio(Chart&)> op;
        const char* setting;  // the setting that names the account
        const char* code;
        bool rowLock;  // held by a record lock rather than an exclusive open
    } cases[] = {
        {"deleting the adjustment account", [](Chart& c) { return c.eliminar("5.4.2.01.01"); }, "CTAAJUSTE",
         "5.4.2.01.01", false},
        {"renaming the result account", [](Chart& c) { return c.cambiarCodigo("3.2.2.01.02", "3.2.2.01.09"); },
         "CTARESUL", "3.2.2.01.02", false},
        {"renaming the result account, its row locked",
         [](Chart& c) { return c.cambiarCodigo("3.2.2.01.09", "3.2.2.01.08"); }, "CTARESUL", "3.2.2.01.09", true},
    };
    for (const Case& k : cases) {
        Chart c = chart();
        const QByteArray file = testsupport::readFile(year() + "/planctas.dbf");
        {
            dbserver other(year() + "/configen", year() + "/configen", !k.rowLock ? QVariant(false) : QVariant());
            ASSERT_TRUE(other.isOpen());
            other.goTop();
            if (k.rowLock) {
                ASSERT_TRUE(other.RLock());
            }
            const Cambio r = k.op(c);
            EXPECT_FALSE(r.ok()) << k.what;
            EXPECT_EQ(r.error, k.rowLock ? QStringLiteral("La cuenta está siendo modificada en otra terminal, "
                                                            "intente nuevamente")
                                           : tablaOcupada())
                << k.what;
        }
        EXPECT_EQ(testsupport::readFile(year() + "/planctas.dbf"), file) << k.what;
        EXPECT_EQ(configen(k.setting), k.code) << k.what;
        // Once free, the change goes through.
        EXPECT_TRUE(k.op(c)) << k.what;
    }
}

TEST_F(ChartTest, ARenamedAccountTakesTheYearsSettingsAlong) {
    Chart c = chart();
    ASSERT_TRUE(c.cambiarCodigo("5.4.2.01.01", "5.4.2.01.07"));
    EXPECT_EQ(configen("CTAAJUSTE"), "5.4.2.01.07");
    EXPECT_EQ(configen("CTARESUL"), "3.2.2.01.02");
}

TEST_F(ChartTest, AnotherWorkstationsLocksStopTheChangeBeforeItWrites) {
    Chart c = chart();
    const QByteArray file = testsupport::readFile(year() + "/planctas.dbf");
    {
        dbserver other(year() + "/planctas", year() + "/planctas");
        ASSERT_TRUE(other.Lock());
        EXPECT_FALSE(c.agregarCuentaSuperior());
        EXPECT_FALSE(c.agregarSubcuenta("1.1.1.01.00"));
        EXPECT_FALSE(c.cambiarAlias("1.1.1.01.01", 600));
    }
    {
        dbserver other(year() + "/planctas", year() + "/planctas");
        other.setOrder("codigo");
        ASSERT_TRUE(buscarCodigo(other, "1.1.1.01.00"));  // the parent's row
        ASSERT_TRUE(other.RLock());
        EXPECT_EQ(c.eliminar("1.1.1.01.03").error,
                  "La cuenta está siendo modificada en otra terminal, intente nuevamente");
        EXPECT_FALSE(c.alta("6", "Nueva", 0));  // needs the chart to itself
        EXPECT_EQ(c.alta("6", "Nueva", 0).error, tablaOcupada());
    }
    {
        // Entry lines that cannot be looked at never count as unused.
        dbserver other(year() + "/asimovim", year() + "/asimovim", false);
        ASSERT_TRUE(other.isOpen());
        EXPECT_EQ(c.eliminar("1.1.1.01.03").error, tablaOcupada());
        EXPECT_EQ(c.agregarSubcuenta("1.1.1.01.00").error, tablaOcupada());
        EXPECT_EQ(c.alta("1.1.1.01.07", "", 0).error, tablaOcupada());
    }
    EXPECT_EQ(testsupport::readFile(year() + "/planctas.dbf"), file);
    // Once free, the same changes go through.
    EXPECT_TRUE(c.eliminar("1.1.1.01.03"));
    EXPECT_EQ(c.cuenta("1.1.1.01.00").subcuentas, 2);
}

// The chart's index file as another reader lists it under one tag.
QString indexDump(const QString& cdx, const char* tag) {
    const QString tool = QStandardPaths::findExecutable("index_dump");
    if (tool.isEmpty()) return QString();
    QProcess p;
    p.start(tool, {"--type=char", cdx, tag});
    p.waitForFinished(30000);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Another workstation: the table test tool, driven one line at a time.
class OtherWorkstation {
public:
    OtherWorkstation() {
        p_.start(QStringLiteral(TABLE_CHILD), QStringList());
        EXPECT_TRUE(p_.waitForStarted());
    }
    ~OtherWorkstation() {
        p_.closeWriteChannel();
        p_.waitForFinished(10000);
    }
    QString say(const QString& line) {
        p_.write((line + "\n").toUtf8());
        p_.waitForBytesWritten();
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(30000)) return "no answer";
        return QString::fromUtf8(p_.readLine()).trimmed();
    }

private:
    QProcess p_;
};

TEST_F(ChartTest, AMissingOrDamagedChartIndexIsRebuiltFromTheCatalogue) {
    const QString cdx = year() + "/planctas.cdx";
    struct Case {
        const char* what;
        std::function<void()> damage;
        const char* added;
    };
    const Case cases[] = {
        {"deleted", [&] { ASSERT_TRUE(QFile::remove(cdx)); }, "1.1.1.01.04"},
        {"cut short", [&] { ASSERT_TRUE(QFile::resize(cdx, 700)); }, "1.1.1.01.05"},
        {"overwritten", [&] {
             QFile f(cdx);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.write(QByteArray(1536, '\xAB'));
         }, "1.1.1.01.06"},
    };
    Chart c = chart();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        k.damage();
        const Cambio r = c.agregarSubcuenta("1.1.1.01.00");
        ASSERT_TRUE(r) << r.error.toStdString();
        EXPECT_EQ(r.codigo, k.added);
        // Every tag of the catalogue is back and matches the records.
        dbserver plan(year() + "/planctas", year() + "/planctas");
        ASSERT_NE(plan.table()->indexes(), nullptr);
        EXPECT_EQ(plan.table()->indexes()->check(), QStringList());
        plan.setOrder("alias");
        EXPECT_EQ(plan.table()->orderTag().toLower(), QStringLiteral("alias"));
        const QString listed = indexDump(cdx, "codigo");
        if (!listed.isEmpty()) {
            EXPECT_TRUE(listed.contains(k.added)) << listed.toStdString();
        }
    }
    EXPECT_EQ(c.cuenta("1.1.1.01.00").subcuentas, 6);
    expectSoundChart();
}

TEST_F(ChartTest, AnIndexThatCannotBeRebuiltWhileAnotherWorkstationHoldsTheTableIsRetried) {
    const QString cdx = year() + "/planctas.cdx";
    OtherWorkstation other;
    ASSERT_EQ(other.say("open " + year() + "/planctas.dbf shared"), "ok");
    ASSERT_TRUE(QFile::remove(cdx));
    Chart c = chart();

    // Without anyone to ask, the error reaches the caller, retryable.
    try {
        c.agregarSubcuenta("1.1.1.01.00");
        ADD_FAILURE() << "went on without an index";
    } catch (const engine::AppError& e) {
        EXPECT_TRUE(e.canRetry);
        EXPECT_TRUE(e.fileName.endsWith("planctas.cdx")) << e.fileName.toStdString();
    }
    EXPECT_FALSE(QFile::exists(cdx));

    // Asked, the user closes the program on the other workstation and retries.
    int asked = 0;
    engine::setErrorHandler([&](const engine::AppError& e) {
        if (!e.canRetry || e.kind != engine::KindOpen) return engine::silentRules(e);
        ++asked;
        EXPECT_EQ(other.say("close"), "ok");
        return engine::ErrorAction::Retry;
    });
    const Cambio r = c.agregarSubcuenta("1.1.1.01.00");
    engine::setErrorHandler({});
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(r.codigo, "1.1.1.01.04");
    EXPECT_EQ(c.cuenta("1.1.1.01.00").subcuentas, 4);
    expectSoundChart();
}

// Another workstation takes the chart's index lock right after the write that
// gives the new sub-account its code, before the rest of its row and its
// parent's count are written. The user is asked and retries once the lock is
// free: the change goes on from there, with one new account and the count
// raised once.
TEST_F(ChartTest, ARetryAfterAFailureBetweenTheWritesOfASubAccountAddsItOnce) {
    Chart c = chart();
    const QString dbf = year() + "/planctas.dbf";
    testsupport::LockHolder other;
    int writes = 0;
    engine::setWriteProbe([&](const QString& path, quint32) {
        if (QFileInfo(path).fileName() == "planctas.dbf" && ++writes == 2) {
            ASSERT_TRUE(other.hold(dbf, engine::kIndexLock));
        }
    });
    int asked = 0;
    engine::setErrorHandler([&](const engine::AppError& e) {
        if (e.kind != engine::KindLock) return engine::silentRules(e);
        ++asked;
        other.release();  // the other workstation is done
        return e.canRetry ? engine::ErrorAction::Retry : engine::ErrorAction::Default;
    });
    Cambio r;
    const bool completed = engine::runHandler([&] { r = c.agregarSubcuenta("1.1.1.01.00"); });
    engine::setErrorHandler({});
    engine::setWriteProbe({});

    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(completed);
    EXPECT_EQ(r.codigo, "1.1.1.01.04");
    EXPECT_EQ(c.cuenta("1.1.1.01.05").recno, 0u) << "a second sub-account";
    EXPECT_EQ(c.cuenta("1.1.1.01.00").subcuentas, 4);
    expectSoundChart();
}

TEST_F(ChartTest, TheAddAccountDialogsSave) {
    Chart c = chart();
    addLine(9, 12, "1.1.1.01.01");
    struct Case {
        const char* code;
        int alias;
        const char* message;  // nullptr: saved
    } cases[] = {
        {"1.1", 0, "La cuenta ya existe"},  // 1.1 completes to an existing code
        {"7.1", 0, "La cuenta debe tener cuenta madre"},
        {"1.1.1.01.01", 0, "La cuenta ya existe"},
        {"1.1.1.01", 0, "La cuenta ya existe"},
        {"1.1", 5, "El alias ya existe"},  // replaces the code's message
        {"0", 0, "El código de la cuenta no es válido"},
        {"", 0, "El código de la cuenta no es válido"},
        {"6", 5, "El alias ya existe"},
        {"6", 0, nullptr},
        {"6.3", 321, nullptr},
        {"6.4", 0, nullptr},
        {"1.1.1.09", 0, nullptr},
    };
    for (const Case& k : cases) {
        const Cambio r = c.alta(k.code, "Cuenta", k.alias);
        if (k.message) {
            EXPECT_EQ(r.error, QString::fromUtf8(k.message)) << k.code;
        } else {
            EXPECT_TRUE(r.ok()) << k.code << ": " << r.error.toStdString();
        }
    }
    EXPECT_EQ(c.cuenta("6.0.0.00.00").nivel, 1);
    EXPECT_EQ(c.cuenta("6.0.0.00.00").subcuentas, 2);
    EXPECT_EQ(c.cuenta("6.3.0.00.00").alias, 321);
    EXPECT_EQ(c.cuenta("1.1.1.09.00").nivel, 4);
    // A sub-account of an account with entry lines is refused.
    ASSERT_TRUE(c.cambiarAlias("1.1.1.09.00", 0));
    addLine(10, 13, "1.1.1.09.00");
    EXPECT_EQ(c.alta("1.1.1.09.01", "", 0).error, "La cuenta madre no puede tener movimientos");

    // "Guardar y seguir cargando": the next code on the level, or one level down.
    EXPECT_EQ(c.siguienteCodigo("6.3.0.00.00", true), "6.4.0.00.00");
    EXPECT_EQ(c.siguienteCodigo("6.3.0.00.00", false), "6.3.1.00.00");
    EXPECT_EQ(c.siguienteCodigo("1.1.1.01.03", false), "1.1.1.01.04");  // deepest level
    EXPECT_EQ(c.siguienteCodigo("9.0.0.00.00", true), "");             // no 10 at the top
    expectSoundChart();
}

TEST(ChartMask, TheDialogCompletesPartialCodesUnderTheClientsMask) {
    ProgramFolder folder;
    folder.addClient(3, "C3", "Gama SRL", 112300, {2023});
    Chart c(folder.yearFolder(3, 2023), mascaraCliente(folder.path(), 3));
    ASSERT_EQ(c.mascara(), "112300");
    EXPECT_TRUE(c.cuentas().isEmpty());
    ASSERT_TRUE(c.alta("1", "Activo", 0));
    ASSERT_TRUE(c.alta("1.1", "Corriente", 0));
    ASSERT_TRUE(c.alta("1.1.12", "Caja", 4));
    Cambio r = c.alta("1.1.1", "Bancos", 0);
    ASSERT_TRUE(r) << r.error.toStdString();
    EXPECT_EQ(r.codigo, "1.1.10.000");
    EXPECT_EQ(c.siguienteCodigo("1.1.01.000", true), "1.1.02.000");
    EXPECT_EQ(c.siguienteCodigo("1.1.01.000", false), "1.1.01.001");
    EXPECT_EQ(c.cuenta("1.1.00.000").subcuentas, 2);
    EXPECT_EQ(c.agregarCuentaSuperior().codigo, "2.0.00.000");
    EXPECT_EQ(c.agregarSubcuenta("1.1.10.000").codigo, "1.1.10.001");
    EXPECT_EQ(c.cuenta("1.1.10.001").nivel, 4);
}

}  // namespace
