#include "table.h"

#include "codepage.h"
#include "bytes.h"
#include "error.h"
#include "fileio.h"
#include "locks.h"
#include "newfile.h"
#include "patience.h"
#include "tableindex.h"
#include "writecount.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine {

namespace {

const char* const kSubsystem = "DBF";

// Exclusive mode writes appended records in batches of about this many bytes
// and reads ahead in windows of this size.
constexpr int kPendingBytes = 4 << 20;
constexpr int kCacheBytes = 256 << 10;
// A walk that reads ahead reads records lying this close together in one read,
// and no more than kSpanBytes at once: a read of a few more bytes costs less than
// another call.
constexpr int kGapBytes = 8 << 10;
constexpr int kSpanBytes = 256 << 10;

QStringList& searchFolders() {
    static QStringList folders;
    return folders;
}

// A table named without an extension is its ".dbf" file.
QString withDbfExtension(const QString& name) {
    return QFileInfo(name).suffix().isEmpty() ? name + ".dbf" : name;
}

WriteProbe& writeProbe() {
    static WriteProbe probe;
    return probe;
}

// The header lock of a shared table around an append, waited for with the
// patience (locks.h): another appender keeps it for moments, and a holder that
// keeps it longer makes the table busy, which the handler may ask again about.
void lockHeader(int fd, const QString& path) {
    if (!waitLock(fd, LockRank::Header, io::LockKind::Exclusive, kHeaderLock, 1, path, lockPatienceMs()))
        throw AppError(KindLock, kSubsystem, IoBusy, "The table is held by another workstation", path, "lock",
                       EAGAIN, true);
}

void unlockHeader(int fd, const QString& path) { unlock(fd, LockRank::Header, kHeaderLock, 1, path); }

}  // namespace

WriteProbe setWriteProbe(WriteProbe probe) {
    WriteProbe previous = std::move(writeProbe());
    writeProbe() = std::move(probe);
    return previous;
}

void setSearchPath(const QString& folders) {
    QStringList list;
    for (const QString& part : folders.split(';'))
        if (!part.trimmed().isEmpty()) list << part.trimmed();
    searchFolders() = list;
}

QStringList searchPath() { return searchFolders(); }

QString resolveTablePath(const QString& name) {
    const QString file = withDbfExtension(name);
    QString found = io::findIgnoringCase(file);
    if (!found.isEmpty()) return found;
    const bool bare = !name.contains('/') && !QDir::isAbsolutePath(name);
    if (!bare) return {};
    for (const QString& folder : searchFolders()) {
        found = io::findIgnoringCase(QDir(folder).filePath(file));
        if (!found.isEmpty()) return found;
    }
    return {};
}

// ---------------------------------------------------------------- creation

void Table::create(const QString& path, FieldList fields, bool replace) {
    prepareFieldList(fields);
    QFileInfo fi(withDbfExtension(path));
    const QString dbfPath = fi.dir().filePath(fi.fileName().toLower());
    DbfHeader h;
    h.fields = fields;
    h.version = h.hasMemo() ? kDbfVersionFoxMemo : kDbfVersionPlain;
    h.lastUpdate = QDate::currentDate();
    h.recordLength = fields.last().offset + fields.last().width;
    QByteArray bytes = encodeDbfHeader(h);
    bytes.append('\x1A');

    // Every file is made as the shared folder asks (newfile.h): in the folder held
    // open, under a name that was free, and kept only while its name holds it.
    const QString fptPath = io::sibling(dbfPath, ".fpt");
    const QString dbfName = QFileInfo(dbfPath).fileName(), fptName = QFileInfo(fptPath).fileName();
    const io::Folder folder(QFileInfo(dbfPath).absolutePath());
    auto refused = [&](const QString& file, int err, const QString& why) {
        return AppError(KindCreate, file == fptPath ? "FPT" : kSubsystem, file == fptPath ? int(FptCreate) : int(DbfCreate),
                        why.isEmpty() ? QString("Cannot create table: ") + strerror(err) : why, file, "create", err);
    };
    if (!folder.isOpen()) throw refused(dbfPath, folder.error(), QString());
    // A redo file left by an earlier table of this name belongs to none of ours
    // (removed as a name: a link there goes as a link).
    if (replace || folder.kindOf(dbfName) == io::NameKind::Missing)
        ::unlinkat(folder.fd(), QFile::encodeName(io::sibling(dbfName, ".rdo")).constData(), 0);
    // A table made anew over an old one is written beside it and put in its place
    // whole; otherwise under its own names, which must be free.
    io::NewFile dbf = replace ? io::NewFile::temporary(folder, "." + dbfName + ".", ".new")
                              : io::NewFile::create(folder, dbfName);
    if (!dbf.isOpen()) throw refused(dbfPath, dbf.error(), dbf.failure());
    io::writeAt(dbf.fd(), bytes.constData(), bytes.size(), 0, dbfPath);
    io::NewFile fpt;
    if (h.hasMemo()) {
        fpt = replace ? io::NewFile::temporary(folder, "." + fptName + ".", ".new") : io::NewFile::create(folder, fptName);
        if (!fpt.isOpen()) throw refused(fptPath, fpt.error(), fpt.failure());
        if (!fpt.write(MemoFile::emptyFile())) throw refused(fptPath, fpt.error(), QString());
    }
    // The memo first: a table is never in place without the memo file it needs.
    QString why;
    if (fpt.isOpen() && !(replace ? fpt.replace(fptName, &why) : fpt.keep(&why)))
        throw refused(fptPath, fpt.error(), why);
    if (!(replace ? dbf.replace(dbfName, &why) : dbf.keep(&why))) {
        if (!replace) fpt.discard();
        throw refused(dbfPath, dbf.error(), why);
    }
    // An old memo file that the new table has no use for goes with the old table.
    if (replace && !h.hasMemo()) ::unlinkat(folder.fd(), QFile::encodeName(fptName).constData(), 0);
}

// ---------------------------------------------------------------- open/close

Table::Table() = default;

Table::~Table() {
    try {
        close();
    } catch (const std::exception& e) {
        qWarning("Closing %s: %s", qPrintable(path_), e.what());
    }
}

bool Table::open(const QString& name, OpenMode mode) {
    close();
    setNetErr(false);
    const QString path = resolveTablePath(name);
    if (path.isEmpty())
        throw AppError(KindOpen, kSubsystem, DbfOpen, "Table not found", withDbfExtension(name), "open", ENOENT);
    const bool readOnly = mode == OpenMode::ReadOnly;
    // A table is written only as itself: a link planted under its name in the
    // shared folder would carry the writes to a file outside it.
    int fd = io::openFile(path, readOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW);
    if (fd < 0) {
        int err = errno;
        throw AppError(KindOpen, kSubsystem, DbfOpen, "Cannot open table: " + QString(strerror(err)), path,
                       "open", err);
    }
    try {
        // The open lock says who else may have the table: shared openers share
        // it, an exclusive opener keeps it to itself. A read-only open is a
        // shared one (its descriptor cannot hold a write lock).
        const io::LockKind kind = mode == OpenMode::Exclusive ? io::LockKind::Exclusive : io::LockKind::Shared;
        const bool granted = guarded([&] {
            if (!io::tryLock(fd, kind, kOpenLock, 1, path))
                throw AppError(KindOpen, kSubsystem, DbfOpen, "Table in use by another workstation", path,
                               "open", OsSharingViolation, false, true);
        });
        if (!granted) {
            ::close(fd);
            return false;
        }

        char prefix[kDbfHeaderPrefix];
        qint64 got = io::readAt(fd, prefix, sizeof prefix, 0, path, true);
        const int headerLength = declaredHeaderLength(prefix, got, path);
        QByteArray headerBytes(qMax(headerLength, kDbfHeaderPrefix), '\0');
        got = io::readAt(fd, headerBytes.data(), headerBytes.size(), 0, path, true);
        DbfHeader header = decodeDbfHeader(headerBytes.constData(), got, path);
        checkDbfDataSize(header, io::fileSize(fd, path), path);

        if (header.hasMemo()) {
            const QString fpt = io::findIgnoringCase(io::sibling(path, ".fpt"));
            if (fpt.isEmpty())
                throw AppError(KindOpen, kSubsystem, DbfOpen, "Memo file missing",
                               io::sibling(path, ".fpt"), "open", ENOENT);
            memo_.open(fpt, readOnly, mode != OpenMode::Exclusive);
        }
        header_ = header;
    } catch (...) {
        ::close(fd);
        memo_.close();
        throw;
    }
    fd_ = fd;
    path_ = path;
    mode_ = mode;
    pendingFirst_ = 0;
    pending_.clear();
    countDirty_ = false;
    cacheFirst_ = cacheCount_ = 0;
    cache_.clear();
    filter_ = nullptr;
    filterText_.clear();
    order_ = nullptr;
    try {
        settleAtOpen();
        attachIndex();
    } catch (...) {
        close();
        throw;
    }
    goTop();
    return true;
}

void Table::close() {
    if (fd_ < 0) return;
    // Whatever fails, the table ends closed and its locks released; the first
    // failure is reported. Records held back are still written when the index
    // could not be: the records are the data, an index is rebuilt from them.
    std::exception_ptr failure;
    try {
        if (index_) index_->flush();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        flushPending();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    // Only records and keys both written put an exclusive session back in step.
    try {
        if (index_ && !failure) index_->sessionDone();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    try {
        detachIndex();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    pending_.clear();
    pendingFirst_ = 0;
    countDirty_ = false;
    unmapRecords();
    mapRefused_ = false;
    // Our descriptor is the only one on its open file description, so closing
    // it drops every OFD lock this object holds.
    lockorder::closing(fd_);
    ::close(fd_);
    fd_ = -1;
    memo_.close();
    recordLocks_.clear();
    fileLock_ = false;
    ownRecords_ = false;
    eof_ = true;
    bof_ = false;
    recno_ = 0;
    record_.clear();
    if (failure) std::rethrow_exception(failure);
}

void Table::flush() {
    requireOpen("flush");
    flushPending();
    if (index_) {
        index_->flush();
        index_->sessionDone();
    }
}

void Table::flushPending() {
    if ((!pending_.isEmpty() || countDirty_) && index_) index_->beforeUnjournaledWrite();
    if (!pending_.isEmpty()) {
        // The buffer itself stays as it is until written: a failed write must
        // leave it fit for another try, every record at its place.
        const off_t at = off_t(header_.headerLength) + off_t(pendingFirst_ - 1) * header_.recordLength;
        io::writeAt(fd_, pending_.constData(), pending_.size(), at, path_);
        const char eof = '\x1A';
        io::writeAt(fd_, &eof, 1, at + pending_.size(), path_);
        pending_.clear();
        pendingFirst_ = 0;
    }
    if (countDirty_) {
        // Records first, count after: a crash in between loses the batch but
        // never counts records that are not there.
        writeCount(header_.recordCount);
        countDirty_ = false;
    }
}

void Table::requireOpen(const char* operation) const {
    if (fd_ < 0)
        throw AppError(KindNotOpen, kSubsystem, DbfNotOpen, "Table is not open", path_, operation, 0, true);
}

void Table::requireWritable(const char* operation) {
    requireOpen(operation);
    if (mode_ == OpenMode::ReadOnly)
        throw AppError(KindWrite, kSubsystem, DbfReadOnly, "Table opened read-only", path_, operation);
}

// ---------------------------------------------------------------- file access

void Table::reloadCount() {
    char buf[4];
    io::readAt(fd_, buf, 4, 4, path_);
    header_.recordCount = le32(buf);
}

// A writer killed between a record and the count that takes it in leaves the record
// past the count (and an exclusive one a whole batch of them). They were never
// reported written: cut off, so that other programs, which may go by the file's size,
// see what we see. A shared open only tries the header lock: it may hold the index
// lock, which comes after it in the order (locks.h), and a holder of the header
// lock is an appender at work, whose record past the count is being counted. The
// tail is then left to the next opener.
void Table::cutUncountedTail() {
    const bool shared = mode_ != OpenMode::Exclusive;
    if (shared && !tryLock(fd_, LockRank::Header, io::LockKind::Exclusive, kHeaderLock, 1, path_)) {
        reloadCount();
        return;
    }
    try {
        reloadCount();
        const qint64 end = qint64(header_.headerLength) + qint64(header_.recordCount) * header_.recordLength;
        if (io::fileSize(fd_, path_) > end + 1) {
            if (::ftruncate(fd_, off_t(end)) != 0)
                throw AppError(KindWrite, kSubsystem, IoWrite, "Cannot cut the records past the count",
                               path_, "truncate", errno);
            const char eof = '\x1A';
            io::writeAt(fd_, &eof, 1, end, path_);
        }
    } catch (...) {
        if (shared) unlockHeader(fd_, path_);
        throw;
    }
    if (shared) unlockHeader(fd_, path_);
}

quint32 Table::readCount() {
    if (mode_ != OpenMode::Exclusive && !ownRecords_) {
        char buf[4];
        io::readAt(fd_, buf, 4, 4, path_);
        header_.recordCount = le32(buf);
    }
    return header_.recordCount;
}

QDate today() {
    static std::mutex guard;
    static qint64 second = -1;
    static QDate date;
    const qint64 now = qint64(std::time(nullptr));
    std::lock_guard<std::mutex> lock(guard);
    if (now != second) {
        date = QDate::currentDate();
        second = now;
    }
    return date;
}

void Table::writeCount(quint32 count) {
    char buf[7];
    encodeCountAndDate(count, today(), buf);
    io::writeAt(fd_, buf, sizeof buf, 1, path_);
}

void Table::readRecord(quint32 recno, QByteArray& out) {
    const int len = header_.recordLength;
    out.resize(len);
    char* dst = out.data();
    if (mode_ != OpenMode::Exclusive && !ownRecords_) {
        io::readAt(fd_, dst, len, off_t(header_.headerLength) + off_t(recno - 1) * len, path_);
        return;
    }
    if (pendingFirst_ && recno >= pendingFirst_) {
        memcpy(dst, pending_.constData() + qint64(recno - pendingFirst_) * len, size_t(len));
        return;
    }
    if (!(cacheCount_ && recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_)) {
        const quint32 onDisk = pendingFirst_ ? pendingFirst_ - 1 : header_.recordCount;
        // Reading ahead pays for walks in record order; a jump elsewhere (a walk in
        // an index's order) takes the record from the mapped file, or reads just the
        // record, not a window around it.
        if (cacheCount_ && recno != cacheFirst_ + cacheCount_ && recno + 1 != cacheFirst_) {
            if (mode_ == OpenMode::Exclusive && (recno <= mapRecords_ || mapRecords(onDisk))) {
                memcpy(dst, map_ + header_.headerLength + qint64(recno - 1) * len, size_t(len));
                return;
            }
            io::readAt(fd_, dst, len, off_t(header_.headerLength) + off_t(recno - 1) * len, path_);
            return;
        }
        const quint32 window = quint32(qMax(1, kCacheBytes / len));
        // Reading backwards fills the window below the record, forwards above it.
        quint32 first = recno;
        if (cacheCount_ && recno < cacheFirst_) first = recno >= window ? recno - window + 1 : 1;
        const quint32 count = qMin(window, onDisk - first + 1);
        cache_.resize(int(count) * len);
        io::readAt(fd_, cache_.data(), qint64(count) * len,
                   off_t(header_.headerLength) + off_t(first - 1) * len, path_);
        cacheFirst_ = first;
        cacheCount_ = count;
    }
    memcpy(dst, cache_.constData() + qint64(recno - cacheFirst_) * len, size_t(len));
}

void Table::readRecords(const std::vector<quint32>& recnos, QByteArray& out) {
    const qint64 len = header_.recordLength;
    const size_t n = recnos.size();
    out.resize(int(qint64(n) * len));
    std::vector<size_t> byRecno(n);
    for (size_t i = 0; i < n; ++i) byRecno[i] = i;
    std::sort(byRecno.begin(), byRecno.end(), [&](size_t a, size_t b) { return recnos[a] < recnos[b]; });
    const quint32 gap = quint32(qMax<qint64>(1, kGapBytes / len));
    const quint32 most = quint32(qMax<qint64>(1, kSpanBytes / len));
    for (size_t i = 0; i < n;) {
        const quint32 first = recnos[byRecno[i]];
        size_t j = i + 1;
        while (j < n && recnos[byRecno[j]] - recnos[byRecno[j - 1]] <= gap &&
               recnos[byRecno[j]] - first < most)
            ++j;
        const quint32 last = recnos[byRecno[j - 1]];
        const off_t at = off_t(header_.headerLength) + off_t(first - 1) * len;
        if (j == i + 1) {
            io::readAt(fd_, out.data() + qint64(byRecno[i]) * len, len, at, path_);
        } else {
            span_.resize(int(qint64(last - first + 1) * len));
            io::readAt(fd_, span_.data(), span_.size(), at, path_);
            for (size_t k = i; k < j; ++k)
                memcpy(out.data() + qint64(byRecno[k]) * len,
                       span_.constData() + qint64(recnos[byRecno[k]] - first) * len, size_t(len));
        }
        i = j;
    }
}

void Table::forgetWalk() {
    if (index_) index_->forgetWalk();
}

bool Table::mapRecords(quint32 onDisk) {
    if (mapRefused_) return false;
    unmapRecords();
    const size_t length = size_t(header_.headerLength) + size_t(onDisk) * size_t(header_.recordLength);
    void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_, 0);
    if (at == MAP_FAILED) {
        mapRefused_ = true;
        return false;
    }
    map_ = static_cast<const char*>(at);
    mapLength_ = length;
    mapRecords_ = onDisk;
    return true;
}

void Table::unmapRecords() {
    if (map_) ::munmap(const_cast<char*>(map_), mapLength_);
    map_ = nullptr;
    mapLength_ = 0;
    mapRecords_ = 0;
}

void Table::forgetCache() {
    cacheFirst_ = cacheCount_ = 0;
    unmapRecords();
}

void Table::store(quint32 recno, const QByteArray& bytes) {
    const int len = header_.recordLength;
    if (mode_ == OpenMode::Exclusive) {
        if (recno == header_.recordCount + 1) {
            if (!pendingFirst_) pendingFirst_ = recno;
            pending_.append(bytes);
            header_.recordCount = recno;
            countDirty_ = true;
            if (pending_.size() >= kPendingBytes) flushPending();
            return;
        }
        if (pendingFirst_ && recno >= pendingFirst_) {
            memcpy(pending_.data() + qint64(recno - pendingFirst_) * len, bytes.constData(), size_t(len));
            return;
        }
        if (index_) index_->beforeUnjournaledWrite();
        io::writeAt(fd_, bytes.constData(), len, off_t(header_.headerLength) + off_t(recno - 1) * len, path_);
        if (cacheCount_ && recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_)
            memcpy(cache_.data() + qint64(recno - cacheFirst_) * len, bytes.constData(), size_t(len));
        return;
    }
    const off_t at = off_t(header_.headerLength) + off_t(recno - 1) * len;
    if (recno > header_.recordCount) {
        // A new last record carries the end-of-file byte behind it.
        QByteArray withEof = bytes;
        withEof.append('\x1A');
        io::writeAt(fd_, withEof.constData(), withEof.size(), at, path_);
    } else {
        io::writeAt(fd_, bytes.constData(), len, at, path_);
    }
}

// Every change of a record's bytes passes here, and only here.
void Table::writeRecord(quint32 recno, const QByteArray& before, const QByteArray& after,
                        quint32 newCount) {
    writeRecords(recno, before, after, 1, newCount);
}

void Table::writeRecords(quint32 recno, const QByteArray& before, const QByteArray& after, int n,
                         quint32 newCount) {
    const int len = header_.recordLength;
    forgetWalk();
    // ---- index maintenance hook: observers see the change before the file does.
    // A shared table's index files take the change with the record, as one.
    const bool whole = index_ && mode_ == OpenMode::Shared;
    for (RecordObserver* observer : observers_) {
        if (whole && observer == index_.get()) continue;
        if (n == 1) {
            observer->recordChanging(recno, before, after);
        } else {
            for (int i = 0; i < n; ++i)
                observer->recordChanging(recno + quint32(i), before, after.mid(i * len, len));
        }
    }
    if (whole) {
        index_->writeShared(recno, before, after, n, newCount);
    } else if (n == 1) {
        store(recno, after);
        if (newCount) writeCount(newCount);
    } else {
        // Several new records of a shared table (an exclusive one appends them one
        // by one): the records in one write, then the count that takes them in.
        QByteArray withEof = after;
        withEof.append('\x1A');
        io::writeAt(fd_, withEof.constData(), withEof.size(),
                    off_t(header_.headerLength) + off_t(recno - 1) * len, path_);
        writeCount(newCount);
    }
    // A shared table under its file lock reads ahead too (lockFile); its writes
    // reach the file without passing store().
    if (n == 1 && cacheCount_ && recno >= cacheFirst_ && recno < cacheFirst_ + cacheCount_)
        memcpy(cache_.data() + qint64(recno - cacheFirst_) * len, after.constData(), size_t(len));
    countWrite();
    if (writeProbe()) writeProbe()(path_, recno + quint32(n - 1));
}

// ---------------------------------------------------------------- fields

const FieldDesc& Table::fieldAt(int pos) const {
    requireOpen("field");
    if (pos < 1 || pos > header_.fields.size())
        throw AppError(KindNoField, kSubsystem, DbfNoField, QString("No field at position %1").arg(pos), path_);
    return header_.fields[pos - 1];
}

QString Table::fieldName(int pos) const { return fieldAt(pos).name; }

int Table::fieldPos(const QString& name) const {
    const QString wanted = name.trimmed();
    for (int i = 0; i < header_.fields.size(); ++i)
        if (header_.fields[i].name.compare(wanted, Qt::CaseInsensitive) == 0) return i + 1;
    return 0;
}

QVariant Table::memoValue(const FieldDesc& f) const {
    const quint32 block = decodeMemoRef(f, record_.constData() + f.offset, path_);
    if (block == 0) return QString();
    return fromCp850(memo_.read(block));
}

QVariant Table::value(int pos) const {
    const FieldDesc& f = fieldAt(pos);
    if (f.type == 'M') return memoValue(f);
    return decodeField(f, record_.constData() + f.offset, path_);
}

QVariant Table::value(const QString& name) const {
    const int pos = fieldPos(name);
    if (pos == 0) throw AppError(KindNoField, kSubsystem, DbfNoField, QString("No field %1").arg(name), path_);
    return value(pos);
}

void Table::encodeInto(const FieldDesc& f, const QVariant& v, QByteArray& record) {
    char* at = record.data() + f.offset;
    if (f.type != 'M') {
        encodeField(f, v, at, path_);
        return;
    }
    if (v.isValid() && !v.canConvert<QString>())
        throw AppError(KindArgument, kSubsystem, DbfArgument, QString("Field %1 takes text").arg(f.name), path_);
    requireStorableText(f, v, path_);
    // The memo text is stored first; the record then takes its block number. A
    // damaged reference names no block of ours: it is replaced, never followed.
    quint32 old = 0;
    try {
        old = decodeMemoRef(f, at, path_);
    } catch (const AppError& e) {
        if (e.kind != KindCorrupt) throw;
    }
    const quint32 block = memo_.write(old, toCp850(v.toString()));
    encodeMemoRef(f, block, at);
}

void Table::requireStorableTexts(const QVector<QVector<QPair<int, QVariant>>>& rows) const {
    // A memo's text goes to the memo file as its field is encoded, before the
    // record: in a table with memos every text is checked first, so that a refusal
    // leaves the memo file as it was too. Without them the encoding's own check
    // comes before any write.
    if (!header_.hasMemo()) return;
    for (const auto& values : rows)
        for (const auto& v : values) requireStorableText(fieldAt(v.first), v.second, path_);
}

void Table::encodeAll(const QVector<QPair<int, QVariant>>& values, QByteArray& record) {
    if (header_.hasMemo()) requireStorableTexts({values});
    for (const auto& v : values) encodeInto(fieldAt(v.first), v.second, record);
}

void Table::setValue(int pos, const QVariant& v) {
    requireWritable("write");
    const FieldDesc& f = fieldAt(pos);
    if (eof_)
        throw AppError(KindArgument, kSubsystem, DbfNoRecord,
                       QString("Write of field %1 at end of file: there is no record").arg(f.name), path_, "write");
    if (mode_ == OpenMode::Shared && !holdsRecordLock(recno_))
        throw AppError(KindUnlocked, kSubsystem, DbfUnlocked,
                       QString("Write of field %1 without a lock on record %2").arg(f.name).arg(recno_), path_,
                       "write");
    QByteArray after = record_;
    after.detach();
    encodeInto(f, v, after);
    if (after == record_) return;
    writeRecord(recno_, record_, after);
    record_ = after;
}

void Table::setValues(const QVector<QPair<int, QVariant>>& values) {
    requireWritable("write");
    if (eof_)
        throw AppError(KindArgument, kSubsystem, DbfNoRecord, "Write of fields at end of file: there is no record",
                       path_, "write");
    if (mode_ == OpenMode::Shared && !holdsRecordLock(recno_))
        throw AppError(KindUnlocked, kSubsystem, DbfUnlocked,
                       QString("Write of fields without a lock on record %1").arg(recno_), path_, "write");
    QByteArray after = record_;
    after.detach();
    encodeAll(values, after);
    if (after == record_) return;
    writeRecord(recno_, record_, after);
    record_ = after;
}

void Table::setValue(const QString& name, const QVariant& v) {
    const int pos = fieldPos(name);
    if (pos == 0) throw AppError(KindNoField, kSubsystem, DbfNoField, QString("No field %1").arg(name), path_, "write");
    setValue(pos, v);
}

// ---------------------------------------------------------------- navigation

quint32 Table::recCount() {
    requireOpen("count");
    return readCount();
}

// The order hooks: natural order unless an index supplies one.
quint32 Table::firstInOrder() { return order_ ? order_->first() : (header_.recordCount ? 1 : 0); }
quint32 Table::lastInOrder() { return order_ ? order_->last() : header_.recordCount; }
quint32 Table::nextInOrder(quint32 r) {
    if (order_) return order_->next(r);
    return r < header_.recordCount ? r + 1 : 0;
}
quint32 Table::prevInOrder(quint32 r) {
    if (order_) return order_->prev(r);
    return r > 1 ? qMin(r - 1, header_.recordCount) : 0;
}

void Table::load(quint32 recno) {
    if (recno == 0 || recno > header_.recordCount) {
        setEof();
        return;
    }
    readRecord(recno, record_);
    recno_ = recno;
    eof_ = false;
}

void Table::setEof() {
    recno_ = header_.recordCount + 1;
    if (record_.size() != header_.recordLength || record_.count(' ') != record_.size())
        record_ = blankRecord(header_.recordLength);
    eof_ = true;
}

void Table::settle(quint32 r, bool forward) {
    while (r != 0) {
        // An index entry may name a record beyond the count: another workstation's
        // append between its index update and its count, or an appender killed
        // there. It is no record yet; the order goes on past it.
        // The count a shared walk in an index's order last read is re-read only for
        // an entry beyond it: records are never removed, so one below it is there.
        if (r > header_.recordCount && order_) readCount();
        if (r <= header_.recordCount) {
            // A walk that read the record with its entry hands it over (TableIndex).
            if (const char* ahead = order_ ? order_->stepped(r) : nullptr) {
                record_.resize(header_.recordLength);
                memcpy(record_.data(), ahead, size_t(header_.recordLength));
                recno_ = r;
                eof_ = false;
            } else {
                load(r);
            }
            if (passesFilter()) return;
        }
        r = forward ? nextInOrder(r) : prevInOrder(r);
    }
    if (order_) readCount();  // the end of file stands past the count as it is now
    setEof();
}

void Table::goTop() {
    requireOpen("goTop");
    readCount();
    settle(firstInOrder(), true);
    bof_ = eof_;
}

void Table::goBottom() {
    requireOpen("goBottom");
    readCount();
    settle(lastInOrder(), false);
    bof_ = eof_;
}

void Table::goTo(quint32 recno) {
    requireOpen("goTo");
    forgetWalk();
    readCount();
    bof_ = false;
    load(recno);
}

void Table::skip(int n) {
    requireOpen("skip");
    // In natural order the count is where the walk ends; in an index's order the
    // entries say which records there are (settle).
    if (!order_ || header_.recordCount == 0) readCount();
    if (header_.recordCount == 0) {
        setEof();
        bof_ = true;
        return;
    }
    if (n == 0) {
        if (!eof_) load(recno_);
        return;
    }
    if (n > 0) {
        bof_ = false;
        for (int i = 0; i < n && !eof_; ++i) settle(nextInOrder(recno_), true);
        return;
    }
    for (int i = 0; i < -n; ++i) {
        const quint32 from = recno_;
        const bool wasEof = eof_;
        settle(wasEof ? lastInOrder() : prevInOrder(from), false);
        if (eof_) {
            // Nothing before: beginning of file, staying on the first record.
            bof_ = true;
            if (wasEof) return;
            settle(from, true);
            return;
        }
    }
    bof_ = false;
}

void Table::setFilter(Filter filter, const QString& text) {
    forgetWalk();
    filter_ = std::move(filter);
    filterText_ = text;
}

void Table::clearFilter() {
    forgetWalk();
    filter_ = nullptr;
    filterText_.clear();
}

void Table::addObserver(RecordObserver* observer) {
    if (!observers_.contains(observer)) observers_.append(observer);
}

void Table::removeObserver(RecordObserver* observer) { observers_.removeAll(observer); }

// ---------------------------------------------------------------- append

bool Table::appendRecord(const QByteArray& bytes) {
    if (mode_ == OpenMode::Exclusive) {
        const quint32 recno = header_.recordCount + 1;
        writeRecord(recno, QByteArray(), bytes);
        record_ = bytes;
        recno_ = recno;
        eof_ = bof_ = false;
        return true;
    }
    setNetErr(false);
    const bool appended = guarded([&] {
        lockHeader(fd_, path_);
        bool lockRefused = false;
        quint32 tookLock = 0;
        try {
            const quint32 recno = readCount() + 1;
            const bool held = holdsRecordLock(recno);
            // The new record is locked before a byte of it is written, so a
            // refusal leaves the file as it was. Its lock comes before the header
            // lock in the order (locks.h), and is only tried.
            if (!tryRecordLock(recno)) {
                lockRefused = true;
            } else {
                if (!held) tookLock = recno;
                writeRecord(recno, QByteArray(), bytes, recno);
                header_.recordCount = recno;
                record_ = bytes;
                recno_ = recno;
                eof_ = bof_ = false;
            }
        } catch (...) {
            // A lock on a record that was not made would refuse every other
            // workstation's next append.
            if (tookLock && recordLocks_.erase(tookLock))
                io::tryLock(fd_, io::LockKind::Unlock, kRecordLockBase + off_t(tookLock), 1, path_);
            unlockHeader(fd_, path_);
            throw;
        }
        unlockHeader(fd_, path_);
        if (lockRefused) {
            setEof();
            bof_ = false;
            throw AppError(KindAppendLock, kSubsystem, DbfAppendLock, "Lock of the appended record refused", path_,
                           "append", 0, false, true);
        }
    });
    return appended;
}

bool Table::append() {
    requireWritable("append");
    return appendRecord(blankRecord(header_.recordLength));
}

bool Table::append(const QVector<QPair<int, QVariant>>& values) {
    requireWritable("append");
    QByteArray bytes = blankRecord(header_.recordLength);
    encodeAll(values, bytes);
    return appendRecord(bytes);
}

void Table::appendRows(const QVector<QVector<QPair<int, QVariant>>>& rows) {
    requireWritable("append");
    if (rows.isEmpty()) return;
    if (mode_ == OpenMode::Shared && !fileLock_)
        throw AppError(KindUnlocked, kSubsystem, DbfUnlocked, "Append of several records without the file lock",
                       path_, "append");
    const int len = header_.recordLength;
    QByteArray block;
    block.reserve(rows.size() * len);
    const QByteArray blank = blankRecord(len);
    requireStorableTexts(rows);
    for (const auto& values : rows) {
        QByteArray record = blank;
        for (const auto& v : values) encodeInto(fieldAt(v.first), v.second, record);
        block.append(record);
    }
    const int n = rows.size();
    if (mode_ == OpenMode::Exclusive) {
        for (int i = 0; i < n; ++i) appendRecord(block.mid(i * len, len));
        return;
    }
    // The file lock keeps every other appender out (their new record's lock meets
    // it); the header lock is still the rule for whoever writes the count.
    lockHeader(fd_, path_);
    try {
        const quint32 first = readCount() + 1;
        const quint32 last = first + quint32(n) - 1;
        writeRecords(first, QByteArray(), block, n, last);
        header_.recordCount = last;
        record_ = block.right(len);
        recno_ = last;
        eof_ = bof_ = false;
    } catch (...) {
        unlockHeader(fd_, path_);
        throw;
    }
    unlockHeader(fd_, path_);
}

int Table::appendFrom(const QString& name) {
    requireWritable("appendFrom");
    Table source;
    if (!source.open(name, OpenMode::ReadOnly)) return -1;
    // Pairs of (our field, source position) with the same name and type.
    QVector<QPair<int, int>> pairs;
    for (int i = 1; i <= fieldCount(); ++i) {
        const int sp = source.fieldPos(fieldName(i));
        if (sp && source.fields()[sp - 1].type == header_.fields[i - 1].type) pairs.append({i, sp});
    }
    int appended = 0;
    // The records there at the start: a shared source re-reads its count at every
    // step, and records appended to it meanwhile (by another workstation, or by
    // this copy when the source is the table itself) would keep the copy going.
    const quint32 count = source.recCount();
    for (quint32 r = 1; r <= count; ++r) {
        source.goTo(r);
        QByteArray bytes = blankRecord(header_.recordLength);
        for (const auto& p : pairs) encodeInto(header_.fields[p.first - 1], source.value(p.second), bytes);
        if (!appendRecord(bytes)) break;
        ++appended;
    }
    return appended;
}

// ---------------------------------------------------------------- locks

bool Table::tryRecordLock(quint32 recno) {
    if (fileLock_) return true;
    for (auto it = recordLocks_.begin(); it != recordLocks_.end();) {
        if (*it != recno) {
            io::tryLock(fd_, io::LockKind::Unlock, kRecordLockBase + off_t(*it), 1, path_);
            it = recordLocks_.erase(it);
        } else {
            ++it;
        }
    }
    if (recordLocks_.count(recno)) return true;
    if (!io::tryLock(fd_, io::LockKind::Exclusive, kRecordLockBase + off_t(recno), 1, path_)) return false;
    recordLocks_.insert(recno);
    return true;
}

bool Table::lockRecord() {
    requireOpen("lock");
    if (eof_) return false;
    return lockRecord(recno_);
}

bool Table::lockRecord(quint32 recno) {
    requireOpen("lock");
    if (mode_ == OpenMode::Exclusive) return true;
    if (mode_ == OpenMode::ReadOnly || recno == 0) return false;
    if (!tryRecordLock(recno)) return false;
    // Another holder may have changed the record since we read it: a writer reads
    // it afresh under its lock, never from what a walk read ahead.
    forgetWalk();
    if (!eof_ && recno == recno_) load(recno_);
    return true;
}

bool Table::lockFile() {
    requireOpen("lock");
    if (mode_ == OpenMode::Exclusive || fileLock_) return true;
    if (mode_ == OpenMode::ReadOnly) return false;
    if (!io::tryLock(fd_, io::LockKind::Exclusive, kRecordLockBase, kFileLockLength, path_)) return false;
    // The range covers our record locks too; they are now part of it.
    fileLock_ = true;
    recordLocks_.clear();
    forgetWalk();
    readCount();
    // Nobody else can now append or write a record: the count and the records on
    // disk change only through this object, which reads them ahead as an exclusive
    // open does. A change a dead writer left half-made is completed first, so that
    // no other opener completes it behind our back while we hold the lock.
    forgetCache();
    ownRecords_ = !index_ || index_->settle();
    if (!eof_) load(recno_);
    return true;
}

void Table::unlockAll() {
    requireOpen("unlock");
    if (mode_ == OpenMode::Shared && (fileLock_ || !recordLocks_.empty()))
        io::tryLock(fd_, io::LockKind::Unlock, kRecordLockBase, kFileLockLength, path_);
    recordLocks_.clear();
    fileLock_ = false;
    forgetWalk();
    if (ownRecords_) forgetCache();
    ownRecords_ = false;
}

}  // namespace engine
