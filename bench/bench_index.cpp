// bench_index: our CDX indexes beside SQLite doing the same work in the same run.
//
//   bench_index [RECORDS]        (default 1,000,000)
//
// Records shaped like the journal lines (asimovim) with the six tags of that table,
// in a table opened exclusively (and an SQLite database held by its one connection,
// without fsync on either side). Both engines get the same rows, build the same six indexes, answer the same
// 100,000 random lookups on (id, item), scan everything in (cuenta, fecha) order and
// take 10,000 more rows one at a time. Each side runs in a child process of its own
// so that its peak memory is its own. The last lines read "ratio NAME VALUE", our
// time over SQLite's: below 1 we are faster.
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/cdx.h"
#include "engine/error.h"
#include "engine/field.h"
#include "engine/table.h"
#include "engine/tableindex.h"

using namespace engine;

namespace {

// One generated journal line, fed unchanged to both engines; movimiento is always set equal to id.
struct Row {
    int id, item;
    std::string cuenta;
    QDate fecha;
    qint64 cents;
    int movimiento;
};

// Every four consecutive rows share an id and take items 1 to 4: with firstId 1, i = 5 gives id 2,
// item 2. The fixed seed makes each call with the same arguments give the same rows.
std::vector<Row> makeRows(int count, int firstId, quint32 seed) {
    std::mt19937 rng(seed);
    std::vector<Row> rows;
    rows.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        Row r;
        r.id = firstId + i / 4;
        r.item = i % 4 + 1;
        r.cuenta = "1." + std::to_string(1 + rng() % 5) + "." + std::to_string(1 + rng() % 9) + "." +
                   std::to_string(10 + rng() % 90);
        r.fecha = QDate(2024, 1, 1).addDays(int(rng() % 366));
        // Amounts run from -10,000,000 to 9,999,999 cents, so about half the lines are negative.
        r.cents = qint64(rng() % 20000000) - 10000000;
        r.movimiento = r.id;
        rows.push_back(r);
    }
    return rows;
}

// Lookups: the same random (id, item) pairs for both engines.
std::vector<std::pair<int, int>> makeLookups(const std::vector<Row>& rows, int n) {
    // Each pair is taken from an existing row, so every lookup should find its record on both
    // sides; the fixed seed keeps the list the same from run to run.
    std::mt19937 rng(99);
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < n; ++i) {
        const Row& r = rows[rng() % rows.size()];
        v.emplace_back(r.id, r.item);
    }
    return v;
}

// Sent from the child to the parent as raw bytes through a pipe, so it must keep only plain
// fields; a string or container member would not survive the copy.
struct Timings {
    double build = 0, seeks = 0, scan = 0, appends = 0;
    long peakKb = 0;
    long checksum = 0;  // both sides must agree on what they found and scanned
};

// ru_maxrss is read here as kilobytes and covers only the calling process.
long peakKb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// ---------------------------------------------------------------- ours

FieldList asimovimFields() {
    // The order sets the 1-based field numbers that putRow uses: ID 1, ITEM 2, CUENTA 3, FECHA 4,
    // DETALLE 5, IMPORTE 6, MOVIMIENTO 7.
    FieldList f;
    auto add = [&](const char* name, char type, int width, int decimals) {
        FieldDesc d;
        d.name = name;
        d.type = type;
        d.width = width;
        d.decimals = decimals;
        f.append(d);
    };
    add("ID", 'N', 8, 0);
    add("ITEM", 'N', 4, 0);
    add("CUENTA", 'C', 15, 0);
    add("FECHA", 'D', 8, 0);
    add("DETALLE", 'M', 10, 0);
    add("IMPORTE", 'N', 16, 2);
    add("MOVIMIENTO", 'N', 8, 0);
    return f;
}

// Field 5, the DETALLE memo, is left empty, which matches the NULL that bindRow puts in SQLite's
// detalle column.
void putRow(Table& t, const Row& r) {
    t.setValue(1, r.id);
    t.setValue(2, r.item);
    t.setValue(3, QString::fromStdString(r.cuenta));
    t.setValue(4, r.fecha);
    t.setValue(6, QVariant::fromValue(Decimal::fromCents(r.cents)));
    t.setValue(7, r.movimiento);
}

// Builds the same text as the tag expression Str(id, 8) + Str(item, 4), each number
// right-justified with spaces. For id 12 and item 3, that is six spaces, "12", three spaces, then
// "3": 12 characters in all.
QString iditemKey(int id, int item) {
    return QString::number(id).rightJustified(8, ' ') + QString::number(item).rightJustified(4, ' ');
}

Timings runOurs(const QString& dir, const std::vector<Row>& rows, const std::vector<Row>& more,
                const std::vector<std::pair<int, int>>& lookups) {
    Timings out;
    const QString path = dir + "/asimovim.dbf";
    // The rows are loaded and the table closed before the clock starts, so the build time covers
    // only the creation of the tags.
    Table::create(path, asimovimFields());
    {
        Table t;
        t.open(path, OpenMode::Exclusive);
        for (const Row& r : rows) {
            t.append();
            putRow(t, r);
        }
        t.close();
    }
    Table t;
    t.open(path, OpenMode::Exclusive);
    QElapsedTimer clock;
    clock.start();
    // These six tags match the six SQLite indexes below, one for one.
    t.createTags({{"iditem", "Str(id, 8) + Str(item, 4)"},
                  {"cuentafecha", "cuenta + dtos(fecha)"},
                  {"id", "id"},
                  {"item", "item"},
                  {"cuenta", "cuenta"},
                  {"mayor", "Str(movimiento) + Str(item)"}});
    out.build = clock.nsecsElapsed() / 1e9;

    t.setOrderTag("iditem");
    clock.restart();
    for (const auto& l : lookups) {
        if (t.seek(iditemKey(l.first, l.second)))
            out.checksum += long(t.value(6).value<Decimal>().cents() % 1000);
    }
    out.seeks = clock.nsecsElapsed() / 1e9;

    t.setOrderTag("cuentafecha");
    clock.restart();
    long scanned = 0;
    for (t.goTop(); !t.eof(); t.skip()) {
        out.checksum += long(t.value(6).value<Decimal>().cents() % 1000);
        ++scanned;
    }
    out.scan = clock.nsecsElapsed() / 1e9;
    // Adding the row count means that a scan which stops early also changes the checksum.
    out.checksum += scanned;

    clock.restart();
    for (const Row& r : more) {
        t.append();
        putRow(t, r);
    }
    // The close falls inside the timed span, so any flushing it does is counted in the append
    // time.
    t.close();
    out.appends = clock.nsecsElapsed() / 1e9;
    out.peakKb = peakKb();
    return out;
}

// ---------------------------------------------------------------- SQLite

void check(int rc, sqlite3* db, const char* what) {
    // SQLITE_DONE and SQLITE_ROW are normal results of sqlite3_step. Any other code prints
    // SQLite's message and ends the whole process, which here is the benchmark child.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        exit(1);
    }
}

void exec(sqlite3* db, const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

void bindRow(sqlite3_stmt* st, const Row& r) {
    sqlite3_bind_int(st, 1, r.id);
    sqlite3_bind_int(st, 2, r.item);
    sqlite3_bind_text(st, 3, r.cuenta.c_str(), -1, SQLITE_TRANSIENT);
    // The date is written as yyyyMMdd text, the same form that dtos gives in our cuentafecha tag,
    // so the two orderings compare alike.
    QByteArray d = r.fecha.toString("yyyyMMdd").toLatin1();
    sqlite3_bind_text(st, 4, d.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(st, 5);
    // The amount is stored as integer cents, which is what the checksum reads back through
    // sqlite3_column_int64.
    sqlite3_bind_int64(st, 6, r.cents);
    sqlite3_bind_int(st, 7, r.movimiento);
}

Timings runSqlite(const QString& dir, const std::vector<Row>& rows, const std::vector<Row>& more,
                  const std::vector<std::pair<int, int>>& lookups) {
    Timings out;
    sqlite3* db;
    check(sqlite3_open(QString(dir + "/ref.sqlite").toUtf8().constData(), &db), db, "open");
    // No fsync, as our engine does not sync either; the database held by this
    // connection alone, as our table is opened exclusively.
    exec(db, "PRAGMA synchronous=OFF");
    exec(db, "PRAGMA locking_mode=EXCLUSIVE");
    exec(db,
         "CREATE TABLE asimovim(id INTEGER, item INTEGER, cuenta TEXT, fecha TEXT, detalle TEXT, "
         "importe INTEGER, movimiento INTEGER)");
    const char* insertSql = "INSERT INTO asimovim VALUES(?,?,?,?,?,?,?)";
    sqlite3_stmt* ins;
    check(sqlite3_prepare_v2(db, insertSql, -1, &ins, nullptr), db, "prepare");
    // The initial load runs as one transaction and is not timed, just as our load is not.
    exec(db, "BEGIN");
    for (const Row& r : rows) {
        bindRow(ins, r);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    exec(db, "COMMIT");

    QElapsedTimer clock;
    clock.start();
    // All six indexes are built inside one transaction, and only this step is timed as the build.
    exec(db, "BEGIN");
    exec(db, "CREATE INDEX iditem ON asimovim(id, item)");
    exec(db, "CREATE INDEX cuentafecha ON asimovim(cuenta, fecha)");
    exec(db, "CREATE INDEX id ON asimovim(id)");
    exec(db, "CREATE INDEX item ON asimovim(item)");
    exec(db, "CREATE INDEX cuenta ON asimovim(cuenta)");
    exec(db, "CREATE INDEX mayor ON asimovim(movimiento, item)");
    exec(db, "COMMIT");
    out.build = clock.nsecsElapsed() / 1e9;

    sqlite3_stmt* sel;
    check(sqlite3_prepare_v2(db, "SELECT importe FROM asimovim WHERE id=? AND item=? LIMIT 1", -1,
                             &sel, nullptr),
          db, "prepare");
    clock.restart();
    for (const auto& l : lookups) {
        sqlite3_bind_int(sel, 1, l.first);
        sqlite3_bind_int(sel, 2, l.second);
        // The statement is reset after every lookup, hit or miss, so that it can be bound again.
        if (sqlite3_step(sel) == SQLITE_ROW) out.checksum += long(sqlite3_column_int64(sel, 0) % 1000);
        sqlite3_reset(sel);
    }
    out.seeks = clock.nsecsElapsed() / 1e9;

    sqlite3_stmt* scan;
    check(sqlite3_prepare_v2(db, "SELECT importe FROM asimovim ORDER BY cuenta, fecha", -1, &scan,
                             nullptr),
          db, "prepare");
    clock.restart();
    long scanned = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) {
        out.checksum += long(sqlite3_column_int64(scan, 0) % 1000);
        ++scanned;
    }
    out.scan = clock.nsecsElapsed() / 1e9;
    out.checksum += scanned;

    clock.restart();
    for (const Row& r : more) {  // one transaction each, as our appends are
        bindRow(ins, r);
        check(sqlite3_step(ins), db, "insert");
        sqlite3_reset(ins);
    }
    out.appends = clock.nsecsElapsed() / 1e9;
    // Every statement is finalized before sqlite3_close.
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_finalize(scan);
    sqlite3_close(db);
    out.peakKb = peakKb();
    return out;
}

// Runs `work` in a child process and brings its timings back through a pipe.
template <class F>
Timings inChild(F work) {
    int fds[2];
    // The child closes the read end and the parent closes the write end. The parent's read can
    // then finish once the child has exited.
    if (pipe(fds) != 0) exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        Timings t;
        try {
            // Only AppError is caught here and turned into a failed exit.
            t = work();
        } catch (const AppError& e) {
            fprintf(stderr, "%s\n", e.what());
            _exit(1);
        }
        ssize_t w = write(fds[1], &t, sizeof t);
        _exit(w == ssize_t(sizeof t) ? 0 : 1);
    }
    ::close(fds[1]);
    Timings t;
    // The result is taken in a single read. A short read, or a child that exits with an error,
    // stops the whole benchmark.
    ssize_t got = read(fds[0], &t, sizeof t);
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != ssize_t(sizeof t) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "a benchmark child failed\n");
        exit(1);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // Counts below 1000 are raised to 1000.
    const int count = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    QTemporaryDir dir;
    const std::vector<Row> rows = makeRows(count, 1, 1);
    // The extra rows start past the last id in rows, so the appends never repeat a key. With
    // 1,000,000 records the last id is 250,000, and the extra rows begin at 250,010.
    const std::vector<Row> more = makeRows(10000, count / 4 + 10, 2);
    const auto lookups = makeLookups(rows, 100000);
    printf("records %d, lookups %zu, appends %zu\n", count, lookups.size(), more.size());
    fflush(stdout);

    // The two children run one after the other in the same folder. They write different files,
    // asimovim.dbf and ref.sqlite.
    Timings ours = inChild([&] { return runOurs(dir.path(), rows, more, lookups); });
    Timings ref = inChild([&] { return runSqlite(dir.path(), rows, more, lookups); });
    // A checksum that differs only prints a warning; the timings are still reported.
    if (ours.checksum != ref.checksum)
        printf("warning: results differ (checksum %ld vs %ld)\n", ours.checksum, ref.checksum);

    // The target column is printed for reading only; nothing is compared against it.
    struct Line {
        const char* name;
        double our, their, target;
    } lines[] = {{"build", ours.build, ref.build, 1.5},
                 {"seek", ours.seeks, ref.seeks, 1.0},
                 {"scan", ours.scan, ref.scan, 0.5},
                 {"append", ours.appends, ref.appends, 1.5}};
    printf("%-8s %12s %12s %8s %8s\n", "", "ours (s)", "sqlite (s)", "ratio", "target");
    for (const Line& l : lines)
        printf("%-8s %12.3f %12.3f %8.2f %8.1f\n", l.name, l.our, l.their, l.our / l.their, l.target);
    printf("peak memory: ours %.1f MB, sqlite %.1f MB\n", ours.peakKb / 1024.0, ref.peakKb / 1024.0);
    for (const Line& l : lines) printf("ratio %s %.3f\n", l.name, l.our / l.their);
    return 0;
}
