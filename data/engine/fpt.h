// The FPT memo file beside a table: texts of up to kMaxMemoLength bytes, one chain of
// blocks each.
//
// A memo field of the table holds the number of the memo's first block. All
// numbers in this file are big-endian, unlike the DBF header, and decoded by hand.
//
// Header (first 512 bytes):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    next free block (uint32 BE): where the next new memo is written
//   4      2    reserved
//   6      2    block size in bytes (uint16 BE): 512 in the files we create; any
//               other size (FoxPro writes 64 too) is read and written as found
//   8      504  reserved (zero)
//
// Blocks are numbered from the start of the file, so the header occupies blocks
// 0 to ceil(512 / block size) - 1 and memos start after it.
//
// Memo (at block number * block size):
//
//   OFFSET SIZE DESCRIPTION
//   0      4    type (uint32 BE): 1 text; 0 picture and 2 object are read as bytes
//   4      4    length of the data in bytes (uint32 BE)
//   8      n    data (code page 850 text for a text memo); the rest of the last
//               block is padding
//
// A memo rewritten with data that still fits the blocks it occupies stays where
// it is; a longer one moves to the next free block and its old blocks are left
// unused (FPT files keep no free list). While a shared table allocates, it
// holds an exclusive OFD lock on byte kHeaderLock of the FPT file, so two
// processes never take the same free block.
#pragma once

#include <QByteArray>
#include <QString>

namespace engine {

constexpr int kFptHeaderSize = 512;
constexpr int kFptDefaultBlockSize = 512;
constexpr int kMemoBlockHeadSize = 8;
// The longest memo read or written. The format's length field would allow 4 GiB;
// a longer claim is taken for damage, so no write may go beyond it either.
constexpr quint32 kMaxMemoLength = 64u << 20;

struct FptHeader {
    quint32 nextFreeBlock = 0;
    int blockSize = kFptDefaultBlockSize;

    // The first block after the header.
    quint32 firstBlock() const { return quint32((kFptHeaderSize + blockSize - 1) / blockSize); }
};

struct MemoBlockHead {
    quint32 type = 1;
    quint32 length = 0;
};

// Decodes and validates the header from [data, data + size). Throws KindCorrupt
// naming fileName.
FptHeader decodeFptHeader(const char* data, qint64 size, const QString& fileName);

// Decodes the 8-byte head of memo `block` from [data, data + available), where
// `available` counts the file's bytes from the block's start, and checks that
// the memo's data lies within them. Throws KindCorrupt naming fileName.
MemoBlockHead decodeMemoBlockHead(const char* data, qint64 available, quint32 block,
                                  const FptHeader& header, const QString& fileName);

class MemoFile {
public:
    MemoFile() = default;
    ~MemoFile();
    MemoFile(const MemoFile&) = delete;
    MemoFile& operator=(const MemoFile&) = delete;

    // Writes an empty memo file; fails (KindCreate) when the file exists.
    static void create(const QString& path, int blockSize = kFptDefaultBlockSize);
    // The header of an empty memo file, for a caller that makes the file itself.
    static QByteArray emptyFile(int blockSize = kFptDefaultBlockSize);

    // Opens and validates the file. Throws KindOpen or KindCorrupt.
    void open(const QString& path, bool readOnly, bool shared);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    const QString& fileName() const { return path_; }
    int descriptor() const { return fd_; }
    int blockSize() const { return header_.blockSize; }

    // The data of the memo at `block`; empty for block 0. A block past the end
    // of the file raises KindCorrupt naming the file.
    QByteArray read(quint32 block) const;

    // Stores data as the new content of the memo at oldBlock (0: none yet) and
    // returns the block that now holds it (0 for empty data). Data longer than
    // kMaxMemoLength is refused (KindDataWidth) before anything is written.
    quint32 write(quint32 oldBlock, const QByteArray& data);

private:
    int fd_ = -1;
    QString path_;
    bool shared_ = false;
    bool readOnly_ = false;
    FptHeader header_;
};

}  // namespace engine
