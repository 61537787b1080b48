// The redo file of a table: how a change of a table with index files survives a
// writer that dies at any point.
//
// A change of a shared table (one record's bytes, the record count of an append,
// and that record's keys in every tag of every open index file) is several writes
// to several files. It is made whole under the table's index lock held exclusively
// (locks.h), in this order:
//   1. the redo file "<table>.rdo" (lower case, beside the DBF) is written whole:
//      every byte range every file will get, the final CDX headers last, with a
//      checksum, and its state set to "armed";
//   2. each CDX file the change touches gets its header (root, free list, change
//      counter) with the "interrupted change" mark (CDX header offset 16, cdx.h)
//      set to the redo file's sequence number;
//   3. the pages, tag roots, record and count are written;
//   4. the final CDX headers, which clear the marks, are written;
//   5. the redo file's state goes back to "idle".
// Whoever takes the index lock reads every CDX header it uses (it does so for the
// change counter anyway) and so sees a mark that a dead writer left (a living
// writer holds the lock exclusively). It then takes the lock exclusively and
// replays the redo file, whose ranges are whole images, so replaying twice does no
// harm; a writer also reads the redo file's state before it writes a new one, so
// an armed redo file is never lost even when the marked file is one it does not
// use. A writer killed before step 2 changed nothing: the redo file is dropped and
// the change is wholly absent; killed after it, the change is wholly done by the
// next comer. An armed redo file whose files carry no mark of it (never begun, or
// its index files replaced since) is dropped likewise. A record write that changes
// no key is one write and needs no redo file.
//
// A table opened exclusively writes its index files only at flush and close, its
// appended records every few megabytes. Before its first write of a session the
// redo file gets the list of index files with their tags and expressions, armed
// as a rebuild, and every CDX file the mark; a clean flush or close clears the
// marks and deletes the redo file (nobody else has the table open).
// A tag build under the file lock of a shared table does the same around the
// build. An open that finds a rebuild mark (or a mark whose redo file does not
// match) builds the index files afresh from the records, each beside the old one
// and renamed over it; that needs the table alone, so a shared opener does it only
// when nobody else has the table open, and otherwise gets the retryable lock error.
//
// Records past the count: an appender of a table without index files writes the
// record, then the count (under the header lock); an exclusive one writes a batch
// of records, then the count. Killed in between, it leaves records nobody counted
// nor reported written; the next open (under the header lock) finds the file
// longer than its header, its counted records and the end-of-file byte, and cuts
// it back. No key names such a record: keys go with the count through the redo
// file, or are rebuilt from the counted records.
//
// A table opened read-only cannot complete an interrupted change: its index
// operations raise the retryable lock error until a writer has opened the table.
//
// Locks (locks.h). The redo file is read and written only under the table's index
// lock held exclusively (an exclusive open needs none: nobody else has the table).
// The CDX marks are set and cleared under it too, and read under it shared or
// exclusive. The cut of records past the count takes the header lock. A rebuild at
// open raises the open lock from shared to exclusive for its duration and fails
// with the retryable error when another opener holds it. As before, the index lock
// is the last lock a process takes.
//
// Power cuts: nothing is forced to the disk (no fsync), for speed. The order of
// the writes holds against a killed process, not against a machine that loses
// what its disk cache held: after a power cut a table may lose its last changes,
// and an index whose pages reached the disk out of order is reported damaged and
// rebuilt from the records by the program.
//
// Every process that writes a table must open the same index files (the table's
// own CDX is opened by every open): a writer without them neither keeps them up
// nor looks at the redo file.
//
// The folder is shared, so the redo file may have been written by anyone who can
// write there, and it is read as such. An entry may name only files of its own
// table: name 0 is the table's DBF, every other name a CDX file of the table (its
// memo file is never in an entry: a memo is written before the record that points
// at it, alone), each a plain name in the table's folder that is not another
// table's index. Each range lies where a change writes that kind of file:
//   DBF  bytes 1-7 (date of last update and record count), or one whole record at
//        its place, with the end-of-file byte behind it when it is appended; on
//        replay the count may be the file's or one more, and a record may be one
//        the count takes in;
//   CDX  the first 20 bytes of the file header, a tag's root (4 bytes) or whole
//        pages, at page boundaries past the file header and below 4 GB.
// A rebuild names CDX files as above, with tag names and key expressions our own
// grammar takes. Its sequence is never 0 (the mark of every clean index file). The
// redo file itself, and every file an entry names, must be a plain file with no
// other name (a hard link is taken as a link is); a redo file with another name
// and nothing armed in it (a folder copied with hard links) is read as none, and
// the first writer puts a file of its own under its name.
// Files are opened without following links. An entry that writes to a file that
// is missing or cannot be opened to write is never to be replayed by anyone
// either. An entry or file that breaks any of this is set aside: copied beside as "<table>.rdo.apartado" (when taken, that
// name with the time, the process and a random part, io::setAsideAs) and disarmed
// in place, or, when the file itself is at fault, moved there by
// name, never written; nothing of it is replayed, the table's index files are
// marked for a rebuild from the records (as a dead writer's mark with no redo
// entry would be), and the user is told once (engine::notice).
//
// Redo file layout (integers little-endian):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    "NRDO"
//   4      1    state: 0 idle (nothing to do), 1 armed
//   5      1    kind: 1 redo (byte ranges), 2 rebuild (index files and their tags)
//   6      2    zero
//   8      4    sequence number, never 0; the CDX marks carry it
//   12     4    length of the body in bytes
//   16     4    CRC-32 of bytes 5-15 and of the body
//   20     ...  body
//
// Body of a redo: a list of names, then the ranges.
//   2      number of names; each: 2 bytes length, then the file name in UTF-8,
//          relative to the table's folder (name 0 is the table itself)
//   4      number of ranges; each: 2 bytes name number, 8 bytes offset, 4 bytes
//          length, then the bytes
// Body of a rebuild:
//   2      number of index files; each: its name as above, 2 bytes number of tags,
//          then for each tag its name and its key expression, each as a name above
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

#include "dbf.h"

namespace engine {

struct RedoRange {
    int file = 0;  // position in RedoEntry::files
    quint64 offset = 0;
    QByteArray bytes;
};

struct RebuildFile {
    QString file;
    QStringList tagNames, expressions;
};

struct RedoEntry {
    enum Kind : quint8 { Redo = 1, Rebuild = 2 };
    Kind kind = Redo;
    quint32 sequence = 0;
    QStringList files;  // relative to the table's folder
    std::vector<RedoRange> ranges;
    std::vector<RebuildFile> rebuild;
};

class RedoFile {
public:
    // `header`: the table's, which says where a change can write its DBF and what its
    // key expressions are parsed against. It must outlive this object.
    RedoFile(const QString& tablePath, const DbfHeader& header);
    ~RedoFile();
    RedoFile(const RedoFile&) = delete;
    RedoFile& operator=(const RedoFile&) = delete;

    QString path() const { return path_; }

    // The entry the file holds when it is armed, whole and within the rules; false
    // otherwise (no file, idle, torn by a writer killed while writing it, or
    // refused: see refusal()). `*lastSequence`: the sequence the file carries, armed
    // or not (0: none).
    bool readArmed(RedoEntry* entry, quint32* lastSequence);
    // Why the file or its entry breaks the rules, as found by the last readArmed(),
    // begun() or replay(); empty when nothing did.
    QString refusal() const { return refusal_; }
    // Sets the refused entry or file aside (see above) and returns what the user is
    // told. Only under the index lock held exclusively.
    QString setAside();
    // Writes `entry` armed, in one write. An entry naming a file that is not the
    // table's is refused before anything is written.
    void arm(const RedoEntry& entry);
    void disarm();
    // Deletes the file: only while nobody else has the table open (another process
    // would go on writing a file that no name reaches).
    void remove();
    // Whether a CDX file of the entry carries its mark: its writer got past arming
    // it (step 2). An entry no file carries was never begun (or its files were
    // replaced since): it is dropped, not replayed. False too when a file it names
    // is a link (refused).
    bool begun(const RedoEntry& entry);
    // Writes every range of a redo entry where it belongs; the files are opened by
    // name, so that a table opened read-only by this process can be mended too.
    // False, having written nothing, when a file is a link, missing or not to be
    // opened to write, or a range falls where the table's record count allows no
    // change to write (refused).
    bool replay(const RedoEntry& entry);

    // The file names as an entry stores them: relative to the table's folder.
    QString relativeName(const QString& path) const;
    QString absoluteName(const QString& name) const;

private:
    int descriptor(bool create);
    // The descriptor to write: the file created when missing, refused when at fault.
    int writable();
    // The redo file's bytes as they are, for a copy set aside.
    QByteArray entryBytes();
    // Why the entry breaks the rules of names and ranges; empty when it does not.
    QString breaks(const RedoEntry& entry) const;
    QString foreignName(const QString& name, bool table) const;
    // Opens a file an entry names, never through a link; -1 with refusal_ set when
    // it is not a plain file, -1 alone when it is not there.
    int openNamed(const QString& name, int flags);

    QString path_;
    QString folder_;
    QString tableName_;
    const DbfHeader& header_;
    int fd_ = -1;
    QString refusal_;
    // The redo file itself is at fault (a link, another name): it is moved aside.
    bool fileRefused_ = false;
    // The bytes of the refused entry, as read.
    QByteArray refusedBytes_;
    mutable QHash<QString, QString> relative_;
};

}  // namespace engine
