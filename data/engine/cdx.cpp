/*
 * Reads and writes a compound index file of B-trees in fixed-size pages. Leaves hold compressed
 * keys with record numbers; interior pages hold each child's greatest entry. The cdxpage codec
 * turns pages into Node objects and back, and CdxFile caches those Nodes for the tree operations
 * (descend, insert with splits, remove with merges, bulk build), writing dirty ones at commit.
 * Every public operation runs in a Scope that takes the index lock, drops the cache when the
 * header's change counter moved, and writes or discards at its end. A directory tree maps tag
 * names to tag-header offsets; CdxTag offers first, last, seek, step, insert and remove on one
 * tag.
 */
#include "cdx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <numeric>
#include <unordered_set>

#include "error.h"
#include "locks.h"

namespace engine {

using cdxpage::kHeaderSize;
using cdxpage::kLeafArea;
using cdxpage::kNoPage;
using cdxpage::kPageSize;
using cdxpage::Node;

namespace {

// Subsystem name carried by every AppError raised in this file.
const char* const kSubsystem = "CDX";

// Keys of other programs' files may be this long; our own stay within kMaxKeyLength.
constexpr int kMaxReadKeyLength = 240;
// No real tree is this deep; a deeper one has a cycle.
constexpr int kMaxDepth = 32;
// Bytes a leaf built in bulk fills. The rest of the page is left for a later key or
// two, so that writes scattered over a freshly built tag change one leaf each
// instead of splitting every full leaf they reach (three or four pages written).
constexpr int kBuiltLeafArea = kLeafArea - kLeafArea / 10;
// A holder keeps the index lock for milliseconds (a tag build: seconds); past this
// the caller gets a retryable lock error instead of waiting on.
constexpr int kLockWaitMs = 5000;

// Bits of a header's option byte. create sets the first three on the file header and createTags
// the first two on a tag header.
constexpr quint8 kOptCompact = 0x20, kOptCompound = 0x40, kOptDirectory = 0x80;
// loadTagHeader marks a tag that has either of these two bits as not maintainable.
constexpr quint8 kOptUnique = 0x01, kOptFor = 0x08;

// Little-endian for header and leaf fields; big-endian for the change counter and the interior
// entries.
quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p) {
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint32 be32(const uchar* p) {
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}
void putLe16(uchar* p, quint32 v) {
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
}
void putLe32(uchar* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (8 * i));
}
void putBe32(uchar* p, quint32 v) {
    for (int i = 0; i < 4; ++i) p[i] = uchar(v >> (24 - 8 * i));
}

// Significant bits of v. Examples: 0 gives 0, 1 gives 1, 255 gives 8, 256 gives 9.
int bitsFor(quint64 v) {
    int b = 0;
    while (v) {
        ++b;
        v >>= 1;
    }
    return b;
}

// Bit widths of a leaf's entry information for its greatest record number.
struct LeafShape {
    int recBits, countBits, bytes;
};
// countBits is wide enough for any count up to the key length. The record part takes at least 8
// bits, and the entry is rounded to whole bytes. recBits then takes every bit the two counts
// leave, capped at 32. Example: key length 10 gives countBits 4; a greatest record number of 1000
// needs 10 bits; 10 + 8 = 18 bits round up to 3 bytes, leaving recBits 24 - 8 = 16.
LeafShape leafShape(int keyLen, quint32 maxRecno) {
    LeafShape s;
    s.countBits = bitsFor(quint64(keyLen));
    int need = std::max(8, bitsFor(maxRecno)) + 2 * s.countBits;
    s.bytes = (need + 7) / 8;
    s.recBits = std::min(32, s.bytes * 8 - 2 * s.countBits);
    return s;
}

// Pages are measured on every split and written on every flush, so these two walk
// keys eight bytes at a time.
quint64 load64(const char* p) {
    // memcpy avoids unaligned reads. The value is in machine byte order, which only matters where
    // dupOf locates the first differing byte.
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// `fills` repeats the fill byte in all eight bytes, so whole words of fill are skipped at once
// before the byte loop finishes. A key made wholly of fill gives len.
int trailOf(const char* key, int len, char fill) {
    const quint64 fills = quint64(uchar(fill)) * 0x0101010101010101ull;
    int t = 0;
    while (len - t >= 8 && load64(key + len - t - 8) == fills) t += 8;
    while (t < len && key[len - 1 - t] == fill) ++t;
    return t;
}

// Bytes shared with the previous key, never reaching into its trailing fill.
int dupOf(const char* prev, int prevTrail, const char* key, int len) {
    // The shared prefix is cut at the start of the previous key's trailing fill, so it never
    // counts bytes that the encoder left off the page.
    int limit = len - prevTrail;
    int d = 0;
    while (limit - d >= 8) {
        quint64 x = load64(prev + d) ^ load64(key + d);
        if (x) {
            // On a little-endian machine the lowest set bit of the XOR lies in the first differing
            // byte, so its bit index / 8 is that byte's offset. Elsewhere the byte loop below
            // finds it.
            if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) return d + __builtin_ctzll(x) / 8;
            break;
        }
        d += 8;
    }
    while (d < limit && prev[d] == key[d]) ++d;
    return d;
}

// Stored key bytes of the leaf entries [first, last) and their greatest record number.
int storedBytes(const Node& n, int first, int last, char fill, quint32* maxRecno) {
    // Mirrors encode's loop. Each entry stores its key less the bytes shared with the previous
    // entry and less its trailing fill, with the trail capped so dup + trail never passes the key
    // length. Example with length 5 and a blank fill: 'ABC  ' stores 3 bytes; the next key 'ABD  '
    // has dup 2 and trail 2, so it stores 1; the total is 4.
    int len = n.keyLen, total = 0, prevTrail = 0;
    quint32 maxR = 0;
    for (int i = first; i < last; ++i) {
        const char* k = n.key(i);
        int dup = i == first ? 0 : dupOf(n.key(i - 1), prevTrail, k, len);
        int trail = std::min(trailOf(k, len, fill), len - dup);
        total += len - dup - trail;
        prevTrail = trail;
        maxR = std::max(maxR, n.recnos[size_t(i)]);
    }
    *maxRecno = maxR;
    return total;
}

// Entries are ordered by key bytes, then by record number. Equal keys of different records are
// therefore distinct entries, and a (key, recno) pair has exactly one place in a tree.
int compareEntry(const char* k, quint32 r, const char* key, quint32 recno, int len) {
    int c = std::memcmp(k, key, size_t(len));
    if (c) return c;
    return r < recno ? -1 : (r > recno ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Page codec

namespace cdxpage {

// Builds a Node from a raw page and checks every count and width against the page before it is
// used. A damaged page raises KindCorrupt instead of reading past the buffer.
Node decode(const uchar* p, quint32 offset, int keyLen, char fill, const QString& fileName) {
    auto bad = [&](const QString& why) {
        return AppError(KindCorrupt, kSubsystem, 1013,
                        QString("Damaged index page at offset %1: %2").arg(offset).arg(why),
                        fileName);
    };
    if (keyLen < 1 || keyLen > kMaxReadKeyLength) throw bad(QString("key length %1").arg(keyLen));
    Node n;
    n.page = offset;
    n.keyLen = keyLen;
    n.attr = le16(p);
    int count = le16(p + 2);
    n.left = le32(p + 4);
    n.right = le32(p + 8);
    // Bit 1 marks the root and bit 2 a leaf (create writes 3 for an empty root leaf), so any value
    // above 3 has unknown bits.
    if (n.attr > 3) throw bad(QString("attributes %1").arg(n.attr));
    size_t len = size_t(keyLen);

    // Interior entries have a fixed width after the 12-byte page header: the key, then the record
    // number and the child page, both big-endian.
    if (!n.isLeaf()) {
        if (count < 1 || count > interiorCapacity(keyLen))
            throw bad(QString("%1 entries in an interior page").arg(count));
        n.keys.resize(size_t(count) * len);
        n.recnos.resize(size_t(count));
        n.children.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            const uchar* e = p + 12 + size_t(i) * (len + 8);
            std::memcpy(n.key(i), e, len);
            n.recnos[size_t(i)] = be32(e + len);
            n.children[size_t(i)] = be32(e + len + 4);
        }
        return n;
    }

    // A leaf describes its entry packing in bytes 20 to 23: record bits, duplicate-count bits,
    // trailing-count bits and bytes per entry.
    int recBits = p[20], dupBits = p[21], trailBits = p[22], bytes = p[23];
    if (bytes < 1 || bytes > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
        recBits + dupBits + trailBits > bytes * 8)
        throw bad("entry bit fields out of range");
    // Entry information grows up from byte 24 while key bytes are packed down from the page end.
    // The two regions must not meet.
    int infoEnd = 24 + count * bytes;
    if (infoEnd > kPageSize) throw bad(QString("%1 entries do not fit a leaf").arg(count));
    n.keys.resize(size_t(count) * len);
    n.recnos.resize(size_t(count));
    quint64 recMask = (quint64(1) << recBits) - 1;
    quint64 dupMask = (quint64(1) << dupBits) - 1, trailMask = (quint64(1) << trailBits) - 1;
    int keyEnd = kPageSize;
    for (int i = 0; i < count; ++i) {
        quint64 v = 0;
        const uchar* info = p + 24 + i * bytes;
        for (int b = 0; b < bytes; ++b) v |= quint64(info[b]) << (8 * b);
        quint32 recno = quint32(v & recMask);
        int dup = int((v >> recBits) & dupMask);
        int trail = int((v >> (recBits + dupBits)) & trailMask);
        if (dup + trail > keyLen) throw bad(QString("entry %1: counts exceed the key length").arg(i));
        // The first entry has no predecessor in this page to share bytes with.
        if (i == 0 && dup > 0) throw bad("first entry repeats a previous key");
        int stored = keyLen - dup - trail;
        if (keyEnd - stored < infoEnd) throw bad(QString("entry %1: key bytes overrun").arg(i));
        keyEnd -= stored;
        char* k = n.key(i);
        // Shared bytes are copied from the previous decoded key, which already has its trailing
        // fill restored.
        if (dup) std::memcpy(k, n.key(i - 1), size_t(dup));
        std::memcpy(k + dup, p + keyEnd, size_t(stored));
        std::memset(k + dup + stored, fill, size_t(trail));
        n.recnos[size_t(i)] = recno;
    }
    return n;
}

// Bytes a leaf holding entries [first, last) would need in the leaf area. Each entry's information
// takes the width called for by the greatest record number, and the stored key bytes are added.
int leafBytes(const Node& n, int first, int last, char fill) {
    quint32 maxRecno;
    int stored = storedBytes(n, first, last, fill, &maxRecno);
    return (last - first) * leafShape(n.keyLen, maxRecno).bytes + stored;
}

// Returns false, without writing past the page, when the entries do not fit. The callers that
// check the result raise a corrupt-page error.
bool encode(const Node& n, char fill, uchar* p) {
    std::memset(p, 0, size_t(kPageSize));
    int count = n.count();
    size_t len = size_t(n.keyLen);
    putLe16(p, n.attr);
    putLe16(p + 2, quint32(count));
    putLe32(p + 4, n.left);
    putLe32(p + 8, n.right);
    if (!n.isLeaf()) {
        if (count > interiorCapacity(n.keyLen)) return false;
        for (int i = 0; i < count; ++i) {
            uchar* e = p + 12 + size_t(i) * (len + 8);
            std::memcpy(e, n.key(i), len);
            putBe32(e + len, n.recnos[size_t(i)]);
            putBe32(e + len + 4, n.children[size_t(i)]);
        }
        return true;
    }
    quint32 maxRecno;
    int stored = storedBytes(n, 0, count, fill, &maxRecno);
    LeafShape s = leafShape(n.keyLen, maxRecno);
    int used = count * s.bytes + stored;
    if (used > kLeafArea) return false;
    // Free bytes of the leaf area, then the record mask and the two count masks. decode reads only
    // the widths in bytes 20 to 23.
    putLe16(p + 12, quint32(kLeafArea - used));
    putLe32(p + 14, s.recBits == 32 ? 0xFFFFFFFFu : (quint32(1) << s.recBits) - 1);
    p[18] = uchar((1 << s.countBits) - 1);
    p[19] = uchar((1 << s.countBits) - 1);
    p[20] = uchar(s.recBits);
    p[21] = uchar(s.countBits);
    p[22] = uchar(s.countBits);
    p[23] = uchar(s.bytes);
    int keyEnd = kPageSize, prevTrail = 0;
    for (int i = 0; i < count; ++i) {
        const char* k = n.key(i);
        int dup = i == 0 ? 0 : dupOf(n.key(i - 1), prevTrail, k, n.keyLen);
        int trail = std::min(trailOf(k, n.keyLen, fill), n.keyLen - dup);
        int st = n.keyLen - dup - trail;
        // One little-endian entry: the record number in the low recBits, then dup, then trail,
        // each count countBits wide. Example: recBits 16, countBits 4, recno 5, dup 2, trail 2
        // give 5 | 2 << 16 | 2 << 20.
        quint64 v = quint64(n.recnos[size_t(i)]) | (quint64(dup) << s.recBits) |
                    (quint64(trail) << (s.recBits + s.countBits));
        uchar* info = p + 24 + i * s.bytes;
        for (int b = 0; b < s.bytes; ++b) info[b] = uchar(v >> (8 * b));
        // Key bytes are packed from the page end downwards in entry order, as decode reads them
        // back.
        keyEnd -= st;
        std::memcpy(p + keyEnd, k + dup, size_t(st));
        prevTrail = trail;
    }
    return true;
}

}  // namespace cdxpage

// ---------------------------------------------------------------------------
// Locked scopes

// Every operation runs in a scope: the index lock is taken, the file's change
// counter looked at (dropping cached pages another process may have changed), and at
// the end of a changing scope the new pages are written. A scope left by an
// exception writes nothing and forgets what it changed in memory.
class CdxFile::Scope {
public:
    // A change on a read-only file is refused before any lock is taken. The lock comes before the
    // counter check, so no other writer can slip in between. Only the outermost scope refreshes or
    // trims; nested scopes share its view. A sole user with a valid counter skips rereading the
    // header and only trims an oversized cache.
    Scope(CdxFile* f, bool exclusive) : f_(f), changing_(exclusive) {
        if (exclusive && f_->readOnly_)
            throw AppError(KindWrite, kSubsystem, 1012, "The index file is open read-only",
                           f_->path_);
        f_->lock(exclusive);
        outer_ = f_->lockDepth_ == 1;
        if (outer_) {
            try {
                if (!f_->soleUser_ || !f_->counterValid_)
                    f_->refresh();
                else if (f_->cacheBytes_ > f_->cacheBudget_)
                    f_->trimCache();
            } catch (...) {
                f_->discard();
                f_->unlock();
                throw;
            }
        }
    }
    // A nested scope only marks itself committed; the outermost scope does the writing.
    void commit() {
        if (outer_) f_->commit();
        committed_ = true;
    }
    ~Scope() {
        if (outer_ && changing_ && !committed_) f_->discard();
        f_->unlock();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    CdxFile* f_;
    bool changing_;
    // True for the scope that took the lock at depth 0; it alone refreshes on entry and writes or
    // discards on exit.
    bool outer_ = false;
    bool committed_ = false;
};

// ---------------------------------------------------------------------------
// CdxFile: opening, locking, pages

CdxFile::CdxFile(const QString& path, const FieldList& fields, int fd, bool readOnly)
    : path_(path), fields_(fields), fd_(fd), readOnly_(readOnly) {
    // The tag directory is a tree of its own, with its root kept in the file header. Its name only
    // appears in error messages.
    dir_.reset(new CdxTag(this, 0));
    dir_->name_ = "(tags)";
}

CdxFile::~CdxFile() {
    try {
        flush();
    } catch (const AppError&) {
        // Closing cannot report; flush() is where a caller sees the failure.
    }
    if (fd_ >= 0) ::close(fd_);
}

// While it is the sole user, commit leaves dirty pages in memory. They are written here before
// other processes are allowed back in.
void CdxFile::setSoleUser(bool sole) {
    if (!sole) flush();
    soleUser_ = sole;
}

// Inside an open scope nothing is written; the outer scope's commit is where writing happens.
void CdxFile::flush() {
    if (lockDepth_ == 0) writeDirty();
}

// Keeps the pages looked up most recently, about half of the budget's worth: a
// table written on in one place keeps the pages it works on while those a
// finished scan left behind go.
void CdxFile::trimCache() {
    // Dirty pages are written first so that none are lost when dropped. The median use stamp
    // splits the cache, and pages used before it go. Example: stamps 3, 8, 5, 9 put 8 at the
    // middle index, so the pages stamped 8 and 9 stay.
    writeDirty();
    std::vector<quint64> uses;
    cache_.forEach([&](const Node& n) { uses.push_back(n.used); });
    // With fewer than two pages there is no median to keep by, so the cache is emptied.
    if (uses.size() < 2) {
        cache_.clear();
        cacheBytes_ = 0;
        return;
    }
    auto middle = uses.begin() + std::ptrdiff_t(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const quint64 oldest = *middle;
    size_t bytes = 0;
    cache_.dropIf([&](const Node& n) {
        if (n.used < oldest) return true;
        // Same per-page estimate that node() adds: key bytes, eight per record number and a fixed
        // overhead.
        bytes += n.keys.size() + 8 * n.recnos.size() + 96;
        return false;
    });
    cacheBytes_ = bytes;
}

// When lockFd is 0 or more, the index lock is taken on that descriptor instead of on this file's
// own.
std::unique_ptr<CdxFile> CdxFile::open(const QString& path, const FieldList& fields,
                                       bool readOnly, int lockFd) {
    int fd = ::open(QFile::encodeName(path).constData(),
                    (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0)
        throw AppError(KindOpen, kSubsystem, 1010, "The index file could not be opened", path,
                       "open", errno);
    // From here f owns the descriptor, so any throw below closes it through the destructor.
    std::unique_ptr<CdxFile> f(new CdxFile(path, fields, fd, readOnly));
    f->lockFd_ = lockFd;
    uchar h[kHeaderSize];
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < kHeaderSize)
        throw AppError(KindCorrupt, kSubsystem, 1013, "Not an index file: shorter than its header",
                       path);
    f->readAt(0, h, kHeaderSize);
    // The file header's key length belongs to the directory, whose keys are the tag names.
    int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > kMaxReadKeyLength)
        throw AppError(KindCorrupt, kSubsystem, 1013,
                       QString("Not an index file: tag-name length %1").arg(keyLen), path);
    f->dir_->keyLen_ = keyLen;
    // Reading the tag list now makes a damaged file fail here, not at first use.
    f->tagCount();
    return f;
}

// Writes a file header plus one empty root leaf for the directory, using 10-byte tag-name keys.
// The directory's first page lies right after the header.
std::unique_ptr<CdxFile> CdxFile::create(const QString& path, const FieldList& fields) {
    int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC,
                    0666);
    if (fd < 0)
        throw AppError(KindCreate, kSubsystem, 1010, "The index file could not be created", path,
                       "create", errno);
    std::unique_ptr<CdxFile> f(new CdxFile(path, fields, fd, false));
    uchar h[kHeaderSize + kPageSize] = {};
    putLe32(h, kHeaderSize);
    // A fresh file starts its counter from the clock, so that a process that
    // cached the pages of an earlier file by this name cannot mistake it for its own.
    putBe32(h + 8, quint32(std::time(nullptr)));
    putLe16(h + 12, 10);
    h[14] = kOptCompact | kOptCompound | kOptDirectory;
    h[15] = 1;
    putLe16(h + 504, 2);
    putLe16(h + 506, 1);
    putLe16(h + 510, 1);
    Node root;
    root.attr = 3;
    root.keyLen = 10;
    // The result is not checked here: an empty leaf always fits.
    cdxpage::encode(root, ' ', h + kHeaderSize);
    f->writeAt(0, h, sizeof h);
    f->dir_->keyLen_ = 10;
    return f;
}

// Counts nesting: only the outermost call takes the OS lock, and a sole user never touches it. A
// write scope cannot be opened inside a read scope, because the lock already held is only shared.
void CdxFile::lock(bool exclusive) {
    if (soleUser_) {
        ++lockDepth_;
        return;
    }
    if (lockDepth_ > 0) {
        if (exclusive && !lockExclusive_)
            throw AppError(KindArgument, kSubsystem, 1015,
                           "An index change was started inside a read", path_);
        ++lockDepth_;
        return;
    }
    // An open-file-description lock on the single byte at kIndexLock: shared for reads, exclusive
    // for changes.
    int fd = lockFd_ >= 0 ? lockFd_ : fd_;
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kIndexLock;
    fl.l_len = 1;
    // A holder that keeps the lock too long is decided on here, at the lock: a
    // Retry waits again and the change goes on from where it stood. Raised any
    // further, the Retry would run again the writes made before this one.
    const bool granted = guarded([&] {
        QElapsedTimer waited;
        useconds_t pause = 20;
        // The pause starts at 20 µs and doubles up to 2 ms (20, 40, ..., 1280, then 2000). The
        // wait clock starts at the first refusal, so an uncontended lock costs one call.
        while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            int err = errno;
            // Errors other than contention or interruption are not waited out; they are raised at
            // once.
            if (err != EAGAIN && err != EACCES && err != EINTR)
                throw AppError(KindLock, kSubsystem, 1014, "The index lock could not be taken",
                               path_, "lock", err);
            if (!waited.isValid())
                waited.start();
            else if (waited.elapsed() > kLockWaitMs)
                throw AppError(KindLock, kSubsystem, 1014,
                               "The index is held by another workstation", path_, "lock", err, true);
            ::usleep(pause);
            pause = std::min<useconds_t>(pause * 2, 2000);
        }
    });
    // guarded reported that no lock was obtained, so the operation ends here with a lock error.
    if (!granted)
        throw AppError(KindLock, kSubsystem, 1014, "The index is held by another workstation",
                       path_, "lock", EAGAIN);
    lockDepth_ = 1;
    lockExclusive_ = exclusive;
}

void CdxFile::unlock() {
    // Only the last unlock releases the OS lock, and a sole user never took one.
    if (--lockDepth_ > 0 || soleUser_) return;
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kIndexLock;
    fl.l_len = 1;
    ::fcntl(lockFd_ >= 0 ? lockFd_ : fd_, F_OFD_SETLK, &fl);
}

// Reads the first 12 header bytes: the directory root, the head of the free-page list and the
// big-endian change counter. A counter that differs from the cached one means another process
// wrote. Every cached page, the tag list and the file size are then dropped or reread.
void CdxFile::refresh() {
    uchar h[12];
    readAt(0, h, sizeof h);
    quint64 counter = be32(h + 8);
    if (!counterValid_ || counter != counter_) {
        cache_.clear();
        cacheBytes_ = 0;
        tagsStale_ = true;
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            throw AppError(KindRead, kSubsystem, 1011, "The index file could not be read", path_,
                           "stat", errno);
        // fileSize_ bounds checkPage and is where allocPage and bulkLoad append pages.
        fileSize_ = quint64(st.st_size);
        counter_ = counter;
        counterValid_ = true;
    } else if (cacheBytes_ > cacheBudget_) {
        cache_.clear();
        cacheBytes_ = 0;
    }
    dir_->root_ = le32(h);
    dir_->rootCounter_ = counter_;
    freeHead_ = le32(h + 4);
}

// A sole user keeps dirty pages in memory until flush, trimCache or setSoleUser(false).
void CdxFile::commit() {
    if (!soleUser_) writeDirty();
}

void CdxFile::writeDirty() {
    bool rootsDirty = dir_->rootDirty_;
    for (auto& t : tags_) rootsDirty = rootsDirty || t->rootDirty_;
    if (!headerDirty_ && dirty_.empty() && freed_.empty() && !rootsDirty) return;

    // The counter goes first: if this process dies half-way, the others still see a
    // counter they have no pages for and read the file afresh.
    quint64 old = counter_;
    // Wraps at 32 bits, the width of the counter field in the header.
    counter_ = (counter_ + 1) & 0xFFFFFFFFu;
    uchar h[12];
    putLe32(h, dir_->root_);
    putLe32(h + 4, freeHead_);
    putBe32(h + 8, quint32(counter_));
    writeAt(0, h, sizeof h);
    dir_->rootDirty_ = false;
    dir_->rootCounter_ = counter_;
    for (auto& t : tags_) {
        if (t->rootDirty_) {
            uchar r[4];
            putLe32(r, t->root_);
            writeAt(t->header_, r, 4);
            t->rootDirty_ = false;
        }
        // A tag whose root was read at the old counter still holds its current root. It moves to
        // the new counter, so rootOf does not reread it.
        if (t->rootCounter_ == old) t->rootCounter_ = counter_;
    }
    uchar page[kPageSize];
    // Each freed page is zeroed except for its first four bytes, which hold the next page of the
    // free list; allocPage reads that link back.
    for (const auto& f : freed_) {
        std::memset(page, 0, sizeof page);
        putLe32(page, f.second);
        writeAt(f.first, page, sizeof page);
    }
    freed_.clear();
    // Pages in file order, neighbours joined into one write: the pages that splits
    // add lie one after the other at the end of the file.
    std::vector<Node*> pages;
    pages.reserve(dirty_.size());
    for (quint32 p : dirty_) {
        Node* n = cache_.find(p);
        // dirty_ may list pages freed or cleaned since they were added. Only live, still-dirty
        // cache entries are written.
        if (n && n->dirty) pages.push_back(n);
    }
    std::sort(pages.begin(), pages.end(), [](const Node* a, const Node* b) { return a->page < b->page; });
    std::vector<uchar> run;
    quint32 runStart = 0;
    auto writeRun = [&] {
        if (!run.empty()) writeAt(runStart, run.data(), run.size());
        run.clear();
    };
    for (Node* n : pages) {
        // A run is cut at a gap in the offsets or once it reaches 1 MiB.
        if (run.empty() || n->page != runStart + run.size() || run.size() >= (size_t(1) << 20)) {
            writeRun();
            runStart = n->page;
        }
        run.resize(run.size() + kPageSize);
        const CdxTag* owner = static_cast<const CdxTag*>(n->owner);
        // The owning tag's fill byte drives trailing compression, which is why each page keeps its
        // owner.
        if (!cdxpage::encode(*n, owner->fill_, run.data() + run.size() - kPageSize))
            throw AppError(KindCorrupt, kSubsystem, 1016,
                           QString("Index page at offset %1 overflowed").arg(n->page), path_);
    }
    writeRun();
    for (Node* n : pages) n->dirty = false;
    dirty_.clear();
    headerDirty_ = false;
}

// When anything was changed, everything cached is dropped and the counter is marked invalid. The
// next outer scope then rereads the header and tag list instead of trusting state left by the
// failed change. With no change the cache is kept.
void CdxFile::discard() {
    bool changed = headerDirty_ || !dirty_.empty() || !freed_.empty() || dir_->rootDirty_;
    for (auto& t : tags_) changed = changed || t->rootDirty_;
    if (!changed) return;
    cache_.clear();
    cacheBytes_ = 0;
    dirty_.clear();
    freed_.clear();
    headerDirty_ = false;
    counterValid_ = false;
    tagsStale_ = true;
    dir_->rootDirty_ = false;
    for (auto& t : tags_) {
        t->rootDirty_ = false;
        // counter_ never exceeds 32 bits, so this value never matches, and rootOf rereads every
        // tag's root.
        t->rootCounter_ = ~quint64(0);
    }
}

// A short read that is not an error means the file ends too soon, reported as corruption. A failed
// read becomes a read error carrying errno.
void CdxFile::readAt(quint64 offset, void* buf, size_t len) {
    ssize_t got = ::pread(fd_, buf, len, off_t(offset));
    if (got != ssize_t(len)) {
        if (got >= 0)
            corrupt(QString("%1 bytes at offset %2 lie beyond the end of the file")
                        .arg(len)
                        .arg(offset));
        throw AppError(KindRead, kSubsystem, 1011, "The index file could not be read", path_,
                       "read", errno);
    }
}

// Loops over partial writes and retries after EINTR.
void CdxFile::writeAt(quint64 offset, const void* buf, size_t len) {
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
        ssize_t put = ::pwrite(fd_, p, len, off_t(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw AppError(KindWrite, kSubsystem, 1012, "The index file could not be written",
                           path_, "write", errno);
        }
        p += put;
        offset += quint64(put);
        len -= size_t(put);
    }
}

void CdxFile::corrupt(const QString& what) const {
    throw AppError(KindCorrupt, kSubsystem, 1013, "Damaged index file: " + what, path_);
}

// A valid page is page-aligned, lies after the header, and lies wholly inside the size known at
// the last refresh or allocation.
void CdxFile::checkPage(quint64 page, const QString& what) {
    if (page % kPageSize != 0 || page < quint64(kHeaderSize) || page + kPageSize > fileSize_)
        corrupt(QString("%1 points to offset %2, outside the file's pages").arg(what).arg(page));
}

// Returns the cached Node, or reads, decodes and caches it. Every look-up stamps the rising use
// clock that trimCache ranks by. A cached page reached through another tag's tree means two trees
// share a page.
Node* CdxFile::node(CdxTag& tag, quint32 page) {
    if (Node* n = cache_.find(page)) {
        n->used = ++useClock_;
        if (n->owner != &tag)
            corrupt(QString("page at offset %1 belongs to two trees").arg(page));
        return n;
    }
    checkPage(page, "a page pointer of tag " + tag.name_);
    uchar buf[kPageSize];
    readAt(page, buf, sizeof buf);
    auto n = std::make_unique<Node>(cdxpage::decode(buf, page, tag.keyLen_, tag.fill_, path_));
    n->owner = &tag;
    // Rough memory estimate, counted against cacheBudget_.
    cacheBytes_ += n->keys.size() + 8 * n->recnos.size() + 96;
    n->used = ++useClock_;
    return cache_.put(std::move(n));
}

// Lists each page in dirty_ once, however often it changes before the next write.
void CdxFile::markDirty(Node* n) {
    if (!n->dirty) {
        n->dirty = true;
        dirty_.push_back(n->page);
    }
}

// Reuses the head of the free list first. For a page freed in this same scope, the successor is
// taken from freed_, since its link is not on disk yet. Otherwise the link is read from the page's
// first four bytes. With an empty list the file grows by one page, whose bytes reach disk only
// when the page is written.
quint32 CdxFile::allocPage() {
    if (freeHead_ != 0) {
        quint32 page = freeHead_;
        quint32 next;
        auto pending = freed_.find(page);
        if (pending != freed_.end()) {
            next = pending->second;
            freed_.erase(pending);
        } else {
            checkPage(page, "the free-page list");
            if (cache_.find(page)) corrupt("the free-page list holds a page in use");
            uchar b[4];
            readAt(page, b, 4);
            next = le32(b);
            if (next == page) corrupt("the free-page list loops");
        }
        freeHead_ = next;
        headerDirty_ = true;
        return page;
    }
    // Page offsets are 32-bit, so the file cannot pass 4 GB.
    if (fileSize_ + kPageSize > 0xFFFFFFFFull)
        throw AppError(KindWrite, kSubsystem, 1012, "The index file is full (4 GB)", path_);
    quint32 page = quint32(fileSize_);
    fileSize_ += kPageSize;
    return page;
}

Node* CdxFile::newNode(CdxTag& tag, bool leaf) {
    quint32 page = allocPage();
    auto n = std::make_unique<Node>();
    n->page = page;
    n->attr = leaf ? 2 : 0;
    n->keyLen = tag.keyLen_;
    n->owner = &tag;
    n->used = ++useClock_;
    cacheBytes_ += kPageSize + 96;  // about what the page holds once filled
    Node* raw = cache_.put(std::move(n));
    markDirty(raw);
    return raw;
}

// The page becomes the new head of the free list. Its link to the old head waits in freed_ until
// writeDirty writes it. n must not be used after this call.
void CdxFile::freeNode(Node* n) {
    quint32 page = n->page;
    cache_.erase(page);  // destroys n
    freed_[page] = freeHead_;
    freeHead_ = page;
    headerDirty_ = true;
}

// ---------------------------------------------------------------------------
// Tags

void CdxFile::loadTags() {
    // Rebuilt only after refresh or discard marked the list stale. The directory's leaves are
    // walked in key order; each entry's key is the padded tag name and its record number the
    // offset of that tag's header.
    if (!tagsStale_) return;
    std::vector<std::pair<quint32, QString>> found;
    IndexEntry e;
    if (treeFirst(*dir_, false, &e)) {
        // More than 64 steps per page of the file means the walk is cycling.
        quint64 guard = fileSize_ / kPageSize * 64 + 64;
        do {
            if (--guard == 0) corrupt("the tag directory loops");
            QByteArray name = e.key;
            while (!name.isEmpty() && (name.endsWith(' ') || name.endsWith('\0'))) name.chop(1);
            found.emplace_back(e.recno, QString::fromLatin1(name));
        } while (dir_->stepIn(e, true, &e));
    }
    // Sorting by header offset puts the tags in file order, which tagAt positions follow.
    std::sort(found.begin(), found.end());
    std::vector<std::unique_ptr<CdxTag>> tags;
    for (const auto& f : found) {
        if (f.first % kPageSize != 0 || f.first < quint32(kHeaderSize) ||
            quint64(f.first) + kHeaderSize > fileSize_)
            corrupt(QString("tag %1 has its header at offset %2, outside the file")
                        .arg(f.second)
                        .arg(f.first));
        std::unique_ptr<CdxTag> t;
        // A CdxTag already loaded for the same header is reused, so pointers handed out earlier
        // keep their object. Tags no longer listed are destroyed when tags_ is replaced.
        for (auto& old : tags_)
            if (old && old->header_ == f.first) t = std::move(old);
        if (!t) t.reset(new CdxTag(this, f.first));
        t->name_ = f.second;
        loadTagHeader(*t);
        tags.push_back(std::move(t));
    }
    tags_ = std::move(tags);
    tagsStale_ = false;
}

// Reads the root, the key length and the expression text. The expression is parsed again only when
// its text or key length changed. Any reason the tag cannot be kept up to date goes into problem_
// instead of being thrown, so a file with such tags still opens.
void CdxFile::loadTagHeader(CdxTag& t) {
    uchar h[kHeaderSize];
    readAt(t.header_, h, sizeof h);
    t.root_ = le32(h);
    t.rootCounter_ = counter_;
    t.rootDirty_ = false;
    int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > kMaxReadKeyLength)
        corrupt(QString("tag %1 has key length %2").arg(t.name_).arg(keyLen));
    const uchar* exprArea = h + 512;
    const uchar* end = static_cast<const uchar*>(std::memchr(exprArea, 0, 512));
    if (!end) corrupt(QString("tag %1 has an unterminated key expression").arg(t.name_));
    // The expression text runs up to its first zero byte within the 512 bytes at offset 512.
    QString text = QString::fromLatin1(reinterpret_cast<const char*>(exprArea), int(end - exprArea));
    if (t.exprText_ != text || t.keyLen_ != keyLen || !t.expr_) {
        t.exprText_ = text;
        t.keyLen_ = keyLen;
        t.expr_.reset();
        t.problem_.clear();
        t.type_ = KeyType::Character;
        try {
            // A parse error, or an expression whose length differs from the stored keys, leaves
            // problem_ set. requireMaintainable and expression() then refuse the tag.
            t.expr_.reset(new KeyExpression(KeyExpression::parse(text, fields_)));
            t.type_ = t.expr_->type();
            if (t.expr_->length() != keyLen)
                t.problem_ = QString("its keys are %1 bytes long, its expression gives %2")
                                 .arg(keyLen)
                                 .arg(t.expr_->length());
        } catch (const AppError& e) {
            t.problem_ = e.description;
        }
    }
    // Character keys pad with blanks and other types with zero bytes; the fill also decides
    // trailing compression.
    t.fill_ = t.type_ == KeyType::Character ? ' ' : '\0';
    // The later checks overwrite the earlier text; any one of them is enough to refuse upkeep of
    // the tag.
    if (h[14] & kOptUnique) t.problem_ = "it keeps unique keys only";
    if (h[14] & kOptFor) t.problem_ = "it has a FOR condition";
    if (le16(h + 502) != 0) t.problem_ = "it is in descending order";
}

// The root is reread from the tag header only when it was last known under another counter.
quint32 CdxFile::rootOf(CdxTag& tag) {
    if (tag.rootCounter_ != counter_) {
        uchar b[4];
        readAt(tag.header_, b, 4);
        tag.root_ = le32(b);
        tag.rootCounter_ = counter_;
    }
    return tag.root_;
}

// A tag used by its own operations takes up its header as the file now has it: a
// tag rebuilt elsewhere may have another expression and key length.
void CdxFile::freshen(CdxTag& tag) {
    if (&tag != dir_.get() && tag.rootCounter_ != counter_) loadTagHeader(tag);
}

// The directory's root lives in the file header, so changing it also dirties the header.
void CdxFile::setRoot(CdxTag& tag, quint32 page) {
    tag.root_ = page;
    tag.rootCounter_ = counter_;
    tag.rootDirty_ = true;
    if (&tag == dir_.get()) headerDirty_ = true;
}

CdxTag* CdxFile::findTag(const QString& name) {
    // Names are stored upper case and cut to 10 characters, so 'Customers_x' finds 'CUSTOMERS_'.
    QString stored = name.toUpper().left(10);
    for (auto& t : tags_)
        if (t->name_.compare(stored, Qt::CaseInsensitive) == 0) return t.get();
    return nullptr;
}

// Each of these look-ups opens a read scope, so the tag list answers for the file's current
// counter.
QStringList CdxFile::tagNames() {
    Scope s(this, false);
    loadTags();
    QStringList names;
    for (auto& t : tags_) names << t->name_;
    return names;
}

int CdxFile::tagCount() {
    Scope s(this, false);
    loadTags();
    return int(tags_.size());
}

CdxTag* CdxFile::tagAt(int position) {
    Scope s(this, false);
    loadTags();
    return position >= 0 && position < int(tags_.size()) ? tags_[size_t(position)].get() : nullptr;
}

CdxTag* CdxFile::tag(const QString& name) {
    Scope s(this, false);
    loadTags();
    return findTag(name);
}

// ---------------------------------------------------------------------------
// Tree operations; all run inside a scope.

template <class Cmp>
CdxFile::Path CdxFile::descend(CdxTag& tag, const Cmp& cmp) {
    // A binary search in each page finds the first entry not below the target. On interior pages
    // this is the child whose greatest entry is not below it; past the last entry the last child
    // is taken, so the path always ends on a leaf. The leaf index may equal its count when every
    // entry is below the target.
    Path path;
    path.reserve(8);
    quint32 page = rootOf(tag);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        Node* n = node(tag, page);
        // First entry not below the target.
        int lo = 0, hi = n->count();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (cmp(n->key(mid), n->recnos[size_t(mid)]) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (n->isLeaf()) {
            path.push_back({n, lo});
            return path;
        }
        if (lo == n->count()) lo = n->count() - 1;
        path.push_back({n, lo});
        page = n->children[size_t(lo)];
    }
}

// Follows sibling links until idx lies inside a leaf, skipping empty leaves. The entry found is
// copied out and remembered as the tag's hint for the next step. Returns false past either end of
// the tag.
bool CdxFile::settle(CdxTag& tag, Node* leaf, int idx, bool forward, IndexEntry* out) {
    // At most one step per page of the file; more means the links cycle.
    quint64 guard = fileSize_ / kPageSize + 1;
    while (idx < 0 || idx >= leaf->count()) {
        quint32 sibling = forward ? leaf->right : leaf->left;
        if (sibling == kNoPage) return false;
        if (--guard == 0) corrupt("the leaf pages of tag " + tag.name_ + " loop");
        leaf = node(tag, sibling);
        if (!leaf->isLeaf()) corrupt("a leaf of tag " + tag.name_ + " links to an interior page");
        idx = forward ? 0 : leaf->count() - 1;
    }
    out->key.resize(tag.keyLen_);
    std::memcpy(out->key.data(), leaf->key(idx), size_t(tag.keyLen_));
    out->recno = leaf->recnos[size_t(idx)];
    tag.hintLeaf_ = leaf->page;
    tag.hintIndex_ = idx;
    return true;
}

// Follows the first (or last) child down to a leaf. An empty root leaf has no siblings, so settle
// returns false.
bool CdxFile::treeFirst(CdxTag& tag, bool last, IndexEntry* out) {
    quint32 page = rootOf(tag);
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        Node* n = node(tag, page);
        if (n->isLeaf()) return settle(tag, n, last ? n->count() - 1 : 0, !last, out);
        page = n->children[last ? size_t(n->count() - 1) : 0];
    }
}

// child is stored only on interior pages.
void CdxFile::insertEntry(Node* n, int idx, const char* key, quint32 recno, quint32 child) {
    size_t len = size_t(n->keyLen);
    n->keys.insert(n->keys.begin() + std::ptrdiff_t(size_t(idx) * len), key, key + len);
    n->recnos.insert(n->recnos.begin() + idx, recno);
    if (!n->isLeaf()) n->children.insert(n->children.begin() + idx, child);
    markDirty(n);
}

void CdxFile::eraseEntry(Node* n, int idx) {
    size_t len = size_t(n->keyLen);
    // The successor and the trailing counts after it may grow, as for an insertion.
    if (n->storedBound >= 0) n->storedBound += 2 * n->keyLen;
    auto at = n->keys.begin() + std::ptrdiff_t(size_t(idx) * len);
    n->keys.erase(at, at + std::ptrdiff_t(len));
    n->recnos.erase(n->recnos.begin() + idx);
    if (!n->isLeaf()) n->children.erase(n->children.begin() + idx);
    markDirty(n);
}

// Makes parent entry `idx` carry the greatest entry of `child`.
void CdxFile::setEntry(Node* parent, int idx, const Node* child) {
    // Writes only when something differs, so an unchanged parent is not marked dirty.
    int last = child->count() - 1;
    char* k = parent->key(idx);
    if (std::memcmp(k, child->key(last), size_t(parent->keyLen)) != 0 ||
        parent->recnos[size_t(idx)] != child->recnos[size_t(last)] ||
        parent->children[size_t(idx)] != child->page) {
        std::memcpy(k, child->key(last), size_t(parent->keyLen));
        parent->recnos[size_t(idx)] = child->recnos[size_t(last)];
        parent->children[size_t(idx)] = child->page;
        markDirty(parent);
    }
}

// Walks up from fromLevel, copying each child's greatest entry into its parent, so a new maximum
// reaches every ancestor. It stops at an empty page, which removeEmpty takes out.
void CdxFile::fixMaxima(Path& path, int fromLevel) {
    for (int level = fromLevel; level > 0; --level) {
        Node* child = path[size_t(level)].node;
        if (child->count() == 0) return;
        setEntry(path[size_t(level) - 1].node, path[size_t(level) - 1].idx, child);
    }
}

// The leaf's size, or a bound of it when the bound shows that the page fits.
int CdxFile::leafFits(const CdxTag& tag, Node* leaf) {
    // The cheap bound is trusted only when it shows the page fits. Otherwise the exact size is
    // measured and becomes the new bound.
    if (leaf->storedBound >= 0) {
        int bound = leaf->storedBound + leaf->count() * leafShape(leaf->keyLen, leaf->recnoBound).bytes;
        if (bound <= kLeafArea) return bound;
    }
    quint32 maxRecno;
    leaf->storedBound = storedBytes(*leaf, 0, leaf->count(), tag.fill_, &maxRecno);
    leaf->recnoBound = maxRecno;
    return leaf->storedBound + leaf->count() * leafShape(leaf->keyLen, maxRecno).bytes;
}

void CdxFile::treeInsert(CdxTag& tag, const char* key, quint32 recno) {
    int len = tag.keyLen_;
    auto cmp = [&](const char* k, quint32 r) { return compareEntry(k, r, key, recno, len); };
    Path path = descend(tag, cmp);
    Node* leaf = path.back().node;
    int pos = path.back().idx;
    // The exact (key, record) pair is already present, so inserting it twice is harmless.
    if (pos < leaf->count() && cmp(leaf->key(pos), leaf->recnos[size_t(pos)]) == 0) return;
    insertEntry(leaf, pos, key, recno, 0);
    int level = int(path.size()) - 1;
    fixMaxima(path, level);
    // A new key adds at most its own bytes; its successor, now compressed against it,
    // grows by at most a key's length; and the change of trailing counts this sets off
    // down the page adds at most one key's length more.
    if (leaf->storedBound >= 0) {
        leaf->storedBound += 3 * len;
        leaf->recnoBound = std::max(leaf->recnoBound, recno);
    }
    // atEnd holds when the new entry is the last of the rightmost leaf.
    if (leafFits(tag, leaf) > kLeafArea)
        splitUp(tag, path, level, pos == leaf->count() - 1 && leaf->right == kNoPage);
}

// Splits the overfull page at `level` of the path in two, the upper half going to a
// new right sibling, and splits its parent in turn when that overflows. `atEnd`: the
// page is the last of its level and grew at its end, as when records are appended
// in key order; the new page then takes only the last entry, so that pages filled by
// appends stay full.
void CdxFile::splitUp(CdxTag& tag, Path& path, int level, bool atEnd) {
    Node* n = path[size_t(level)].node;
    int count = n->count();
    int s;
    // Measurements of the two halves at the chosen split point: each half's stored
    // key bytes and greatest record number, kept as the new pages' size bounds.
    int leftStored = -1, rightStored = -1;
    quint32 leftMax = 0, rightMax = 0;
    if (n->isLeaf()) {
        auto fitsLeft = [&](int at) {
            leftStored = storedBytes(*n, 0, at, tag.fill_, &leftMax);
            return leftStored + at * leafShape(n->keyLen, leftMax).bytes <= kLeafArea;
        };
        auto fitsRight = [&](int at) {
            rightStored = storedBytes(*n, at, count, tag.fill_, &rightMax);
            return rightStored + (count - at) * leafShape(n->keyLen, rightMax).bytes <= kLeafArea;
        };
        // At the end of the level, the left page keeps all but the last entry when they fit.
        if (atEnd && fitsLeft(count - 1)) {
            s = count - 1;
            fitsRight(s);
        } else {
            // Otherwise the split starts at the middle and moves left until the left half fits,
            // then right until the right half fits. The left half is measured again if the point
            // moved. When no point makes both halves fit, the page is reported damaged.
            s = count / 2;
            bool left = fitsLeft(s);
            while (s > 1 && !left) left = fitsLeft(--s);
            bool right = fitsRight(s);
            bool moved = false;
            while (s < count - 1 && !right) {
                right = fitsRight(++s);
                moved = true;
            }
            if (moved) left = fitsLeft(s);
            if (!left || !right)
                corrupt(QString("a page of tag %1 cannot be split").arg(tag.name_));
        }
    } else {
        // Interior pages split by entry count alone, since their entries have a fixed width.
        s = atEnd ? count - 1 : count / 2;
    }
    size_t len = size_t(tag.keyLen_);
    Node* r = newNode(tag, n->isLeaf());
    r->keys.assign(n->keys.begin() + std::ptrdiff_t(size_t(s) * len), n->keys.end());
    r->recnos.assign(n->recnos.begin() + s, n->recnos.end());
    n->keys.resize(size_t(s) * len);
    n->recnos.resize(size_t(s));
    if (!n->isLeaf()) {
        r->children.assign(n->children.begin() + s, n->children.end());
        n->children.resize(size_t(s));
    }
    // The new page r goes between n and n's old right neighbour, whose left link is updated.
    r->right = n->right;
    r->left = n->page;
    if (n->right != kNoPage) {
        Node* rr = node(tag, n->right);
        rr->left = r->page;
        markDirty(rr);
    }
    n->right = r->page;
    // The measured halves become their pages' size bounds. They stay -1 on interior pages, which
    // never use them.
    n->storedBound = leftStored;
    n->recnoBound = leftMax;
    r->storedBound = rightStored;
    r->recnoBound = rightMax;
    markDirty(n);

    // Splitting the root puts a new interior root over the two halves, so the tree grows by one
    // level and n loses its root mark.
    if (level == 0) {
        Node* root = newNode(tag, false);
        root->attr = 1;
        n->attr &= quint16(~1u);
        insertEntry(root, 0, n->key(n->count() - 1), n->recnos.back(), n->page);
        insertEntry(root, 1, r->key(r->count() - 1), r->recnos.back(), r->page);
        setRoot(tag, root->page);
        return;
    }
    Node* p = path[size_t(level) - 1].node;
    int i = path[size_t(level) - 1].idx;
    setEntry(p, i, n);
    insertEntry(p, i + 1, r->key(r->count() - 1), r->recnos.back(), r->page);
    // The parent overflows by entry count and splits in turn. It keeps the at-end split only when
    // the new entry is its last and it is the rightmost page.
    if (p->count() > cdxpage::interiorCapacity(tag.keyLen_))
        splitUp(tag, path, level - 1, atEnd && i + 1 == p->count() - 1 && p->right == kNoPage);
}

// Removes the exact pair and returns false when it is absent. A leaf left empty is unlinked;
// otherwise the maxima are fixed and the leaf may merge with a sibling. Finally, a root left with
// one child is collapsed.
bool CdxFile::treeRemove(CdxTag& tag, const char* key, quint32 recno) {
    int len = tag.keyLen_;
    auto cmp = [&](const char* k, quint32 r) { return compareEntry(k, r, key, recno, len); };
    Path path = descend(tag, cmp);
    Node* leaf = path.back().node;
    int pos = path.back().idx;
    if (pos >= leaf->count() || cmp(leaf->key(pos), leaf->recnos[size_t(pos)]) != 0) return false;
    eraseEntry(leaf, pos);
    int level = int(path.size()) - 1;
    // A root leaf may become empty; it stays as the tree's only page.
    if (level > 0) {
        if (leaf->count() == 0) {
            removeEmpty(tag, path, level);
        } else {
            fixMaxima(path, level);
            mergeSiblings(tag, path, level);
        }
    }
    collapseRoot(tag);
    return true;
}

// Takes the empty page at `level` (not the root) out of its level and its parent.
void CdxFile::removeEmpty(CdxTag& tag, Path& path, int level) {
    Node* n = path[size_t(level)].node;
    if (n->left != kNoPage) {
        Node* l = node(tag, n->left);
        l->right = n->right;
        markDirty(l);
    }
    if (n->right != kNoPage) {
        Node* r = node(tag, n->right);
        r->left = n->left;
        markDirty(r);
    }
    freeNode(n);
    // The path must not keep the freed page: a page read next may take its memory
    // and would then pass for one of the path's pages.
    path.resize(size_t(level));
    Node* p = path[size_t(level) - 1].node;
    eraseEntry(p, path[size_t(level) - 1].idx);
    // If the parent empties too, the removal recurses upward. An emptied root becomes an empty
    // root leaf, marked 3 as create marks it.
    if (p->count() > 0) {
        fixMaxima(path, level - 1);
        if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
    } else if (level - 1 > 0) {
        removeEmpty(tag, path, level - 1);
    } else {
        // The root lost its last child: the tree is empty again.
        p->attr = 3;
        p->storedBound = -1;
        p->keys.clear();
        p->recnos.clear();
        p->children.clear();
    }
}

// Joins the page at `level` with a sibling under the same parent when it has become
// sparse and the two fit in one page.
void CdxFile::mergeSiblings(CdxTag& tag, Path& path, int level) {
    // A page counts as sparse under a third of capacity: leaf bytes under a third of the leaf
    // area, or interior entries under a third of cap. The right sibling under the same parent is
    // tried first, then the left one. The survivor is always the left page, so the parent loses
    // the right page's entry.
    Node* n = path[size_t(level)].node;
    bool leaf = n->isLeaf();
    int cap = cdxpage::interiorCapacity(tag.keyLen_);
    auto sparse = [&](const Node* a) {
        return leaf ? cdxpage::leafBytes(*a, 0, a->count(), tag.fill_) < kLeafArea / 3
                    : a->count() < cap / 3;
    };
    auto fitTogether = [&](const Node* a, const Node* b) {
        if (!leaf) return a->count() + b->count() <= cap;
        // Leaves are measured joined, since prefix compression across the seam changes the total.
        Node both;
        both.keyLen = a->keyLen;
        both.keys = a->keys;
        both.keys.insert(both.keys.end(), b->keys.begin(), b->keys.end());
        both.recnos = a->recnos;
        both.recnos.insert(both.recnos.end(), b->recnos.begin(), b->recnos.end());
        return cdxpage::leafBytes(both, 0, both.count(), tag.fill_) <= kLeafArea;
    };
    // Moves every entry of `from` to the end of `into`, its right neighbour, and
    // drops `from` from its level.
    auto absorb = [&](Node* into, Node* from) {
        // The joined page's size is unknown, so it is measured at the next fit check.
        into->storedBound = -1;
        into->keys.insert(into->keys.end(), from->keys.begin(), from->keys.end());
        into->recnos.insert(into->recnos.end(), from->recnos.begin(), from->recnos.end());
        into->children.insert(into->children.end(), from->children.begin(), from->children.end());
        into->right = from->right;
        if (from->right != kNoPage) {
            Node* rr = node(tag, from->right);
            rr->left = into->page;
            markDirty(rr);
        }
        markDirty(into);
        freeNode(from);
    };
    // A sibling is taken apart only when it really is another page of this level.
    auto sibling = [&](quint32 page) {
        Node* s = node(tag, page);
        for (const Step& st : path)
            if (st.node == s) corrupt("a page of tag " + tag.name_ + " is linked twice");
        if (s->isLeaf() != leaf) corrupt("the pages of one level of tag " + tag.name_ + " differ");
        return s;
    };
    if (!sparse(n)) return;
    Node* p = path[size_t(level) - 1].node;
    int i = path[size_t(level) - 1].idx;
    if (i + 1 < p->count()) {
        Node* r = sibling(p->children[size_t(i) + 1]);
        if (fitTogether(n, r)) {
            absorb(n, r);
            eraseEntry(p, i + 1);
            setEntry(p, i, n);
            fixMaxima(path, level - 1);
            if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
            return;
        }
    }
    if (i > 0) {
        Node* l = sibling(p->children[size_t(i) - 1]);
        if (fitTogether(l, n)) {
            Node* keep = l;
            absorb(keep, n);  // n is gone now
            eraseEntry(p, i);
            // The path is pointed at the surviving left page, so that fixMaxima and the recursion
            // follow it.
            path[size_t(level) - 1].idx = i - 1;
            path[size_t(level)].node = keep;
            setEntry(p, i - 1, keep);
            fixMaxima(path, level - 1);
            if (level - 1 > 0) mergeSiblings(tag, path, level - 1);
        }
    }
}

// While the root is interior with one child, that child becomes the root: its root mark is set,
// its sibling links are cleared and the old root is freed. The loop folds several one-child levels
// in one call.
void CdxFile::collapseRoot(CdxTag& tag) {
    for (int depth = 0;; ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        Node* root = node(tag, rootOf(tag));
        if (root->isLeaf() || root->count() != 1) return;
        Node* child = node(tag, root->children[0]);
        if (child == root) corrupt("a page of tag " + tag.name_ + " is its own child");
        child->attr |= 1;
        child->left = child->right = kNoPage;
        markDirty(child);
        freeNode(root);
        setRoot(tag, child->page);
    }
}

// Frees every page of the tag, level by level. A page reached twice stops the walk as damage
// before it could be freed twice.
void CdxFile::freeTree(CdxTag& tag) {
    std::vector<quint32> level{rootOf(tag)};
    std::unordered_set<quint32> seen;
    for (int depth = 0; !level.empty(); ++depth) {
        if (depth > kMaxDepth) corrupt("tag " + tag.name_ + " is deeper than any real tree");
        std::vector<quint32> below;
        for (quint32 page : level) {
            if (!seen.insert(page).second) corrupt("tag " + tag.name_ + " reaches a page twice");
            Node* n = node(tag, page);
            if (!n->isLeaf()) below.insert(below.end(), n->children.begin(), n->children.end());
            freeNode(n);
        }
        level.swap(below);
    }
}

// Writes a whole tree for sorted entries at the end of the file: leaves filled to
// kBuiltLeafArea left to right, then each interior level over the one below, up to a
// single root.
void CdxFile::bulkLoad(CdxTag& tag, std::vector<char>& keys, std::vector<quint32>& recnos) {
    const int len = tag.keyLen_;
    const size_t count = recnos.size();
    const char fill = tag.fill_;

    // Leaf boundaries: entries [starts[k], starts[k+1]).
    std::vector<size_t> starts{0};
    {
        int stored = 0, prevTrail = 0;
        quint32 maxRecno = 0;
        size_t first = 0;
        for (size_t i = 0; i < count; ++i) {
            const char* k = keys.data() + i * size_t(len);
            int dup = i == first ? 0 : dupOf(k - len, prevTrail, k, len);
            int trail = std::min(trailOf(k, len, fill), len - dup);
            quint32 m = std::max(maxRecno, recnos[i]);
            int n = int(i - first) + 1;
            if (n > 1 && n * leafShape(len, m).bytes + stored + (len - dup - trail) > kBuiltLeafArea) {
                starts.push_back(i);
                first = i;
                stored = 0;
                m = recnos[i];
                dup = 0;
                trail = trailOf(k, len, fill);
            }
            stored += len - dup - trail;
            prevTrail = trail;
            maxRecno = m;
        }
    }
    starts.push_back(count);
    // With no entries there is still one empty leaf, which becomes the root.
    size_t leaves = std::max<size_t>(1, starts.size() - 1);

    // Upper levels hold at most a quarter of the leaves' number of pages (>= 4 per page).
    if (fileSize_ + (leaves + leaves / 2 + 8) * kPageSize > 0xFFFFFFFFull)
        throw AppError(KindWrite, kSubsystem, 1012, "The index file would pass 4 GB", path_);
    std::vector<uchar> buffer;
    auto flushBuffer = [&]() {
        // Pages are written straight to the end of the file in batches of about 1 MiB, bypassing
        // the cache; fileSize_ grows with each batch.
        writeAt(fileSize_, buffer.data(), buffer.size());
        fileSize_ += buffer.size();
        buffer.clear();
    };

    // One level of pages; `entries` of the level above are collected as we go.
    struct Up {
        std::vector<char> keys;
        std::vector<quint32> recnos, children;
    };
    Up up;
    auto writeLevel = [&](size_t pages, bool leafLevel, const auto& fillNode) {
        quint32 first = quint32(fileSize_);
        Up next;
        for (size_t k = 0; k < pages; ++k) {
            Node n;
            n.keyLen = len;
            n.attr = leafLevel ? 2 : 0;
            // A level of a single page is the root.
            if (pages == 1) n.attr |= 1;
            n.page = first + quint32(k * kPageSize);
            n.left = k == 0 ? kNoPage : n.page - kPageSize;
            n.right = k + 1 == pages ? kNoPage : n.page + kPageSize;
            fillNode(k, n);
            buffer.resize(buffer.size() + kPageSize);
            if (!cdxpage::encode(n, fill, buffer.data() + buffer.size() - kPageSize))
                corrupt("a built page overflowed");
            // Each page's greatest entry becomes one entry of the level above.
            if (n.count() > 0) {
                next.keys.insert(next.keys.end(), n.key(n.count() - 1), n.key(n.count() - 1) + len);
                next.recnos.push_back(n.recnos.back());
                next.children.push_back(n.page);
            }
            if (buffer.size() >= (size_t(1) << 20)) flushBuffer();
        }
        flushBuffer();
        up = std::move(next);
        return first;
    };

    quint32 root = writeLevel(leaves, true, [&](size_t k, Node& n) {
        if (count == 0) return;
        size_t a = starts[k], b = starts[k + 1];
        n.keys.assign(keys.begin() + std::ptrdiff_t(a * size_t(len)),
                      keys.begin() + std::ptrdiff_t(b * size_t(len)));
        n.recnos.assign(recnos.begin() + std::ptrdiff_t(a), recnos.begin() + std::ptrdiff_t(b));
    });
    // The sorted keys are released early, since the interior levels need only their own entries.
    std::vector<char>().swap(keys);
    std::vector<quint32>().swap(recnos);
    const size_t cap = size_t(cdxpage::interiorCapacity(len));
    while (up.recnos.size() > 1) {
        Up below = std::move(up);
        size_t entries = below.recnos.size();
        // Example: 1000 entries with a capacity of 300 give 4 pages of 250 each, not 300, 300, 300
        // and 100.
        size_t pages = (entries + cap - 1) / cap;
        // Spread entries evenly so the last page is not left nearly empty.
        size_t per = (entries + pages - 1) / pages;
        root = writeLevel(pages, false, [&](size_t k, Node& n) {
            size_t a = k * per, b = std::min(entries, a + per);
            n.keys.assign(below.keys.begin() + std::ptrdiff_t(a * size_t(len)),
                          below.keys.begin() + std::ptrdiff_t(b * size_t(len)));
            n.recnos.assign(below.recnos.begin() + std::ptrdiff_t(a),
                            below.recnos.begin() + std::ptrdiff_t(b));
            n.children.assign(below.children.begin() + std::ptrdiff_t(a),
                              below.children.begin() + std::ptrdiff_t(b));
        });
    }
    // The new root takes effect in memory here; createTags also writes it into the tag header.
    setRoot(tag, root);
}

// ---------------------------------------------------------------------------
// Building and maintaining tags

CdxTag* CdxFile::createTag(const QString& name, const QString& expression,
                           const RecordSource& records) {
    createTags({TagDefinition{name, expression}}, records);
    return tag(name);
}

// Every name is checked (a letter or underscore first, then ASCII letters, digits or underscores)
// and every expression parsed before any change, so a bad definition changes nothing. Names are
// kept upper case and cut to 10 characters, so two names that agree in their first 10 characters
// count as one tag.
void CdxFile::createTags(const QVector<TagDefinition>& defs, const RecordSource& records,
                         size_t expectedRecords) {
    struct Build {
        QString stored;
        KeyExpression expr;
        std::vector<char> keys;
        std::vector<quint32> recnos;
        bool held = false;   // its keys are gathered in this pass
        bool built = false;
    };
    std::vector<Build> builds;
    for (const TagDefinition& d : defs) {
        QString stored = d.name.toUpper().left(10);
        bool valid = !stored.isEmpty() && (stored[0].isLetter() || stored[0] == '_');
        for (QChar c : stored)
            valid = valid && c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
        if (!valid)
            throw AppError(KindArgument, kSubsystem, 1017,
                           QString("\"%1\" is not a tag name").arg(d.name), path_);
        for (const Build& b : builds)
            if (b.stored == stored)
                throw AppError(KindArgument, kSubsystem, 1017,
                               QString("Tag %1 is given twice").arg(stored), path_);
        builds.push_back(Build{stored, KeyExpression::parse(d.expression, fields_), {}, {}, false, false});
    }
    if (builds.empty()) return;

    // Keys are gathered for as many tags at a time as fit buildBudget_; the tags left
    // out are gathered by further passes over the records. The first pass computes
    // every tag's keys all the same, so that a record that cannot be keyed refuses
    // the build before anything changes.
    std::vector<char> scratch(static_cast<size_t>(kMaxReadKeyLength));
    size_t recordCount = expectedRecords;  // else known after the first pass
    // One pass over the records. Every tag not yet built starts held. After a record whose keys
    // bring the held memory over buildBudget_, the last tag still held is dropped, one per record
    // and never the only held tag, and waits for a later pass.
    auto gather = [&](bool checkAll) {
        for (Build& b : builds) {
            b.held = !b.built;
            if (b.held && recordCount > 0) {
                b.keys.reserve(recordCount * size_t(b.expr.length()));
                b.recnos.reserve(recordCount);
            }
        }
        size_t seen = 0;
        records([&](quint32 recno, const char* record) {
            ++seen;
            size_t bytes = 0;
            Build* lastHeld = nullptr;
            int held = 0;
            for (Build& b : builds) {
                if (b.held) {
                    size_t at = b.keys.size();
                    b.keys.resize(at + size_t(b.expr.length()));
                    b.expr.evaluate(record, b.keys.data() + at);
                    b.recnos.push_back(recno);
                    bytes += b.keys.capacity() + b.recnos.capacity() * sizeof(quint32);
                    lastHeld = &b;
                    ++held;
                } else if (checkAll && !b.built) {
                    b.expr.evaluate(record, scratch.data());
                }
            }
            if (bytes > buildBudget_ && held > 1) {
                // The last tag held waits for a later pass.
                lastHeld->held = false;
                std::vector<char>().swap(lastHeld->keys);
                std::vector<quint32>().swap(lastHeld->recnos);
            }
        });
        // The first pass learns the record count, so later passes reserve exactly.
        recordCount = seen;
        for (Build& b : builds) {
            if (!b.held) continue;
            // Sorted as (first eight key bytes, position) pairs, which settle most
            // comparisons without reaching into the keys; the order found is then
            // applied to the keys in place, so that a tag's keys are never held twice.
            const size_t len = size_t(b.expr.length());
            const size_t count = b.recnos.size();
            char* k = b.keys.data();
            quint32* r = b.recnos.data();
            struct Sortable {
                quint64 prefix;
                quint32 at;
            };
            std::vector<Sortable> order(count);
            // Short keys are zero-padded in the prefix. Because the prefix is built most
            // significant byte first, comparing it agrees with memcmp over those bytes; ties fall
            // to the remaining bytes and then the record number, as in compareEntry.
            const size_t head = std::min<size_t>(8, len);
            for (size_t i = 0; i < count; ++i) {
                uchar bytes[8] = {};
                std::memcpy(bytes, k + i * len, head);
                quint64 v = 0;
                for (uchar c : bytes) v = (v << 8) | c;
                order[i] = Sortable{v, quint32(i)};
            }
            std::sort(order.begin(), order.end(), [&](const Sortable& x, const Sortable& y) {
                if (x.prefix != y.prefix) return x.prefix < y.prefix;
                if (len > 8) {
                    int c = std::memcmp(k + size_t(x.at) * len + 8, k + size_t(y.at) * len + 8, len - 8);
                    if (c) return c < 0;
                }
                return r[x.at] < r[y.at];
            });
            // Applies the permutation in place by following its cycles. Each cycle saves its first
            // slot in scratch, pulls every slot's source forward, and closes with the saved entry;
            // setting order[j].at = j marks a slot as placed. Example: order 2, 0, 1 puts old
            // entry 2 in slot 0, old entry 1 in slot 2 and the saved entry 0 in slot 1.
            for (size_t i = 0; i < count; ++i) {
                if (order[i].at == i) continue;
                std::memcpy(scratch.data(), k + i * len, len);
                const quint32 firstRecno = r[i];
                size_t j = i;
                for (;;) {
                    const size_t from = order[j].at;
                    order[j].at = quint32(j);
                    if (from == i) {
                        std::memcpy(k + j * len, scratch.data(), len);
                        r[j] = firstRecno;
                        break;
                    }
                    std::memcpy(k + j * len, k + from * len, len);
                    r[j] = r[from];
                    j = from;
                }
            }
        }
    };
    // The first pass and its sorting run before the exclusive scope opens, so the index lock is
    // not held while they run.
    gather(true);

    Scope s(this, true);
    // Loaded under the exclusive scope, so findTag sees the list as the file now has it.
    loadTags();
    // Built pages and tag headers reach the file before the commit, so the counter
    // moves on first: a build that fails half-way must still make the others drop
    // the pages they hold.
    if (!soleUser_) {
        headerDirty_ = true;
        writeDirty();
    }
    for (Build& b : builds) {
        // A tag left out earlier starts another pass, which gathers every tag not yet built, as
        // far as the budget allows.
        if (!b.held) gather(false);
        b.built = true;
        CdxTag* t = findTag(b.stored);
        if (t) {
            // An existing tag of this name is rebuilt in place: its old pages go to the free list
            // and its header offset stays.
            freeTree(*t);
        } else {
            // A new tag gets a header block at the end of the file and a directory entry. The
            // entry's key is the blank-padded name and its record number the header offset.
            quint32 header = quint32(fileSize_);
            if (fileSize_ + kHeaderSize > 0xFFFFFFFFull)
                throw AppError(KindWrite, kSubsystem, 1012, "The index file is full (4 GB)", path_);
            fileSize_ += kHeaderSize;
            QByteArray dirKey = b.stored.toLatin1().leftJustified(dir_->keyLen_, ' ', true);
            treeInsert(*dir_, dirKey.constData(), header);
            tags_.emplace_back(new CdxTag(this, header));
            t = tags_.back().get();
            t->name_ = b.stored;
        }
        t->exprText_ = b.expr.text();
        t->keyLen_ = b.expr.length();
        t->type_ = b.expr.type();
        t->fill_ = t->type_ == KeyType::Character ? ' ' : '\0';
        t->problem_.clear();
        // The tag keeps its own copy of the parsed expression.
        t->expr_.reset(new KeyExpression(b.expr));
        bulkLoad(*t, b.keys, b.recnos);

        // The header is written at once: a new one lies beyond what any other
        // process has read, and a replaced one changes only under this lock with
        // the counter moving on at commit.
        uchar h[kHeaderSize] = {};
        putLe32(h, t->root_);
        putLe16(h + 12, quint32(t->keyLen_));
        h[14] = kOptCompact | kOptCompound;
        h[15] = 1;
        QByteArray text = t->exprText_.toLatin1();
        putLe16(h + 504, quint32(text.size() + 2));
        putLe16(h + 506, 1);
        putLe16(h + 510, quint32(text.size() + 1));
        std::memcpy(h + 512, text.constData(), size_t(text.size()));
        writeAt(t->header_, h, sizeof h);
    }
    s.commit();
}

void CdxFile::requireMaintainable(const CdxTag& t) const {
    if (!t.maintainable())
        throw AppError(KindExpression, kSubsystem, 1018,
                       QString("Tag %1 cannot be kept up to date: %2").arg(t.name_, t.problem_), path_);
}

// A dry run of updateRecord under a read lock. It evaluates the new key of every tag whose key
// changes, so an unkeyable record or an unmaintainable tag raises without any index change.
void CdxFile::checkKeys(const char* before, const char* after) {
    Scope s(this, false);
    loadTags();
    QByteArray key;
    for (auto& t : tags_) {
        requireMaintainable(*t);
        if (before && t->expr_->sameKey(before, after)) continue;
        key.resize(t->keyLen_);
        t->expr_->evaluate(after, key.data());
    }
}

// A null `before` means a new record, so every tag only gets an insert. All keys are computed
// before the first tree change, so an evaluation error leaves the trees untouched. An error during
// the tree changes makes the scope discard them.
void CdxFile::updateRecord(quint32 recno, const char* before, const char* after) {
    Scope s(this, true);
    loadTags();
    struct Change {
        CdxTag* tag;
        QByteArray oldKey, newKey;
    };
    std::vector<Change> changes;
    for (auto& t : tags_) {
        requireMaintainable(*t);
        if (before && t->expr_->sameKey(before, after)) continue;
        Change c{t.get(), {}, QByteArray(t->keyLen_, ' ')};
        t->expr_->evaluate(after, c.newKey.data());
        if (before) {
            c.oldKey = QByteArray(t->keyLen_, ' ');
            t->expr_->evaluate(before, c.oldKey.data());
            // Identical old and new key bytes need no tree change.
            if (c.oldKey == c.newKey) continue;
        }
        changes.push_back(std::move(c));
    }
    for (const Change& c : changes) {
        // The old entry is removed before the new one is inserted. A missing old entry makes
        // treeRemove return false, and the insert still happens.
        if (!c.oldKey.isNull()) treeRemove(*c.tag, c.oldKey.constData(), recno);
        treeInsert(*c.tag, c.newKey.constData(), recno);
    }
    s.commit();
}

// ---------------------------------------------------------------------------
// CdxTag

KeyType CdxTag::keyType() const { return type_; }

// Refuses a tag whose expression did not parse or that has any recorded problem.
const KeyExpression& CdxTag::expression() const {
    if (!expr_ || !problem_.isEmpty())
        throw AppError(KindExpression, kSubsystem, 1018,
                       QString("Tag %1 cannot be used: %2").arg(name_, problem_), file_->path_);
    return *expr_;
}

bool CdxTag::first(IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return file_->treeFirst(*this, false, out);
}

bool CdxTag::last(IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return file_->treeFirst(*this, true, out);
}

// Only the first min(key length, sought length) bytes are compared, so a shorter text matches as a
// prefix. A longer text with non-fill bytes past the key compares as above every key with that
// prefix and is never found. Example with 4-byte keys: 'AB' finds the first key starting 'AB';
// 'ABCDX' lands after every 'ABCD' key.
bool CdxTag::seek(const QByteArray& sought, IndexEntry* out, bool* found) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    const int len = keyLen_;
    const int n = std::min(len, int(sought.size()));
    // A sought text longer than the key matches only when the rest is blank.
    bool longer = false;
    for (int i = len; i < sought.size(); ++i)
        if (sought[i] != fill_) longer = true;
    auto cmp = [&](const char* k, quint32) {
        int c = std::memcmp(k, sought.constData(), size_t(n));
        if (c) return c;
        return longer ? -1 : 0;
    };
    CdxFile::Path path = file_->descend(*this, cmp);
    IndexEntry at;
    bool ok = file_->settle(*this, path.back().node, path.back().idx, true, &at);
    // ok means some entry exists at or after the place sought; found says whether that entry
    // matches.
    if (found) *found = ok && cmp(at.key.constData(), at.recno) == 0;
    if (ok) *out = at;
    return ok;
}

// Steps from an entry rather than from a position, so it works even when the tree changed between
// calls. The hint leaf is used only if it is cached, belongs to this tag and still holds that
// entry at the hinted index. Otherwise the entry's place is found again by descent.
bool CdxTag::stepIn(const IndexEntry& from, bool forward, IndexEntry* out) {
    // A short key is padded with the fill so that the comparison covers the whole key length.
    QByteArray key = from.key.leftJustified(keyLen_, fill_, true);
    auto cmp = [&](const char* k, quint32 r) {
        return compareEntry(k, r, key.constData(), from.recno, keyLen_);
    };
    // A walk mostly steps from the entry it stood on last: its leaf is cached.
    if (cdxpage::Node* leaf = file_->cache_.find(hintLeaf_)) {
        if (leaf->owner == this && leaf->isLeaf() && hintIndex_ < leaf->count() &&
            cmp(leaf->key(hintIndex_), leaf->recnos[size_t(hintIndex_)]) == 0)
            return file_->settle(*this, leaf, hintIndex_ + (forward ? 1 : -1), forward, out);
    }
    CdxFile::Path path = file_->descend(*this, cmp);
    cdxpage::Node* leaf = path.back().node;
    int idx = path.back().idx;
    if (!forward) return file_->settle(*this, leaf, idx - 1, false, out);
    // Forward, the entry itself is passed over when it is still present. When it was removed, the
    // descent already stands on its successor.
    if (idx < leaf->count() && cmp(leaf->key(idx), leaf->recnos[size_t(idx)]) == 0) ++idx;
    return file_->settle(*this, leaf, idx, true, out);
}

bool CdxTag::next(const IndexEntry& from, IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return stepIn(from, true, out);
}

bool CdxTag::prev(const IndexEntry& from, IndexEntry* out) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    return stepIn(from, false, out);
}

void CdxTag::insert(const QByteArray& key, quint32 recno) {
    CdxFile::Scope s(file_, true);
    file_->freshen(*this);
    if (key.size() != keyLen_)
        throw AppError(KindArgument, kSubsystem, 1019,
                       QString("A key of %1 bytes for tag %2 of %3-byte keys")
                           .arg(key.size())
                           .arg(name_)
                           .arg(keyLen_),
                       file_->path_);
    file_->treeInsert(*this, key.constData(), recno);
    s.commit();
}

bool CdxTag::remove(const QByteArray& key, quint32 recno) {
    CdxFile::Scope s(file_, true);
    file_->freshen(*this);
    // A key of the wrong length cannot be in the tree, so remove reports false where insert
    // raises.
    if (key.size() != keyLen_) return false;
    bool removed = file_->treeRemove(*this, key.constData(), recno);
    s.commit();
    return removed;
}

// visit returns false to stop the walk early.
void CdxTag::forEach(const std::function<bool(const IndexEntry&)>& visit) {
    CdxFile::Scope s(file_, false);
    file_->freshen(*this);
    IndexEntry e;
    if (!file_->treeFirst(*this, false, &e)) return;
    // An entry takes at least one byte of its leaf (ours two), so more entries than
    // the file has bytes means the leaves loop.
    quint64 guard = file_->fileSize_ + 16;
    do {
        if (--guard == 0) file_->corrupt("the leaf pages of tag " + name_ + " loop");
        if (!visit(e)) return;
    } while (stepIn(e, true, &e));
}

// Walks the whole tree under a read scope and collects problems as text instead of stopping at the
// first. It checks for pages reached twice, root marks, empty non-root pages, entry order, leaves
// at unequal depth, parent entries that differ from their child's greatest, and sibling links and
// order across leaves. A raised error ends the walk and becomes the last problem.
QStringList CdxTag::checkStructure() {
    QStringList problems;
    CdxFile::Scope s(file_, false);
    try {
        file_->freshen(*this);
        std::unordered_set<quint32> seen;
        std::vector<cdxpage::Node*> leaves;
        int leafDepth = -1;
        const int len = keyLen_;
        std::function<void(quint32, int, bool)> walk = [&](quint32 page, int depth, bool isRoot) {
            if (depth > kMaxDepth) file_->corrupt("tag " + name_ + " is deeper than any real tree");
            if (!seen.insert(page).second) {
                problems << QString("page %1 is reached twice").arg(page);
                return;
            }
            cdxpage::Node* n = file_->node(*this, page);
            if (bool(n->isRoot()) != isRoot)
                problems << QString("page %1 has a wrong root mark").arg(page);
            if (!isRoot && n->count() == 0) problems << QString("page %1 is empty").arg(page);
            for (int i = 1; i < n->count(); ++i)
                if (compareEntry(n->key(i - 1), n->recnos[size_t(i) - 1], n->key(i),
                                 n->recnos[size_t(i)], len) >= 0)
                    problems << QString("page %1: entry %2 is out of order").arg(page).arg(i);
            if (n->isLeaf()) {
                if (leafDepth < 0) leafDepth = depth;
                if (depth != leafDepth)
                    problems << QString("leaf %1 lies at another depth").arg(page);
                leaves.push_back(n);
                return;
            }
            for (int i = 0; i < n->count(); ++i) {
                quint32 childPage = n->children[size_t(i)];
                walk(childPage, depth + 1, false);
                // The walk above has just read the child into the cache.
                cdxpage::Node* c = file_->cache_.find(childPage);
                if (!c) continue;
                // The child's greatest entry is the last entry of its last leaf.
                cdxpage::Node* m = c;
                for (int guard = 0; !m->isLeaf() && m->count() > 0 && guard < kMaxDepth; ++guard) {
                    cdxpage::Node* mc = file_->cache_.find(m->children.back());
                    if (!mc) break;
                    m = mc;
                }
                if (m->isLeaf() && m->count() > 0 &&
                    compareEntry(n->key(i), n->recnos[size_t(i)], m->key(m->count() - 1),
                                 m->recnos.back(), len) != 0)
                    problems << QString("page %1: entry %2 is not its child's greatest")
                                    .arg(page)
                                    .arg(i);
            }
        };
        walk(file_->rootOf(*this), 0, true);
        // The recursive walk collected the leaves left to right, so each leaf's expected links are
        // its neighbours in this list.
        for (size_t i = 0; i < leaves.size(); ++i) {
            quint32 left = i == 0 ? kNoPage : leaves[i - 1]->page;
            quint32 right = i + 1 == leaves.size() ? kNoPage : leaves[i + 1]->page;
            if (leaves[i]->left != left || leaves[i]->right != right)
                problems << QString("leaf %1 has wrong sibling links").arg(leaves[i]->page);
            if (i > 0 && leaves[i]->count() > 0 && leaves[i - 1]->count() > 0) {
                const cdxpage::Node* a = leaves[i - 1];
                const cdxpage::Node* b = leaves[i];
                if (compareEntry(a->key(a->count() - 1), a->recnos.back(), b->key(0), b->recnos[0],
                                 len) >= 0)
                    problems << QString("leaf %1 is out of order with the one before").arg(b->page);
            }
        }
    } catch (const AppError& e) {
        problems << e.description;
    }
    return problems;
}

}  // namespace engine
