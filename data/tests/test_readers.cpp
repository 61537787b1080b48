// Other programs read what we write, and we read what they write.
//
// The independent readers are dbfread (python3) and dbf_dump (Perl XBase);
// the foreign writers are python3-dbf and the real files in
// fixtures/other-programs. `numerova-db dump` prints what the engine reads, and
// the dbfread bridge of the test support checks it field by field.
#include "engine/codepage.h"
#include "dbfread.h"
#include "testsupport.h"

#include <QDate>

using namespace engine;
using testsupport::field;

namespace {

QString tool() { return testsupport::binaryDir() + "/tools/numerova-db"; }

// Dumps a table with the engine and has dbfread confirm every value.
void expectDbfreadAgrees(const QString& table, const QString& scratch) {
    // The engine's dump goes to a file, and the dbfread bridge compares that file with its own
    // reading of the table.
    auto dump = testsupport::run(tool(), {"dump", table});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    const QString dumpFile = scratch + "/dump.txt";
    testsupport::writeFile(dumpFile, dump.out);
    // Callers may pass the name with or without ".dbf"; for example, ".../fox" becomes
    // ".../fox.dbf".
    auto cmp = testsupport::dbfread::compare(table.endsWith(".dbf") ? table : table + ".dbf", dumpFile);
    EXPECT_EQ(cmp.exitCode, 0) << cmp.out.constData() << cmp.err.constData();
}

QString longMemo() {
    QString s;
    // Every non-ASCII letter used is one that code page 850 can hold. The CRLF ends check that
    // line breaks survive inside a memo.
    for (int i = 1; i <= 30; ++i) s += QString::fromUtf8("Línea %1: señal de año, pingüino, ¿sí?\r\n").arg(i);
    return s;  // about 1200 bytes: three 512-byte blocks
}

}  // namespace

TEST(Readers, OtherProgramsReadWhatWeWrite) {
    QTemporaryDir dir;
    const QString table = dir.filePath("libro");
    Table::create(table, {field("CUENTA", 'C', 12), field("DETALLE", 'C', 30), field("IMPORTE", 'N', 16, 2),
                          field("FECHA", 'D'), field("CERRADO", 'L'), field("NOTA", 'M'), field("ID", 'N', 6)});
    {
        Table t;
        ASSERT_TRUE(t.open(table, OpenMode::Shared));
        // An ASSERT inside this lambda returns only from the lambda, so a failed append skips that
        // row's values and the test goes on.
        auto row = [&](const char* cuenta, const char* detalle, qint64 cents, QDate fecha, bool cerrado,
                       const QString& nota, int id) {
            ASSERT_TRUE(t.append());
            t.setValue("CUENTA", QString::fromUtf8(cuenta));
            t.setValue("DETALLE", QString::fromUtf8(detalle));
            // The amount is given in cents: -123456 becomes -1234.56 in the dump, -5 becomes
            // -0.05, and 9999999 becomes 99999.99.
            t.setValue("IMPORTE", QVariant::fromValue(Decimal::fromCents(cents)));
            t.setValue("FECHA", fecha);
            t.setValue("CERRADO", cerrado);
            t.setValue("NOTA", nota);
            t.setValue("ID", id);
        };
        row("1.1.01", "Cañería ÑANDÚ pingüino ¿sí?", -123456, QDate(2024, 3, 31), true, longMemo(), 1);
        row("2.1", "Güemes y Peña", -5, QDate(), false, "", 2);
        row("9.9", "para borrar", 777, QDate(2020, 1, 1), true, "se va", 3);
        row("3", "Último", 9999999, QDate(1999, 12, 31), true, "corta", 4);
        // Blank record 3 as the program deletes: every field takes its blank value.
        t.goTo(3);
        ASSERT_TRUE(t.lockRecord());
        t.setValue("CUENTA", QString());
        t.setValue("DETALLE", QString());
        t.setValue("IMPORTE", 0);
        t.setValue("FECHA", QDate());
        t.setValue("CERRADO", false);
        t.setValue("NOTA", QString());
        t.setValue("ID", 0);
    }

    auto dump = testsupport::run(tool(), {"dump", table});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    QString memoLine = longMemo();
    // The dump prints a memo on one line with CR and LF escaped, so the expected text is escaped
    // the same way.
    memoLine.replace("\r", "\\r").replace("\n", "\\n");
    // Dump lines hold the record number, then the fields joined by "|": dates as yyyymmdd,
    // logicals as T/F, an empty date as nothing, and memo line breaks escaped.
    EXPECT_EQ(QString::fromUtf8(dump.out),
              QString::fromUtf8("1|1.1.01|Cañería ÑANDÚ pingüino ¿sí?|-1234.56|20240331|T|%1|1\n"
                                "2|2.1|Güemes y Peña|-0.05||F||2\n"
                                "3|||0.00||F||0\n"
                                "4|3|Último|99999.99|19991231|T|corta|4\n").arg(memoLine));
    expectDbfreadAgrees(table, dir.path());

    // dbf_dump prints raw code page 850 bytes and Perl numbers.
    auto perl = testsupport::run("/usr/bin/dbf_dump", {"--fs", "|", "--rs", "<RS>\n", table + ".dbf"});
    ASSERT_EQ(perl.exitCode, 0) << perl.err.constData();
    // dbf_dump prints no record number, prints logicals as 1/0 and the blank amount as 0, and
    // prints memos unescaped. So here the expected text uses longMemo() as it is.
    EXPECT_EQ(fromCp850(perl.out),
              QString::fromUtf8("1.1.01|Cañería ÑANDÚ pingüino ¿sí?|-1234.56|20240331|1|%1|1<RS>\n"
                                "2.1|Güemes y Peña|-0.05||0||2<RS>\n"
                                "||0||0||0<RS>\n"
                                "3|Último|99999.99|19991231|1|corta|4<RS>\n").arg(longMemo()));
}

TEST(Readers, WeReadTablesThatPythonDbfWrites) {
    QTemporaryDir dir;
    // The script receives the scratch directory as argv[1]. It writes a FoxPro table with a memo
    // and a dBASE III table without one, both in code page 850.
    auto made = testsupport::python(R"(
import dbf, datetime, sys
d = sys.argv[1]
t = dbf.Table(d + '/fox.dbf', 'NOMBRE C(20); SALDO N(12,2); ALTA D; ACTIVO L; NOTAS M', dbf_type='fp', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('Peña', -12.5, datetime.date(2024, 1, 31), True, 'texto largo ñ ' * 100))
t.append(('Ñandú', 0, None, False, ''))
t.close()
t = dbf.Table(d + '/db3.dbf', 'CODIGO C(10); IMPORTE N(10,2); FECHA D; OK L', dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('1.1', 3.25, datetime.date(1999, 12, 31), False))
t.append(('2.2', -99999.5, None, True))
t.close()
)", {dir.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();

    Table fox;
    ASSERT_TRUE(fox.open(dir.filePath("fox"), OpenMode::ReadOnly));
    EXPECT_EQ(fox.header().version, kDbfVersionFoxMemo);
    EXPECT_EQ(fox.recCount(), 2u);
    fox.goTop();
    EXPECT_EQ(fox.value("NOMBRE").toString().trimmed(), QString::fromUtf8("Peña"));
    // -12.5 read as a Decimal is -1250 cents.
    EXPECT_EQ(fox.value("SALDO").value<Decimal>().cents(), -1250);
    EXPECT_EQ(fox.value("ALTA").toDate(), QDate(2024, 1, 31));
    EXPECT_TRUE(fox.value("ACTIVO").toBool());
    EXPECT_EQ(fox.value("NOTAS").toString(), QString::fromUtf8("texto largo ñ ").repeated(100));
    fox.skip();
    // The second record's empty memo reads as an empty string.
    EXPECT_EQ(fox.value("NOTAS").toString(), QString());
    fox.close();
    expectDbfreadAgrees(dir.filePath("fox"), dir.path());

    Table db3;
    ASSERT_TRUE(db3.open(dir.filePath("db3"), OpenMode::ReadOnly));
    EXPECT_EQ(db3.header().version, kDbfVersionPlain);
    // The last db3 record holds -99999.5, which is -9999950 cents, and a date of None, which must
    // read as a null QDate.
    db3.goBottom();
    EXPECT_EQ(db3.value("IMPORTE").value<Decimal>().cents(), -9999950);
    EXPECT_TRUE(db3.value("FECHA").toDate().isNull());
    db3.close();
    expectDbfreadAgrees(dir.filePath("db3"), dir.path());

    // A table python3-dbf wrote takes our appends, and python reads them back.
    Table more;
    // Shared mode, so the append goes through the same path as a workstation's. The memo must land
    // in the memo file python created.
    ASSERT_TRUE(more.open(dir.filePath("fox"), OpenMode::Shared));
    ASSERT_TRUE(more.append());
    more.setValue("NOMBRE", QString::fromUtf8("Añadido"));
    more.setValue("NOTAS", QString::fromUtf8("nota añadida"));
    more.close();
    expectDbfreadAgrees(dir.filePath("fox"), dir.path());
}

TEST(Readers, WeReadTheFixturesOfOtherPrograms) {
    QTemporaryDir dir;
    const QString fox = testsupport::fixturesDir() + "/dbase_f5";
    const QString db3 = testsupport::fixturesDir() + "/dbase_03";
    // A missing fixture fails here with its path instead of as a confusing open failure.
    ASSERT_TRUE(QFile::exists(fox + ".dbf")) << "fixtures missing: " << fox.toStdString();
    // Kept to prove at the end that opening read-only changed no byte.
    const QByteArray foxBefore = testsupport::readFile(fox + ".dbf");

    Table t;
    ASSERT_TRUE(t.open(fox, OpenMode::ReadOnly));
    EXPECT_EQ(t.recCount(), 975u);
    t.goTo(2);
    // The FPT of this table uses 64-byte blocks; this memo spans 44 of them.
    const QString obse = t.value("OBSE").toString();
    EXPECT_EQ(obse.size(), 2752);
    EXPECT_TRUE(obse.startsWith("El meu pare.\r\n"));
    // Every value of every record decodes.
    int memos = 0;
    for (t.goTop(); !t.eof(); t.skip())
        for (int i = 1; i <= t.fieldCount(); ++i)
            if (t.fields()[i - 1].type == 'M' && !t.value(i).toString().isEmpty()) ++memos;
    EXPECT_EQ(memos, 211);
    t.close();
    expectDbfreadAgrees(fox, dir.path());

    // dBASE III with two deleted records: they stay in place and read as the rest.
    ASSERT_TRUE(t.open(db3, OpenMode::ReadOnly));
    EXPECT_EQ(t.recCount(), 14u);
    int deleted = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        // Every field is read even in deleted records, so any record that failed to decode would
        // show up here.
        for (int i = 1; i <= t.fieldCount(); ++i) t.value(i);
        if (t.isDeleted()) ++deleted;
    }
    EXPECT_EQ(deleted, 2);
    t.goTop();
    EXPECT_EQ(t.value(1).toString().trimmed(), "0507121");
    EXPECT_EQ(t.value("MAX_PDOP").value<Decimal>(), (Decimal{52, 1}));
    t.close();
    expectDbfreadAgrees(db3, dir.path());
    EXPECT_EQ(testsupport::readFile(fox + ".dbf"), foxBefore) << "reading writes nothing";
}

TEST(Tool, CreateAppendDumpAndClearErrors) {
    QTemporaryDir dir;
    const QString table = dir.filePath("Clientes");
    // Runs the tool, expects exit code 0, and returns the result so that its output can be
    // checked.
    auto ok = [&](const QStringList& args) {
        auto r = testsupport::run(tool(), args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.constData();
        return r;
    };
    // Fields are NAME:TYPE:width[:decimals]; D, L and M take no width.
    ok({"create", table, "ID:N:6", "NOMBRE:C:20", "SALDO:N:12:2", "ALTA:D", "ACTIVO:L", "NOTA:M"});
    // The files come out as clientes.dbf and clientes.fpt for the name Clientes, with the .fpt
    // there because NOTA is a memo.
    EXPECT_TRUE(QFile::exists(dir.filePath("clientes.dbf")));
    EXPECT_TRUE(QFile::exists(dir.filePath("clientes.fpt")));
    // The "|" and the newline come back escaped in the dump, as "\|" and "\n".
    ok({"append", table, "ID=1", QString::fromUtf8("NOMBRE=Peña | Hnos"), "SALDO=-10.5", "ALTA=20240131",
        "ACTIVO=T", "NOTA=dos\nlíneas"});
    ok({"append", table, "ID=2"});
    // Str(id, 2) makes 2-character keys, so "ID=123" below is refused as not fitting in 2
    // characters.
    ok({"index", table, "CORTO", "Str(id, 2)"});  // keys that a wide ID cannot fill
    auto dump = ok({"dump", table});
    EXPECT_EQ(QString::fromUtf8(dump.out), QString::fromUtf8("1|1|Peña \\| Hnos|-10.50|20240131|T|dos\\nlíneas\n"
                                                             "2|2||||F|\n"));
    // As the table shows, malformed arguments and failures on the table or its data end with
    // different codes, 2 or 1.
    const struct {
        QStringList args;
        int exitCode;
        const char* message;  // part of what stderr must say
    } bad[] = {
        {{}, 2, "usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"create", dir.filePath("x")}, 2, "at least one field"},
        {{"create", dir.filePath("x"), "A:Q:3"}, 1, "type must be"},
        {{"create", dir.filePath("x"), "NOMBRE:C"}, 2, "needs a width"},
        {{"create", table, "ID:N:6"}, 1, "No se pudo crear"},
        {{"append", table, "SALDO=12345678901.00"}, 1, "does not fit"},
        {{"append", table, "ID=123"}, 1, "does not fit in 2 characters"},
        {{"append", table, "ALTA=31-01-2024"}, 1, "not a date"},
        {{"append", table, "ACTIVO=si"}, 2, "T or F"},
        {{"append", table, "ID=3", QString::fromUtf8("NOMBRE=Cobro € (10%)")}, 1, "NOMBRE cannot hold the character € (U+20AC)"},
        {{"append", table, "ID=3", QString::fromUtf8("NOTA=ok 😀")}, 1, "NOTA cannot hold the character 😀 (U+1F600)"},
        {{"append", table, "NADA=1"}, 2, "no field NADA"},
        {{"append", table, "ID"}, 2, "FIELD=VALUE"},
        {{"dump", dir.filePath("missing")}, 1, "not found"},
        {{"dump", testsupport::sourceDir() + "/README.md"}, 1, "Not a DBF table"},
    };
    for (const auto& c : bad) {
        auto r = testsupport::run(tool(), c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << c.args.join(' ').toStdString() << ": " << r.err.constData();
    }
    // Running every bad case must leave the dump byte for byte as it was.
    EXPECT_EQ(ok({"dump", table}).out, dump.out) << "failed appends changed nothing";
}

// An append is one change: the tool killed before any of its writes leaves the
// table as it was or with the whole record, never a blank one, and its index
// and memo file sound.
TEST(Tool, AnAppendKilledAtAnyWriteLeavesTheRecordWholeOrAbsent) {
    QTemporaryDir base;
    const QString table = base.filePath("clientes");
    auto ok = [&](const QStringList& args) {
        auto r = testsupport::run(tool(), args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << ": " << r.err.constData();
        return r;
    };
    ok({"create", table, "ID:N:6", "NOMBRE:C:20", "NOTA:M"});
    ok({"append", table, "ID=1", "NOMBRE=Uno", "NOTA=primera"});
    ok({"index", table, "ID", "id"});
    ok({"index", table, "NOMBRE", "nombre"});
    const QByteArray antes = ok({"dump", table}).out;
    // The one record the killed append adds when it completes.
    const QByteArray despues = antes + "2|2|Dos|segunda nota\n";

    int cortes = 0;
    // n is the write at which the tool is killed. n grows until a run finishes without being
    // killed, which must then give the full result.
    for (int n = 1;; ++n) {
        QTemporaryDir dir;
        // Each cut starts from an untouched copy of the base table.
        ASSERT_TRUE(testsupport::copyTree(base.path(), dir.path()));
        const testsupport::KilledRun k = testsupport::runKilledAt(
            tool(), {"append", dir.filePath("clientes"), "ID=2", "NOMBRE=Dos", "NOTA=segunda nota"}, n);
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
            EXPECT_EQ(ok({"dump", dir.filePath("clientes")}).out, despues);
            break;
        }
        ++cortes;
        {
            // The next writer's open completes or drops what the dead one left.
            Table t;
            ASSERT_TRUE(t.open(dir.filePath("clientes"), OpenMode::Shared));
        }
        const QByteArray ahora = ok({"dump", dir.filePath("clientes")}).out;
        // Any other state, such as a blank record 2 or a half-written one, fails with the cut's
        // number and the dump.
        EXPECT_TRUE(ahora == antes || ahora == despues) << "cut at " << n << ":\n" << ahora.constData();
        // "check" must also pass, which tests the index and memo files besides the dump.
        ok({"check", dir.filePath("clientes")});
        // Stops at the first failing cut instead of repeating it at every later one.
        if (HasFailure()) break;
    }
    // At least two cuts must have happened, so more than a single write point was exercised.
    EXPECT_GT(cortes, 1);
}
