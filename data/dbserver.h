// dbserver: the program's one way of working with a table.
//
// One object opens one DBF table (with its CDX index file) and offers navigation in
// the controlling order under a filter, seek, locks, append, blanking and field
// access by field name. Every operation creates the objects it needs and closes
// them before it returns.
//
// Blank records: a record whose every field holds its type's blank value (0, empty
// text, empty date, false) is free. Records are never removed; deleting blanks them
// (delRec), and readers leave blank records out, as a rule by a filter on a key
// field.
//
// The index file of a catalogue table is derived data: when it is missing or
// cannot be read at the open, it is rebuilt with the catalogue's tags under an
// exclusive hold of the table, and the open goes on. While another workstation
// has the table open that rebuild cannot be made; it may be building the same
// file, so the open is tried again for the lock patience (engine/patience.h),
// and then it is a retryable error (the handler's Retry tries the open and the
// rebuild again; Ignore leaves the object without a table and the
// network-error flag set).
//
// A shared or read-only open waits out another workstation's exclusive hold
// for the lock patience too (an index being built holds the table for a
// moment). An object whose open was refused (another workstation holds the
// table: the network-error flag is set) has no table. Every operation on it
// but close raises a retryable AppError(KindNotOpen): it never carries on as
// if the table were there.
#pragma once

#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace engine {
class Table;
}

class dbserver {
public:
    using Condition = std::function<bool(const dbserver&)>;

    // Arguments in order: table file, index file (a text or a list of texts), shared
    // flag, new-slot flag, alias, driver, read-only flag, code page. An argument left
    // invalid is not given. Runs init, which opens the table when a file is given.
    explicit dbserver(const QVariant& table = {}, const QVariant& index = {},
                      const QVariant& shared = {}, const QVariant& newArea = {},
                      const QVariant& alias = {}, const QVariant& driver = {},
                      const QVariant& readOnly = {}, const QVariant& codePage = {});
    ~dbserver();
    dbserver(const dbserver&) = delete;
    dbserver& operator=(const dbserver&) = delete;

    // Data members, in declaration order.
    QString cdriver;         // driver name; empty: the DBF/CDX/FPT format
    QString calias;          // alias the table is open under
    QString cDbf;            // declared, never set
    QStringList acIndex;     // index files opened with the table
    bool lShared = true;     // open shared (true) or exclusive
    bool lReadonly = false;  // open read-only
    QString cCodePage;       // code page; empty: 850
    bool lnewarea = true;    // open in a new table slot

    dbserver& init(const QVariant& table = {}, const QVariant& index = {},
                   const QVariant& shared = {}, const QVariant& newArea = {},
                   const QVariant& alias = {}, const QVariant& driver = {},
                   const QVariant& readOnly = {}, const QVariant& codePage = {});
    // Makes every field of the open table readable and writable by name (get, set,
    // fieldget, fieldPut); the names are looked up in the table at each access.
    dbserver& addSetGet();
    // Field names and values, written as one change of the record (fieldsPut,
    // Append): a writer killed during it leaves all of them or none.
    using Campos = QVector<QPair<QString, QVariant>>;

    // Appends a blank record: current and, on a shared table, locked.
    bool Append();
    // Appends a record holding these values, as fieldPut would write them.
    bool Append(const Campos& values);
    // Appends one record per row, as one change of the table (see
    // engine::Table::appendRows): a shared table must be locked whole.
    void AppendFilas(const QVector<Campos>& filas);
    bool Bof() const;
    void clearFilter();
    // Closes the table and releases its locks; nothing on an object without a table.
    void close();
    // Blanks the current record: fieldPut of 0 into every field, as one change.
    // Takes no lock.
    dbserver& delRec();
    // What delRec writes, for a change that blanks a record among others.
    Campos enBlanco() const;
    bool Eof() const;
    // The value of a field by position (1-based) or name; a name the table lacks
    // reads as no value (an invalid QVariant).
    QVariant fieldget(int pos) const;
    QVariant fieldget(const QString& name) const;
    // Writes a field by position or name. The number 0 written into a text, memo,
    // date or logical field writes that type's blank (empty text, empty date,
    // false); any other value is written unchanged. A name the table lacks is not
    // written. Returns the value written (invalid when nothing was).
    QVariant fieldPut(int pos, const QVariant& value);
    QVariant fieldPut(const QString& name, const QVariant& value);
    // Writes several fields of the current record, each as fieldPut would.
    dbserver& fieldsPut(const Campos& values);
    void goBottom();
    void goTo(quint32 recno);
    void goTop();
    bool Lock();   // file lock
    bool RLock();  // lock of the current record (dropping this object's others)
    // Records that pass the filter (all records, blank ones included, without one);
    // the current record stays where it was.
    quint32 RecCount();
    quint32 RecNo() const;
    // Seek on the controlling order: text by prefix (trailing blanks count), other
    // types exactly. Not found: end of file, unless `soft`, which stays on the first
    // key not below the one sought.
    bool seek(const QVariant& value, bool soft = false);
    void setfilter(Condition condition, const QString& text);
    // Makes the named tag controlling; a name the index lacks gives natural order.
    void setOrder(const QString& tag);
    dbserver& skip(int n = 1);
    // The date in field `pos`; a null date for an empty one; 1 January 2000 when the
    // field holds no date.
    QDate toQdate(int pos) const;
    void unlock();
    dbserver& use(const QVariant& table = {}, const QVariant& index = {},
                  const QVariant& shared = {}, const QVariant& newArea = {},
                  const QVariant& alias = {}, const QVariant& driver = {},
                  const QVariant& readOnly = {}, const QVariant& codePage = {});
    // Blanks every record that passes the filter, each under its record lock.
    dbserver& vaciar();

    // Field access by name, as the fields' own names answer (see addSetGet): a
    // name the table lacks reads as no value and its write is ignored.
    QVariant get(const QString& name) const { return fieldget(name); }
    QVariant set(const QString& name, const QVariant& value) { return fieldPut(name, value); }

    bool isOpen() const;
    engine::Table* table() const { return table_.get(); }

private:
    engine::Table& open(const char* operation) const;
    // The values as the table takes them: positions, 0 turned into the field's blank.
    QVector<QPair<int, QVariant>> aCampos(const Campos& values) const;

    std::unique_ptr<engine::Table> table_;
    QString registeredAlias_;
};
