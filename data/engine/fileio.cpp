/*
 * Wraps the POSIX file calls the engine needs. Positioned reads and writes loop over EINTR and
 * partial transfers, and non-blocking OFD byte-range locks are tallied in a process-wide counter.
 * It also finds files by case-insensitive name and creates files and folders whose modes follow
 * the group-share rule. openFile, makePath, copyNew and takeModeFor pass what they make through
 * shareWithGroup or shareWithGroupIf, which widen only the group bits of something this user owns
 * inside a setgid, group-writable folder of the same group. Read, write, stat and lock failures
 * throw AppErrors tagged by file suffix, while the creation helpers return false or -1 with errno
 * set.
 */
#include "fileio.h"

#include "error.h"
#include "newfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::io {

namespace {
// Counts granted Shared and Exclusive locks only, never unlocks; the release increment pairs with
// the acquire load in lockEpoch.
std::atomic<quint64> locksGranted{0};

QString osText(int err) { return QString::fromLocal8Bit(strerror(err)); }

// The subsystem an I/O failure is reported under: that of the file it touched, so
// that a memo or index file's failure does not read as the table's.
QString subsystemOf(const QString& fileName) {
    // The suffix test ignores case, so "T.FPT" is "FPT"; every other name, ".dbf" included, is
    // "DBF".
    if (fileName.endsWith(".fpt", Qt::CaseInsensitive)) return QStringLiteral("FPT");
    if (fileName.endsWith(".cdx", Qt::CaseInsensitive)) return QStringLiteral("CDX");
    return QStringLiteral("DBF");
}
}  // namespace

// An exact match returns without listing the folder; otherwise the first entry whose lower-cased
// name matches wins, so entryList's order decides between names that differ only in case.
QString findIgnoringCase(const QString& path) {
    QFileInfo fi(path);
    if (fi.isFile()) return fi.absoluteFilePath();
    QDir dir = fi.dir();
    if (!dir.exists()) return {};
    const QString wanted = fi.fileName().toLower();
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.toLower() == wanted) return QFileInfo(dir.filePath(entry)).absoluteFilePath();
    return {};
}

QString findIgnoringCase(const QString& folder, const QString& name) {
    return findIgnoringCase(QDir(folder).filePath(name));
}

// completeBaseName stops at the last dot: "/d/a.b.dbf" with ".fpt" gives "/d/a.b.fpt".
QString sibling(const QString& path, const QString& suffix) {
    QFileInfo fi(path);
    return fi.dir().filePath(fi.completeBaseName() + suffix);
}

// pread may return fewer bytes than asked, so it loops; a 0 return is end of file. Example: 8
// bytes asked at 96 of a 100-byte file gives done 4, returned when shortOk, thrown otherwise.
qint64 readAt(int fd, void* buf, qint64 n, off_t offset, const QString& fileName, bool shortOk) {
    char* p = static_cast<char*>(buf);
    qint64 done = 0;
    while (done < n) {
        ssize_t r = pread(fd, p + done, size_t(n - done), offset + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            throw AppError(KindRead, subsystemOf(fileName), IoRead, "Read error: " + osText(err), fileName, "read", err);
        }
        if (r == 0) break;
        done += r;
    }
    if (done < n && !shortOk)
        throw AppError(KindRead, subsystemOf(fileName), IoRead,
                       QString("Read past the end of the file (%1 of %2 bytes at %3)")
                           .arg(done).arg(n).arg(qint64(offset)),
                       fileName, "read");
    return done;
}

void writeAt(int fd, const void* buf, qint64 n, off_t offset, const QString& fileName) {
    const char* p = static_cast<const char*>(buf);
    qint64 done = 0;
    while (done < n) {
        ssize_t r = pwrite(fd, p + done, size_t(n - done), offset + done);
        if (r < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            throw AppError(KindWrite, subsystemOf(fileName), IoWrite, "Write error: " + osText(err), fileName, "write", err);
        }
        done += r;
    }
}

// A failing fstat is reported as a read failure of the named file.
qint64 fileSize(int fd, const QString& fileName) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        throw AppError(KindRead, subsystemOf(fileName), IoRead, "Cannot stat: " + osText(err), fileName, "read", err);
    }
    return st.st_size;
}

namespace {
// The struct is zeroed because OFD locks need l_pid 0. A length of 0 locks from start to any
// future end. EAGAIN and EACCES are both treated as a conflicting holder, since fcntl may report
// either.
bool lockCall(int fd, int cmd, LockKind kind, off_t start, off_t length, const QString& fileName) {
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = kind == LockKind::Shared ? F_RDLCK : kind == LockKind::Exclusive ? F_WRLCK : F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    for (;;) {
        if (fcntl(fd, cmd, &fl) == 0) {
            if (kind != LockKind::Unlock) locksGranted.fetch_add(1, std::memory_order_release);
            return true;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return false;
        int err = errno;
        throw AppError(KindLock, subsystemOf(fileName), IoLock, "Lock error: " + osText(err), fileName, "lock", err);
    }
}
}  // namespace

// An OFD lock belongs to the open file description, so two separate opens in this process conflict
// with each other, and closing some other descriptor of the file does not drop it.
bool tryLock(int fd, LockKind kind, off_t start, off_t length, const QString& fileName) {
    return lockCall(fd, F_OFD_SETLK, kind, start, length, fileName);
}

quint64 lockEpoch() { return locksGranted.load(std::memory_order_acquire); }

namespace {
// O_CLOEXEC is always added, and an open interrupted by a signal is retried.
int openOnce(const QByteArray& native, int flags, int mode) {
    for (;;) {
        const int fd = ::open(native.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

// Read where the kernel shows it: setting the mask to read it back would change it
// meanwhile for every thread of the program.
mode_t unmasked(mode_t mode) {
    // Parses "Umask:" as octal; example: umask 027 turns 0666 into 0640. An unreadable file or
    // missing line falls back to 022.
    QFile estado(QStringLiteral("/proc/self/status"));
    if (estado.open(QIODevice::ReadOnly))
        for (const QByteArray& linea : estado.readAll().split('\n'))
            if (linea.startsWith("Umask:")) {
                bool ok = false;
                const uint mascara = linea.mid(6).trimmed().toUInt(&ok, 8);
                if (ok) return mode & ~mode_t(mascara);
            }
    return mode & ~mode_t(022);
}

int openFile(const QString& path, int flags, int mode) {
    const QByteArray native = path.toLocal8Bit();
    if (!(flags & O_CREAT)) return openOnce(native, flags, mode);
    if (flags & O_EXCL) {
        const int fd = openOnce(native, flags, mode);
        if (fd >= 0) shareWithGroup(fd, path);
        return fd;
    }
    // Whether the file was made here decides whether its mode is ours to set.
    for (;;) {
        // An existing file is opened first without O_CREAT, so it is never reshared. On ENOENT an
        // exclusive create follows; EEXIST there means someone made it between the two calls, and
        // the loop opens it as existing.
        int fd = openOnce(native, flags & ~O_CREAT, mode);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = openOnce(native, flags | O_EXCL, mode);
        if (fd >= 0) {
            shareWithGroup(fd, path);
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
}

namespace {
// The rule of a folder shared by a group, on what the two stats say.
bool shareWithGroupIf(int fd, const struct stat& made, const struct stat& folder) {
    // True means nothing was due: only regular files and folders owned by the effective user are
    // changed.
    if (made.st_uid != ::geteuid() || (!S_ISREG(made.st_mode) && !S_ISDIR(made.st_mode))) return true;
    // The folder must be a setgid, group-writable folder whose group the new item carries.
    if (!S_ISDIR(folder.st_mode) || !(folder.st_mode & S_ISGID) || !(folder.st_mode & S_IWGRP) ||
        made.st_gid != folder.st_gid)
        return true;
    const mode_t wanted = groupShareMode(made);
    // fchmod runs only when the mode differs, so false comes only from a refused fchmod.
    return wanted == (made.st_mode & 07777) || ::fchmod(fd, wanted) == 0;
}
}  // namespace

// Only adds bits: owner rwx copied to the group. Example: 0600 gives 0660; a folder at 0755 gives
// 02775.
mode_t groupShareMode(const struct stat& st) {
    const mode_t mode = st.st_mode & 07777;
    mode_t wanted = mode | ((mode & S_IRWXU) >> 3);
    if (S_ISDIR(st.st_mode)) wanted |= S_ISGID;
    return wanted;
}

// A moved-from holder has -1 and closes nothing; move assignment swaps, so the old descriptor
// closes with the source.
Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// Failure of either stat leaves the mode alone, and the rule's result is dropped.
void shareWithGroup(int fd, const QString& path) {
    struct stat made {}, folder {};
    const QString parent = QFileInfo(QDir::cleanPath(path)).absolutePath();
    if (::fstat(fd, &made) == 0 && ::stat(QFile::encodeName(parent).constData(), &folder) == 0)
        shareWithGroupIf(fd, made, folder);
}

// Also false when either fstat fails.
bool shareWithGroupIn(int fd, int folderFd) {
    struct stat made {}, folder {};
    if (::fstat(fd, &made) != 0 || ::fstat(folderFd, &folder) != 0) return false;
    return shareWithGroupIf(fd, made, folder);
}

// lstat keeps a link at `target` from lending its mode; only a regular file's 0777 bits are
// copied, without setuid, setgid or sticky. The fchmod result is ignored, and the group share may
// widen the mode further.
void takeModeFor(int fd, const QString& target) {
    struct stat old {};
    const bool replaces = ::lstat(QFile::encodeName(target).constData(), &old) == 0 && S_ISREG(old.st_mode);
    ::fchmod(fd, replaces ? old.st_mode & 0777 : unmasked(0666));
    shareWithGroup(fd, target);
}

// Recurses from the top down; a path whose parent is itself, such as "/", ends the climb when it
// is not a folder.
bool makePath(const QString& path) {
    const QString clean = QDir::cleanPath(QDir().absoluteFilePath(path));
    if (QFileInfo(clean).isDir()) return true;
    const QString parent = QFileInfo(clean).absolutePath();
    if (parent == clean || !makePath(parent)) return false;
    // Made in its parent held open, and reached without following a link someone
    // put in its place: what is shared with the group is the folder made here.
    const Folder held(parent);
    if (!held.isOpen()) {
        errno = held.error();
        return false;
    }
    const QByteArray name = QFile::encodeName(QFileInfo(clean).fileName());
    // Asks for 0777 and lets the umask decide before the group share.
    if (::mkdirat(held.fd(), name.constData(), 0777) != 0) {
        if (errno != EEXIST) return false;
        // Made meanwhile by another workstation: a folder serves, a link does not.
        if (held.kindOf(QFileInfo(clean).fileName()) == NameKind::Folder) return true;
        errno = EEXIST;
        return false;
    }
    int fd;
    // O_NOFOLLOW with O_DIRECTORY fails if the new name was swapped for a link or a non-folder.
    do fd = ::openat(held.fd(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // The result is ignored: the folder stays made even when the share is refused.
    shareWithGroupIn(fd, held.fd());
    ::close(fd);
    return true;
}

bool copyNew(const QString& from, const QString& to, const QString& replaces) {
    // O_NONBLOCK keeps a FIFO from stalling the open before the regular-file check refuses it.
    const int in = openFile(from, O_RDONLY | O_NONBLOCK);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // The copy is made as every file of the shared folder is (newfile.h).
    const Folder folder(QFileInfo(to).absolutePath());
    NewFile out = NewFile::create(folder, QFileInfo(to).fileName());
    if (!out.isOpen()) {
        ::close(in);
        errno = out.error();
        return false;
    }
    if (!replaces.isEmpty()) takeModeFor(out.fd(), replaces);
    bool ok = true;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // A 0 return is end of file and success; a negative one is a failed read.
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!out.write(buf, n)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    QString why;
    // Not kept, the copy's name goes with it while it still holds it.
    return ok && out.keep(&why);
}

// RENAME_NOREPLACE does the check and the move in one call. EINVAL, ENOSYS and EOPNOTSUPP mean the
// flag is unsupported, so the fallback below runs.
bool renameNew(const QString& from, const QString& to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // A file system that cannot refuse to replace (some network ones): looked at first.
    struct stat st {};
    // lstat, so even a dangling link at `to` counts as occupied.
    if (::lstat(t.constData(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(f.constData(), t.constData()) == 0;
}

// Try 0 is `prefix`, try 1 is "prefix-yyyyMMddHHmmss-pid", and tries 2 to 63 add a random suffix.
// `put` must leave errno set when it fails.
QString setAsideAs(const QString& prefix, const std::function<bool(const QString&)>& put) {
    const QString once = QStringLiteral("%1-%2-%3")
                             .arg(prefix, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")))
                             .arg(::getpid());
    // Past the first two, a name is taken only by someone guessing 64 random bits.
    for (int i = 0; i < 64; ++i) {
        QString name = i == 0 ? prefix : once;
        // Field width 16, base 16, zero fill: always 16 hex digits.
        if (i > 1) name += QStringLiteral("-%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        if (put(name)) return name;
        if (errno != EEXIST) return {};
    }
    return {};
}

RegularFile readRegularFile(const QString& path, qint64 cap, bool followLinks) {
    RegularFile r;
    const QByteArray native = QFile::encodeName(path);
    const int fd = openFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        r.error = errno;
        struct stat st {};
        // ENOENT gives Missing. Otherwise a name that stat (or lstat when links are not followed)
        // shows is not a regular file gives NotRegular, as a link refused by O_NOFOLLOW does;
        // anything else gives Failed.
        r.status = r.error == ENOENT ? RegularFile::Missing
                   : (followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) == 0 &&
                           !S_ISREG(st.st_mode)
                       ? RegularFile::NotRegular
                       : RegularFile::Failed;
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.status = RegularFile::NotRegular;
    } else if (st.st_size > cap) {
        r.status = RegularFile::TooLarge;
    } else {
        // The size reported is only a first refusal: the read goes on to the end
        // of what the file holds, and stops one byte past the cap.
        r.bytes.resize(int(st.st_size) + 1);
        qint64 got = 0;
        for (;;) {
            const ssize_t n = ::read(fd, r.bytes.data() + got, size_t(r.bytes.size() - got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.error = errno;
                r.bytes.clear();
                break;
            }
            if (n == 0) {
                r.bytes.truncate(int(got));
                r.status = RegularFile::Read;
                break;
            }
            got += n;
            // A file that grew past the cap after fstat is still refused.
            if (got > cap) {
                r.status = RegularFile::TooLarge;
                r.bytes.clear();
                break;
            }
            // A full buffer doubles, capped at cap + 1, so the next read can cross the cap and be
            // caught.
            if (got == r.bytes.size()) r.bytes.resize(int(qMin<qint64>(2 * got, cap + 1)));
        }
    }
    ::close(fd);
    return r;
}

}  // namespace engine::io
