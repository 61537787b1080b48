// Table: creating, reading and writing records, navigation, memos, search
// path, appending from another table, and refusing damaged files.
#include "engine/bytes.h"
#include "engine/cdx.h"
#include "engine/codepage.h"
#include "engine/fileio.h"
#include "engine/locks.h"
#include "testsupport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/resource.h>

using namespace engine;
using testsupport::errorOf;
using testsupport::field;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

// Six fields, one of each type the tests read back. The 'M' field makes Table::create also write a
// .fpt. The widths (8, 15, 8 for the date, 16, 1) fix the byte offsets that
// DamagedFilesAreRefusedNamingTheFile adds up by hand.
FieldList journalFields() {
    return {field("ID", 'N', 8), field("CUENTA", 'C', 15), field("FECHA", 'D'), field("IMPORTE", 'N', 16, 2),
            field("CERRADO", 'L'), field("DETALLE", 'M')};
}

// Each test gets its own temporary folder, removed with the fixture, so tables made by one test
// never meet another's.
class TableTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }

    // A journal table with n records: ID = i, IMPORTE = i * 1.50, even ones closed.
    QString makeJournal(int n, const QString& name = "asimovim") {
        // The name is given without an extension; create adds ".dbf" (and ".fpt" for the memo),
        // which is why the path returned below appends ".dbf" itself.
        Table::create(path(name), journalFields());
        Table t;
        EXPECT_TRUE(t.open(path(name)));
        for (int i = 1; i <= n; ++i) {
            EXPECT_TRUE(t.append());
            t.setValue("ID", i);
            // IMPORTE counts in cents, so record 3 holds 450 cents, read as 4.50.
            t.setValue("IMPORTE", QVariant::fromValue(Decimal::fromCents(150 * i)));
            // Only even IDs are closed, so a filter on CERRADO over six records passes 2, 4 and 6.
            t.setValue("CERRADO", i % 2 == 0);
        }
        return path(name + ".dbf");
    }
};

// Lists the record numbers a forward walk visits, from goTop until eof. It goes through skip, so
// an active filter drops records from the list.
QList<quint32> walk(Table& t) {
    QList<quint32> seen;
    for (t.goTop(); !t.eof(); t.skip()) seen << t.recNo();
    return seen;
}

}  // namespace

TEST_F(TableTest, WritesAndReadsEveryFieldType) {
    // A mixed-case name is given to show that the files land in lower case.
    Table::create(path("Asimovim"), journalFields());
    EXPECT_TRUE(QFile::exists(path("asimovim.dbf"))) << "names are written in lower case";
    EXPECT_TRUE(QFile::exists(path("asimovim.fpt")));
    // The 28-character phrase repeated 40 times gives 1120 characters, more than one 512-byte memo
    // block, so the memo spans several blocks.
    const QString longText = QString::fromUtf8("Pago a Peñalba S.A. - cuota ").repeated(40);  // 1000+ bytes
    {
        Table t;
        ASSERT_TRUE(t.open(path("asimovim")));
        ASSERT_TRUE(t.append());
        // Field names are matched without regard to case: "id" writes ID, as fieldPos("importe")
        // shows below.
        t.setValue("id", 7);
        t.setValue("CUENTA", QString::fromUtf8("1.1.01.ÑANDÚ"));
        t.setValue("FECHA", QDate(2024, 3, 31));
        // A numeric field also takes its value as text; "-1234.5" reads back as -123450 cents.
        t.setValue("IMPORTE", QString("-1234.5"));
        t.setValue("CERRADO", true);
        t.setValue("DETALLE", longText);
        ASSERT_TRUE(t.append());  // a second, blank record
    }
    Table t;
    // An upper-case name with its extension still finds the lower-case file.
    ASSERT_TRUE(t.open(path("ASIMOVIM.DBF")));
    EXPECT_EQ(t.recCount(), 2u);
    EXPECT_EQ(t.fieldCount(), 6);
    // Field numbers start at 1: ID 1, CUENTA 2, FECHA 3, IMPORTE 4. fieldPos returns 0 for a name
    // that does not exist.
    EXPECT_EQ(t.fieldName(4), "IMPORTE");
    EXPECT_EQ(t.fieldPos("importe"), 4);
    EXPECT_EQ(t.fieldPos("NOSUCH"), 0);
    t.goTo(1);
    EXPECT_EQ(t.value("ID"), QVariant(qlonglong(7)));
    // A C field reads back padded to its width. The 12 characters of the account get 3 trailing
    // spaces for a width of 15.
    EXPECT_EQ(t.value("CUENTA").toString(), QString::fromUtf8("1.1.01.ÑANDÚ   "));
    EXPECT_EQ(t.value("FECHA").toDate(), QDate(2024, 3, 31));
    EXPECT_EQ(t.value("IMPORTE").value<Decimal>(), Decimal::fromCents(-123450));
    EXPECT_EQ(t.value("CERRADO"), QVariant(true));
    EXPECT_EQ(t.value("DETALLE").toString(), longText);
    t.goTo(2);
    // A blank record reads as zero for N, spaces for C, a null date, false for L and empty text
    // for the memo.
    EXPECT_EQ(t.value("ID"), QVariant(qlonglong(0)));
    EXPECT_EQ(t.value("CUENTA").toString(), QString(15, ' '));
    EXPECT_TRUE(t.value("FECHA").toDate().isNull());
    EXPECT_EQ(t.value("CERRADO"), QVariant(false));
    EXPECT_EQ(t.value("DETALLE").toString(), QString());
    // There are only six fields, so field 9 is refused rather than read.
    EXPECT_EQ(errorOf([&] { t.value(9); }).kind, KindNoField);
}

TEST_F(TableTest, NavigationWithFilterAndPhantomEnd) {
    Table t;
    ASSERT_TRUE(t.open(makeJournal(6)));
    EXPECT_EQ(walk(t), (QList<quint32>{1, 2, 3, 4, 5, 6}));

    // The predicate decides which records pass. The text is only kept and handed back by
    // filterText.
    t.setFilter([](const Table& r) { return r.value("CERRADO").toBool(); }, "CERRADO");
    EXPECT_EQ(t.filterText(), "CERRADO");
    EXPECT_EQ(walk(t), (QList<quint32>{2, 4, 6}));
    t.goBottom();
    EXPECT_EQ(t.recNo(), 6u);
    // From 6, two steps back over passing records: 4, then 2.
    t.skip(-2);
    EXPECT_EQ(t.recNo(), 2u);
    EXPECT_FALSE(t.bof());
    t.skip(-1);  // nothing before 2 passes: beginning of file, still on 2
    EXPECT_TRUE(t.bof());
    EXPECT_EQ(t.recNo(), 2u);
    // From 2 the passing records ahead are 4 and 6. The rest of the skip runs off the end and
    // lands on the phantom record 7, one past recCount.
    t.skip(5);
    EXPECT_TRUE(t.eof());
    EXPECT_EQ(t.recNo(), 7u);
    EXPECT_EQ(t.value("ID"), QVariant(qlonglong(0))) << "the phantom record reads blank";
    EXPECT_TRUE(t.value("FECHA").toDate().isNull());
    t.skip(-1);  // from end of file back to the last passing record
    EXPECT_FALSE(t.eof());
    EXPECT_EQ(t.recNo(), 6u);
    t.goTo(3);  // goTo takes a physical number whatever the filter says
    EXPECT_EQ(t.value("ID"), QVariant(qlonglong(3)));
    t.clearFilter();
    t.skip();
    EXPECT_EQ(t.recNo(), 4u);

    // Any number outside 1..6, zero included, lands on the phantom record 7 and sets eof.
    for (quint32 outside : {0u, 7u, 1000u}) {
        t.goTo(outside);
        EXPECT_TRUE(t.eof()) << outside;
        EXPECT_EQ(t.recNo(), 7u);
    }
    // When no record passes, goTop sets eof and bof together.
    t.setFilter([](const Table&) { return false; }, ".F.");
    t.goTop();
    EXPECT_TRUE(t.eof());
    EXPECT_TRUE(t.bof());
}

// With no records the phantom record is number 1. Every move sets both eof and bof and stays
// there.
TEST_F(TableTest, EmptyTableIsAtBothEnds) {
    Table::create(path("vacia"), {field("ID", 'N', 4)});
    Table t;
    ASSERT_TRUE(t.open(path("vacia")));
    const std::function<void()> moves[] = {[&] { t.goTop(); }, [&] { t.goBottom(); }, [&] { t.skip(-1); },
                                           [&] { t.skip(1); }};
    for (const auto& move : moves) {
        move();
        EXPECT_TRUE(t.eof());
        EXPECT_TRUE(t.bof());
        EXPECT_EQ(t.recNo(), 1u);
    }
}

// Exclusive mode buffers appends and reads ahead; what it reads back, before
// and after closing, must be exactly what was written, including records
// changed after they were flushed.
TEST_F(TableTest, ExclusiveBuffersKeepEveryRecord) {
    // Each record is 249 bytes: the deletion flag plus 8 plus 240. 20000 records come to about
    // 4.98 MB.
    Table::create(path("grande"), {field("N", 'N', 8), field("RELLENO", 'C', 240)});
    const int n = 20000;  // about 5 MB: more than one batch of buffered appends
    Table t;
    ASSERT_TRUE(t.open(path("grande")));
    for (int i = 1; i <= n; ++i) {
        ASSERT_TRUE(t.append());
        t.setValue(1, i);
    }
    t.goTo(10);
    // Record 10 was written out long before, so changing it exercises a write to a record already
    // on disk.
    t.setValue(1, -10);  // a record already on disk
    t.goTo(n);
    t.setValue(1, -n);  // a record still buffered
    auto check = [&](Table& table) {
        qint64 sum = 0;
        int count = 0;
        for (table.goTop(); !table.eof(); table.skip()) {
            sum += table.value(1).toLongLong();
            ++count;
        }
        EXPECT_EQ(count, n);
        // The sum 1..20000 is 200010000. Negating 10 takes off 20 and negating 20000 takes off
        // 40000, which leaves 199969980.
        EXPECT_EQ(sum, qint64(n) * (n + 1) / 2 - 2 * 10 - 2 * qint64(n));
        table.goBottom();
        qint64 back = 0;
        // Walking back from goBottom to bof must add up to the same total, so reads behind the
        // read-ahead position are checked too.
        for (; !table.bof(); table.skip(-1)) back += table.value(1).toLongLong();
        EXPECT_EQ(back, sum);
    };
    check(t);
    t.close();
    Table s;
    // Reopened in shared mode, the values come from the file alone, which shows that close wrote
    // every buffered record.
    ASSERT_TRUE(s.open(path("grande"), OpenMode::Shared));
    EXPECT_EQ(s.recCount(), quint32(n));
    check(s);
}

// A write of the held-back records that fails (here: the file may not grow) keeps
// them as they were, so that a later write after more appends puts every record
// in its place.
TEST_F(TableTest, AFailedWriteOfBufferedAppendsCanBeRepeated) {
    Table::create(path("lote"), {field("N", 'N', 8), field("TEXTO", 'C', 20)});
    // The size of a table with no records, used as the most the file may grow to in the failing
    // flush below.
    const qint64 empty = QFileInfo(path("lote.dbf")).size();
    Table t;
    ASSERT_TRUE(t.open(path("lote")));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(t.append());
        t.setValue(1, i);
        t.setValue(2, QString("fila %1").arg(i));
    }
    // The flush cannot add the three held-back records within that size, so it fails with
    // KindWrite. The records must stay held back for the next write.
    EXPECT_EQ(testsupport::errorWithFileLimit(empty, [&] { t.flush(); }).kind, KindWrite);

    // Records copied whole, without a field write that would put them back in place.
    Table::create(path("otro"), {field("N", 'N', 8), field("TEXTO", 'C', 20)});
    {
        Table o;
        ASSERT_TRUE(o.open(path("otro")));
        ASSERT_TRUE(o.append());
        o.setValue(1, 4);
        o.setValue(2, QString("fila 4"));
    }
    // The copied record is appended after the three held back, and close then writes all four in
    // order, as checked below.
    EXPECT_EQ(t.appendFrom(path("otro")), 1);
    t.close();
    Table r;
    ASSERT_TRUE(r.open(path("lote"), OpenMode::ReadOnly));
    EXPECT_EQ(r.recCount(), 4u);
    for (quint32 i = 1; i <= 4; ++i) {
        r.goTo(i);
        EXPECT_EQ(r.value(1), QVariant(qlonglong(i))) << i;
        EXPECT_EQ(r.value(2).toString().trimmed(), QString("fila %1").arg(i)) << i;
    }
}

TEST_F(TableTest, MemoRewriteReusesItsBlocksWhenItFits) {
    Table::create(path("notas"), {field("ID", 'N', 4), field("TEXTO", 'M')});
    Table t;
    ASSERT_TRUE(t.open(path("notas")));
    ASSERT_TRUE(t.append());
    // Record bytes 5..14 are TEXTO's block number as ASCII digits, after the deletion flag and the
    // 4-byte ID.
    auto block = [&] { return QByteArray(t.recordBytes().constData() + 5, 10).trimmed().toUInt(); };
    t.setValue("TEXTO", QString(900, 'a'));  // two 512-byte blocks
    const uint first = block();
    EXPECT_EQ(first, 1u);
    // 1000 characters still fit the two blocks the memo already holds, so it is rewritten in
    // place.
    t.setValue("TEXTO", QString(1000, 'b'));  // still two blocks: same place
    EXPECT_EQ(block(), first);
    t.setValue("TEXTO", QString("corto"));
    EXPECT_EQ(block(), first);
    const qint64 size = QFileInfo(path("notas.fpt")).size();
    // 2000 characters need four blocks and the old two do not hold them. The memo moves to the end
    // of the file at block 3, and the file grows.
    t.setValue("TEXTO", QString(2000, 'c'));  // four blocks: moves to the end
    EXPECT_EQ(block(), 3u);
    EXPECT_GT(QFileInfo(path("notas.fpt")).size(), size);
    EXPECT_EQ(t.value("TEXTO").toString(), QString(2000, 'c'));
    // An empty text stores block 0, no memo at all.
    t.setValue("TEXTO", QString());
    EXPECT_EQ(block(), 0u);
    EXPECT_EQ(t.value("TEXTO").toString(), QString());

    // A damaged reference cannot be read, but a new text (or blanking the record)
    // replaces it instead of being refused.
    t.setValue("TEXTO", QString("previo"));
    // Offset of record 1's memo reference in the .dbf: past the header, then the deletion flag and
    // ID.
    const int at = t.header().headerLength + 5;  // record 1's TEXTO
    t.close();
    QByteArray bytes = readFile(path("notas.dbf"));
    // A reference that is not a number: reading it is refused as KindCorrupt, yet writing over it
    // must work.
    bytes.replace(at, 10, "  12ab&%*!");
    writeFile(path("notas.dbf"), bytes);
    ASSERT_TRUE(t.open(path("notas"), OpenMode::Shared));
    // Writing in shared mode needs the record lock, or it is refused with KindUnlocked.
    ASSERT_TRUE(t.lockRecord());
    EXPECT_EQ(errorOf([&] { t.value("TEXTO"); }).kind, KindCorrupt);
    t.setValue("TEXTO", QString("nuevo"));
    EXPECT_EQ(t.value("TEXTO").toString(), QString("nuevo"));
    t.close();
    ASSERT_TRUE(t.open(path("notas"), OpenMode::Shared));
    ASSERT_TRUE(t.lockRecord());
    // This time the damage goes in after the table is open. goTo then reads the damaged record
    // from disk before it is blanked.
    bytes = readFile(path("notas.dbf"));
    bytes.replace(at, 10, "  12ab&%*!");
    writeFile(path("notas.dbf"), bytes);
    t.goTo(1);
    t.setValue("TEXTO", QVariant());
    EXPECT_EQ(block(), 0u);
}

TEST_F(TableTest, FindsTablesAlongTheSearchPathWithoutRegardToCase) {
    // program/ holds USUARIO.DBF (upper case, as old installs have it),
    // program/7/ the client's periodo, program/7/2024/ the fiscal year.
    QDir(dir.path()).mkpath("7/2024");
    Table::create(path("usuario"), {field("ID", 'N', 4)});
    QFile::rename(path("usuario.dbf"), path("USUARIO.DBF"));
    Table::create(path("7/periodo"), {field("PERIODO", 'N', 4)});
    Table::create(path("7/2024/asientos"), {field("ID", 'N', 8)});

    const QString oldCwd = QDir::currentPath();
    // Working from the fiscal-year folder, "..;../.." reaches the client's folder and then the
    // program folder.
    ASSERT_TRUE(QDir::setCurrent(path("7/2024")));
    setSearchPath("..;../..");
    EXPECT_EQ(searchPath(), (QStringList{"..", "../.."}));
    Table t;
    // A table in the current folder is found before the search path is tried.
    EXPECT_TRUE(t.open("asientos"));
    EXPECT_EQ(QFileInfo(t.fileName()).canonicalFilePath(), QFileInfo(path("7/2024/asientos.dbf")).canonicalFilePath());
    EXPECT_TRUE(t.open("periodo"));
    // usuario lies two levels up as USUARIO.DBF. It is found there and keeps its upper-case file
    // name.
    EXPECT_TRUE(t.open("usuario"));
    EXPECT_TRUE(t.fileName().endsWith("USUARIO.DBF"));
    // An explicit relative path is opened directly, and the case still does not matter.
    EXPECT_TRUE(t.open("../../usuario"));
    // A name with a folder is not looked for along the path.
    AppError e = errorOf([&] { t.open("../periodo/../asientos"); });
    EXPECT_EQ(e.kind, KindOpen);
    EXPECT_FALSE(netErr());
    // A failed open leaves the table closed, even though it had usuario open before.
    EXPECT_FALSE(t.isOpen());
    // With an empty search path only the current folder is searched, so usuario is no longer
    // found.
    setSearchPath("");
    EXPECT_EQ(errorOf([&] { t.open("usuario"); }).kind, KindOpen);
    QDir::setCurrent(oldCwd);
}

TEST_F(TableTest, AppendFromMatchesFieldsByName) {
    Table::create(path("viejo"), {field("CODIGO", 'C', 10), field("SALDO", 'N', 12, 2), field("OBS", 'M'),
                                  field("NIVEL", 'N', 2)});
    {
        Table old;
        ASSERT_TRUE(old.open(path("viejo")));
        for (int i = 1; i <= 3; ++i) {
            old.append();
            old.setValue("CODIGO", QString("C%1").arg(i));
            old.setValue("SALDO", QString("%1.25").arg(-i));
            old.setValue("OBS", QString::fromUtf8("observación %1").arg(i));
            old.setValue("NIVEL", i);
        }
    }
    // NIVEL changed type: it is not copied. ALIAS is new: it stays blank.
    Table::create(path("nuevo"), {field("ALIAS", 'N', 3), field("codigo", 'C', 15), field("OBS", 'M'),
                                  field("SALDO", 'N', 14, 2), field("NIVEL", 'C', 2)});
    Table t;
    ASSERT_TRUE(t.open(path("nuevo")));
    EXPECT_EQ(t.appendFrom(path("viejo")), 3);
    t.goTo(2);
    EXPECT_EQ(t.value("CODIGO").toString(), "C2             ");
    // "-2.25" was stored in the old table, so the copy holds -225 cents.
    EXPECT_EQ(t.value("SALDO").value<Decimal>().cents(), -225);
    EXPECT_EQ(t.value("OBS").toString(), QString::fromUtf8("observación 2"));
    EXPECT_EQ(t.value("ALIAS"), QVariant(qlonglong(0)));
    EXPECT_EQ(t.value("NIVEL").toString(), "  ");
    EXPECT_EQ(t.recCount(), 3u);

    // The records the source holds when the copy starts, not those appended to it
    // meanwhile (here by the copy itself): the copy ends.
    t.close();
    // Appending a table to itself copies only the 3 records it held at the start, giving 6 and
    // then stopping.
    ASSERT_TRUE(t.open(path("viejo"), OpenMode::Shared));
    EXPECT_EQ(t.appendFrom(path("viejo")), 3);
    EXPECT_EQ(t.recCount(), 6u);
    t.goTo(6);
    // Record 6 is the copy of record 3, padded to the old width of 10.
    EXPECT_EQ(t.value("CODIGO").toString(), "C3        ");
}

TEST_F(TableTest, RefusedWritesLeaveTheRecordAsItWas) {
    const QString file = makeJournal(2);
    Table t;
    ASSERT_TRUE(t.open(file, OpenMode::Shared));
    t.goTo(1);
    // A snapshot of the whole file. Every refused write must leave it byte for byte the same.
    const QByteArray before = readFile(file);
    ASSERT_FALSE(before.isEmpty());
    const struct {
        const char* what;
        std::function<void()> write;
        int kind;
    } cases[] = {
        {"shared without a lock", [&] { t.setValue("ID", 5); }, KindUnlocked},
        {"too wide", [&] { t.lockRecord(); t.setValue("ID", 123456789); }, KindDataWidth},
        {"not a date", [&] { t.lockRecord(); t.setValue("FECHA", QString("31-12-2024")); }, KindArgument},
        {"no such field", [&] { t.lockRecord(); t.setValue("NADA", 1); }, KindNoField},
        {"at end of file", [&] { t.goTo(99); t.setValue("ID", 1); }, KindArgument},
    };
    for (const auto& c : cases) {
        // Each case starts on record 1 with no locks, so a lock taken by the one before cannot
        // make a write pass.
        t.goTo(1);
        t.unlockAll();
        EXPECT_EQ(errorOf(c.write).kind, c.kind) << c.what;
    }
    EXPECT_EQ(readFile(file), before);

    Table r;
    t.close();
    ASSERT_TRUE(r.open(file, OpenMode::ReadOnly));
    // A read-only table cannot take a record lock, and writes and appends fail with KindWrite.
    EXPECT_FALSE(r.lockRecord());
    EXPECT_EQ(errorOf([&] { r.setValue("ID", 1); }).kind, KindWrite);
    EXPECT_EQ(errorOf([&] { r.append(); }).kind, KindWrite);
    r.close();
    // Once closed, even navigation is refused with KindNotOpen.
    EXPECT_EQ(errorOf([&] { r.goTop(); }).kind, KindNotOpen);
    EXPECT_EQ(readFile(file), before);
}

// Text goes to a table only when code page 850 holds every character: one it
// lacks is refused naming it, and neither the table nor its memo file changes.
TEST_F(TableTest, TextTheCodePageLacksIsRefusedNamingTheCharacter) {
    Table::create(path("notas"), {field("NOMBRE", 'C', 20), field("NOTA", 'M')});
    Table t;
    ASSERT_TRUE(t.open(path("notas"), OpenMode::Shared));
    // Values go in as field number and value pairs: 1 is NOMBRE, 2 is NOTA.
    ASSERT_TRUE(t.append({{1, QString("previo")}, {2, QString("nota previa")}}));
    const int nombre = 1, nota = 2;

    // Every letter the page holds is stored as its byte, as before.
    const char* storable[] = {"Cañería ÑANDÚ ¿sí?", "pingüino º ª ¡ya!", "£ ¥ ø Ø ß µ ± ½ ¼ ¾ ¶ § ·"};
    for (const char* utf8 : storable) {
        const QString text = QString::fromUtf8(utf8);
        // What the C field keeps is the text padded or cut to its 20 characters. The third sample
        // is longer and gets cut.
        const QString kept = text.leftJustified(20, ' ', true);
        ASSERT_TRUE(t.append({{nombre, text}, {nota, text}})) << utf8;
        // recordBytes starts with the deletion flag, so bytes 1..20 are NOMBRE, stored as code
        // page 850 bytes.
        EXPECT_EQ(t.recordBytes().mid(1, 20), toCp850(kept)) << utf8;
        ASSERT_TRUE(t.lockRecord());
        t.setValue(nota, text + text);
        EXPECT_EQ(t.value(nombre).toString(), kept) << utf8;
        EXPECT_EQ(t.value(nota).toString(), text + text) << utf8;
    }

    const struct {
        const char* text;
        const char* named;
    } refused[] = {
        {"Cobro € (10%)", "€ (U+20AC)"},
        {"Uno — dos", "— (U+2014)"},
        {"ok 😀", "😀 (U+1F600)"},
        {"会计", "会 (U+4F1A)"},
    };
    t.goTo(1);
    // Snapshots of both files, compared after every refused write below.
    const QByteArray dbf = readFile(path("notas.dbf")), fpt = readFile(path("notas.fpt"));
    for (const auto& c : refused) {
        const QString text = QString::fromUtf8(c.text);
        const struct {
            const char* what;
            const char* field;
            std::function<void()> write;
        } writes[] = {
            {"a C field", "NOMBRE", [&] { t.setValue(nombre, text); }},
            {"a memo", "NOTA", [&] { t.setValue(nota, text); }},
            {"a memo before a refused C field", "NOMBRE", [&] { t.setValues({{nota, QString("cambiada")}, {nombre, text}}); }},
            {"a new record", "NOMBRE", [&] { t.append({{nombre, text}}); }},
            {"a new record's memo", "NOTA", [&] { t.append({{nombre, QString("bien")}, {nota, text}}); }},
            {"the last of several records", "NOTA",
             [&] {
                 // Rows go in under a file lock. The second row's memo is refused, and the first
                 // row must not be written either.
                 ASSERT_TRUE(t.lockFile());
                 t.appendRows({{{nota, QString("primero")}}, {{nota, text}}});
             }},
        };
        for (const auto& w : writes) {
            t.goTo(1);
            // Each write runs on record 1 under its record lock, so the refusal can only come from
            // the code page.
            ASSERT_TRUE(t.lockRecord());
            const AppError e = errorOf(w.write);
            EXPECT_EQ(e.kind, KindDataWidth) << c.text << ", " << w.what;
            EXPECT_EQ(e.subcode, DbfCodePage) << c.text << ", " << w.what;
            // The description names the refused character with its code point, e.g. "€ (U+20AC)",
            // as well as the field.
            EXPECT_NE(e.description.indexOf(QString::fromUtf8(c.named)), -1) << qPrintable(e.description);
            EXPECT_NE(e.description.indexOf(w.field), -1) << qPrintable(e.description);
            EXPECT_EQ(readFile(path("notas.dbf")), dbf) << c.text << ", " << w.what;
            EXPECT_EQ(readFile(path("notas.fpt")), fpt) << c.text << ", " << w.what;
            // Locks are released between cases so the next lockFile or lockRecord starts clean.
            t.unlockAll();
        }
    }
    t.goTo(1);
    EXPECT_EQ(t.value(nombre).toString().trimmed(), QString("previo"));
    EXPECT_EQ(t.value(nota).toString(), QString("nota previa"));
}

namespace {
// Keeps each change the table announces as record number, bytes before and bytes after. With
// refuse set it throws KindLock instead, as a busy index would.
struct Recorder : RecordObserver {
    QList<std::tuple<quint32, QByteArray, QByteArray>> seen;
    bool refuse = false;
    void recordChanging(quint32 recno, const QByteArray& before, const QByteArray& after) override {
        if (refuse) throw AppError(KindLock, "IDX", 1, "index busy");
        seen.append({recno, before, after});
    }
};
}  // namespace

TEST_F(TableTest, ObserversSeeEveryChangeBeforeTheFile) {
    Table t;
    ASSERT_TRUE(t.open(makeJournal(1), OpenMode::Shared));
    Recorder rec;
    t.addObserver(&rec);
    ASSERT_TRUE(t.append());
    t.setValue("ID", 42);
    ASSERT_EQ(rec.seen.size(), 2);
    // The append announces record 2, the one after makeJournal's single record.
    EXPECT_EQ(std::get<0>(rec.seen[0]), 2u);
    EXPECT_TRUE(std::get<1>(rec.seen[0]).isEmpty()) << "an append has no bytes before";
    // The appended record is announced as recordLength spaces, and the following setValue reports
    // those same bytes as its "before".
    EXPECT_EQ(std::get<2>(rec.seen[0]), QByteArray(t.header().recordLength, ' '));
    EXPECT_EQ(std::get<1>(rec.seen[1]), std::get<2>(rec.seen[0]));
    EXPECT_EQ(std::get<2>(rec.seen[1]), t.recordBytes());

    rec.refuse = true;  // an index that cannot follow stops the write
    EXPECT_EQ(errorOf([&] { t.setValue("ID", 43); }).kind, KindLock);
    // The refused change left record 2 with 42.
    t.goTo(2);
    EXPECT_EQ(t.value("ID"), QVariant(qlonglong(42)));
    t.removeObserver(&rec);
    // After removal the observer hears nothing, so its list stays at 2 entries.
    t.setValue("ID", 44);
    EXPECT_EQ(rec.seen.size(), 2);

    // A refused append writes nothing and keeps no lock on the record it would
    // have made, which would refuse every other workstation's appends.
    t.addObserver(&rec);
    EXPECT_EQ(errorOf([&] { t.append(); }).kind, KindLock);
    EXPECT_EQ(t.recCount(), 2u);
    // No lock is left on record 3, so another workstation's append takes that number below.
    EXPECT_FALSE(t.holdsRecordLock(3));
    Table other;
    ASSERT_TRUE(other.open(t.fileName(), OpenMode::Shared));
    EXPECT_TRUE(other.append());
    EXPECT_EQ(other.recNo(), 3u);
}

// Damaged files are refused with an error that names the file; nothing is
// written to them and nothing crashes.
TEST_F(TableTest, DamagedFilesAreRefusedNamingTheFile) {
    const QString pristine = makeJournal(3, "modelo");
    {
        Table t;
        ASSERT_TRUE(t.open(pristine));
        t.goTo(2);
        t.setValue("DETALLE", QString("una nota"));
    }
    const QByteArray dbf = readFile(pristine);
    ASSERT_FALSE(dbf.isEmpty());
    const QByteArray fpt = readFile(path("modelo.fpt"));
    // The header keeps its length at bytes 8..9 and the record length at 10..11, little-endian.
    const int headerLength = le16(dbf.constData() + 8);
    const int recordLength = le16(dbf.constData() + 10);
    // Record 2's DETALLE starts after the header, one whole record, the deletion flag and the
    // 8+15+8+16+1 bytes of the fields before it.
    const int memoOfRecord2 = headerLength + recordLength + 1 + 8 + 15 + 8 + 16 + 1;
    const struct {
        const char* what;
        std::function<void(QByteArray&, QByteArray&)> damage;
        bool inMemo;  // the error names the memo file
        bool onRead;  // the open succeeds; reading record 2's memo fails
    } cases[] = {
        {"truncated header", [](QByteArray& d, QByteArray&) { d.truncate(40); }, false, false},
        {"record length vs file size", [](QByteArray& d, QByteArray&) { d[10] = char(quint8(d[10]) + 40); }, false, false},
        {"records cut off", [&](QByteArray& d, QByteArray&) { d.truncate(d.size() - 30); }, false, false},
        {"descriptors past the header", [](QByteArray& d, QByteArray&) { d[8] = char(32 + 3 * 32); d[9] = 0; }, false, false},
        {"text, not a table", [](QByteArray& d, QByteArray&) { d = "CODIGO;DETALLE\n1;Caja\n"; }, false, false},
        {"memo header cut", [](QByteArray&, QByteArray& m) { m.truncate(100); }, true, false},
        {"memo block past the end", [&](QByteArray& d, QByteArray&) { d.replace(memoOfRecord2, 10, "      9999"); },
         true, true},
    };
    for (const auto& c : cases) {
        QByteArray d = dbf, m = fpt;
        c.damage(d, m);
        writeFile(path("danado.dbf"), d);
        writeFile(path("danado.fpt"), m);
        Table t;
        // Open, goTo and the memo read run in one call. The first step that fails throws, so the
        // error comes from whichever meets the damage first.
        AppError e = errorOf([&] {
            t.open(path("danado"));
            t.goTo(2);
            t.value("DETALLE");
        });
        EXPECT_TRUE(e.kind == KindCorrupt || e.kind == KindRead) << c.what << ": " << e.what();
        EXPECT_TRUE(e.fileName.endsWith(c.inMemo ? "danado.fpt" : "danado.dbf")) << c.what << ": " << e.what();
        // Only the memo block past the end lets the open succeed, so the table stays open; every
        // other case leaves it closed.
        EXPECT_EQ(t.isOpen(), c.onRead) << c.what;
        t.close();
        // The damaged files are compared with what was written, so a refused open or read must not
        // repair or rewrite them.
        EXPECT_EQ(readFile(path("danado.dbf")), d) << c.what;
        EXPECT_EQ(readFile(path("danado.fpt")), m) << c.what;
    }
}

TEST(FileErrors, CarryTheSubsystemOfTheFileTheyTouched) {
    QTemporaryDir dir;
    // The subsystem comes from the extension without regard to case: "t.FPT" gives FPT.
    for (auto [name, subsystem] : {std::pair{"t.dbf", "DBF"}, {"t.FPT", "FPT"}, {"t.cdx", "CDX"}}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        writeFile(path, "abc");
        const int fd = io::openFile(path, O_RDONLY);
        ASSERT_GE(fd, 0);
        char buf[8] = {};
        // Eight bytes asked for from a 3-byte file: the short read is reported as KindRead.
        const AppError read = errorOf([&] { io::readAt(fd, buf, sizeof buf, 0, path); });
        // A write on a descriptor opened read-only fails and is reported as KindWrite, with the
        // file named.
        const AppError write = errorOf([&] { io::writeAt(fd, buf, 1, 0, path); });  // opened for reading
        ::close(fd);
        EXPECT_EQ(read.kind, KindRead);
        EXPECT_EQ(read.subsystem, subsystem);
        EXPECT_EQ(write.kind, KindWrite);
        EXPECT_EQ(write.subsystem, subsystem);
        EXPECT_EQ(write.fileName, path);
    }
}

// A folder shared by a group (setgid, the group's to write) keeps what anyone makes
// there the group's to write whatever their umask, as the next member must write it
// too; any other folder leaves that to the umask. A file written beside another
// and renamed over it keeps the mode of the one it replaces.
TEST(SharedFolder, WhatIsMadeInAGroupFolderStaysTheGroupsToWrite) {
    // Expected mode of each made name: plain in a 0755 folder, group in a 02775 folder, both under
    // umask 022.
    struct Hecho {
        const char* name;
        mode_t plain, group;
    };
    const struct {
        const char* what;
        void (*make)(const QString& folder);
        std::vector<Hecho> made;
    } casos[] = {
        {"a table with its memo file", [](const QString& f) { Table::create(f + "/t", journalFields()); },
         {{"t.dbf", 0644, 0664}, {"t.fpt", 0644, 0664}}},
        {"folders made one in another", [](const QString& f) { ASSERT_TRUE(io::makePath(f + "/a/b")); },
         {{"a", 0755, 02775}, {"a/b", 0755, 02775}}},
        {"a copy of a file the group may only read",
         [](const QString& f) {
             writeFile(f + "/plantilla", "abc");
             ASSERT_EQ(::chmod(QFile::encodeName(f + "/plantilla").constData(), 0440), 0);
             // The copy does not take the 0440 mode of its source. It is made like any new file,
             // 0644 or 0664.
             ASSERT_TRUE(io::copyNew(f + "/plantilla", f + "/copia"));
         },
         {{"copia", 0644, 0664}}},
        {"a file opened, made when missing",
         [](const QString& f) { ASSERT_EQ(::close(io::openFile(f + "/enuso.lck", O_RDWR | O_CREAT)), 0); },
         {{"enuso.lck", 0644, 0664}}},
        {"a file opened the same way, there before",
         [](const QString& f) {
             // A file already there keeps its mode 0604 in both folders. Opening it never changes
             // its mode.
             writeFile(f + "/otro.lck", "");
             ASSERT_EQ(::chmod(QFile::encodeName(f + "/otro.lck").constData(), 0604), 0);
             ASSERT_EQ(::close(io::openFile(f + "/otro.lck", O_RDWR | O_CREAT)), 0);
         },
         {{"otro.lck", 0604, 0604}}},
        {"an index file made over one of mode 0640",
         [](const QString& f) {
             // The index written over a 0640 file keeps 0640 in a plain folder. In the group
             // folder the group gets write, giving 0660.
             writeFile(f + "/i.cdx", "");
             ASSERT_EQ(::chmod(QFile::encodeName(f + "/i.cdx").constData(), 0640), 0);
             CdxFile::create(f + "/i.cdx", journalFields());
         },
         {{"i.cdx", 0640, 0660}}},
    };
    // Debian's default, which leaves the group no write.
    struct Mascara {
        // The umask is set for the whole test and put back when it ends.
        mode_t antes = ::umask(022);
        ~Mascara() { ::umask(antes); }
    } mascara;
    for (const auto& c : casos)
        for (const bool grupo : {false, true}) {
            SCOPED_TRACE(QString("%1, %2").arg(c.what, grupo ? "group folder" : "plain folder").toStdString());
            QTemporaryDir dir;
            ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), grupo ? 02775 : 0755), 0);
            c.make(dir.path());
            for (const Hecho& h : c.made) {
                struct stat st {};
                ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(h.name)).constData(), &st), 0) << h.name;
                // Modes are compared as octal text so that a failure prints them readably, e.g.
                // "664" against "644".
                EXPECT_EQ(QString::number(st.st_mode & 07777, 8), QString::number(grupo ? h.group : h.plain, 8))
                    << h.name;
            }
        }
}
