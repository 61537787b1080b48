#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "bytes.h"
#include "cdx.h"
#include "error.h"
#include "fileio.h"
#include "newfile.h"
#include "keyexpr.h"

namespace engine {

namespace {

const char* const kSubsystem = "CDX";
constexpr int kHead = 20;
constexpr quint8 kIdle = 0, kArmed = 1;
// What a change writes of a CDX file: the file header's first 20 bytes, a tag's root,
// runs of pages of at most 1 MB (cdx_cache.cpp), all below the 32-bit page pointers.
constexpr quint64 kCdxHeaderImage = 20, kTagRoot = 4, kLongestRun = quint64(1) << 20;
constexpr quint64 kCdxLimit = quint64(1) << 32;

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

// An open refused for want of this process's descriptors or memory, or by a
// failing disk: no fault of the record nor of the file it names, and gone for
// the next comer.
bool passing(int err) { return err == EMFILE || err == ENFILE || err == ENOMEM || err == EINTR || err == EIO; }

[[noreturn]] void notOpened(const QString& file, int err) {
    throw AppError(KindOpen, kSubsystem, CdxRedoFile, "No se pudo abrir un archivo de un cambio interrumpido", file,
                   "open", err);
}

// Whether the redo file open at `fd` holds an armed entry, whole or not.
bool armedIn(int fd) {
    char head[5];
    return ::pread(fd, head, 5, 0) == 5 && std::memcmp(head, "NRDO", 4) == 0 && quint8(head[4]) != kIdle;
}

}  // namespace

RedoFile::RedoFile(const QString& tablePath, const DbfHeader& header) : header_(header) {
    QFileInfo fi(tablePath);
    folder_ = fi.absolutePath();
    tableName_ = fi.fileName();
    path_ = QDir(folder_).filePath(fi.completeBaseName().toLower() + ".rdo");
}

RedoFile::~RedoFile() {
    if (fd_ >= 0) ::close(fd_);
}

int RedoFile::descriptor(bool create) {
    if (fd_ >= 0) {
        // Another opener that found this file with a second name moved it aside
        // or made one of its own in its place; the name now leads to another file,
        // which is the one to use.
        struct stat st {}, named {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink == 1 &&
            ::lstat(QFile::encodeName(path_).constData(), &named) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
            return fd_;
        ::close(fd_);
        fd_ = -1;
    }
    for (;;) {
        int fd = io::openFile(path_, O_RDWR | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0 && errno == ENOENT && create) {
            // Made as every file of the shared folder is (newfile.h), then used in
            // place like one found here.
            const io::Folder folder(QFileInfo(path_).absolutePath());
            io::NewFile made = io::NewFile::create(folder, QFileInfo(path_).fileName());
            QString why;
            fd = made.isOpen() && made.keep(&why) ? made.duplicate() : -1;
            errno = made.error();
            // Another workstation created it first, or the name was taken from
            // under ours: what it holds now is looked at as any file found there.
            if (fd < 0 && errno == EEXIST) continue;
        }
        if (fd < 0) {
            const int err = errno;
            if (err == ELOOP || err == EISDIR || err == ENXIO) {
                refusal_ = err == ELOOP ? "el archivo de recuperación es un enlace"
                                        : "el archivo de recuperación no es un archivo común";
                fileRefused_ = true;
                return -1;
            }
            if (!create && err == ENOENT) return -1;
            throw AppError(KindOpen, kSubsystem, CdxRedoFile,
                           "No se pudo abrir el archivo de recuperación de la tabla", path_, "open", err);
        }
        struct stat st {};
        const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (plain && st.st_nlink > 1 && !armedIn(fd)) {
            // Nothing to do in it: a folder copied with hard links shares its
            // tables' idle redo files with the folder it copies. Read as no file;
            // to write (under the index lock), this folder's name is taken away and
            // a file of its own made under it.
            ::close(fd);
            if (!create) return -1;
            if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT)
                throw AppError(KindOpen, kSubsystem, CdxRedoFile,
                               "No se pudo abrir el archivo de recuperación de la tabla", path_, "unlink", errno);
            continue;
        }
        if (!plain || st.st_nlink != 1) {
            ::close(fd);
            refusal_ = plain ? "el archivo de recuperación tiene otro nombre además del suyo"
                             : "el archivo de recuperación no es un archivo común";
            fileRefused_ = true;
            return -1;
        }
        fd_ = fd;
        return fd_;
    }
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
    refusal_.clear();
    fileRefused_ = false;
    refusedBytes_.clear();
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
    // Whole from here on: whatever does not hold was written so on purpose.
    auto refuse = [&](const QString& why) {
        refusal_ = why;
        refusedBytes_ = QByteArray(head, kHead) + body;
        return false;
    };
    // Marks carry the sequence, and every clean index file carries 0.
    if (*lastSequence == 0) return refuse("su número de secuencia es 0, que ningún cambio lleva");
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
            if (range.file >= e.files.size()) return refuse("su contenido no se sostiene");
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
        return refuse("no es un cambio ni una reconstrucción");
    }
    if (!r.ok() || !r.atEnd()) return refuse("su contenido no se sostiene");
    const QString why = breaks(e);
    if (!why.isEmpty()) return refuse(why);
    *entry = std::move(e);
    return true;
}

QString RedoFile::foreignName(const QString& name, bool table) const {
    const QString shown = QString("nombra \"%1\", que no es un archivo de la tabla").arg(name);
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains(QChar(0)))
        return shown;
    if (table) return name == tableName_ ? QString() : shown;
    if (!name.endsWith(".cdx", Qt::CaseInsensitive)) return shown;
    // Another table's own index file.
    const QString base = QFileInfo(name).completeBaseName();
    const QString own = QFileInfo(tableName_).completeBaseName();
    if (base.compare(own, Qt::CaseInsensitive) != 0 && !io::findIgnoringCase(folder_, base + ".dbf").isEmpty())
        return shown;
    return {};
}

QString RedoFile::breaks(const RedoEntry& e) const {
    if (e.kind == RedoEntry::Rebuild) {
        for (const RebuildFile& f : e.rebuild) {
            const QString why = foreignName(f.file, false);
            if (!why.isEmpty()) return why;
            QStringList seen;
            for (int i = 0; i < f.tagNames.size(); ++i) {
                const QString tag = f.tagNames[i].toUpper().left(10);
                bool parses = isTagName(tag) && !seen.contains(tag);
                seen << tag;
                try {
                    if (parses) KeyExpression::parse(f.expressions.value(i), header_.fields);
                } catch (const AppError&) {
                    parses = false;
                }
                if (!parses)
                    return QString("la etiqueta \"%1\" (%2) no es una que la tabla pueda tener")
                        .arg(f.tagNames[i], f.expressions.value(i));
            }
        }
        return {};
    }
    if (e.files.isEmpty()) return "su contenido no se sostiene";
    for (int i = 0; i < e.files.size(); ++i) {
        const QString why = foreignName(e.files[i], i == 0);
        if (!why.isEmpty()) return why;
    }
    const quint64 head = quint64(header_.headerLength), length = quint64(header_.recordLength);
    for (const RedoRange& r : e.ranges) {
        const quint64 at = r.offset, n = quint64(r.bytes.size());
        bool fits;
        if (r.file == 0) {
            // The date and count, or whole records at their place among the
            // 2^32 - 1 records a header can count: one record changed, or the
            // records of an append (several when rows are added in a block) with
            // the end-of-file byte after the last.
            const bool appended = length > 0 && n % length == 1 && r.bytes.endsWith('\x1A');
            const quint64 records = length > 0 ? (appended ? n - 1 : n) / length : 0;
            const bool whole = length > 0 && records > 0 && (appended || n % length == 0);
            const bool record = at >= head && whole && (at - head) % length == 0 &&
                                (at - head) / length + records <= 0xFFFFFFFFu;
            fits = (at == 1 && n == 7) || (record && (records == 1 || appended));
        } else {
            const bool page = at % cdxpage::kPageSize == 0 && at >= quint64(cdxpage::kHeaderSize);
            fits = (at == 0 && n == kCdxHeaderImage) ||
                   (page && at + n <= kCdxLimit &&
                    (n == kTagRoot || (n > 0 && n % cdxpage::kPageSize == 0 && n <= kLongestRun)));
        }
        if (!fits)
            return QString("escribe %1 bytes en la posición %2 de %3, donde ningún cambio escribe")
                .arg(n)
                .arg(at)
                .arg(e.files[r.file]);
    }
    return {};
}

void RedoFile::arm(const RedoEntry& e) {
    for (const QString& name : e.files.mid(1))
        if (!foreignName(name, false).isEmpty())
            throw AppError(KindArgument, kSubsystem, CdxRedoFile,
                           "El archivo de recuperación de una tabla no guarda un índice fuera de la carpeta "
                           "de la tabla",
                           absoluteName(name), "write");
    for (const RebuildFile& f : e.rebuild)
        if (!foreignName(f.file, false).isEmpty())
            throw AppError(KindArgument, kSubsystem, CdxRedoFile,
                           "El archivo de recuperación de una tabla no guarda un índice fuera de la carpeta "
                           "de la tabla",
                           absoluteName(f.file), "write");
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
    io::writeAt(writable(), out.constData(), out.size(), 0, path_);
}

int RedoFile::writable() {
    const int fd = descriptor(true);
    if (fd < 0)
        throw AppError(KindOpen, kSubsystem, CdxRedoFile,
                       QStringLiteral("No se pudo escribir %1: %2")
                           .arg(path_, refusal_.isEmpty()
                                           ? QStringLiteral("el archivo de recuperación de la tabla es un enlace, "
                                                            "o no es un archivo común solo suyo")
                                           : refusal_),
                       path_, "open");
    return fd;
}

int RedoFile::openNamed(const QString& name, int flags) {
    const QString path = absoluteName(name);
    // Never blocks on a FIFO planted under the name; a plain file ignores the flag.
    const int fd = io::openFile(path, flags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) refusal_ = QString("nombra \"%1\", que es un enlace").arg(name);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refusal_ = QString("nombra \"%1\", que no es un archivo común").arg(name);
        return -1;
    }
    // A second name of a file elsewhere, as a link would be.
    if (st.st_nlink != 1) {
        ::close(fd);
        refusal_ = QString("nombra \"%1\", que tiene otro nombre además de ese").arg(name);
        return -1;
    }
    return fd;
}

bool RedoFile::begun(const RedoEntry& e) {
    QStringList files;
    if (e.kind == RedoEntry::Redo)
        files = e.files.mid(1);  // the table comes first
    else
        for (const RebuildFile& f : e.rebuild) files << f.file;
    for (const QString& f : files) {
        const int fd = openNamed(f, O_RDONLY);
        if (fd < 0) {
            const int err = errno;
            // Its mark unread, the change would be taken as never begun and dropped.
            if (refusal_.isEmpty() && passing(err)) notOpened(absoluteName(f), err);
            if (!refusal_.isEmpty()) {
                refusedBytes_ = entryBytes();
                return false;
            }
            continue;
        }
        char mark[4];
        const bool read = ::pread(fd, mark, 4, 16) == 4;
        ::close(fd);
        if (read && le32(mark) == e.sequence) return true;
    }
    return false;
}

QByteArray RedoFile::entryBytes() {
    const int fd = descriptor(false);
    if (fd < 0) return {};
    QByteArray bytes(int(qMin<qint64>(io::fileSize(fd, path_), qint64(1) << 30)), '\0');
    bytes.resize(int(io::readAt(fd, bytes.data(), bytes.size(), 0, path_, true)));
    return bytes;
}

bool RedoFile::replay(const RedoEntry& e) {
    std::vector<int> fds(size_t(e.files.size()), -1);
    auto closeAll = [&] {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    };
    try {
        for (const RedoRange& r : e.ranges) {
            int& fd = fds[size_t(r.file)];
            if (fd >= 0) continue;
            fd = openNamed(e.files[r.file], O_RDWR);
            const int err = errno;
            // The record stays to be replayed.
            if (fd < 0 && refusal_.isEmpty() && passing(err)) notOpened(absoluteName(e.files[r.file]), err);
            // Missing or not to be opened, it is so for every later comer too: an
            // error here would stop every write of the table until someone removed
            // the record by hand.
            if (fd < 0 && refusal_.isEmpty())
                refusal_ = err == ENOENT
                               ? QString("nombra \"%1\", que no está en la carpeta de la tabla").arg(e.files[r.file])
                               : QString("nombra \"%1\", que no se pudo abrir para escribir").arg(e.files[r.file]);
            if (fd < 0) {
                closeAll();
                refusedBytes_ = entryBytes();
                return false;
            }
        }
        // The count the change leaves is the file's (the writer got past it) or
        // more (an append it did not finish, whose records then run from the
        // file's count up to it, the end-of-file byte after the last); a record it
        // writes is one that count takes in.
        if (fds[0] >= 0) {
            char b[4];
            io::readAt(fds[0], b, 4, 4, absoluteName(e.files[0]));
            const quint32 count = le32(b);
            quint32 after = count;
            for (const RedoRange& r : e.ranges)
                if (r.file == 0 && r.offset == 1) after = le32(r.bytes.constData() + 3);
            const quint64 length = quint64(header_.recordLength);
            bool fits = after >= count, covered = after == count;
            for (const RedoRange& r : e.ranges) {
                if (r.file != 0 || r.offset == 1) continue;
                const quint64 first = (r.offset - quint64(header_.headerLength)) / length + 1;
                const bool appended = quint64(r.bytes.size()) % length == 1;
                const quint64 last = first + quint64(r.bytes.size()) / length - 1;
                fits = fits && last <= after && (!appended || last == after);
                covered = covered || (appended && first <= quint64(count) + 1);
            }
            fits = fits && covered;
            if (!fits) {
                closeAll();
                refusal_ = QString("cambia la cuenta de registros de %1 o escribe más allá de ella").arg(e.files[0]);
                refusedBytes_ = entryBytes();
                return false;
            }
        }
        for (const RedoRange& r : e.ranges)
            io::writeAt(fds[size_t(r.file)], r.bytes.constData(), r.bytes.size(), off_t(r.offset),
                        absoluteName(e.files[r.file]));
    } catch (...) {
        closeAll();
        throw;
    }
    closeAll();
    return true;
}

QString RedoFile::setAside() {
    const QString aside = io::setAsideAs(path_ + ".apartado", [&](const QString& name) {
        // The name is moved, never the file written: a link stays a link, a
        // second name of another file goes and the file keeps its other names.
        if (fileRefused_) return io::renameNew(path_, name);
        const io::Folder folder(QFileInfo(name).absolutePath());
        io::NewFile copy = io::NewFile::create(folder, QFileInfo(name).fileName());
        QString why;
        if (copy.isOpen() && copy.write(refusedBytes_) && copy.keep(&why)) return true;
        errno = copy.isOpen() || copy.error() != EEXIST ? EIO : EEXIST;
        return false;
    });
    if (fileRefused_ && aside.isEmpty()) ::unlink(QFile::encodeName(path_).constData());  // never met again
    // Other openers keep the redo file open: it is disarmed where it is.
    if (!fileRefused_) disarm();
    const QString table = QDir(folder_).filePath(tableName_);
    QString text = QString("La tabla %1 tenía un registro de recuperación que no se aplicó: %2.").arg(table, refusal_);
    text += aside.isEmpty() ? QString(" No se pudo guardar aparte; se descartó.")
                            : QString(" Se guardó aparte como %1.").arg(QFileInfo(aside).fileName());
    text += " Los índices de la tabla se reconstruyen a partir de sus registros.";
    refusal_.clear();
    fileRefused_ = false;
    refusedBytes_.clear();
    return text;
}

void RedoFile::remove() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // By name, under the table's exclusive open: unlink takes a link away as a
    // link and never reaches what it points to.
    ::unlink(QFile::encodeName(path_).constData());
}

void RedoFile::disarm() {
    const char idle = char(kIdle);
    io::writeAt(writable(), &idle, 1, 4, path_);
}

}  // namespace engine
