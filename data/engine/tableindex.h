// The index files of an open table.
//
// A Table owns one TableIndex once it has an index file: the table's same-named
// CDX, opened with it, and any other index file added later. The TableIndex
//  - keeps every tag of every one of those files right: each change of a record's
//    bytes (a field write, an append, a copied record) of a shared table is made
//    whole with its keys in every tag under the index lock held exclusively, through
//    the table's redo file (journal.h); an exclusive table's changes reach the tags
//    through the RecordObserver hook and its files at flush or close, marked out of
//    step with the records until then;
//  - supplies the table's RecordOrder when a tag is controlling, stepping from the
//    (key, record number) place of the current record. The key is computed from the
//    record as this object holds it, so a record whose key field was just written
//    moves on from its new place. A shared table's walk reads ahead a leaf at a
//    time, entries and records under one hold of the index lock, and serves its
//    next steps from them while the index file's change counter stands: a step
//    sees this process's writes at once and another workstation's made more than
//    about a millisecond before it.
//
// The index lock is taken on the table's DBF descriptor, so a process that has the
// table open shared locks index pages against every other opener of the table. A
// table opened exclusively has no other opener: its index files are then used
// without locks and written when the table is flushed or closed, as its appended
// records are.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "cdx.h"
#include "journal.h"
#include "table.h"

namespace engine {

class TableIndex : public RecordObserver, public IndexRecovery {
public:
    explicit TableIndex(Table& table);
    ~TableIndex() override;

    // Opens an index file of the table; an already open file is not opened again.
    // Returns the file.
    CdxFile* openFile(const QString& path, bool readOnly);
    // Creates the file (it must not be open yet).
    CdxFile* createFile(const QString& path);
    int fileCount() const { return int(files_.size()); }
    CdxFile* file(int i) const { return files_[size_t(i)].get(); }

    // A tag of any open file by name (first file first); null when none.
    CdxTag* findTag(const QString& name) const;

    // The controlling tag (null: natural order) and the table's order for it.
    CdxTag* controlling() const { return controlling_; }
    void setControlling(CdxTag* tag);
    RecordOrder* order();
    // A seek on the controlling tag puts the walk on the entry it found.
    void standOn(const IndexEntry& at);
    // Drops what the walk read ahead (the table moved, or is to be written).
    void forgetWalk();

    // The key a value stands for on `tag`; false when the value's type cannot be
    // sought there (a number on a text tag, a text on a number tag, ...).
    static bool soughtKey(const CdxTag* tag, const QVariant& value, QByteArray* key);

    void recordChanging(quint32 recno, const QByteArray& before, const QByteArray& after) override;
    // Brings the tags up to the writes held back (see below); every read of a tag
    // runs it first.
    void applyPending();
    // Writes what an exclusively opened table's index files still hold in memory.
    void flush();

    // A record write of a shared table (an append when `newCount` is not 0: the
    // count then goes with it) made whole with its keys in every tag, under the index
    // lock held exclusively, through the redo file when a tag changes (journal.h).
    void writeShared(quint32 recno, const QByteArray& before, const QByteArray& after,
                     quint32 newCount);
    // The same for `n` records one after the other from `recno` (`after` holds them
    // all, `before` is empty: an append of several records as one change).
    void writeShared(quint32 recno, const QByteArray& before, const QByteArray& after, int n,
                     quint32 newCount);
    // Builds tags of `file` of a shared table that this process holds whole.
    void buildShared(CdxFile* file, const QVector<TagDefinition>& tags,
                     const RecordSource& records, size_t count);
    // Marks the index files out of step with the records until sessionDone(): an
    // exclusive table's session, before its first write, and a tag build, before it
    // changes anything, so that the tags listed for a rebuild are those from before.
    void markOutOfStep();
    // An exclusive table's records and index files are written: the rebuild mark
    // of the session goes.
    void sessionDone();

    // Completes, under the index lock, a change a dead writer left half-made. False
    // when it could not (the index files need a rebuild, or the lock was refused):
    // the table then goes on as before, finding out at its next index operation.
    bool settle();
    void completeInterrupted(CdxFile& file, quint32 sequence) override;
    void beforeUnjournaledWrite() override;

    // Every problem of every tag of every open file, one line each: a tag that
    // cannot be kept, a damaged tree, a record whose key is missing, twice or
    // out of place, a key no record has. Empty when all hold.
    QStringList check();

private:
    class TagOrder;
    class Held;
    RedoFile& redo();
    quint32 nextSequence();
    // Inside a Held: completes what a dead writer left, or raises the rebuild error.
    void settleInterrupted();
    // The redo file or its entry broke the rules (journal.h): sets it aside, marks
    // the index files for a rebuild, tells the user and raises the rebuild error.
    [[noreturn]] void refuseRedo();
    void armRebuild();
    void forgetAll();

    Table& table_;
    std::unique_ptr<RedoFile> redo_;
    quint32 lastSequence_ = 0;
    // The rebuild mark this process set (an exclusive session or a shared build).
    quint32 sessionSequence_ = 0;
    bool building_ = false;
    bool wroteUnjournaled_ = false;
    std::vector<std::unique_ptr<CdxFile>> files_;
    CdxTag* controlling_ = nullptr;
    std::unique_ptr<TagOrder> order_;
    // On an exclusive table, the successive writes of one record (an append and the
    // fields written into it, one by one) reach the tags as one change, when another
    // record is written or a tag is read. Each write is still refused at once when
    // its keys cannot be built.
    struct Pending {
        quint32 recno = 0;
        QByteArray before, after;
    };
    Pending pending_;
};

}  // namespace engine
