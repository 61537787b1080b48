// Start-up layout conversion over small program folders: removed, added and
// widened fields, several clients and years, memos, a table held by another
// workstation, a value the new layout cannot hold, and a run cut short.
#include "conversion.h"
#include "dbserver.h"
#include "engine/cdx.h"
#include "engine/tableindex.h"
#include "messages.h"
#include "testsupport.h"

#include <QDirIterator>
#include <QMap>
#include <QProcess>

using namespace engine;
using testsupport::field;

namespace {

struct Row {
    QMap<QString, QVariant> values;  // empty: a blank record
};

void makeTable(const QString& path, const FieldList& fields, const QVector<Row>& rows) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    Table::create(path, fields);
    Table t;
    ASSERT_TRUE(t.open(path));
    for (const Row& r : rows) {
        ASSERT_TRUE(t.append());
        for (auto it = r.values.begin(); it != r.values.end(); ++it) t.setValue(it.key(), it.value());
    }
}

// Every record of a table as "FIELD=value" texts, in record order.
QStringList dump(const QString& path) {
    QStringList out;
    Table t;
    if (!t.open(path, OpenMode::ReadOnly)) return {"<held>"};
    for (quint32 r = 1; r <= t.recCount(); ++r) {
        t.goTo(r);
        QStringList fields;
        for (int i = 1; i <= t.fieldCount(); ++i) {
            QVariant v = t.value(i);
            QString text = v.userType() == qMetaTypeId<Decimal>() ? v.value<Decimal>().toString()
                           : v.userType() == QMetaType::QDate    ? v.toDate().toString("yyyyMMdd")
                                                                 : v.toString().trimmed();
            fields << t.fieldName(i) + "=" + text;
        }
        out << fields.join(' ');
    }
    return out;
}

// "name:expression" of every tag of an index file, in order.
QStringList tagsIn(const QString& cdxPath) {
    Table t;
    QStringList tags;
    const QString dbf = cdxPath.left(cdxPath.size() - 4) + ".dbf";
    if (!t.open(dbf, OpenMode::ReadOnly) || !t.indexes()) return tags;
    CdxFile* f = t.indexes()->file(0);
    for (int i = 0; i < f->tagCount(); ++i)
        tags << f->tagAt(i)->name().toLower() + ":" + f->tagAt(i)->expressionText();
    return tags;
}

QStringList fieldNames(const QString& path) {
    Table t;
    if (!t.open(path, OpenMode::ReadOnly)) return {};
    QStringList names;
    for (int i = 1; i <= t.fieldCount(); ++i)
        names << t.fieldName(i) + ":" + t.fields()[i - 1].type + QString::number(t.fields()[i - 1].width);
    return names;
}

// Every file under a folder with its bytes: "nothing changed" is this, equal.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        files[QDir(folder).relativeFilePath(p)] = testsupport::readFile(p);
    }
    return files;
}

FieldList oldUsuario() {
    return {field("ID", 'N', 8), field("CODIGO", 'C', 6), field("NOMBRE", 'C', 30),
            field("CUIT", 'C', 13), field("NUEVOASI", 'L')};
}
// CODIGO widened, NUEVOASI removed, EMAIL added.
FieldList newUsuario() {
    return {field("ID", 'N', 8), field("CODIGO", 'C', 12), field("NOMBRE", 'C', 30),
            field("CUIT", 'C', 13), field("EMAIL", 'C', 40)};
}
FieldList oldPeriodo() {
    return {field("PERIODO", 'N', 4), field("FECHAINI", 'D'), field("FECHAFIN", 'D'),
            field("PERACTUAL", 'L')};
}
FieldList newPeriodo() {
    return {field("PERIODO", 'N', 4), field("FECHAINI", 'D'), field("FECHAFIN", 'D'),
            field("PERACTUAL", 'L'), field("MIGRADO", 'L'), field("IDASIINFLA", 'N', 8)};
}
FieldList oldConfigen() { return {field("ULTIDASI", 'N', 8), field("ULTNUMASI", 'N', 6)}; }
FieldList newConfigen() {
    return {field("ULTIDASI", 'N', 8), field("ULTNUMASI", 'N', 6), field("CTAAJUSTE", 'C', 15)};
}

class ConversionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QStringList told;
    messages::ScopedHook hook{messages::MessageHook{
        [this](const QString& text, const QString&) { told << text; }, {}, {}}};

    QString p(const QString& rel) const { return dir.filePath(rel); }

    // Clients 1 and 2 (a blanked client row between them), each with the years
    // given; folder 0 holds the templates of new clients and must stay untouched.
    void makeClients(const QMap<int, QVector<int>>& years) {
        QVector<Row> users;
        for (int id : years.keys()) {
            users << Row{{{"ID", id}, {"CODIGO", QString("C%1").arg(id)}, {"NOMBRE", QString("Cliente %1").arg(id)}}};
            users << Row{};  // a removed client
        }
        makeTable(p("usuario.dbf"), oldUsuario(), users);
        makeTable(p("0/periodo.dbf"), oldPeriodo(), {});
        makeTable(p("0/configen.dbf"), oldConfigen(), {});
        for (int id : years.keys()) {
            QVector<Row> rows;
            for (int y : years[id])
                rows << Row{{{"PERIODO", y}, {"FECHAINI", QDate(y - 1, 7, 1)}, {"FECHAFIN", QDate(y, 6, 30)},
                             {"PERACTUAL", y == years[id].last()}}};
            rows << Row{};  // a blanked year
            makeTable(p(QString("%1/periodo.dbf").arg(id)), oldPeriodo(), rows);
            for (int y : years[id])
                makeTable(p(QString("%1/%2/configen.dbf").arg(id).arg(y)), oldConfigen(),
                          {Row{{{"ULTIDASI", id * 1000 + y % 100}, {"ULTNUMASI", y % 100}}}});
        }
    }
};

}  // namespace

TEST_F(ConversionTest, ProgramTableKeepsEveryRecordAndValueInTheNewLayout) {
    makeTable(p("usuario.dbf"), oldUsuario(),
              {Row{{{"ID", 1}, {"CODIGO", "ABC123"}, {"NOMBRE", "Peñalba S.A."}, {"CUIT", "30-12345678-9"},
                    {"NUEVOASI", true}}},
               Row{},  // a blank record keeps its place
               Row{{{"ID", 3}, {"CODIGO", "XYZ"}, {"NOMBRE", "Ruiz"}}}});
    {
        // Its index, with codes six characters wide.
        Table t;
        ASSERT_TRUE(t.open(p("usuario.dbf")));
        t.createTags({TagDefinition{"id", "id"}, TagDefinition{"codigo", "codigo"}, TagDefinition{"cuit", "cuit"}});
    }
    makeTable(p("_suario.dbf"), newUsuario(), {});

    const conversion::Result r = conversion::ACTUBASE("usuario", 2, QString(), dir.path());
    EXPECT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_TRUE(told.isEmpty());
    EXPECT_FALSE(QFile::exists(p("_suario.dbf")));
    EXPECT_EQ(fieldNames(p("usuario.dbf")),
              (QStringList{"ID:N8", "CODIGO:C12", "NOMBRE:C30", "CUIT:C13", "EMAIL:C40"}));
    EXPECT_EQ(dump(p("usuario.dbf")),
              (QStringList{"ID=1 CODIGO=ABC123 NOMBRE=Peñalba S.A. CUIT=30-12345678-9 EMAIL=",
                           "ID=0 CODIGO= NOMBRE= CUIT= EMAIL=",
                           "ID=3 CODIGO=XYZ NOMBRE=Ruiz CUIT= EMAIL="}));
    // No scratch file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"usuario.cdx", "usuario.dbf"}));
    // The index is built anew for the widened key: a seek of the whole code finds it.
    EXPECT_EQ(tagsIn(p("usuario.cdx")), (QStringList{"id:id", "codigo:codigo", "cuit:cuit"}));
    dbserver usuario(p("usuario"), p("usuario"));
    usuario.setOrder("codigo");
    ASSERT_TRUE(usuario.seek(QString("ABC123")));
    EXPECT_EQ(usuario.RecNo(), 1u);
    EXPECT_TRUE(usuario.seek(QString("XYZ")));
    EXPECT_EQ(usuario.RecNo(), 3u);
    // A code using the new width is kept in order and found whole.
    ASSERT_TRUE(usuario.Append());
    usuario.fieldPut("ID", 4);
    usuario.fieldPut("CODIGO", QString("ABC123LARGO"));
    usuario.unlock();
    ASSERT_TRUE(usuario.seek(QString("ABC123LARGO")));
    EXPECT_EQ(usuario.RecNo(), 4u);
}

TEST_F(ConversionTest, TemplateBecomesTheTableWhenThereIsNone) {
    makeTable(p("_suario.dbf"), newUsuario(), {});
    EXPECT_TRUE(conversion::ACTUBASE("usuario", 2, QString(), dir.path()).completed);
    EXPECT_FALSE(QFile::exists(p("_suario.dbf")));
    EXPECT_EQ(fieldNames(p("usuario.dbf")).size(), 5);
    EXPECT_TRUE(dump(p("usuario.dbf")).isEmpty());
    // Nothing to do the next time.
    const conversion::Result again = conversion::ACTUBASE("usuario", 2, QString(), dir.path());
    EXPECT_FALSE(again.templateFound);
}

TEST_F(ConversionTest, MemoTextsMoveWithTheirRecords) {
    const QString token = QString("ya29.").repeated(100);  // longer than any C field
    const FieldList oldDatos{field("FECHACHECK", 'D'), field("TOKEN", 'M'), field("ULTINDICE", 'N', 8)};
    const FieldList newDatos{field("FECHACHECK", 'D'), field("TOKEN", 'M'), field("REFTOKEN", 'M'),
                             field("ULTINDICE", 'N', 8), field("TIPOHOJA", 'N', 1)};
    makeTable(p("datos.dbf"), oldDatos,
              {Row{{{"FECHACHECK", QDate(2024, 5, 2)}, {"TOKEN", token}, {"ULTINDICE", 4}}}});
    makeTable(p("_atos.dbf"), newDatos, {});
    ASSERT_TRUE(conversion::ACTUBASE("datos", 2, QString(), dir.path()).completed);
    EXPECT_EQ(dump(p("datos.dbf")),
              QStringList{"FECHACHECK=20240502 TOKEN=" + token + " REFTOKEN= ULTINDICE=4 TIPOHOJA=0"});
    EXPECT_FALSE(QFile::exists(p("_atos.fpt")));

    // A layout without memo fields takes the memo file away with them.
    makeTable(p("_atos.dbf"), {field("FECHACHECK", 'D'), field("ULTINDICE", 'N', 8)}, {});
    ASSERT_TRUE(conversion::ACTUBASE("datos", 2, QString(), dir.path()).completed);
    EXPECT_EQ(dump(p("datos.dbf")), QStringList{"FECHACHECK=20240502 ULTINDICE=4"});
    EXPECT_FALSE(QFile::exists(p("datos.fpt")));
}

TEST_F(ConversionTest, EveryClientsPeriodoIsConvertedAndIndexed) {
    makeClients({{1, {2023, 2024}}, {2, {2024}}});
    // A client row whose folder is missing: left alone, reported.
    {
        Table t;
        ASSERT_TRUE(t.open(p("usuario.dbf")));
        ASSERT_TRUE(t.append());
        t.setValue("ID", 7);
    }
    makeTable(p("_eriodo.dbf"), newPeriodo(), {});
    const auto templates = snapshot(p("0"));

    const conversion::Result r = conversion::ACTUCLIENTES("periodo", dir.path());
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.converted, (QStringList{p("1/periodo.dbf"), p("2/periodo.dbf")}));
    EXPECT_EQ(r.missing, QStringList{p("7")});
    EXPECT_FALSE(QFile::exists(p("_eriodo.dbf")));
    EXPECT_EQ(snapshot(p("0")), templates) << "the blanked client (ID 0) names no folder";
    EXPECT_EQ(dump(p("1/periodo.dbf")),
              (QStringList{"PERIODO=2023 FECHAINI=20220701 FECHAFIN=20230630 PERACTUAL=false MIGRADO=false IDASIINFLA=0",
                           "PERIODO=2024 FECHAINI=20230701 FECHAFIN=20240630 PERACTUAL=true MIGRADO=false IDASIINFLA=0",
                           "PERIODO=0 FECHAINI= FECHAFIN= PERACTUAL=false MIGRADO=false IDASIINFLA=0"}));
    EXPECT_EQ(dump(p("2/periodo.dbf")).size(), 2);
    for (const char* file : {"1/periodo.cdx", "2/periodo.cdx"})
        EXPECT_EQ(tagsIn(p(file)), (QStringList{"periodo:periodo", "peractual:peractual"})) << file;
}

TEST_F(ConversionTest, EveryFiscalYearsConfigenIsConverted) {
    makeClients({{1, {2023, 2024}}, {2, {2024}}});
    makeTable(p("_onfigen.dbf"), newConfigen(), {});
    const conversion::Result r = conversion::ACTUTODOS("configen", dir.path());
    ASSERT_TRUE(r.completed) << r.error.toStdString();
    EXPECT_EQ(r.converted, (QStringList{p("1/2023/configen.dbf"), p("1/2024/configen.dbf"),
                                        p("2/2024/configen.dbf")}));
    EXPECT_EQ(dump(p("1/2023/configen.dbf")), QStringList{"ULTIDASI=1023 ULTNUMASI=23 CTAAJUSTE="});
    EXPECT_EQ(dump(p("2/2024/configen.dbf")), QStringList{"ULTIDASI=2024 ULTNUMASI=24 CTAAJUSTE="});
    EXPECT_EQ(fieldNames(p("0/configen.dbf")).size(), 2) << "the new-client templates are not targets";
    EXPECT_FALSE(QFile::exists(p("_onfigen.dbf")));
}

// Along with every year's configen, every client's periodo.cdx is built anew with
// the tags periodo and peractual, missing or not, and the table's header says it
// has it, so other programs open it with the table.
TEST_F(ConversionTest, TheConversionOfEveryYearRebuildsEachClientsPeriodoIndex) {
    makeClients({{1, {2023, 2024}}, {2, {2024}}});
    {
        Table t;  // client 2's index file has other tags
        ASSERT_TRUE(t.open(p("2/periodo.dbf")));
        t.createTags({{"fechafin", "dtos(fechafin)"}});
    }
    ASSERT_FALSE(QFile::exists(p("1/periodo.cdx")));
    // A run killed while writing client 2's new index file left it half done
    // beside the old one; the template is still there, so this start redoes it.
    testsupport::writeFile(p("2/periodo.cdx.new"), QByteArray(700, '\x7f'));
    makeTable(p("_onfigen.dbf"), newConfigen(), {});
    ASSERT_TRUE(conversion::ACTUTODOS("configen", dir.path()).completed);
    EXPECT_FALSE(QFile::exists(p("2/periodo.cdx.new")));

    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        const QString dbf = p(QString("%1/periodo.dbf").arg(id));
        const QString cdx = p(QString("%1/periodo.cdx").arg(id));
        EXPECT_EQ(tagsIn(cdx), (QStringList{"periodo:periodo", "peractual:peractual"}));
        EXPECT_EQ(quint8(testsupport::readFile(dbf).at(kDbfFlagsOffset)), 1);
        Table t;
        ASSERT_TRUE(t.open(dbf, OpenMode::ReadOnly));
        EXPECT_EQ(t.indexes()->check(), QStringList());
        // Read by others: the table by dbf_dump, the index by index_dump.
        const auto tabla = testsupport::run("/usr/bin/dbf_dump", {dbf});
        EXPECT_EQ(tabla.exitCode, 0) << tabla.err.toStdString();
        EXPECT_TRUE(tabla.out.contains("2024")) << tabla.out.toStdString();
        const auto etiquetas = testsupport::run("/usr/bin/index_dump", {"--type=num", cdx});
        EXPECT_EQ(etiquetas.exitCode, 0) << etiquetas.err.toStdString();
        EXPECT_EQ(etiquetas.out, "PERACTUAL\nPERIODO\n");
        const auto claves = testsupport::run("/usr/bin/index_dump", {"--type=num", cdx, "PERIODO"});
        EXPECT_EQ(claves.out, id == 1 ? "0 3\n2023 1\n2024 2\n" : "0 2\n2024 1\n");
    }
}

TEST_F(ConversionTest, AValueTheNewLayoutCannotHoldStopsBeforeAnythingChanges) {
    makeClients({{1, {2023, 2024}}, {2, {2024}}});
    // Client 2's counter needs seven digits; the template gives the field six.
    {
        Table t;
        ASSERT_TRUE(t.open(p("2/2024/configen.dbf")));
        t.goTo(1);
        t.setValue("ULTIDASI", 1234567);
    }
    makeTable(p("_onfigen.dbf"), {field("ULTIDASI", 'N', 6), field("ULTNUMASI", 'N', 6)}, {});
    const auto before = snapshot(dir.path());

    const conversion::Result r = conversion::ACTUTODOS("configen", dir.path());
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(snapshot(dir.path()), before) << "client 1's years are checked and left too";
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("ULTIDASI")) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains("2024")) << told[0].toStdString();
}

TEST_F(ConversionTest, ATableHeldByAnotherWorkstationStopsTheConversionUntouched) {
    // A year's configen, or a client's periodo whose index file is rebuilt along.
    for (const char* held : {"2/2024/configen.dbf", "1/periodo.dbf"}) {
        SCOPED_TRACE(held);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        told.clear();
        makeClients({{1, {2023, 2024}}, {2, {2024}}});
        makeTable(p("_onfigen.dbf"), newConfigen(), {});
        const auto before = snapshot(dir.path());

        QProcess other;
        other.start(testsupport::binaryDir() + "/data/tests/table_child", QStringList());
        ASSERT_TRUE(other.waitForStarted());
        auto ask = [&other](const QByteArray& line) {
            other.write(line + "\n");
            other.waitForReadyRead(10000);
            return other.readLine().trimmed();
        };
        ASSERT_EQ(ask("open " + p(held).toUtf8() + " shared"), QByteArray("ok"));

        const conversion::Result r = conversion::ACTUTODOS("configen", dir.path());
        EXPECT_FALSE(r.completed);
        EXPECT_EQ(snapshot(dir.path()), before) << "template kept, no year converted";
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told[0].contains("otra estación")) << told[0].toStdString();

        // Once the other workstation lets go, the next start converts everything.
        EXPECT_EQ(ask("close"), QByteArray("ok"));
        other.write("quit\n");
        other.waitForFinished();
        EXPECT_TRUE(conversion::ACTUTODOS("configen", dir.path()).completed);
        EXPECT_EQ(dump(p("2/2024/configen.dbf")), QStringList{"ULTIDASI=2024 ULTNUMASI=24 CTAAJUSTE="});
        EXPECT_TRUE(QFile::exists(p("1/periodo.cdx")));
    }
}

TEST_F(ConversionTest, ARunCutShortIsSettledByTheNextStart) {
    makeClients({{1, {2024}}, {2, {2024}}, {3, {2024}}, {4, {2024}}});
    makeTable(p("_onfigen.dbf"), newConfigen(), {});
    // Client 1: a copy that never finished (no marker) is thrown away.
    makeTable(p("1/2024/configen_conv.dbf"), newConfigen(), {Row{{{"ULTIDASI", 99}}}});
    // Client 2: the swap was under way; its complete new table waits beside the old.
    makeTable(p("2/2024/configen_conv.dbf"), newConfigen(),
              {Row{{{"ULTIDASI", 2024}, {"ULTNUMASI", 24}, {"CTAAJUSTE", "5.1.0.00.00"}}}});
    testsupport::writeFile(p("2/2024/configen_conv.listo"), ".dbf");
    // Clients 3 and 4: the run stopped while the marker was being written (empty,
    // or cut inside its list), so no swap had begun and the old table is the one
    // that counts.
    for (const char* cut : {"3/2024", "4/2024"})
        makeTable(p(QString(cut) + "/configen_conv.dbf"), newConfigen(), {Row{{{"ULTIDASI", 99}}}});
    testsupport::writeFile(p("3/2024/configen_conv.listo"), "");
    testsupport::writeFile(p("4/2024/configen_conv.listo"), ".cdx .d");

    ASSERT_TRUE(conversion::ACTUTODOS("configen", dir.path()).completed);
    EXPECT_EQ(dump(p("1/2024/configen.dbf")), QStringList{"ULTIDASI=1024 ULTNUMASI=24 CTAAJUSTE="});
    EXPECT_EQ(dump(p("2/2024/configen.dbf")), QStringList{"ULTIDASI=2024 ULTNUMASI=24 CTAAJUSTE=5.1.0.00.00"});
    EXPECT_EQ(dump(p("3/2024/configen.dbf")), QStringList{"ULTIDASI=3024 ULTNUMASI=24 CTAAJUSTE="});
    EXPECT_EQ(dump(p("4/2024/configen.dbf")), QStringList{"ULTIDASI=4024 ULTNUMASI=24 CTAAJUSTE="});
    for (const char* leftover : {"1/2024/configen_conv.dbf", "2/2024/configen_conv.dbf", "2/2024/configen_conv.listo",
                                 "3/2024/configen_conv.dbf", "3/2024/configen_conv.listo",
                                 "4/2024/configen_conv.dbf", "4/2024/configen_conv.listo"})
        EXPECT_FALSE(QFile::exists(p(leftover))) << leftover;
}

// The conversion killed before each of its writes (tables, index files, the new
// files beside them): the next start finishes it, and every year's configen holds
// its values in the new layout, every periodo.cdx its tags, nothing is left over.
TEST_F(ConversionTest, AConversionKilledAtAnyWriteIsFinishedByTheNextStart) {
    const QString pristine = p("pristine"), work = p("work");
    {
        const QString saved = dir.path();
        makeClients({{1, {2023, 2024}}, {2, {2024}}});
        makeTable(p("_onfigen.dbf"), newConfigen(), {});
        QDir().mkpath(pristine);
        for (const QString& entry : QDir(saved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (entry != "pristine") {
                ASSERT_TRUE(QDir().rename(QDir(saved).filePath(entry), QDir(pristine).filePath(entry)));
            }
    }
    // The new tables are built in a private folder under the temporary folder: a
    // run killed there leaves it in this test's own.
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    QDir().mkpath(p("tmp"));
    qputenv("TMPDIR", QFile::encodeName(p("tmp")));
    struct RestoreTmp {
        QByteArray value;
        ~RestoreTmp() { value.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", value); }
    } restoreTmp{tmpBefore};
    auto restore = [&] {
        QDir(work).removeRecursively();
        QDirIterator it(pristine, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            const QString to = QDir(work).filePath(QDir(pristine).relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(from, to));
        }
    };
    auto run = [&](int killAt, int* writes) {
        const testsupport::KilledRun k =
            testsupport::runKilledAt(testsupport::binaryDir() + "/data/tests/conversion_child", {work}, killAt);
        if (writes) *writes = k.writes;
        if (!k.killed) {
            EXPECT_EQ(k.exitCode, 0) << k.err.constData();
        }
        return k.killed;
    };

    restore();
    int writes = 0;
    ASSERT_FALSE(run(0, &writes));
    ASSERT_GT(writes, 5);
    for (int n = 1; n <= writes; ++n) {
        SCOPED_TRACE(QString("killed before write %1 of %2").arg(n).arg(writes).toStdString());
        restore();
        EXPECT_TRUE(run(n, nullptr));
        told.clear();
        ASSERT_TRUE(conversion::ACTUTODOS("configen", work).completed) << told.join("; ").toStdString();
        for (const char* year : {"1/2023", "1/2024", "2/2024"}) {
            const QString y = QString(year);
            EXPECT_EQ(dump(QDir(work).filePath(y + "/configen.dbf")),
                      QStringList{QString("ULTIDASI=%1 ULTNUMASI=%2 CTAAJUSTE=")
                                      .arg(y.left(1).toInt() * 1000 + y.right(2).toInt())
                                      .arg(y.right(2).toInt())});
        }
        for (const char* client : {"1", "2"}) {
            const QString cdx = QDir(work).filePath(QString(client) + "/periodo.cdx");
            EXPECT_EQ(tagsIn(cdx), (QStringList{"periodo:periodo", "peractual:peractual"})) << client;
            Table t;
            ASSERT_TRUE(t.open(QDir(work).filePath(QString(client) + "/periodo.dbf"), OpenMode::ReadOnly));
            EXPECT_EQ(t.indexes()->check(), QStringList());
        }
        QDirIterator left(work, QDir::Files, QDirIterator::Subdirectories);
        while (left.hasNext()) {
            const QString f = left.next();
            EXPECT_FALSE(f.contains("_conv") || f.endsWith(".new") || f.endsWith("_onfigen.dbf")) << f.toStdString();
        }
    }
}

TEST_F(ConversionTest, StartUpRunsTheTemplatesPresentAndTellsWhetherPeriodoChanged) {
    makeClients({{1, {2024}}});
    EXPECT_FALSE(conversion::runStartupConversions(dir.path()));
    makeTable(p("_onfigen.dbf"), newConfigen(), {});
    makeTable(p("_eriodo.dbf"), newPeriodo(), {});
    EXPECT_TRUE(conversion::runStartupConversions(dir.path()));
    EXPECT_EQ(fieldNames(p("1/2024/configen.dbf")).size(), 3);
    EXPECT_EQ(fieldNames(p("1/periodo.dbf")).size(), 6);
    EXPECT_FALSE(conversion::runStartupConversions(dir.path()));
}

// The backup comes before any table changes; without it nothing is converted and
// the templates stay for the next start.
TEST_F(ConversionTest, StartUpBacksUpBeforeConvertingAndStopsWithoutABackup) {
    makeClients({{1, {2024}}});
    int backups = 0;
    const auto none = [&] {
        ++backups;
        return QString();
    };
    EXPECT_FALSE(conversion::runStartupConversions(dir.path(), none));
    EXPECT_EQ(backups, 0);  // nothing to convert, nothing to back up

    makeTable(p("_onfigen.dbf"), newConfigen(), {});
    const QMap<QString, QByteArray> before = snapshot(dir.path());
    EXPECT_FALSE(conversion::runStartupConversions(dir.path(), [&] {
        EXPECT_EQ(snapshot(dir.path()), before);
        return QString("disco lleno");
    }));
    EXPECT_EQ(snapshot(dir.path()), before);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("disco lleno")) << told[0].toStdString();

    EXPECT_FALSE(conversion::runStartupConversions(dir.path(), [&] {
        EXPECT_EQ(snapshot(dir.path()), before);
        return none();
    }));
    EXPECT_EQ(backups, 1);
    EXPECT_EQ(fieldNames(p("1/2024/configen.dbf")).size(), 3);
}
