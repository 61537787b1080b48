// Index files built with the catalogue's tag sets: the program folder's missing
// files at start-up, existing files left alone, busy tables skipped, and a
// rebuild that replaces a file with another tag order.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "catalog.h"
#include "engine/cdx.h"
#include "engine/dbf.h"
#include "engine/error.h"
#include "engine/table.h"
#include "engine/tableindex.h"
#include "indexbuild.h"

namespace {

using Rows = QVector<QVector<QPair<QString, QVariant>>>;

void makeTable(const QString& folder, const QString& name, const Rows& rows = {}) {
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QFileInfo(name).fileName() + ".dbf");
    engine::Table::create(path, catalog::table(QFileInfo(name).fileName()).fields);
    if (rows.isEmpty()) return;
    engine::Table t;
    ASSERT_TRUE(t.open(path));
    for (const auto& row : rows) {
        ASSERT_TRUE(t.append());
        for (const auto& field : row) t.setValue(field.first, field.second);
    }
    t.close();
}

// A program folder with every program-folder table, a few of them with records.
void makeProgramFolder(const QString& folder) {
    for (const catalog::Table* t : catalog::tablesIn(catalog::Home::Program))
        makeTable(folder, t->name);
    makeTable(QDir(folder).filePath("papelera"), "papelera");
    QFile::remove(QDir(folder).filePath("codprovi.dbf"));
    makeTable(folder, "codprovi",
              {{{"CPCODIGO", "X"}, {"CPNOMBRE", "Córdoba"}},
               {{"CPCODIGO", "B"}, {"CPNOMBRE", "Buenos Aires"}},
               {{"CPCODIGO", "A"}, {"CPNOMBRE", "Salta"}}});
}

QStringList tagsOf(const QString& dbfPath) {
    engine::Table t;
    if (!t.open(dbfPath, engine::OpenMode::ReadOnly) || !t.indexes()) return {};
    QStringList names = t.indexes()->file(0)->tagNames();
    for (QString& n : names) n = n.toLower();
    EXPECT_EQ(t.indexes()->check(), QStringList());
    return names;
}

QStringList inOrder(const QString& dbfPath, const QString& tag, const QString& field) {
    engine::Table t;
    EXPECT_TRUE(t.open(dbfPath, engine::OpenMode::ReadOnly));
    t.setOrderTag(tag);
    QStringList out;
    for (t.goTop(); !t.eof(); t.skip()) out << t.value(field).toString().trimmed();
    return out;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(IndexBuild, ProgramStartBuildsEveryMissingFileWithItsTagsInOrder) {
    QTemporaryDir dir;
    const QString p = dir.path();
    makeProgramFolder(p);

    const indexbuild::Report report = indexbuild::createProgramIndexes(p);
    EXPECT_EQ(report.built.size(), 8);
    EXPECT_TRUE(report.kept.isEmpty());
    EXPECT_TRUE(report.busy.isEmpty());

    for (const catalog::IndexJob& job : catalog::indexJobs(catalog::Builder::ProgramStart)) {
        SCOPED_TRACE(job.file.toStdString());
        const QString folder = catalog::folderOf(job.home, catalog::Places{p, {}, {}});
        QStringList expected;
        for (const catalog::Tag& t : job.tags) expected << t.name;
        EXPECT_EQ(tagsOf(QDir(folder).filePath(job.file + ".dbf")), expected);
    }
    EXPECT_FALSE(QFileInfo::exists(QDir(p).filePath("datos.cdx")));
    EXPECT_TRUE(QFileInfo::exists(QDir(p).filePath("papelera/papelera.cdx")));

    // The first tag is the order a table takes when nobody asks for one.
    const QString codprovi = QDir(p).filePath("codprovi.dbf");
    EXPECT_EQ(inOrder(codprovi, "cpcodigo", "CPNOMBRE"),
              (QStringList{"Salta", "Buenos Aires", "Córdoba"}));
    EXPECT_EQ(inOrder(codprovi, "cpnombre", "CPCODIGO"), (QStringList{"B", "X", "A"}));
}

TEST(IndexBuild, ExistingFilesStayUntouchedEvenWithoutEveryTag) {
    QTemporaryDir dir;
    const QString p = dir.path();
    makeProgramFolder(p);
    {
        engine::Table t;
        ASSERT_TRUE(t.open(QDir(p).filePath("usuario.dbf")));
        t.createTags({{"id", "id"}});
    }
    // Another program may have written the name in capitals.
    {
        engine::Table t;
        ASSERT_TRUE(t.open(QDir(p).filePath("lastusu.dbf")));
        t.createTags({{"id", "id"}});
    }
    ASSERT_TRUE(QFile::rename(QDir(p).filePath("lastusu.cdx"), QDir(p).filePath("LASTUSU.CDX")));
    const QByteArray usuario = bytesOf(QDir(p).filePath("usuario.cdx"));

    const indexbuild::Report report = indexbuild::createProgramIndexes(p);
    EXPECT_EQ(report.kept.size(), 2);
    EXPECT_EQ(report.built.size(), 6);
    EXPECT_EQ(bytesOf(QDir(p).filePath("usuario.cdx")), usuario);
    EXPECT_EQ(tagsOf(QDir(p).filePath("usuario.dbf")), QStringList{"id"});
    EXPECT_FALSE(QFileInfo::exists(QDir(p).filePath("lastusu.cdx")));

    // A second start finds everything in place and writes nothing.
    const indexbuild::Report again = indexbuild::createProgramIndexes(p);
    EXPECT_TRUE(again.built.isEmpty());
    EXPECT_EQ(again.kept.size(), 8);
}

TEST(IndexBuild, ATableHeldElsewhereIsSkippedAndBuiltOnTheNextStart) {
    QTemporaryDir dir;
    const QString p = dir.path();
    makeProgramFolder(p);
    engine::setNetErr(false);
    {
        engine::Table other;  // another workstation working in config
        ASSERT_TRUE(other.open(QDir(p).filePath("config.dbf"), engine::OpenMode::Shared));
        const indexbuild::Report report = indexbuild::createProgramIndexes(p);
        EXPECT_EQ(report.busy, QStringList{QDir(p).filePath("config.cdx")});
        EXPECT_EQ(report.built.size(), 7);
        EXPECT_TRUE(engine::netErr());
        EXPECT_FALSE(QFileInfo::exists(QDir(p).filePath("config.cdx")));
    }
    engine::setNetErr(false);
    const indexbuild::Report report = indexbuild::createProgramIndexes(p);
    EXPECT_EQ(report.built, QStringList{QDir(p).filePath("config.cdx")});
    EXPECT_EQ(tagsOf(QDir(p).filePath("config.dbf")), (QStringList{"ultcliente", "workstat"}));
}

TEST(IndexBuild, AMissingTableIsAnError) {
    QTemporaryDir dir;
    makeProgramFolder(dir.path());
    QFile::remove(QDir(dir.path()).filePath("inditem.dbf"));
    EXPECT_THROW(indexbuild::createProgramIndexes(dir.path()), engine::AppError);
}

TEST(IndexBuild, FiscalYearBuildersAndReplace) {
    QTemporaryDir dir;
    const catalog::Places places{dir.path(), dir.filePath("3"), dir.filePath("3/2024")};
    for (const catalog::Table* t : catalog::templateTables()) {
        const QString folder = catalog::folderOf(t->home, places);
        if (t->name == "balance") {
            makeTable(folder, "balance",
                      {{{"CUENTA", "1.1.1.01.01"}, {"MES", 2403}},
                       {{"CUENTA", "1.1.1.01.01"}, {"MES", 2401}},
                       {{"CUENTA", "1.1.0.00.00"}, {"MES", 2402}}});
        } else {
            makeTable(folder, t->name);
        }
    }
    const QString balance = QDir(places.year).filePath("balance.dbf");

    // Selecting the year builds the missing files with its own tag order.
    indexbuild::Report report = indexbuild::buildIndexes(
        catalog::indexJobs(catalog::Builder::YearSelection), places,
        indexbuild::WhenPresent::Keep);
    EXPECT_EQ(report.built.size(), 7);
    EXPECT_EQ(tagsOf(balance), (QStringList{"cuenta", "mes", "cuentames"}));
    EXPECT_EQ(tagsOf(QDir(places.year).filePath("configen.dbf")),
              (QStringList{"ultidasi", "ultnumasi"}));
    EXPECT_FALSE(QFileInfo::exists(QDir(places.client).filePath("periodo.cdx")));

    // A rebuild while another workstation works in the table leaves its file alone.
    {
        engine::Table other;
        ASSERT_TRUE(other.open(balance, engine::OpenMode::Shared));
        const QByteArray before = bytesOf(QDir(places.year).filePath("balance.cdx"));
        report = indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear),
                                          places, indexbuild::WhenPresent::Replace);
        EXPECT_EQ(report.busy, QStringList{QDir(places.year).filePath("balance.cdx")});
        EXPECT_EQ(bytesOf(QDir(places.year).filePath("balance.cdx")), before);
        EXPECT_TRUE(engine::netErr());
    }

    // The rebuild replaces them in the catalogue's order and leaves nothing beside.
    report = indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::NewFiscalYear), places,
                                      indexbuild::WhenPresent::Replace);
    EXPECT_EQ(report.built.size(), 7);
    EXPECT_EQ(tagsOf(balance), (QStringList{"cuentames", "cuenta", "mes"}));
    EXPECT_EQ(tagsOf(QDir(places.year).filePath("configen.dbf")), QStringList{"ultidasi"});
    EXPECT_EQ(inOrder(balance, "cuentames", "MES"), (QStringList{"2402", "2401", "2403"}));
    EXPECT_EQ(QDir(places.year).entryList({"*.new"}, QDir::Files), QStringList());

    // A folder the caller did not give is an error, not a build in the current directory.
    EXPECT_THROW(indexbuild::buildIndexes(catalog::indexJobs(catalog::Builder::ClientSelection),
                                          catalog::Places{dir.path(), {}, {}},
                                          indexbuild::WhenPresent::Keep),
                 engine::AppError);
}

// Reorganising exists for damaged index files: one that cannot even be read
// must not stop its own rebuild.
TEST(IndexBuild, ReplaceRebuildsAnUnreadableFile) {
    QTemporaryDir dir;
    makeTable(dir.path(), "asitipo",
              {{{"NUMERO", 2}, {"DETALLE", "Ventas"}}, {{"NUMERO", 1}, {"DETALLE", "Compras"}}});
    const QString dbf = QDir(dir.path()).filePath("asitipo.dbf");
    const catalog::TagList tags = catalog::tagsFor("asitipo", catalog::Builder::NewFiscalYear);
    ASSERT_TRUE(indexbuild::buildIndex(dbf, tags, indexbuild::WhenPresent::Keep));
    {
        QFile cdx(QDir(dir.path()).filePath("asitipo.cdx"));
        ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
        cdx.write(QByteArray(1024, '\x7f'));
    }
    EXPECT_THROW(
        {
            engine::Table t;
            t.open(dbf);
        },
        engine::AppError);

    ASSERT_TRUE(indexbuild::buildIndex(dbf, tags, indexbuild::WhenPresent::Replace));
    EXPECT_EQ(inOrder(dbf, "numero", "DETALLE"), (QStringList{"Compras", "Ventas"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"asitipo.cdx", "asitipo.dbf"}));
}

// A build that fails must not leave an index file behind: the next selection
// would keep it as it is, and the table would go on without its tags. Here the
// table has an earlier layout that lacks a field one of the tags names.
TEST(IndexBuild, AFailedBuildOfAMissingFileLeavesNoFileBehind) {
    QTemporaryDir dir;
    const QString dbf = QDir(dir.path()).filePath("asitipo.dbf");
    engine::Table::create(dbf, catalog::table("asitipo").fields);
    const catalog::TagList good = catalog::tagsFor("asitipo", catalog::Builder::NewFiscalYear);
    catalog::TagList bad = good;
    bad.push_back(catalog::Tag{"movimiento", "movimiento"});

    EXPECT_THROW(indexbuild::buildIndex(dbf, bad, indexbuild::WhenPresent::Keep), engine::AppError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"asitipo.dbf"});

    indexbuild::Report report;
    ASSERT_TRUE(indexbuild::buildIndex(dbf, good, indexbuild::WhenPresent::Keep, &report));
    EXPECT_EQ(report.built.size(), 1);
    EXPECT_EQ(tagsOf(dbf), QStringList{"numero"});
}

// Other programs open a table's same-named CDX only when byte 28 of the table's
// header says it has one: every way we build one sets it, and a table without
// one keeps it clear. Other readers still read the table.
TEST(IndexBuild, ATableWithItsIndexFileSaysSoInItsHeader) {
    QTemporaryDir dir;
    auto flag = [&](const QString& name) {
        return quint8(bytesOf(QDir(dir.path()).filePath(name + ".dbf")).at(engine::kDbfFlagsOffset));
    };
    const catalog::TagList tags = catalog::tagsFor("asitipo", catalog::Builder::NewFiscalYear);
    const Rows filas = {{{"NUMERO", 1}, {"DETALLE", "Compras"}}};

    makeTable(dir.path(), "asitipo", filas);
    EXPECT_EQ(flag("asitipo"), 0) << "a new table has no index file";
    const QString dbf = QDir(dir.path()).filePath("asitipo.dbf");
    ASSERT_TRUE(indexbuild::buildIndex(dbf, tags, indexbuild::WhenPresent::Keep));
    EXPECT_EQ(flag("asitipo"), 1) << "built when missing";

    // Rebuilt over a file that lost it (written by a program that clears it).
    {
        QFile f(dbf);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(engine::kDbfFlagsOffset));
        f.write(QByteArray(1, '\0'));
    }
    ASSERT_TRUE(indexbuild::buildIndex(dbf, tags, indexbuild::WhenPresent::Replace));
    EXPECT_EQ(flag("asitipo"), 1) << "rebuilt";

    // The table's own tags, built on the open table.
    makeTable(dir.path(), "movitipo", {{{"MOVIMIENTO", 1}, {"ITEM", 1}, {"CUENTA", "1.1"}}});
    {
        engine::Table t;
        ASSERT_TRUE(t.open(QDir(dir.path()).filePath("movitipo.dbf")));
        t.createTags({{"item", "item"}});
    }
    EXPECT_EQ(flag("movitipo"), 1);

    for (const char* name : {"asitipo", "movitipo"}) {
        SCOPED_TRACE(name);
        const QString table = QDir(dir.path()).filePath(QString(name) + ".dbf");
        QProcess dump;
        dump.start("/usr/bin/dbf_dump", {table});
        ASSERT_TRUE(dump.waitForFinished(30000));
        EXPECT_EQ(dump.exitCode(), 0) << dump.readAllStandardError().toStdString();
        EXPECT_TRUE(dump.readAllStandardOutput().startsWith("1")) << "its one record";
        QProcess py;
        py.start("/usr/bin/python3", {"-c", "import dbfread,sys; print(len(list(dbfread.DBF(sys.argv[1]))))", table});
        ASSERT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(py.readAllStandardOutput().trimmed(), "1") << py.readAllStandardError().toStdString();
    }
}
