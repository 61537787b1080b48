#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "error.h"
#include "fileio.h"

namespace engine {

namespace {

const char* const kSubsystem = "CDX";
constexpr int kHead = 20;
constexpr quint8 kIdle = 0, kArmed = 1;

// CRC-32 (the polynomial of zip and PNG), eight bytes a step: it runs over every
// redo image a change writes.
quint32 crc32(quint32 crc, const char* data, size_t len) {
    struct Tables {
        quint32 t[8][256];
        Tables() {
            for (quint32 i = 0; i < 256; ++i) {
                quint32 c = i;
                for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[0][i] = c;
            }
            for (int k = 1; k < 8; ++k)
                for (quint32 i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    };
    static const Tables tables;
    const auto& t = tables.t;
    const auto* p = reinterpret_cast<const quint8*>(data);
    crc = ~crc;
    for (; len >= 8; len -= 8, p += 8) {
        const quint32 one = (quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24) ^ crc;
        const quint32 two = quint32(p[4]) | quint32(p[5]) << 8 | quint32(p[6]) << 16 | quint32(p[7]) << 24;
        crc = t[7][one & 0xFF] ^ t[6][(one >> 8) & 0xFF] ^ t[5][(one >> 16) & 0xFF] ^ t[4][one >> 24] ^
              t[3][two & 0xFF] ^ t[2][(two >> 8) & 0xFF] ^ t[1][(two >> 16) & 0xFF] ^ t[0][two >> 24];
    }
    for (; len > 0; --len, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put16(QByteArray& out, quint32 v) {
    char b[2];
    putLe16(b, v);
    out.append(b, 2);
}
void put32(QByteArray& out, quint32 v) {
    char b[4];
    putLe32(b, v);
    out.append(b, 4);
}
void put64(QByteArray& out, quint64 v) {
    char b[8];
    putLe64(b, v);
    out.append(b, 8);
}
void putText(QByteArray& out, const QString& s) {
    const QByteArray b = s.toUtf8();
    put16(out, quint32(b.size()));
    out.append(b);
}

// Reads the body; false when it does not hold together.
class Reader {
public:
    explicit Reader(const QByteArray& b) : b_(b) {}
    bool ok() const { return ok_; }
    quint64 get(int n) {
        if (!ok_ || at_ + n > b_.size()) {
            ok_ = false;
            return 0;
        }
        quint64 v = 0;
        for (int i = 0; i < n; ++i) v |= quint64(quint8(b_[at_ + i])) << (8 * i);
        at_ += n;
        return v;
    }
    QByteArray bytes(quint64 n) {
        if (!ok_ || n > quint64(b_.size() - at_)) {
            ok_ = false;
            return {};
        }
        QByteArray r = b_.mid(at_, int(n));
        at_ += int(n);
        return r;
    }
    QString text() { return QString::fromUtf8(bytes(get(2))); }
    bool atEnd() const { return at_ == b_.size(); }

private:
    const QByteArray& b_;
    int at_ = 0;
    bool ok_ = true;
};

}  // namespace

RedoFile::RedoFile(const QString& tablePath) {
    QFileInfo fi(tablePath);
    folder_ = fi.absolutePath();
    path_ = QDir(folder_).filePath(fi.completeBaseName().toLower() + ".rdo");
}

RedoFile::~RedoFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RedoFile::descriptor(bool create) {
    if (fd_ >= 0) return fd_;
    fd_ = io::openFile(path_, O_RDWR | (create ? O_CREAT : 0));
    if (fd_ < 0 && (create || errno != ENOENT))
        throw AppError(KindOpen, kSubsystem, CdxRedoFile, "The redo file of the table could not be opened",
                       path_, "open", errno);
    return fd_;
}

QString RedoFile::relativeName(const QString& path) const {
    // Asked at every change, of the same few files.
    auto it = relative_.constFind(path);
    if (it != relative_.constEnd()) return *it;
    const QString name = QDir(folder_).relativeFilePath(QFileInfo(path).absoluteFilePath());
    relative_.insert(path, name);
    return name;
}

QString RedoFile::absoluteName(const QString& name) const {
    return QDir::cleanPath(QDir(folder_).filePath(name));
}

bool RedoFile::readArmed(RedoEntry* entry, quint32* lastSequence) {
    *lastSequence = 0;
    const int fd = descriptor(false);
    if (fd < 0) return false;
    char head[kHead];
    if (io::readAt(fd, head, kHead, 0, path_, true) < kHead || std::memcmp(head, "NRDO", 4) != 0)
        return false;
    *lastSequence = le32(head + 8);
    if (quint8(head[4]) != kArmed) return false;
    const quint32 length = le32(head + 12);
    if (length > quint32(1) << 30) return false;
    QByteArray body(int(length), '\0');
    if (io::readAt(fd, body.data(), length, kHead, path_, true) < qint64(length)) return false;
    if (crc32(crc32(0, head + 5, 11), body.constData(), size_t(body.size())) != le32(head + 16))
        return false;
    RedoEntry e;
    e.kind = RedoEntry::Kind(quint8(head[5]));
    e.sequence = *lastSequence;
    Reader r(body);
    if (e.kind == RedoEntry::Redo) {
        for (quint64 n = r.get(2); r.ok() && n > 0; --n) e.files << r.text();
        for (quint64 n = r.get(4); r.ok() && n > 0; --n) {
            RedoRange range;
            range.file = int(r.get(2));
            range.offset = r.get(8);
            range.bytes = r.bytes(r.get(4));
            if (range.file >= e.files.size()) return false;
            e.ranges.push_back(std::move(range));
        }
    } else if (e.kind == RedoEntry::Rebuild) {
        for (quint64 n = r.get(2); r.ok() && n > 0; --n) {
            RebuildFile f;
            f.file = r.text();
            for (quint64 t = r.get(2); r.ok() && t > 0; --t) {
                f.tagNames << r.text();
                f.expressions << r.text();
            }
            e.rebuild.push_back(std::move(f));
        }
    } else {
        return false;
    }
    if (!r.ok() || !r.atEnd()) return false;
    *entry = std::move(e);
    return true;
}

void RedoFile::arm(const RedoEntry& e) {
    QByteArray body;
    if (e.kind == RedoEntry::Redo) {
        put16(body, quint32(e.files.size()));
        for (const QString& f : e.files) putText(body, f);
        put32(body, quint32(e.ranges.size()));
        for (const RedoRange& r : e.ranges) {
            put16(body, quint32(r.file));
            put64(body, r.offset);
            put32(body, quint32(r.bytes.size()));
            body.append(r.bytes);
        }
    } else {
        put16(body, quint32(e.rebuild.size()));
        for (const RebuildFile& f : e.rebuild) {
            putText(body, f.file);
            put16(body, quint32(f.tagNames.size()));
            for (int i = 0; i < f.tagNames.size(); ++i) {
                putText(body, f.tagNames[i]);
                putText(body, f.expressions.value(i));
            }
        }
    }
    QByteArray out("NRDO", 4);
    out.append(char(kArmed));
    out.append(char(e.kind));
    put16(out, 0);
    put32(out, e.sequence);
    put32(out, quint32(body.size()));
    put32(out, crc32(crc32(0, out.constData() + 5, 11), body.constData(), size_t(body.size())));
    out.append(body);
    io::writeAt(descriptor(true), out.constData(), out.size(), 0, path_);
}

bool RedoFile::begun(const RedoEntry& e) const {
    QStringList files;
    if (e.kind == RedoEntry::Redo)
        files = e.files.mid(1);  // the table comes first
    else
        for (const RebuildFile& f : e.rebuild) files << f.file;
    for (const QString& f : files) {
        const int fd = io::openFile(absoluteName(f), O_RDONLY);
        if (fd < 0) continue;
        char mark[4];
        const bool read = ::pread(fd, mark, 4, 16) == 4;
        ::close(fd);
        if (read && le32(mark) == e.sequence) return true;
    }
    return false;
}

void RedoFile::replay(const RedoEntry& e) const {
    std::vector<int> fds(size_t(e.files.size()), -1);
    try {
        for (const RedoRange& r : e.ranges) {
            int& fd = fds[size_t(r.file)];
            const QString name = absoluteName(e.files[r.file]);
            if (fd < 0) fd = io::openFile(name, O_RDWR);
            if (fd < 0)
                throw AppError(KindOpen, kSubsystem, CdxRedoFile,
                               "A file of an interrupted change could not be opened", name, "open", errno);
            io::writeAt(fd, r.bytes.constData(), r.bytes.size(), off_t(r.offset), name);
        }
    } catch (...) {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
        throw;
    }
    for (int fd : fds)
        if (fd >= 0) ::close(fd);
}

void RedoFile::remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(QFile::encodeName(path_).constData());
}

void RedoFile::disarm() {
    const char idle = char(kIdle);
    io::writeAt(descriptor(true), &idle, 1, 4, path_);
}

}  // namespace engine
