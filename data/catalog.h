// The table catalogue: every table the program reads or writes, where it lives,
// its fields in order, and the index tags each builder writes for it.
//
// This is the one place that knows table layouts. The program never creates a
// table at run time: the program-folder tables ship with it (written at build
// time by programa/mkprograma from this catalogue), every client and fiscal-year
// table starts as a copy of its empty template in folder "0", and a layout only
// changes through the start-up conversion from an upgrade template. Index files,
// on the other hand, are built by the program, and the tag set depends on who
// builds them: see indexJobs().
//
// Widths: where the program fixes a width the catalogue keeps it; elsewhere the
// width is chosen never to cut real data. Amounts are N 18.2: yearly totals of
// a company in pesos under sustained inflation pass ten thousand million
// quickly, and the exact decimal type carries 18 digits. Ids are N 8.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "engine/field.h"

namespace catalog {

// The folder a table lives in.
enum class Home {
    Program,     // the program folder (cDefaultPath)
    Papelera,    // programa/papelera: removed clients
    Client,      // program folder / client id
    FiscalYear,  // client folder / PERIODO
};

struct Tag {
    QString name;        // lower case, as dbserver selects it
    QString expression;  // key expression in the catalogue's grammar
    bool operator==(const Tag& o) const { return name == o.name && expression == o.expression; }
};
using TagList = QVector<Tag>;

struct Table {
    QString name;  // lower case: the file name without extension
    Home home;
    engine::FieldList fields;  // in record order, offsets filled in
    TagList tags;              // catalogue order; empty: the table has no index file
    bool hasTemplate;          // an empty copy ships in folder "0"

    // The field by its name (any case), or nullptr.
    const engine::FieldDesc* field(const QString& fieldName) const;
    bool hasMemo() const;  // an FPT file goes with the DBF
    bool hasIndex() const { return !tags.isEmpty(); }
    // The tag by its name (any case), or nullptr.
    const Tag* tag(const QString& tagName) const;
};

// Every table, program folder first, then papelera, client and fiscal-year tables.
const QVector<Table>& tables();

// The table by its name, case ignored ("planctas", "PAPELERA", "_balance"), or
// nullptr. A path or an extension is not a name.
const Table* find(const QString& name);

// As find(), but an unknown name is a programming error: raises AppError
// (KindArgument, not retryable).
const Table& table(const QString& name);

// The tables of one folder, in catalogue order.
QVector<const Table*> tablesIn(Home home);

// Folders of the shipped program folder, relative to it.
extern const char* const kTemplateFolder;  // "0": empty client and fiscal-year tables
extern const char* const kChartFolder;     // "0/planctas": ready-made chart for mask 111220
extern const char* const kPapeleraFolder;  // "papelera"
extern const char* const kBackupFolder;    // "copias"
extern const char* const kImageFolder;     // "img"
extern const char* const kTranslationFolder;  // "translation"

// The mask the ready-made chart of kChartFolder is written for.
constexpr int kChartMask = 111220;

// The run-time icons of kImageFolder, loaded from disk by the main window.
QStringList runtimeIcons();

// Tables in the template folder "0" (every table with hasTemplate), and in the
// ready-made chart folder (planctas and configen).
QVector<const Table*> templateTables();
QVector<const Table*> chartTables();

// Who builds index files. The tag sets differ between builders; the order of
// tags matters because a table that never selects a tag works in its first.
enum class Builder {
    ProgramStart,     // ppal's indices(): each missing program-folder index file
    IndexRebuild,     // reorganisation: program folder, client's periodo, fiscal year
    NewFiscalYear,    // a new year (and a migrated year): every fiscal-year file
    YearSelection,    // selecting a year: each missing fiscal-year file
    ClientSelection,  // client selection, new client, layout conversion: periodo.cdx
    ChartImport,      // the copied chart's planctas.cdx
};

// One index file a builder writes: the table, its home folder, the file's path
// relative to that folder without extension (the CDX sits beside the DBF), and
// the tags in the order they are created.
struct IndexJob {
    QString table;
    Home home;
    QString file;
    TagList tags;
};

// The index files a builder writes, in the order it writes them.
QVector<IndexJob> indexJobs(Builder builder);

// The tags a builder gives one table's index file (empty when that builder does
// not build it).
TagList tagsFor(const QString& tableName, Builder builder);

// Absolute folders of one run: the program folder, and when known the client
// folder and the fiscal-year folder. folderOf() gives an empty text for a
// folder that is not known.
struct Places {
    QString program;
    QString client;
    QString year;
};
QString folderOf(Home home, const Places& places);

// The folder of a client (by ID) under the program folder, and of one of its
// fiscal years (by PERIODO) under that; empty for an ID or year of 0 or less.
QString clientFolder(const QString& program, int client);
QString yearFolder(const QString& program, int client, int year);
// The places of one run; the client and year folders empty when not known.
Places places(const QString& program, int client = 0, int year = 0);

}  // namespace catalog
