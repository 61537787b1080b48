// Opening a CDX file, its lock, its page cache and the commit of changed pages.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>
#include <map>
#include <mutex>

#include "fileio.h"
#include "locks.h"
#include "newfile.h"

#include "cdx_internal.h"
#include "patience.h"

namespace engine {

using namespace cdxdetail;

namespace {

int openExisting(const QString& path, int flags) {
    // Without waiting: a FIFO put under the name is refused at once, not waited on.
    int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        throw AppError(KindOpen, kSubsystem, CdxOpen,
                       err == ELOOP ? QStringLiteral("No se pudo abrir el índice: es un enlace, que no se sigue")
                                    : QStringLiteral("The index file could not be opened"),
                       path, "open", err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw AppError(KindOpen, kSubsystem, CdxOpen,
                       QStringLiteral("No se pudo abrir el índice: no es un archivo común"), path, "open", ENXIO);
    }
    // Read and written as a file: the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The count of this process's writes to the file open on `fd`, one per file
// whatever the object or name it is written through. Counts no object holds any
// longer are dropped as others are looked up.
std::shared_ptr<std::atomic<quint64>> writesTo(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::make_shared<std::atomic<quint64>>(0);
    static std::mutex guard;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::atomic<quint64>>> files;
    std::lock_guard<std::mutex> hold(guard);
    if (files.size() >= 64)
        for (auto i = files.begin(); i != files.end();) i = i->second.expired() ? files.erase(i) : std::next(i);
    auto& slot = files[{st.st_dev, st.st_ino}];
    auto count = slot.lock();
    if (!count) {
        count = std::make_shared<std::atomic<quint64>>(0);
        slot = count;
    }
    return count;
}

// Counts a write of this process once its bytes are in the file, or it failed on
// the way: a reader of this process that looks after that sees the change.
struct WriteNoted {
    CdxFile& file;
    ~WriteNoted() { file.noteWritten(); }
};

qint64 monotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---------------------------------------------------------------------------
// CdxFile: opening, locking, pages

CdxFile::CdxFile(const QString& path, const FieldList& fields, int fd, bool readOnly)
    : path_(path), fields_(fields), fd_(fd), readOnly_(readOnly), written_(writesTo(fd)) {
    dir_.reset(new CdxTag(this, 0));
    dir_->name_ = "(tags)";
}

CdxFile::~CdxFile() {
    try {
        flush();
    } catch (const AppError&) {
        // Closing cannot report; flush() is where a caller sees the failure.
    }
    if (fd_ >= 0 && ownsFd_) ::close(fd_);
}

void CdxFile::setSoleUser(bool sole) {
    if (!sole) flush();
    soleUser_ = sole;
}

void CdxFile::flush() {
    if (lockDepth_ == 0) writeDirty();
}

// Keeps the pages looked up most recently, about half of the budget's worth: a
// table written on in one place keeps the pages it works on while those a
// finished scan left behind go.
void CdxFile::trimCache() {
    writeDirty();
    std::vector<quint64> uses;
    cache_.forEach([&](const Node& n) { uses.push_back(n.used); });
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
        bytes += n.keys.size() + 8 * n.recnos.size() + 96;
        return false;
    });
    cacheBytes_ = bytes;
}

std::unique_ptr<CdxFile> CdxFile::open(const QString& path, const FieldList& fields,
                                       bool readOnly, int lockFd, IndexRecovery* recovery) {
    // Written only as itself, never through a link (as the table).
    int fd = openExisting(path, readOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW);
    std::unique_ptr<CdxFile> f(new CdxFile(path, fields, fd, readOnly));
    f->lockFd_ = lockFd;
    f->recovery_ = recovery;
    uchar h[kHeaderSize];
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < kHeaderSize)
        throw AppError(KindCorrupt, kSubsystem, CdxDamaged, "Not an index file: shorter than its header",
                       path);
    f->readAt(0, h, kHeaderSize);
    int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > kMaxReadKeyLength)
        throw AppError(KindCorrupt, kSubsystem, CdxDamaged,
                       QString("Not an index file: tag-name length %1").arg(keyLen), path);
    f->dir_->keyLen_ = keyLen;
    // Reading the tag list now makes a damaged file fail here, not at first use.
    f->tagCount();
    return f;
}

QVector<TagDefinition> CdxFile::definitionsOf(const QString& path, const FieldList& fields) {
    int fd = openExisting(path, O_RDONLY);
    std::unique_ptr<CdxFile> f(new CdxFile(path, fields, fd, true));
    f->ignoreMarks_ = true;
    f->soleUser_ = true;
    uchar h[16];
    f->readAt(0, h, sizeof h);
    const int keyLen = le16(h + 12);
    if (keyLen < 1 || keyLen > kMaxReadKeyLength)
        throw AppError(KindCorrupt, kSubsystem, CdxDamaged,
                       QString("Not an index file: tag-name length %1").arg(keyLen), path);
    f->dir_->keyLen_ = keyLen;
    QVector<TagDefinition> defs;
    for (const QString& name : f->tagNames()) defs.push_back({name, f->tag(name)->expressionText()});
    return defs;
}

// The file is written under a name of its own and renamed into place whole, so
// that a process killed half-way never leaves a file too short to be an index
// (which would keep its table from opening).
std::unique_ptr<CdxFile> CdxFile::create(const QString& path, const FieldList& fields) {
    const QFileInfo info(path);
    // "<name>.new" is this file's alone: what a build that died left there goes,
    // a link or anything but a file stops the creation (newfile.h).
    io::NewFile fresh = io::NewFile::createScratch(io::Folder(info.absolutePath()), info.fileName() + ".new");
    if (!fresh.isOpen())
        throw AppError(KindCreate, kSubsystem, CdxCreate, fresh.failure(), path + ".new", "create", fresh.error());
    std::unique_ptr<CdxFile> f = create(fresh, path, fields);
    QString why;
    if (!fresh.replace(info.fileName(), &why))
        throw AppError(KindCreate, kSubsystem, CdxCreate, why, path, "create", fresh.error());
    // The file stays open with the table, past the NewFile: the object takes a
    // descriptor of its own.
    const int own = fresh.duplicate();
    if (own < 0)
        throw AppError(KindCreate, kSubsystem, CdxCreate, "The index file could not be created", path, "create",
                       fresh.error());
    f->fd_ = own;
    f->ownsFd_ = true;
    return f;
}

std::unique_ptr<CdxFile> CdxFile::create(io::NewFile& file, const QString& path, const FieldList& fields) {
    // Through the NewFile's own descriptor, no second one: a rebuild at the opening
    // of a table needs no more descriptors than the redo record's replay before it.
    std::unique_ptr<CdxFile> f(new CdxFile(path, fields, file.fd(), false));
    f->ownsFd_ = false;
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
    cdxpage::encode(root, ' ', h + kHeaderSize);
    f->writeAt(0, h, sizeof h);
    f->dir_->keyLen_ = 10;
    return f;
}

void CdxFile::lockIndex(int fd, bool exclusive, const QString& path) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kIndexLock;
    fl.l_len = 1;
    // A holder that keeps the lock too long is decided on here, at the lock: a
    // Retry waits again and the change goes on from where it stood. Raised any
    // further, the Retry would run again the writes made before this one.
    // Taken with its own call, not io::tryLock: a step of a walk takes it, and must
    // not count as a lock that tells readers to look at the files again.
    const bool granted = guarded([&] {
        lockorder::beforeWait(LockRank::Index, fd, path);
        Patience patience(indexLockPatienceMs(), 20, 2000);
        while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            int err = errno;
            if (err != EAGAIN && err != EACCES && err != EINTR)
                throw AppError(KindLock, kSubsystem, CdxLock, "The index lock could not be taken",
                               path, "lock", err);
            if (!patience.pause())
                throw AppError(KindLock, kSubsystem, CdxLock,
                               "The index is held by another workstation", path, "lock", err, true);
        }
        lockorder::granted(LockRank::Index, fd);
    });
    if (!granted)
        throw AppError(KindLock, kSubsystem, CdxLock, "The index is held by another workstation", path,
                       "lock", EAGAIN);
}

void CdxFile::unlockIndex(int fd) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kIndexLock;
    fl.l_len = 1;
    lockorder::released(LockRank::Index, fd);
    ::fcntl(fd, F_OFD_SETLK, &fl);
}

void CdxFile::lock(bool exclusive) {
    if (soleUser_) {
        ++lockDepth_;
        return;
    }
    if (lockDepth_ > 0) {
        if (exclusive && !lockExclusive_)
            throw AppError(KindArgument, kSubsystem, CdxNestedChange,
                           "An index change was started inside a read", path_);
        ++lockDepth_;
        return;
    }
    lockIndex(lockDescriptor(), exclusive, path_);
    lockDepth_ = 1;
    lockExclusive_ = exclusive;
}

void CdxFile::unlock() {
    if (--lockDepth_ > 0 || soleUser_) return;
    unlockIndex(lockDescriptor());
}

// The file carries the mark of a change whose writer died (a living one would hold
// the lock exclusively): the table completes the change under the lock held
// exclusively, then the operation goes on under the lock it asked for.
void CdxFile::recoverInterrupted() {
    if (readOnly_)
        throw AppError(KindLock, kSubsystem, CdxRebuildNeeded,
                       "A change of the table was interrupted; the next open for writing completes it",
                       path_, "lock", 0, true);
    if (!recovery_)
        corrupt(QString("a change of its table was interrupted (mark %1); opening the table "
                        "completes it")
                    .arg(mark_));
    const bool relock = !soleUser_ && !lockExclusive_;
    if (relock) {
        unlockIndex(lockDescriptor());
        lockIndex(lockDescriptor(), true, path_);
        lockExclusive_ = true;
        counterValid_ = false;
        refresh();
    }
    if (mark_ && mark_ != ownMark_) {
        recovery_->completeInterrupted(*this, mark_);
        counterValid_ = false;
        refresh();
        if (mark_ && mark_ != ownMark_)
            corrupt(QString("an interrupted change (mark %1) could not be completed").arg(mark_));
    }
    if (relock) {
        unlockIndex(lockDescriptor());
        lockIndex(lockDescriptor(), false, path_);
        lockExclusive_ = false;
        counterValid_ = false;
        refresh();
    }
}

void CdxFile::refresh() {
    uchar h[20];
    readAt(0, h, sizeof h);
    std::memcpy(headerTail_, h + 12, 4);
    mark_ = ignoreMarks_ ? 0 : le32(h + 16);
    quint64 counter = be32(h + 8);
    if (!counterValid_ || counter != counter_) {
        cache_.clear();
        cacheBytes_ = 0;
        tagsStale_ = true;
        struct stat st;
        if (::fstat(fd_, &st) != 0)
            throw AppError(KindRead, kSubsystem, CdxRead, "The index file could not be read", path_,
                           "stat", errno);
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

CdxWatch CdxFile::watchNow() const {
    CdxWatch w;
    w.counter = counter_;
    w.written = written_->load(std::memory_order_acquire);
    w.locks = io::lockEpoch();
    w.since = monotonicNs();
    return w;
}

bool CdxFile::unchangedSince(CdxWatch* watch) {
    if (soleUser_) return counterValid_ && watch->counter == counter_;
    // Taken before the header is read: the counter is then known to stand from no
    // later than this.
    CdxWatch now = watchNow();
    if (now.written == watch->written && now.locks == watch->locks && now.since - watch->since < kWatchTrustNs)
        return true;
    uchar h[12];
    if (::pread(fd_, h, sizeof h, 0) != ssize_t(sizeof h) || be32(h + 8) != watch->counter) return false;
    now.counter = watch->counter;
    *watch = now;
    return true;
}

void CdxFile::bumpCounter() {
    const quint64 old = counter_;
    const quint64 next = (counter_ + 1) & 0xFFFFFFFFu;
    uchar b[4];
    putBe32(b, quint32(next));
    writeAt(8, b, sizeof b);
    // The pages held stay good: they are as the file is under the new counter.
    counter_ = next;
    if (dir_->rootCounter_ == old) dir_->rootCounter_ = next;
    for (auto& t : tags_)
        if (t->rootCounter_ == old) t->rootCounter_ = next;
}

void CdxFile::commit() {
    if (!soleUser_) writeDirty();
}

void CdxFile::encodeHeader(quint32 mark, uchar* h) const {
    putLe32(h, dir_->root_);
    putLe32(h + 4, freeHead_);
    putBe32(h + 8, quint32(counter_));
    std::memcpy(h + 12, headerTail_, 4);
    putLe32(h + 16, mark);
}

void CdxFile::writeDirty() {
    // The counter goes first: if this process dies half-way, the others still see a
    // counter they have no pages for and read the file afresh.
    collectDirty([this](PageImage&& i) { writeAt(i.offset, i.bytes.constData(), size_t(i.bytes.size())); });
}

void CdxFile::collectDirty(const std::function<void(PageImage&&)>& sink) {
    bool rootsDirty = dir_->rootDirty_;
    for (auto& t : tags_) rootsDirty = rootsDirty || t->rootDirty_;
    if (!headerDirty_ && dirty_.empty() && freed_.empty() && !rootsDirty) return;

    quint64 old = counter_;
    counter_ = (counter_ + 1) & 0xFFFFFFFFu;
    uchar h[12];
    putLe32(h, dir_->root_);
    putLe32(h + 4, freeHead_);
    putBe32(h + 8, quint32(counter_));
    sink({0, QByteArray(reinterpret_cast<const char*>(h), sizeof h)});
    dir_->rootDirty_ = false;
    dir_->rootCounter_ = counter_;
    for (auto& t : tags_) {
        if (t->rootDirty_) {
            uchar r[4];
            putLe32(r, t->root_);
            sink({t->header_, QByteArray(reinterpret_cast<const char*>(r), 4)});
            t->rootDirty_ = false;
        }
        if (t->rootCounter_ == old) t->rootCounter_ = counter_;
    }
    uchar page[kPageSize];
    for (const auto& f : freed_) {
        std::memset(page, 0, sizeof page);
        putLe32(page, f.second);
        sink({f.first, QByteArray(reinterpret_cast<const char*>(page), kPageSize)});
    }
    freed_.clear();
    // Pages in file order, neighbours joined into one write: the pages that splits
    // add lie one after the other at the end of the file.
    std::vector<Node*> pages;
    pages.reserve(dirty_.size());
    for (quint32 p : dirty_) {
        Node* n = cache_.find(p);
        if (n && n->dirty) pages.push_back(n);
    }
    std::sort(pages.begin(), pages.end(), [](const Node* a, const Node* b) { return a->page < b->page; });
    QByteArray run;
    quint32 runStart = 0;
    auto endRun = [&] {
        if (!run.isEmpty()) sink({runStart, std::move(run)});
        run = QByteArray();
    };
    for (Node* n : pages) {
        if (run.isEmpty() || n->page != runStart + quint32(run.size()) || run.size() >= (1 << 20)) {
            endRun();
            runStart = n->page;
        }
        run.resize(run.size() + kPageSize);
        const CdxTag* owner = static_cast<const CdxTag*>(n->owner);
        if (!cdxpage::encode(*n, owner->fill_,
                             reinterpret_cast<uchar*>(run.data()) + run.size() - kPageSize))
            throw AppError(KindCorrupt, kSubsystem, CdxPageOverflow,
                           QString("Index page at offset %1 overflowed").arg(n->page), path_);
    }
    endRun();
    for (Node* n : pages) n->dirty = false;
    dirty_.clear();
    headerDirty_ = false;
}

void CdxFile::beginHeld() {
    held_ = true;
    lockDepth_ = 1;
    lockExclusive_ = true;
    try {
        refresh();
    } catch (...) {
        endHeld();
        throw;
    }
}

bool CdxFile::takeChanges(quint32 sequence, FileChanges* out) {
    std::vector<PageImage> images;
    collectDirty([&images](PageImage&& i) { images.push_back(std::move(i)); });
    if (images.empty()) return false;
    uchar h[20];
    encodeHeader(sequence, h);
    out->markedHeader = {0, QByteArray(reinterpret_cast<const char*>(h), sizeof h)};
    encodeHeader(0, h);
    out->finalHeader = {0, QByteArray(reinterpret_cast<const char*>(h), sizeof h)};
    images.erase(images.begin());  // the 12 header bytes: the final header has them
    out->pages = std::move(images);
    return true;
}

void CdxFile::writeImage(const PageImage& image) {
    writeAt(image.offset, image.bytes.constData(), size_t(image.bytes.size()));
}

void CdxFile::writeHeld() { writeDirty(); }

void CdxFile::endHeld() {
    discard();
    held_ = false;
    lockDepth_ = 0;
    lockExclusive_ = false;
}

void CdxFile::writeMark(quint32 sequence) {
    uchar b[4];
    putLe32(b, sequence);
    const WriteNoted noted{*this};
    ssize_t put = ::pwrite(fd_, b, 4, 16);
    if (put != 4)
        throw AppError(KindWrite, kSubsystem, CdxWrite, "The index file could not be written", path_,
                       "write", errno);
    ownMark_ = sequence;
    mark_ = sequence;
}

void CdxFile::forget() {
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
        t->rootCounter_ = ~quint64(0);
    }
}

void CdxFile::discard() {
    bool changed = headerDirty_ || !dirty_.empty() || !freed_.empty() || dir_->rootDirty_;
    for (auto& t : tags_) changed = changed || t->rootDirty_;
    if (changed) forget();
}

void CdxFile::readAt(quint64 offset, void* buf, size_t len) {
    ssize_t got = ::pread(fd_, buf, len, off_t(offset));
    if (got != ssize_t(len)) {
        if (got >= 0)
            corrupt(QString("%1 bytes at offset %2 lie beyond the end of the file")
                        .arg(len)
                        .arg(offset));
        throw AppError(KindRead, kSubsystem, CdxRead, "The index file could not be read", path_,
                       "read", errno);
    }
}

void CdxFile::writeAt(quint64 offset, const void* buf, size_t len) {
    if (soleUser_ && recovery_) recovery_->beforeUnjournaledWrite();
    const WriteNoted noted{*this};
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
        ssize_t put = ::pwrite(fd_, p, len, off_t(offset));
        if (put < 0) {
            if (errno == EINTR) continue;
            throw AppError(KindWrite, kSubsystem, CdxWrite, "The index file could not be written",
                           path_, "write", errno);
        }
        p += put;
        offset += quint64(put);
        len -= size_t(put);
    }
}

void CdxFile::corrupt(const QString& what) const {
    throw AppError(KindCorrupt, kSubsystem, CdxDamaged, "Damaged index file: " + what, path_);
}

void CdxFile::checkPage(quint64 page, const QString& what) {
    if (page % kPageSize != 0 || page < quint64(kHeaderSize) || page + kPageSize > fileSize_)
        corrupt(QString("%1 points to offset %2, outside the file's pages").arg(what).arg(page));
}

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
    cacheBytes_ += n->keys.size() + 8 * n->recnos.size() + 96;
    n->used = ++useClock_;
    return cache_.put(std::move(n));
}

void CdxFile::markDirty(Node* n) {
    if (!n->dirty) {
        n->dirty = true;
        dirty_.push_back(n->page);
    }
}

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
    if (fileSize_ + kPageSize > 0xFFFFFFFFull)
        throw AppError(KindWrite, kSubsystem, CdxFull, "The index file is full (4 GB)", path_);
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

void CdxFile::freeNode(Node* n) {
    quint32 page = n->page;
    cache_.erase(page);  // destroys n
    freed_[page] = freeHead_;
    freeHead_ = page;
    headerDirty_ = true;
}

}  // namespace engine
