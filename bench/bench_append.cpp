// bench_append [COUNT]: appending and reading back COUNT journal lines
// (default 1,000,000) with the engine, beside SQLite doing the same.
//
// Our side appends to a table opened exclusively (as index rebuilds and layout
// conversions do) through the program's API: each record's QVariant values in one
// append, QVariant values out. SQLite inserts the same rows with one prepared statement in one
// transaction and scans them, turning each column into the same Qt value, so
// both sides do the work a caller needs done.
//
// Targets: our reading and our appending each at most 1.0x SQLite's scan and
// inserts.
#include "engine/error.h"
#include "engine/table.h"

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVariant>
#include <QVector>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>

using namespace engine;

namespace {

// One generated journal line, made from its number alone, so both sides write the same values
// without keeping the rows in memory.
struct Row {
    qint64 id;
    int item;
    int cuenta;  // index into the account codes
    QDate fecha;
    qint64 cents;
    qint64 movimiento;
};

// Item cycles through 0 to 9999, the account through 0 to 96, the date through 365 days from
// `base`, and cents fall between -1,000,000 and 1,000,000; for i = 1: item 1, account 1,
// 2024-01-02, cents 7919 - 1000000 = -992081, movement 0.
Row rowFor(qint64 i, const QDate& base) {
    return Row{i, int(i % 10000), int(i % 97), base.addDays(i % 365), (i * 7919) % 2000001 - 1000000, i / 3};
}

// What each side hands back per record, so neither can skip the work.
struct Checksum {
    // Sums that both sides must reach alike; chars counts the characters of the account and of the
    // memo text.
    qint64 rows = 0, ids = 0, cents = 0, days = 0, chars = 0;
    bool operator==(const Checksum& o) const {
        return rows == o.rows && ids == o.ids && cents == o.cents && days == o.days && chars == o.chars;
    }
};

// Both sides pass the values in this same order, so a side reading the wrong field changes one of
// the sums.
void add(Checksum& c, const QVariant& id, const QVariant& cuenta, const QVariant& fecha, const QVariant& importe,
         const QVariant& detalle, const QVariant& item, const QVariant& mov) {
    ++c.rows;
    c.ids += id.toLongLong() + item.toLongLong() + mov.toLongLong();
    c.cents += importe.value<Decimal>().cents();
    c.days += fecha.toDate().toJulianDay();
    // The account is trimmed so that any padding of the 15-wide character field does not count
    // against SQLite's unpadded text.
    c.chars += cuenta.toString().trimmed().size() + detalle.toString().size();
}

void check(int rc, sqlite3* db, const char* what) {
    // sqlite3_step reports success as SQLITE_DONE or SQLITE_ROW, so those pass as well; any other
    // code prints SQLite's message and ends the process with status 1.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fprintf(stderr, "sqlite %s: %s\n", what, sqlite3_errmsg(db));
        exit(1);
    }
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
    const qint64 count = argc > 1 ? atoll(argv[1]) : 1000000;
    // A count that is not a number comes out of atoll as 0 and is refused here.
    if (count <= 0 || count > 100000000) {
        fprintf(stderr, "usage: bench_append [COUNT]   (1 - 100000000)\n");
        return 2;
    }
    QTemporaryDir dir;
    const QDate base(2024, 1, 1);
    QVector<QString> cuentas;
    QVector<QByteArray> cuentasUtf8;
    for (int i = 0; i < 97; ++i) {
        // Codes such as "1.3.02.ñ": the ñ makes the UTF-8 byte count differ from the character
        // count, so each side really decodes text.
        cuentas << QString::fromUtf8("1.%1.%2.ñ").arg(i % 9 + 1).arg(i, 2, 10, QChar('0'));
        cuentasUtf8 << cuentas.last().toUtf8();
    }

    // ---- engine: append
    const QString path = dir.filePath("asimovim");
    FieldList fields;
    auto f = [](const char* name, char type, int width, int decimals = 0) {
        FieldDesc d;
        d.name = name;
        d.type = type;
        d.width = width;
        d.decimals = decimals;
        return d;
    };
    // Appends and reads name fields by their 1-based place in this list; DETALLE (5) is never
    // written on our side, as SQLite's insert gives it ''.
    fields << f("ID", 'N', 8) << f("ITEM", 'N', 4) << f("CUENTA", 'C', 15) << f("FECHA", 'D', 8)
           << f("DETALLE", 'M', 10) << f("IMPORTE", 'N', 16, 2) << f("MOVIMIENTO", 'N', 8);
    Table::create(path, fields);
    QElapsedTimer timer;
    // The timer starts before the open and stops after the close, so opening and closing count in
    // the append time.
    timer.start();
    {
        Table t;
        t.open(path);
        for (qint64 i = 1; i <= count; ++i) {
            const Row r = rowFor(i, base);
            t.append({{1, r.id},
                      {2, r.item},
                      {3, cuentas[r.cuenta]},
                      {4, r.fecha},
                      {6, QVariant::fromValue(Decimal::fromCents(r.cents))},
                      {7, r.movimiento}});
        }
        // Closing inside the timed block counts whatever the close still has to write.
        t.close();
    }
    const double ourAppend = seconds(timer);

    // ---- engine: read in record order
    Checksum ours;
    timer.restart();
    {
        Table t;
        t.open(path);
        for (t.goTop(); !t.eof(); t.skip())
            add(ours, t.value(1), t.value(3), t.value(4), t.value(6), t.value(5), t.value(2), t.value(7));
    }
    const double ourRead = seconds(timer);

    // ---- SQLite: insert in one transaction
    sqlite3* db = nullptr;
    check(sqlite3_open(dir.filePath("ref.sqlite").toUtf8().constData(), &db), db, "open");
    check(sqlite3_exec(db,
                       "CREATE TABLE asimovim (id INTEGER, item INTEGER, cuenta TEXT, fecha INTEGER, "
                       "detalle TEXT, importe INTEGER, movimiento INTEGER)",
                       nullptr, nullptr, nullptr),
          db, "create");
    timer.restart();
    // All inserts in one transaction, committed once at the end.
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* ins = nullptr;
    check(sqlite3_prepare_v2(db, "INSERT INTO asimovim VALUES (?, ?, ?, ?, '', ?, ?)", -1, &ins, nullptr), db,
          "prepare");
    for (qint64 i = 1; i <= count; ++i) {
        const Row r = rowFor(i, base);
        sqlite3_bind_int64(ins, 1, r.id);
        sqlite3_bind_int(ins, 2, r.item);
        // SQLITE_STATIC does not copy the bytes: cuentasUtf8 keeps them alive until the statement
        // is finalized.
        sqlite3_bind_text(ins, 3, cuentasUtf8[r.cuenta].constData(), cuentasUtf8[r.cuenta].size(), SQLITE_STATIC);
        // Dates are stored as the integer yyyymmdd; 2024-01-02 becomes 20240102.
        sqlite3_bind_int(ins, 4, r.fecha.year() * 10000 + r.fecha.month() * 100 + r.fecha.day());
        sqlite3_bind_int64(ins, 5, r.cents);
        sqlite3_bind_int64(ins, 6, r.movimiento);
        check(sqlite3_step(ins), db, "insert");
        // Reset lets the same prepared statement run for the next row; every parameter is bound
        // again each time.
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const double refInsert = seconds(timer);

    // ---- SQLite: scan
    Checksum ref;
    timer.restart();
    sqlite3_stmt* sel = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT id, cuenta, fecha, importe, detalle, item, movimiento FROM asimovim", -1,
                             &sel, nullptr),
          db, "prepare");
    while (sqlite3_step(sel) == SQLITE_ROW) {
        // Decoded back: 20240102 / 10000 = 2024, / 100 % 100 = 1, % 100 = 2.
        const int ymd = sqlite3_column_int(sel, 2);
        auto text = [&](int col) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, col)),
                                     sqlite3_column_bytes(sel, col));
        };
        add(ref, QVariant(qlonglong(sqlite3_column_int64(sel, 0))), text(1),
            QDate(ymd / 10000, ymd / 100 % 100, ymd % 100),
            QVariant::fromValue(Decimal::fromCents(sqlite3_column_int64(sel, 3))), text(4),
            QVariant(qlonglong(sqlite3_column_int64(sel, 5))), QVariant(qlonglong(sqlite3_column_int64(sel, 6))));
    }
    sqlite3_finalize(sel);
    const double refScan = seconds(timer);
    sqlite3_close(db);

    // The timings are printed only when both sides read the same data and our side read back every
    // appended record.
    if (!(ours == ref) || ours.rows != count) {
        fprintf(stderr, "the two sides read different data (%lld vs %lld rows)\n", ours.rows, ref.rows);
        return 1;
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("records           %lld\n", count);
    printf("append  numerova  %.3f s   sqlite insert %.3f s\n", ourAppend, refInsert);
    printf("read    numerova  %.3f s   sqlite scan   %.3f s\n", ourRead, refScan);
    // On Linux ru_maxrss is in kilobytes and is the peak of the whole process, both sides
    // together.
    printf("peak memory       %.1f MB\n", double(usage.ru_maxrss) / 1024.0);
    printf("%-8s %8s %8s\n", "", "ratio", "target");
    // A ratio above the 1.0 target means our side took longer than SQLite.
    printf("%-8s %8.2f %8.1f\n", "append", ourAppend / refInsert, 1.0);
    printf("%-8s %8.2f %8.1f\n", "read", ourRead / refScan, 1.0);
    // The same ratios again, one per line, in a fixed form that a script can read.
    printf("ratio append %.3f\n", ourAppend / refInsert);
    printf("ratio read %.3f\n", ourRead / refScan);
    return 0;
}
