// CDX compact compound index files.
//
// One CDX file holds the tags (named orders) of one table. Each tag is a B+ tree of
// (key, record number) entries sorted by key and, among equal keys, by record
// number; the file's own header roots one more tree, the tag directory, whose keys
// are the tag names. The layout is the FoxPro one, so that other programs read our
// indexes; every number and pointer read from a file is checked before it is used,
// and a file that does not hold up raises AppError(KindCorrupt) naming the file.
//
// Integers are little-endian unless marked BE. Pages are 512 bytes long and start at
// multiples of 512; a page pointer is the page's byte offset in the file.
//
// File header and tag header (1024 bytes each; the file header at offset 0, a tag
// header wherever the directory points, both at page boundaries):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    offset of the root page of the tree
//   4      4    file header: offset of the first free page, 0 when there is none.
//               Tag headers: 0.
//   8      4    file header: BE change counter (see "Sharing" below). Tag headers: 0.
//   12     2    key length in bytes; 10 in the file header (tag names)
//   14     1    options: 0x20 compact, 0x40 compound, 0x80 tag directory (file
//               header only); 0x01 unique keys and 0x08 a FOR condition are flags
//               of other programs that we read but never maintain
//   15     1    signature, 1
//   16     4    file header: the mark of a change of the table in progress, 0 for
//               none: the sequence number of the table's redo file (journal.h).
//               Tag headers: 0.
//   20     482  zero
//   502    2    order: 0 ascending, 1 descending (only ascending is maintained)
//   504    2    length of the expression area in use (key and FOR texts, each with
//               its terminating zero byte)
//   506    2    length of the FOR text with its zero byte (1: no condition)
//   508    2    zero
//   510    2    length of the key expression with its zero byte
//   512    512  key expression, zero byte, FOR text, zero byte
//
// Interior page:
//
//   OFFSET SIZE DESCRIPTION
//   0      2    attributes: 0 interior page, 1 root page that is interior
//   2      2    number of entries n, 1 to 500 / (key length + 8)
//   4      4    left sibling on the same level, 0xFFFFFFFF for none
//   8      4    right sibling, 0xFFFFFFFF for none
//   12     ...  n entries of key length + 8 bytes: the key, the BE record number,
//               the BE offset of the child page. Key and record number are those of
//               the greatest entry under that child, so the last entry of a page
//               carries the greatest entry of its whole subtree.
//
// Leaf page (compact):
//
//   OFFSET SIZE DESCRIPTION
//   0      2    attributes: 2 leaf, 3 root page that is a leaf
//   2      2    number of entries n
//   4      4    left sibling, 0xFFFFFFFF for none
//   8      4    right sibling, 0xFFFFFFFF for none
//   12     2    free bytes between the entry information and the key bytes
//   14     4    record-number mask, (1 << R) - 1
//   18     1    duplicate-count mask, (1 << D) - 1
//   19     1    trailing-count mask, (1 << T) - 1
//   20     1    R, bits of the record number
//   21     1    D, bits of the duplicate count
//   22     1    T, bits of the trailing count
//   23     1    B, bytes of information per entry
//   24     n*B  entry information: a B-byte little-endian number holding the
//               record number in bits 0..R-1, the duplicate count in the next D
//               bits and the trailing count in the next T bits
//   ...         free space
//   ...    ...  key bytes, packed from the end of the page downwards: entry 0's
//               bytes end at offset 512, entry 1's end where entry 0's begin, ...
//
// An entry's key is rebuilt as the first `duplicate count` bytes of the previous
// entry's key, then its stored bytes (key length - duplicate count - trailing count
// of them), then `trailing count` fill bytes: blanks in a character key, zero bytes
// in any other. Our pages never count as duplicate a byte that lies in the previous
// key's trailing fill, because some readers rebuild that fill as zero bytes.
//
// Free page: bytes 0-3 hold the offset of the next free page (0: the last one).
//
// Tag order: the directory keeps tags sorted by name, but the table's orders are
// listed in the order of their header pages in the file, which is the order they
// were created in; the first of them is the order a table gets when nobody asks
// for one. A tag name is stored upper case, blank-padded, cut to 10 characters.
//
// Sharing. Several processes on several workstations use one file. Pages are read
// only under the table's index lock held shared and changed only under it held
// exclusively (locks.h: kIndexLock, on the table's DBF file). A process keeps the
// pages it has read in memory; whoever changes the file first adds one to the
// change counter in the file header, before any other byte is written, so a reader
// that finds a counter other than the one its pages were read under drops them all.
// A record write of the table that changes no key of a file still writes the file's
// next counter before the record, so that a reader may keep what it read under one
// counter (a walk's entries and records, read a leaf at a time) for as long as the
// counter stands, at the cost of one read of the header.
// The index lock is always the last lock a process takes and is never held while
// waiting for any other, so it cannot take part in a deadlock with record locks.
// The writes of one change of an open table (pages of several files, the record)
// are covered by the table's redo file and flagged by the mark at offset 16 of the
// file header while under way (journal.h); a process that finds a mark it did not
// set has the table complete the change before it reads a page.
//
// Sources: cdx_codec.cpp (a page to a Node and back), cdx_cache.cpp (open, the lock,
// the page cache, the change counter and the commit), cdx_tree.cpp (insertion,
// removal, splits and merges), cdx_build.cpp (whole tags from the records),
// cdx_tag.cpp (the tag list, record writes, each tag's operations).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "field.h"
#include "keyexpr.h"

namespace engine {

namespace cdxpage {

constexpr int kPageSize = 512;
constexpr int kHeaderSize = 1024;
constexpr quint32 kNoPage = 0xFFFFFFFFu;
constexpr int kLeafArea = kPageSize - 24;  // bytes for entry information and keys

// One decoded page. Keys are stored expanded, one after the other.
struct Node {
    quint32 page = 0;
    quint16 attr = 0;
    quint32 left = kNoPage;
    quint32 right = kNoPage;
    int keyLen = 0;
    std::vector<char> keys;
    std::vector<quint32> recnos;
    std::vector<quint32> children;  // interior pages only

    // Bookkeeping of the page cache: the tag whose tree holds the page, and whether
    // it changed since it was last written.
    const void* owner = nullptr;
    bool dirty = false;
    // An upper bound of the leaf's encoded bytes, kept up as entries come and go so
    // that most insertions need not measure the whole page (-1: unknown). Its key
    // bytes bound and the greatest record number it allows for.
    int storedBound = -1;
    quint32 recnoBound = 0;
    // When the page was last looked up (see CdxFile::trimCache).
    quint64 used = 0;

    bool isLeaf() const { return attr & 2; }
    bool isRoot() const { return attr & 1; }
    int count() const { return int(recnos.size()); }
    const char* key(int i) const { return keys.data() + size_t(i) * size_t(keyLen); }
    char* key(int i) { return keys.data() + size_t(i) * size_t(keyLen); }
};

// Decodes a page read at `offset` of `fileName` whose keys are `keyLen` bytes and
// whose trailing fill is `fill`. Throws AppError(KindCorrupt) for any count, length,
// mask or attribute that does not hold; never reads outside the 512 bytes.
Node decode(const uchar* page, quint32 offset, int keyLen, char fill, const QString& fileName);

// Encodes `node` into 512 bytes. Returns false, writing nothing useful, when the
// entries do not fit in one page.
bool encode(const Node& node, char fill, uchar* page);

// Bytes that entries [first, last) of a leaf need (entry information and stored
// key bytes); they fit one page when this is at most kLeafArea.
int leafBytes(const Node& node, int first, int last, char fill);

// Entries an interior page holds.
inline int interiorCapacity(int keyLen) { return (kPageSize - 12) / (keyLen + 8); }

// The decoded pages of one file by offset. Every step of every descent looks a page
// up here, so pages sit in a table indexed by page number rather than in a hash.
class PageTable {
public:
    Node* find(quint32 page) const {
        const size_t i = page / kPageSize;
        return page % kPageSize == 0 && i < slots_.size() ? slots_[i].get() : nullptr;
    }
    // Takes the node, replacing any node of the same page.
    Node* put(std::unique_ptr<Node> n) {
        const size_t i = n->page / kPageSize;
        if (i >= slots_.size()) slots_.resize(std::max(i + 1, slots_.size() + slots_.size() / 2));
        slots_[i] = std::move(n);
        return slots_[i].get();
    }
    void erase(quint32 page) {
        const size_t i = page / kPageSize;
        if (i < slots_.size()) slots_[i].reset();
    }
    void clear() { std::vector<std::unique_ptr<Node>>().swap(slots_); }
    // Drops the pages `drop` says so of; returns how many remain.
    template <class Pred>
    size_t dropIf(const Pred& drop) {
        size_t kept = 0;
        for (auto& n : slots_) {
            if (!n) continue;
            if (drop(*n))
                n.reset();
            else
                ++kept;
        }
        return kept;
    }
    template <class F>
    void forEach(const F& visit) const {
        for (const auto& n : slots_)
            if (n) visit(*n);
    }

private:
    std::vector<std::unique_ptr<Node>> slots_;
};

}  // namespace cdxpage

struct IndexEntry {
    QByteArray key;
    quint32 recno = 0;
};

// Entries of one leaf in a walk's order, their keys one after the other in one
// buffer: a walk reads a leaf's worth at a time without a buffer per key.
struct EntryRun {
    int keyLength = 0;
    std::vector<char> keys;
    std::vector<quint32> recnos;
    size_t size() const { return recnos.size(); }
    bool empty() const { return recnos.empty(); }
    const char* key(size_t i) const { return keys.data() + i * size_t(keyLength); }
    QByteArray keyAt(size_t i) const { return QByteArray(key(i), keyLength); }
    void clear() {
        keys.clear();
        recnos.clear();
    }
};

class CdxFile;
namespace io {
class NewFile;
}

// What a CDX file of an open table asks of the table (journal.h).
class IndexRecovery {
public:
    virtual ~IndexRecovery() = default;
    // Called with the index lock held exclusively when the file's header carries the
    // mark `sequence` of a change whose writer died: completes it, or throws.
    virtual void completeInterrupted(CdxFile& file, quint32 sequence) = 0;
    // Called before a sole user's write (which no redo file covers).
    virtual void beforeUnjournaledWrite() = 0;
};

// A byte range of a file as a change leaves it.
struct PageImage {
    quint64 offset = 0;
    QByteArray bytes;
};

// What one file's part of a table change writes: the header that marks the change
// (written first), the pages, tag roots and freed pages, and the header that clears
// the mark (written last).
struct FileChanges {
    PageImage markedHeader;
    std::vector<PageImage> pages;
    PageImage finalHeader;
};

// What something read from an index file (and its table) was read under: the file's
// change counter, this process's writes to the file and the locks it was granted
// then, and the time (monotonic, in nanoseconds) from which the counter was known
// to stand.
struct CdxWatch {
    quint64 counter = 0;
    quint64 written = 0;
    quint64 locks = 0;
    qint64 since = 0;
};

// One order of a table. Every operation takes the index lock for its own duration
// and sees the file as other processes left it.
class CdxTag {
public:
    QString name() const { return name_; }           // as stored: upper case, <= 10 chars
    QString expressionText() const { return exprText_; }
    KeyType keyType() const;
    int keyLength() const { return keyLen_; }

    // The parsed key expression. Throws AppError(KindExpression) when the tag's
    // expression is outside our grammar or does not give the tag's key length; such
    // a tag can be read but not kept up to date.
    const KeyExpression& expression() const;
    bool maintainable() const { return problem_.isEmpty(); }
    QString problem() const { return problem_; }

    // Navigation. Each returns false, leaving `out` alone, when there is no entry.
    bool first(IndexEntry* out);
    bool last(IndexEntry* out);
    // The first entry whose key is not below `sought`. For character keys `sought`
    // may be shorter than the key and then only that many leading bytes take part
    // (trailing blanks in it count); other types are sought with their full key
    // bytes. `*found` tells whether the entry matches.
    bool seek(const QByteArray& sought, IndexEntry* out, bool* found = nullptr);
    // The entry just after / before (key, recno), which need not be in the tag.
    bool next(const IndexEntry& from, IndexEntry* out);
    bool prev(const IndexEntry& from, IndexEntry* out);
    // A walk's read-ahead: the entries after (forward) or before `from` to the end of
    // the leaf that holds the first of them, in the walk's order (none: no entry
    // there). `read` runs with them before the index lock is released, so that what
    // it reads of the table is as these entries say. Returns what they were read
    // under, for unchangedSince().
    CdxWatch leafRun(const IndexEntry& from, bool forward, EntryRun* out,
                     const std::function<void(const EntryRun&)>& read);
    // Whether what was read under `watch` still holds (CdxFile::unchangedSince).
    bool unchangedSince(CdxWatch* watch);

    // Changes. A key must be keyLength() bytes.
    void insert(const QByteArray& key, quint32 recno);
    bool remove(const QByteArray& key, quint32 recno);  // false: it was not there

    // Every entry in order; `visit` returns false to stop.
    void forEach(const std::function<bool(const IndexEntry&)>& visit);

    // Structural problems of the tree (order, parent entries, sibling links, depth),
    // one text each; empty when the tree holds up.
    QStringList checkStructure();

private:
    friend class CdxFile;
    CdxTag(CdxFile* file, quint32 header) : file_(file), header_(header) {}
    // The entry after (forward) or before `from`, inside a scope.
    bool stepIn(const IndexEntry& from, bool forward, IndexEntry* out);
    bool stepFrom(const IndexEntry& from, bool forward, IndexEntry* out);

    CdxFile* file_;
    quint32 header_;
    QString name_;
    QString exprText_;
    int keyLen_ = 0;
    char fill_ = ' ';
    KeyType type_ = KeyType::Character;
    std::unique_ptr<KeyExpression> expr_;
    QString problem_;
    // Root page as of `rootCounter_` (the change counter it was read under).
    quint32 root_ = 0;
    quint64 rootCounter_ = ~quint64(0);
    bool rootDirty_ = false;
    // Where the last navigation ended: a scan goes on from there without a descent
    // as long as that page, still cached, still holds the entry it ended on.
    quint32 hintLeaf_ = 0;
    int hintIndex_ = 0;
};

// Visits every record of a table: `visit(recno, record)` with the raw record bytes.
using RecordVisitor = std::function<void(quint32 recno, const char* record)>;
using RecordSource = std::function<void(const RecordVisitor& visit)>;

struct TagDefinition {
    QString name;
    QString expression;
};

// Whether `name` (as stored: upper case, at most 10 characters) can name a tag: a
// letter or "_", then letters, digits and "_", all ASCII.
bool isTagName(const QString& name);

class CdxFile {
public:
    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    // Opens an existing index file of a table with these fields. Tags whose
    // expressions do not parse against them are readable but not maintainable.
    // `lockFd`: as for setLockDescriptor(), so that the tag list is read under the
    // same lock as every later read.
    // `recovery`: the table's, asked when the file carries a mark (journal.h); without
    // it a marked file raises the damage error.
    static std::unique_ptr<CdxFile> open(const QString& path, const FieldList& fields,
                                         bool readOnly = false, int lockFd = -1,
                                         IndexRecovery* recovery = nullptr);
    // The tags of a file as (name, expression) pairs in their order, read whatever
    // mark it carries: what a rebuild of the file builds.
    static QVector<TagDefinition> definitionsOf(const QString& path, const FieldList& fields);
    // Takes or releases the index lock of a table on `fd` (waiting for a holder
    // for a few seconds, then the retryable lock error).
    static void lockIndex(int fd, bool exclusive, const QString& path);
    static void unlockIndex(int fd);
    // Creates an index file with no tags under `path`, over the one there (written
    // beside it as newfile.h makes files, and renamed into place whole).
    static std::unique_ptr<CdxFile> create(const QString& path, const FieldList& fields);
    // Starts an index file with no tags in `file`, which the caller made in the
    // folder of `path` and gives its name once built (NewFile::replace). The file
    // is written through `file`'s own descriptor: the object must not outlive it.
    static std::unique_ptr<CdxFile> create(io::NewFile& file, const QString& path, const FieldList& fields);

    // The descriptor whose OFD lock at kIndexLock guards this file: the table's DBF
    // descriptor when the index belongs to an open table. Until set, the index file's
    // own descriptor is used, which serves tools that open an index alone.
    void setLockDescriptor(int fd) { lockFd_ = fd; }
    // The table's recovery (see open()), for a file created while the table is open.
    void setRecovery(IndexRecovery* recovery) { recovery_ = recovery; }

    QString path() const { return path_; }
    int descriptor() const { return fd_; }

    // Nobody else can open the file (its table is open exclusively): operations take
    // no lock and never look for other writers' changes, and changes stay in memory
    // until flush() (or the object's end). A failure in the middle of a change then
    // loses the changes not yet flushed, as an exclusive table loses the records it
    // has not yet written; the index is rebuilt from the records.
    void setSoleUser(bool sole);
    void flush();

    // Bytes of decoded pages kept between operations (32 MB unless set). Past it a
    // sole user keeps the half looked up most recently; a shared user drops them all.
    void setCacheBudget(size_t bytes) { cacheBudget_ = bytes; }

    // Tags in their order (creation order).
    QStringList tagNames();
    int tagCount();
    CdxTag* tagAt(int position);  // 0-based
    // By name, without regard to case; a name longer than the stored 10 characters
    // selects the tag stored as its first 10. Null when there is none.
    CdxTag* tag(const QString& name);

    // Builds tags from every record of the table, sorted in memory and written
    // page by page; a tag of the same name is replaced in place (keeping its
    // position). The expressions are parsed first: a refusal changes nothing.
    // `recordCount`, when known, is how many records `records` visits: each pass then
    // sizes its key arrays once instead of growing them.
    void createTags(const QVector<TagDefinition>& tags, const RecordSource& records,
                    size_t recordCount = 0);
    CdxTag* createTag(const QString& name, const QString& expression,
                      const RecordSource& records);
    // Key bytes a build holds in memory at once (32 MB unless set). Tags whose keys
    // do not fit together are built one group after another, each group's keys
    // gathered by a pass of its own over the records; one tag's keys are always
    // held whole. The first pass computes every tag's keys, so a record that cannot
    // be keyed still refuses the whole build before anything changes.
    void setBuildBudget(size_t bytes) { buildBudget_ = bytes; }

    // Keeps every tag right for one record write: `before` is the record as it was
    // (null for a record being appended), `after` as it will be. All keys are
    // computed before anything changes, so a refused key leaves the file untouched.
    void updateRecord(quint32 recno, const char* before, const char* after);

    // Raises the error updateRecord would raise for this write, changing nothing.
    void checkKeys(const char* before, const char* after);

    // The change counter as last read (tests and diagnostics).
    quint64 changeCounter() const { return counter_; }
    // What a read starting now is read under (its counter is the caller's to set).
    CdxWatch watchNow() const;
    // Whether what was read under `watch` still holds. Whoever changes the file or its
    // table's records writes a new counter before any of those bytes, so a counter
    // that stands means that nothing read under it has changed since. The counter is
    // not read at every call: while this process has written nothing to the file
    // (through any of its objects) and taken no lock since the watch, it is trusted
    // for kWatchTrustNs after it was last seen standing; past that, or after such a
    // write or lock, it is read from the file's header, without the lock, and the
    // watch renewed when it stands. So a reader sees this process's writes at once,
    // and another workstation's made more than about a millisecond before it asks.
    // A sole user's counter is its own.
    bool unchangedSince(CdxWatch* watch);
    static constexpr qint64 kWatchTrustNs = 1000000;
    // Writes the next change counter: a change of the table's records that leaves
    // this file's pages alone is still one for whoever trusts unchangedSince(). Under
    // the index lock held exclusively, before the records are written.
    void bumpCounter();

    // Changes of several files as one (journal.h). The table holds the index lock
    // exclusively from beginHeld() to endHeld(): operations in between take no lock
    // and write nothing, and takeChanges() hands over what they changed, the file's
    // state in memory then being the changed one. endHeld() forgets whatever was
    // not handed over.
    void beginHeld();
    bool takeChanges(quint32 sequence, FileChanges* out);
    void writeImage(const PageImage& image);
    void writeHeld();  // writes the changes in place, as a scope's commit does
    void endHeld();
    // The mark as last read; writes one with a write of its own.
    quint32 mark() const { return mark_; }
    void writeMark(quint32 sequence);
    // Drops every page held, so that the next operation reads the file afresh.
    void forget();
    // This process changed the file by other means than this object (a change a dead
    // writer left, completed from the redo file): its other readers look again.
    void noteWritten() { written_->fetch_add(1, std::memory_order_acq_rel); }

private:
    friend class CdxTag;
    class Scope;
    struct TagBuild;
    struct Step {
        cdxpage::Node* node;
        int idx;
    };
    using Path = std::vector<Step>;

    CdxFile(const QString& path, const FieldList& fields, int fd, bool readOnly);
    int lockDescriptor() const { return lockFd_ >= 0 ? lockFd_ : fd_; }
    void recoverInterrupted();
    void encodeHeader(quint32 mark, uchar* h) const;

    // Locking and freshness (cdx_cache.cpp).
    void lock(bool exclusive);
    void unlock();
    void refresh();
    void commit();
    void writeDirty();
    // Hands `sink` the images writeDirty() writes, the header first; the state is
    // then as written.
    void collectDirty(const std::function<void(PageImage&&)>& sink);
    void trimCache();
    void discard();

    // Tags (cdx_tag.cpp).
    void loadTags();
    void loadTagHeader(CdxTag& tag);
    quint32 rootOf(CdxTag& tag);
    void freshen(CdxTag& tag);
    void setRoot(CdxTag& tag, quint32 page);
    CdxTag* findTag(const QString& name);

    // Pages (cdx_cache.cpp).
    cdxpage::Node* node(CdxTag& tag, quint32 page);
    cdxpage::Node* newNode(CdxTag& tag, bool leaf);
    void freeNode(cdxpage::Node* n);
    quint32 allocPage();
    void markDirty(cdxpage::Node* n);
    void readAt(quint64 offset, void* buf, size_t len);
    void writeAt(quint64 offset, const void* buf, size_t len);
    void checkPage(quint64 page, const QString& what);

    // Tree operations, inside a scope (cdx_tree.cpp; descend in cdx_internal.h).
    template <class Cmp>
    Path descend(CdxTag& tag, const Cmp& cmp);
    Path descendTo(CdxTag& tag, const char* key, quint32 recno, bool* found);
    bool treeFirst(CdxTag& tag, bool last, IndexEntry* out);
    bool settle(CdxTag& tag, cdxpage::Node* leaf, int idx, bool forward, IndexEntry* out);
    void treeInsert(CdxTag& tag, const char* key, quint32 recno);
    int leafFits(const CdxTag& tag, cdxpage::Node* leaf);
    bool treeRemove(CdxTag& tag, const char* key, quint32 recno);
    void splitUp(CdxTag& tag, Path& path, int level, bool atEnd);
    void fixMaxima(Path& path, int fromLevel);
    void removeEmpty(CdxTag& tag, Path& path, int level);
    void mergeSiblings(CdxTag& tag, Path& path, int level);
    void collapseRoot(CdxTag& tag);
    void freeTree(CdxTag& tag);

    // Building tags (cdx_build.cpp).
    std::vector<TagBuild> parseDefinitions(const QVector<TagDefinition>& defs) const;
    void gatherKeys(std::vector<TagBuild>& builds, const RecordSource& records, bool checkAll,
                    size_t* recordCount);
    CdxTag* placeTag(const TagBuild& b);
    void writeTagHeader(const CdxTag& t);
    void bulkLoad(CdxTag& tag, std::vector<char>& keys, std::vector<quint32>& recnos);
    void setEntry(cdxpage::Node* parent, int idx, const cdxpage::Node* child);
    void insertEntry(cdxpage::Node* n, int idx, const char* key, quint32 recno, quint32 child);
    void eraseEntry(cdxpage::Node* n, int idx);

    [[noreturn]] void corrupt(const QString& what) const;
    void requireMaintainable(const CdxTag& tag) const;

    QString path_;
    FieldList fields_;
    int fd_ = -1;
    bool ownsFd_ = true;  // false: the descriptor of a NewFile, which closes it
    int lockFd_ = -1;
    bool readOnly_ = false;
    bool soleUser_ = false;
    size_t buildBudget_ = size_t(32) << 20;

    int lockDepth_ = 0;
    bool lockExclusive_ = false;

    // State read at the start of every locked operation.
    quint64 counter_ = ~quint64(0);
    bool counterValid_ = false;
    // Writes to the file by every object of this process that has it open (one
    // count per file, shared through a registry by device and inode).
    std::shared_ptr<std::atomic<quint64>> written_;
    quint32 freeHead_ = 0;
    quint64 fileSize_ = 0;
    bool headerDirty_ = false;
    bool tagsStale_ = true;
    // Bytes 12-15 of the file header as read, and the mark (offset 16); ownMark_ is
    // the mark this object wrote itself (an exclusive session's), which is no sign
    // of a dead writer.
    uchar headerTail_[4] = {10, 0, 0xE0, 1};
    quint32 mark_ = 0;
    quint32 ownMark_ = 0;
    bool held_ = false;
    bool ignoreMarks_ = false;
    IndexRecovery* recovery_ = nullptr;

    std::unique_ptr<CdxTag> dir_;  // the tag directory
    std::vector<std::unique_ptr<CdxTag>> tags_;  // in header order

    cdxpage::PageTable cache_;
    size_t cacheBytes_ = 0;
    size_t cacheBudget_ = size_t(32) << 20;
    quint64 useClock_ = 0;
    std::vector<quint32> dirty_;
    std::unordered_map<quint32, quint32> freed_;  // page -> next free, not yet written
};

}  // namespace engine
