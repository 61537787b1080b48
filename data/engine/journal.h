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
// use. A writer killed before step 2 changed nothing anyone reads: the change is
// wholly absent; killed after it, the change is wholly done by the next comer. A
// record write that changes no key is one write and needs no redo file.
//
// A table opened exclusively writes its index files only at flush and close, its
// appended records every few megabytes. Before its first write of a session the
// redo file gets the list of index files with their tags and expressions, armed
// as a rebuild, and every CDX file the mark; a clean flush or close clears both.
// A tag build under the file lock of a shared table does the same around the
// build. An open that finds a rebuild mark (or a mark whose redo file does not
// match) builds the index files afresh from the records, each beside the old one
// and renamed over it; that needs the table alone, so a shared opener does it only
// when nobody else has the table open, and otherwise gets the retryable lock error.
//
// A shared append also cuts what a dead appender of a table without index left
// past the counted records: the next open finds the file longer than its header,
// its counted records and the end-of-file byte, and cuts it back (under the
// header lock).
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
#include <QString>
#include <QStringList>
#include <vector>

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
    explicit RedoFile(const QString& tablePath);
    ~RedoFile();
    RedoFile(const RedoFile&) = delete;
    RedoFile& operator=(const RedoFile&) = delete;

    QString path() const { return path_; }

    // The entry the file holds when it is armed and whole; false otherwise (no
    // file, idle, or torn by a writer killed while writing it). `*lastSequence`:
    // the sequence the file carries, armed or not (0: none).
    bool readArmed(RedoEntry* entry, quint32* lastSequence);
    // Writes `entry` armed, in one write.
    void arm(const RedoEntry& entry);
    void disarm();
    // Writes every range of a redo entry where it belongs; the files are opened by
    // name, so that a table opened read-only by this process can be mended too.
    void replay(const RedoEntry& entry) const;

    // The file names as an entry stores them: relative to the table's folder.
    QString relativeName(const QString& path) const;
    QString absoluteName(const QString& name) const;

private:
    int descriptor(bool create);

    QString path_;
    QString folder_;
    int fd_ = -1;
};

}  // namespace engine
