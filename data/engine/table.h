// One open DBF table (with its FPT memo file) and a position in it.
//
// This is the engine's table: a file, its records and locks, navigation in
// natural order (or in an order an index supplies), field values as QVariant.
// The program's table object (dbserver) sits on it.
//
// Rules it keeps:
// - Records are never removed. Append adds a blank record; "deleting" is
//   blanking, which callers do by writing blank values.
// - Values are exact: N fields read as qlonglong (no decimals) or Decimal, and a
//   number too wide for its field raises KindDataWidth instead of writing
//   asterisks. Text is code page 850 on disk, QString here.
// - Opening modes. Exclusive (the default) keeps every other opener out and lets
//   the table buffer appends and read ahead. Shared lets other objects and
//   processes in; the table then re-reads the current record from the file
//   whenever it moves, and the record count too (in an index's order only when
//   an entry names a record beyond the count it has, and at the end: records are
//   never removed), except while it holds the file lock: nobody else can change
//   either then, and it reads ahead. A walk in an index's order reads a leaf's
//   records at once and keeps them while the index file shows no change
//   (tableindex.h); a record lock, a seek or any other move reads afresh. A field may only be written while this
//   object holds the record's lock or the file lock. Read-only is a shared open
//   that never writes.
// - An open refused because another object or process holds the table raises
//   AppError(KindOpen, osCode OsSharingViolation, canDefault) through
//   engine::guarded: under the silent rules that sets engine::netErr() and the
//   open returns false with nothing open. Every other failure raises an AppError
//   naming the file.
// - Locks are OFD locks at the offsets of locks.h, so two Table objects in one
//   process conflict as two workstations do. Closing releases them; so does the
//   death of the process.
// - Appends by several processes keep the header's record count right: the count
//   is re-read, the blank record and the new count written, all under the header
//   lock. A shared append locks its new record before writing it; when that lock
//   is refused nothing is appended, the network-error flag is set and the object
//   stands at end of file.
//
// Index layer: all movement goes through a RecordOrder (natural order when none
// is set), and every change of a record's bytes goes through one write path that
// tells each RecordObserver the record number and the bytes before and after.
#pragma once

#include "dbf.h"
#include "fpt.h"

#include <QByteArray>
#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace engine {

class TableIndex;
struct TagDefinition;

// Called after each change of a record's bytes has reached the file, with the
// table's path and the record: the points where a change spanning several
// records can be stopped half-way. Tests use it to fail or kill a change there;
// the program sets none. Returns the previous probe; an empty one removes it.
using WriteProbe = std::function<void(const QString& path, quint32 recno)>;
WriteProbe setWriteProbe(WriteProbe probe);

// Today, as a header's date of last update takes it. Asked at every append of a
// shared table, so the clock's date is looked up at most once a second (each
// lookup reads the time zone).
QDate today();

// Folders where a bare table name absent from the current folder is looked
// for, in order; ';' separates them ("..;../.."). Process-wide.
void setSearchPath(const QString& folders);
QStringList searchPath();

// The file a table name refers to: ".dbf" added when the name has no extension,
// the search path applied to a bare name, the name matched without regard to
// case. Empty when nothing matches.
QString resolveTablePath(const QString& name);

enum class OpenMode { Exclusive, Shared, ReadOnly };

// Told of every change of a record's bytes before the bytes reach the file: a
// field write, an append (before is empty), a record copied by appendFrom.
// This is where index maintenance attaches. An exception thrown here stops
// the change: nothing is written.
class RecordObserver {
public:
    virtual ~RecordObserver() = default;
    virtual void recordChanging(quint32 recno, const QByteArray& before, const QByteArray& after) = 0;
};

// An order of the records other than the natural one (an index tag). Positions
// only: the table reads and filters the records itself. 0 means "none".
class RecordOrder {
public:
    virtual ~RecordOrder() = default;
    virtual quint32 first() = 0;
    virtual quint32 last() = 0;
    virtual quint32 next(quint32 recno) = 0;
    virtual quint32 prev(quint32 recno) = 0;
    // The bytes of `recno` when the step that just gave it read them with it (a
    // walk that reads ahead); null: the table reads the record itself.
    virtual const char* stepped(quint32 recno) {
        (void)recno;
        return nullptr;
    }
};

class Table {
public:
    using Filter = std::function<bool(const Table&)>;

    Table();
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Creates a table (and its FPT when a field is a memo). The file name is
    // written in lower case; ".dbf" is added when missing. An existing file is
    // an error (KindCreate) unless `replace`.
    static void create(const QString& path, FieldList fields, bool replace = false);

    // Opens a table (see resolveTablePath). False only when the open was refused
    // because another holder has the table and the error decision took the
    // default (netErr() is then set); raises an AppError for everything else.
    bool open(const QString& name, OpenMode mode = OpenMode::Exclusive);
    // Writes what is buffered and closes, releasing every lock. Safe to repeat.
    void close();
    // Writes buffered appends and the record count to the file.
    void flush();

    bool isOpen() const { return fd_ >= 0; }
    OpenMode mode() const { return mode_; }
    bool isShared() const { return mode_ != OpenMode::Exclusive; }
    const QString& fileName() const { return path_; }
    const QString& memoFileName() const { return memo_.fileName(); }
    const DbfHeader& header() const { return header_; }

    // --- Fields (positions are 1-based) ---
    const FieldList& fields() const { return header_.fields; }
    int fieldCount() const { return header_.fields.size(); }
    QString fieldName(int pos) const;
    int fieldPos(const QString& name) const;  // case-insensitive; 0 when absent

    // The current record's value (blank values at end of file).
    QVariant value(int pos) const;
    QVariant value(const QString& name) const;
    // Writes one field of the current record (see encodeField for the values).
    void setValue(int pos, const QVariant& value);
    void setValue(const QString& name, const QVariant& value);
    // Writes several fields of the current record (positions, values) as one
    // change: a writer killed during it leaves the record as it was or with every
    // value. A value that cannot be stored leaves the record untouched.
    void setValues(const QVector<QPair<int, QVariant>>& values);
    // The current record's bytes as stored (code page 850, deletion flag first).
    const QByteArray& recordBytes() const { return record_; }
    bool isDeleted() const { return !record_.isEmpty() && record_[0] == '*'; }

    // --- Navigation ---
    void goTop();
    void goBottom();
    void skip(int n = 1);
    // A physical record number; outside 1..recCount the end-of-file position.
    void goTo(quint32 recno);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    quint32 recNo() const { return recno_; }
    // Physical record count (re-read from the file when shared).
    quint32 recCount();

    void setFilter(Filter filter, const QString& text);
    void clearFilter();
    const QString& filterText() const { return filterText_; }

    // Movement in another order; null restores natural order. The table does not own it.
    void setOrder(RecordOrder* order) { order_ = order; }
    RecordOrder* order() const { return order_; }

    void addObserver(RecordObserver* observer);
    void removeObserver(RecordObserver* observer);

    // --- Indexes (tableindex.h; defined in tableindex.cpp) ---
    // Opening a table opens its same-named CDX file, when there is one, with no
    // controlling order; every write keeps every tag of every open index file right.
    // Opens another index file by name (".cdx" implied; an open one is not opened
    // again). When no order is controlling, the file's first tag becomes it.
    void addIndex(const QString& name);
    // Makes the named tag controlling; a name no open file has gives natural order.
    void setOrderTag(const QString& name);
    QString orderTag() const;
    // Seek on the controlling tag: a text by prefix on a character tag (trailing
    // blanks count), a number, date or logical exactly on a tag of that type; a value
    // of another type finds nothing. Under a filter the first passing record from
    // the place found; found only when that record's key still matches. Not found:
    // end of file, unless `soft` (then the first record not below the value).
    bool seek(const QVariant& value, bool soft = false);
    // Builds (or rebuilds) tags in the same-named CDX file, created when missing,
    // from every record. Needs the table to itself: an exclusive open or the file lock.
    void createTags(const QVector<TagDefinition>& tags);
    TableIndex* indexes() const;
    // The first of the files this object has open (the table, its memo, its index
    // files) that has another name besides its own, as the descriptor finds it;
    // empty when none has. A change that a record of the shared folder names
    // writes only files with one name (a second name is taken as a link is).
    QString fileWithAnotherName() const;

    // --- Writing ---
    // Appends a blank record and makes it current (locked when shared). False
    // when the new record's lock was refused and the decision took the default.
    bool append();
    // Appends a record holding these values (positions, values; other fields
    // blank) as one change: a killed writer leaves it wholly there or absent. A
    // value that cannot be stored appends nothing.
    bool append(const QVector<QPair<int, QVariant>>& values);
    // Appends one record per row, each holding its values as above, and makes the
    // last one current. A shared table must be held whole (lockFile), its new
    // records then needing no locks of their own, and takes them as one change: a
    // killed writer leaves them all there or all absent. A value that cannot be
    // stored appends nothing.
    void appendRows(const QVector<QVector<QPair<int, QVariant>>>& rows);
    // Appends every record of another table file, fields matched by name
    // (case-insensitive) and type, other fields left blank. Returns the count
    // appended; -1 when the source is held exclusively elsewhere (netErr() set).
    // A refused append lock stops it early (netErr() set, the count so far).
    int appendFrom(const QString& name);

    // --- Locks (OFD) ---
    // Locks the current record, releasing this object's other record locks.
    bool lockRecord();
    bool lockRecord(quint32 recno);
    bool lockFile();
    void unlockAll();
    bool holdsFileLock() const { return fileLock_; }
    bool holdsRecordLock(quint32 recno) const { return fileLock_ || recordLocks_.count(recno) > 0; }

private:
    friend class TableIndex;
    void attachIndex();
    void detachIndex();

    // Navigation core: every movement lands here. Steps in the active order.
    quint32 firstInOrder();
    quint32 lastInOrder();
    quint32 nextInOrder(quint32 recno);
    quint32 prevInOrder(quint32 recno);
    // Makes recno current (reads it); 0 or past the end gives end of file.
    void load(quint32 recno);
    void setEof();
    bool passesFilter() const { return !filter_ || filter_(*this); }
    // Walks from recno (included) in a direction to the first record that passes.
    void settle(quint32 recno, bool forward);

    // The one write path of record bytes: observers, then storage. `newCount`: an
    // append of a shared table, whose count is written with the record.
    void writeRecord(quint32 recno, const QByteArray& before, const QByteArray& after,
                     quint32 newCount = 0);
    // `n` records one after the other from recno (`after` holds them all): an
    // append of several as one change.
    void writeRecords(quint32 recno, const QByteArray& before, const QByteArray& after, int n,
                      quint32 newCount);
    void store(quint32 recno, const QByteArray& bytes);
    bool appendRecord(const QByteArray& bytes);

    void readRecord(quint32 recno, QByteArray& out);
    // A shared walk in an index's order reads the records of a leaf's entries at once
    // (TableIndex): `recnos` (each within the count) into `out` one after the other,
    // in as few reads as the gaps between them allow.
    bool readsAhead() const { return mode_ != OpenMode::Exclusive && !ownRecords_; }
    void readRecords(const std::vector<quint32>& recnos, QByteArray& out);
    // Drops what a walk read ahead.
    void forgetWalk();
    quint32 readCount();
    // The count as the file has it, whatever the mode.
    void reloadCount();
    // At open: completes what a writer that died left (journal.h), cuts records
    // written past the count, rebuilds index files out of step with the records.
    void settleAtOpen();
    void cutUncountedTail();
    void rebuildIndexFile(const QString& path, const QVector<TagDefinition>& tags);
    // Every record on disk, read in large blocks, for a tag build.
    std::function<void(const std::function<void(quint32, const char*)>&)> diskRecords(quint32 count);
    // An exclusive table's cached records, after another hand wrote the file.
    void forgetCache();
    // Maps the records on disk for reading (exclusive mode); false when the system
    // refuses, reads then going through the file.
    bool mapRecords(quint32 onDisk);
    void unmapRecords();
    void writeCount(quint32 count);
    void flushPending();
    void requireOpen(const char* operation) const;
    void requireWritable(const char* operation);
    const FieldDesc& fieldAt(int pos) const;
    QVariant memoValue(const FieldDesc& f) const;
    void encodeInto(const FieldDesc& f, const QVariant& value, QByteArray& record);
    void requireStorableTexts(const QVector<QVector<QPair<int, QVariant>>>& rows) const;
    void encodeAll(const QVector<QPair<int, QVariant>>& values, QByteArray& record);
    bool tryRecordLock(quint32 recno);

    int fd_ = -1;
    QString path_;
    OpenMode mode_ = OpenMode::Exclusive;
    DbfHeader header_;
    MemoFile memo_;

    quint32 recno_ = 0;
    QByteArray record_;
    bool eof_ = true;
    bool bof_ = false;

    Filter filter_;
    QString filterText_;
    RecordOrder* order_ = nullptr;
    QVector<RecordObserver*> observers_;
    std::unique_ptr<TableIndex> index_;

    std::set<quint32> recordLocks_;
    bool fileLock_ = false;
    // A shared table under its file lock: the count and records are only ours to
    // change, so neither is re-read at each step and records are read ahead.
    bool ownRecords_ = false;

    // Exclusive mode only: appended records not yet written (records
    // pendingFirst_ .. header_.recordCount). A read-ahead window (exclusive mode,
    // or ownRecords_).
    quint32 pendingFirst_ = 0;
    QByteArray pending_;
    bool countDirty_ = false;
    quint32 cacheFirst_ = 0;
    quint32 cacheCount_ = 0;
    QByteArray cache_;
    // A span of records read at once by readRecords().
    QByteArray span_;
    // Exclusive mode: records 1..mapRecords_ mapped read-only, for walks in an
    // index's order, whose jumps a window read ahead cannot serve. Nobody else
    // writes or cuts the file while we hold it, and our own writes reach the same
    // pages.
    const char* map_ = nullptr;
    size_t mapLength_ = 0;
    quint32 mapRecords_ = 0;
    bool mapRefused_ = false;
};

}  // namespace engine
