/*
 * Reads and writes memo files. Each file has a header holding the next free block (big-endian 32
 * bits at 0) and the block size (16 bits at 6), then memos that start on block boundaries with an
 * 8-byte head of type and length before the text. open reads and checks the header once and keeps
 * its block size, and read finds a memo at block × block size. write rewrites a memo in its old
 * blocks when the new text fits. Otherwise it appends at the next free block, read again from disk
 * under an exclusive lock on the header range when the file is shared, and then advances that
 * counter. Block 0 means no memo for both read and write.
 */
#include "fpt.h"

#include "bytes.h"
#include "error.h"
#include "fileio.h"
#include "locks.h"
#include "newfile.h"
#include "patience.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

const char* const kSubsystem = "FPT";

[[noreturn]] void corrupt(const QString& fileName, const QString& what) {
    throw AppError(KindCorrupt, kSubsystem, FptDamaged, what, fileName, "read");
}

}  // namespace

FptHeader decodeFptHeader(const char* data, qint64 size, const QString& fileName) {
    if (size < kFptHeaderSize) corrupt(fileName, "Truncated memo file header");
    FptHeader h;
    h.nextFreeBlock = be32(data);
    h.blockSize = be16(data + 6);
    // A block size of 0 would place every block at offset 0.
    if (h.blockSize == 0) corrupt(fileName, "Memo file block size is 0");
    if (h.nextFreeBlock < h.firstBlock())
        corrupt(fileName, QString("Memo file's next free block %1 lies in its header").arg(h.nextFreeBlock));
    return h;
}

// `available` counts bytes from the block's start to the end of the file. Example: a block at 512
// in a 600-byte file has 88, so any length above 80 is corrupt.
MemoBlockHead decodeMemoBlockHead(const char* data, qint64 available, quint32 block,
                                  const FptHeader& header, const QString& fileName) {
    if (block < header.firstBlock()) corrupt(fileName, QString("Memo block %1 lies in the header").arg(block));
    if (available < kMemoBlockHeadSize)
        corrupt(fileName, QString("Memo block %1 lies past the end of the file").arg(block));
    MemoBlockHead m;
    m.type = be32(data);
    m.length = be32(data + 4);
    if (m.length > kMaxMemoLength || qint64(m.length) > available - kMemoBlockHeadSize)
        corrupt(fileName, QString("Memo block %1 claims %2 bytes, past the end of the file")
                              .arg(block).arg(m.length));
    return m;
}

MemoFile::~MemoFile() { close(); }

// All zeros except the next free block, set to the first block, and the block size; a size above
// 65535 is truncated by the 16-bit store.
QByteArray MemoFile::emptyFile(int blockSize) {
    QByteArray head(kFptHeaderSize, '\0');
    FptHeader h;
    h.blockSize = blockSize;
    putBe32(head.data(), h.firstBlock());
    putBe16(head.data() + 6, quint16(blockSize));
    return head;
}

void MemoFile::create(const QString& path, int blockSize) {
    // Made as every file of the shared folder is (newfile.h), under a name that
    // must be free.
    const QFileInfo info(path);
    io::Folder folder(info.absolutePath());
    io::NewFile file = io::NewFile::create(folder, info.fileName());
    if (!file.isOpen()) {
        const int err = file.error();
        throw AppError(KindCreate, kSubsystem, FptCreate, file.failure(), path, "create", err);
    }
    QString why;
    // keep's own reason is preferred; strerror of the file's error is the fallback.
    if (!file.write(emptyFile(blockSize)) || !file.keep(&why))
        throw AppError(KindCreate, kSubsystem, FptCreate,
                       why.isEmpty() ? "Cannot create memo file: " + QString(strerror(file.error())) : why, path,
                       "create", file.error());
}

void MemoFile::open(const QString& path, bool readOnly, bool shared) {
    // Closing first means a reopen never leaks the previous descriptor.
    close();
    // Written only as itself, never through a link (as the table).
    int fd = io::openFile(path, readOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW);
    if (fd < 0) {
        int err = errno;
        throw AppError(KindOpen, kSubsystem, FptOpen, "Cannot open memo file: " + QString(strerror(err)),
                       path, "open", err);
    }
    try {
        char head[kFptHeaderSize];
        // shortOk lets a short file reach the truncated-header check instead of a generic read
        // error.
        qint64 n = io::readAt(fd, head, sizeof head, 0, path, true);
        header_ = decodeFptHeader(head, n, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    fd_ = fd;
    path_ = path;
    readOnly_ = readOnly;
    shared_ = shared;
}

void MemoFile::close() {
    if (fd_ >= 0) {
        // The descriptor is reported to lockorder before it is closed; fd_ then becomes -1, so the
        // destructor's second close does nothing.
        lockorder::closing(fd_);
        ::close(fd_);
    }
    fd_ = -1;
}

QByteArray MemoFile::read(quint32 block) const {
    if (block == 0) return {};
    // The size is taken on every read since other workstations may append. Example: block size 64,
    // block 3 starts at 192.
    const qint64 size = io::fileSize(fd_, path_);
    const qint64 start = qint64(block) * header_.blockSize;
    char head[kMemoBlockHeadSize];
    qint64 got = start < size ? io::readAt(fd_, head, sizeof head, off_t(start), path_, true) : 0;
    MemoBlockHead m = decodeMemoBlockHead(head, start < size ? size - start : 0, block, header_, path_);
    // decodeMemoBlockHead checked the length against the file, given 8 bytes read.
    if (got < kMemoBlockHeadSize) corrupt(path_, QString("Memo block %1 lies past the end of the file").arg(block));
    QByteArray data(int(m.length), Qt::Uninitialized);
    io::readAt(fd_, data.data(), m.length, off_t(start + kMemoBlockHeadSize), path_);
    return data;
}

quint32 MemoFile::write(quint32 oldBlock, const QByteArray& data) {
    if (readOnly_)
        throw AppError(KindWrite, kSubsystem, FptReadOnly, "Memo file opened read-only", path_, "write");
    // Empty text takes no blocks and returns 0, leaving old blocks as they are.
    if (data.isEmpty()) return 0;
    if (quint64(data.size()) > kMaxMemoLength)
        throw AppError(KindDataWidth, kSubsystem, FptTooLong,
                       QString("A memo of %1 bytes is longer than the %2 a memo can hold")
                           .arg(data.size())
                           .arg(kMaxMemoLength),
                       path_, "write");
    const qint64 bs = header_.blockSize;
    const qint64 need = kMemoBlockHeadSize + qint64(data.size());
    // Example: block size 64 and 100 bytes give need 108, 2 blocks, a 128-byte buffer.
    const qint64 blocks = (need + bs - 1) / bs;
    QByteArray out(int(blocks * bs), '\0');
    putBe32(out.data(), 1);
    putBe32(out.data() + 4, quint32(data.size()));
    memcpy(out.data() + kMemoBlockHeadSize, data.constData(), size_t(data.size()));

    if (oldBlock >= header_.firstBlock()) {
        // The old memo's own blocks are reused when the new text fits them.
        const qint64 start = qint64(oldBlock) * bs;
        char head[kMemoBlockHeadSize];
        if (io::readAt(fd_, head, sizeof head, off_t(start), path_, true) == kMemoBlockHeadSize) {
            // Example: an old 100-byte memo used 2 blocks of 64, so a new 50-byte memo (need 58, 1
            // block) is rewritten there, writing `need` bytes only.
            const qint64 oldBlocks = (kMemoBlockHeadSize + qint64(be32(head + 4)) + bs - 1) / bs;
            if (be32(head + 4) <= kMaxMemoLength && blocks <= oldBlocks) {
                io::writeAt(fd_, out.constData(), need, off_t(start), path_);
                return oldBlock;
            }
        }
    }

    // Waited for with the patience (locks.h); a holder that keeps it longer makes
    // the memo busy, and the handler may ask again.
    if (shared_ && !waitLock(fd_, LockRank::Memo, io::LockKind::Exclusive, kHeaderLock, 1, path_, lockPatienceMs()))
        throw AppError(KindLock, kSubsystem, IoBusy, "The memo file is held by another workstation", path_,
                       "lock", EAGAIN, true);
    quint32 block = 0;
    try {
        char head[4];
        // Read from disk rather than header_ because another workstation may have appended since
        // open.
        io::readAt(fd_, head, 4, 0, path_);
        block = be32(head);
        if (block < header_.firstBlock()) corrupt(path_, "Memo file's next free block lies in its header");
        // The last block must still be numbered within 32 bits.
        if (qint64(block) + blocks > qint64(0xFFFFFFFFu))
            throw AppError(KindWrite, kSubsystem, FptFull, "Memo file is full", path_, "write");
        // The whole padded blocks are written before the counter moves, so a failure between the
        // two leaves the counter unchanged.
        io::writeAt(fd_, out.constData(), out.size(), off_t(qint64(block) * bs), path_);
        putBe32(head, quint32(block + blocks));
        io::writeAt(fd_, head, 4, 0, path_);
    } catch (...) {
        // The lock is released on any failure before rethrowing.
        if (shared_) unlock(fd_, LockRank::Memo, kHeaderLock, 1, path_);
        throw;
    }
    if (shared_) unlock(fd_, LockRank::Memo, kHeaderLock, 1, path_);
    return block;
}

}  // namespace engine
