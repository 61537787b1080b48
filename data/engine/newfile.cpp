/*
 * Creates files in a folder others can write, naming every file relative to one held folder
 * descriptor, so that a name swapped between two calls is noticed rather than followed. Folder
 * opens the folder once and hands its descriptor to NewFile, either duplicated or released. A
 * NewFile is created exclusively and written through its own descriptor, then either kept under
 * its name or renamed to a final name by finish, which checks by device and inode that the name
 * holds the written file. Until a NewFile is placed, destroying it removes its name, and only
 * while that name still holds it. Temporaries carry a one-byte OFD claim that removeAbandoned must
 * win before it removes anything.
 */
#include "newfile.h"

#include "fileio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace engine::io {

namespace {

QByteArray native(const QString& name) { return QFile::encodeName(name); }

// Repeats the open only when a signal interrupted it; any other failure returns -1 with errno left
// for the caller. O_CLOEXEC is added to every open so that no descriptor passes into a child
// program.
int openRetrying(int dirFd, const QByteArray& name, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::openat(dirFd, name.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

QString reasonText(int err) { return QString::fromLocal8Bit(strerror(err)); }

}  // namespace

// Uses AT_SYMLINK_NOFOLLOW so that a link is reported as Link rather than as what it points at.
// ENOENT gives Missing, every other stat failure gives Failed, and *out is left untouched in both
// cases.
NameKind kindOf(int folderFd, const QString& name, struct stat* out) {
    struct stat st {};
    if (::fstatat(folderFd, native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NameKind::Missing : NameKind::Failed;
    if (out) *out = st;
    if (S_ISLNK(st.st_mode)) return NameKind::Link;
    if (S_ISDIR(st.st_mode)) return NameKind::Folder;
    return S_ISREG(st.st_mode) ? NameKind::Regular : NameKind::Other;
}

// ---------------------------------------------------------------- Folder

Folder::Folder(const QString& path) : path_(path) {
    // O_NOFOLLOW guards only the path's last name; a link there fails the open, its errno is kept
    // in error_ and fd_ stays -1.
    fd_ = openRetrying(AT_FDCWD, native(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
    if (fd_ < 0) error_ = errno;
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_), error_(other.error_), path_(std::move(other.path_)) {
    // The moved-from Folder gets -1 so that its destructor closes nothing; its error_ is left as
    // it was.
    other.fd_ = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor this Folder held before taking the other's, so assigning over an
        // open Folder leaves no descriptor behind.
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

QString Folder::pathOf(const QString& name) const {
    // Joins with exactly one slash whether or not the stored path ends in one: "/data" and
    // "/data/" both give "/data/x".
    return path_.endsWith(QLatin1Char('/')) ? path_ + name : path_ + QLatin1Char('/') + name;
}

QStringList Folder::names() const {
    QStringList names;
    // Reads through a duplicate because closedir closes the descriptor that fdopendir was given.
    // The duplicate shares the folder's read position, hence the rewinddir before reading. An
    // unopened folder or a failed duplicate gives an empty list.
    const int copy = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    if (copy < 0) return names;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) names << name;
    }
    ::closedir(d);
    return names;
}

namespace {
// Byte 0 of the temporary: what a writer holds and a clean-up tries.
bool claimOf(int fd) {
    // Asks once, without waiting, for an exclusive lock on byte 0. The lock belongs to the open
    // file description, so it lasts until the last descriptor of that open is closed, and any
    // other open of the same file is refused it, even one in this process.
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Same device and same inode means the same file, whatever name reached it.
bool sameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
}  // namespace

// A candidate is removed only after three checks: a stat by name without following shows a regular
// file with one link, the opened descriptor is that same inode, and once the claim is won the name
// still holds it. The name is removed while the claim is held. A live writer's claim makes claimOf
// fail, and its file is skipped.
void Folder::removeAbandoned(const QRegularExpression& pattern) const {
    for (const QString& name : names()) {
        if (!pattern.match(name).hasMatch()) continue;
        struct stat seen {};
        if (kindOf(name, &seen) != NameKind::Regular || seen.st_nlink != 1) continue;
        const QByteArray n = native(name);
        // O_NONBLOCK keeps the open from hanging should the name have become a FIFO since the
        // stat; O_NOFOLLOW refuses a link put there in the meantime.
        const int fd = openRetrying(fd_, n, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
        if (fd < 0) continue;
        struct stat opened {}, now {};
        if (::fstat(fd, &opened) == 0 && sameNode(opened, seen) && claimOf(fd) &&
            kindOf(name, &now) == NameKind::Regular && sameNode(now, opened))
            ::unlinkat(fd_, n.constData(), 0);
        ::close(fd);
    }
}

// ---------------------------------------------------------------- NewFile

int Folder::release() {
    // After this the Folder's destructor closes nothing; the caller owns the returned descriptor,
    // which is -1 when none was open.
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

NewFile NewFile::create(const Folder& folder, const QString& name) {
    // The NewFile gets its own duplicate so that it may outlive the Folder; when the duplicate
    // fails, createIn receives -1 and reports errno.
    return createIn(folder.isOpen() ? ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0) : -1, folder, name);
}

NewFile NewFile::create(Folder&& folder, const QString& name) {
    // Takes the folder's own descriptor. `folder` still supplies its path and its error
    // afterwards, since release leaves both in place.
    const int fd = folder.isOpen() ? folder.release() : -1;
    return createIn(fd, folder, name);
}

// `folderFd`: the file's own descriptor of `folder`, -1 when none was had.
NewFile NewFile::createIn(int folderFd, const Folder& folder, const QString& name) {
    NewFile f;
    f.name_ = name;
    f.folderPath_ = folder.path();
    f.folderFd_ = folderFd;
    if (f.folderFd_ < 0) {
        // The reported error comes from the first of these that applies: the folder's own open
        // error; else, for an open folder, the errno left by the failed duplicate; else EBADF for
        // a folder never opened.
        f.error_ = folder.error() ? folder.error() : folder.isOpen() ? errno : EBADF;
        return f;
    }
    // O_EXCL fails with EEXIST on any existing name, a link included, so nothing already there is
    // ever opened. Mode 0600 keeps the file private until the fchmod below.
    f.fd_ = openRetrying(f.folderFd_, native(name), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
    if (f.fd_ < 0) {
        f.error_ = errno;
        return f;
    }
    struct stat st {};
    if (::fstat(f.fd_, &st) != 0) {
        f.error_ = errno;
        f.removeOwnName();
        ::close(f.fd_);
        f.fd_ = -1;
        return f;
    }
    // The device and inode recorded here are what every later check compares a name against to
    // know it still holds this file.
    f.dev_ = st.st_dev;
    f.ino_ = st.st_ino;
    // Made 0600 and opened up afterwards through the descriptor, so that nobody
    // opens it by name in between with more than the final mode allows.
    ::fchmod(f.fd_, unmasked(0666));
    shareWithGroupIn(f.fd_, f.folderFd_);
    return f;
}

NewFile NewFile::temporary(const Folder& folder, const QString& prefix, const QString& suffix) {
    // Up to 17 names are tried. Only EEXIST, a name already taken, leads to another draw; any
    // other failure, or the 17th EEXIST, is returned as it is. The number is zero-padded to 16 hex
    // digits, so prefix ".numerova-" with suffix ".pdf" always gives a 30-character name.
    for (int i = 0;; ++i) {
        // Joined, not formatted: a "%" in the prefix or suffix stays as it is.
        const QString name =
            prefix + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')) + suffix;
        NewFile f = create(folder, name);
        // A name taken is someone's guess of 64 random bits, or our own leftover.
        if (f.isOpen() || f.error() != EEXIST || i == 16) return f;
    }
}

// For a folder that is not open, the removal is skipped and create reports the folder's error.
NewFile NewFile::createScratch(const Folder& folder, const QString& name) {
    // Removed only while a regular file: a link goes as a link with unlinkat, and
    // a name swapped meanwhile is met by the O_EXCL of the creation.
    if (folder.isOpen() && folder.kindOf(name) == NameKind::Regular)
        ::unlinkat(folder.fd(), native(name).constData(), 0);
    return create(folder, name);
}

// Removes through the folder's descriptor before the folder is moved into create, which then takes
// that descriptor over.
NewFile NewFile::createScratch(Folder&& folder, const QString& name) {
    if (folder.isOpen() && folder.kindOf(name) == NameKind::Regular)
        ::unlinkat(folder.fd(), native(name).constData(), 0);
    return create(std::move(folder), name);
}

// Nothing is created: the existing file is opened read-write and taken as it is. placed_ stays
// false, so an adopted file that is never placed loses its name on destruction, just like a
// created one.
NewFile NewFile::adopt(const Folder& folder, const QString& name) {
    NewFile f;
    f.name_ = name;
    f.folderPath_ = folder.path();
    if (!folder.isOpen()) {
        f.error_ = folder.error() ? folder.error() : EBADF;
        return f;
    }
    f.folderFd_ = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (f.folderFd_ < 0) {
        f.error_ = errno;
        return f;
    }
    // Never blocks on a FIFO; a link under the name is refused by the open itself.
    const int fd = openRetrying(f.folderFd_, native(name), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        f.error_ = errno;
        return f;
    }
    struct stat st {};
    // A file that is not regular gives ENXIO (a folder has already failed the O_RDWR open with
    // EISDIR). A regular file with more than one link gives EMLINK.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        f.error_ = !S_ISREG(st.st_mode) ? ENXIO : EMLINK;
        ::close(fd);
        return f;
    }
    f.fd_ = fd;
    f.dev_ = st.st_dev;
    f.ino_ = st.st_ino;
    return f;
}

// Both descriptors pass to the new object and are set to -1 in `o`, so the moved-from NewFile's
// destructor neither closes them nor removes the name.
NewFile::NewFile(NewFile&& o) noexcept
    : folderFd_(o.folderFd_), folderPath_(std::move(o.folderPath_)), fd_(o.fd_), error_(o.error_),
      name_(std::move(o.name_)), dev_(o.dev_), ino_(o.ino_), placed_(o.placed_) {
    o.fd_ = -1;
    o.folderFd_ = -1;
}

NewFile& NewFile::operator=(NewFile&& o) noexcept {
    if (this != &o) {
        // Runs the destructor first, so an unplaced file this object held loses its name and both
        // its descriptors are closed; the object is then rebuilt in place from `o`.
        this->~NewFile();
        new (this) NewFile(std::move(o));
    }
    return *this;
}

NewFile::~NewFile() {
    if (fd_ >= 0) {
        // A file placed by keep or finish keeps its name; any other open file is removed, and only
        // when its name still holds it.
        if (!placed_) removeOwnName();
        ::close(fd_);
    }
    if (folderFd_ >= 0) ::close(folderFd_);
}

void NewFile::release() {
    // placed_ is untouched, but with fd_ at -1 the destructor no longer removes the name.
    // folderFd_ stays open until destruction.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

QString NewFile::failure() const {
    // For EEXIST the name is looked at again, so the reason tells what is there now. ELOOP comes
    // from O_NOFOLLOW meeting a link under the name.
    QString reason = reasonText(error_);
    if (error_ == EEXIST && folderFd_ >= 0) {
        switch (io::kindOf(folderFd_, name_)) {
            case NameKind::Link: reason = QStringLiteral("ya hay un enlace con ese nombre, que no se sigue"); break;
            case NameKind::Folder: reason = QStringLiteral("ya hay una carpeta con ese nombre"); break;
            case NameKind::Other: reason = QStringLiteral("ya hay algo con ese nombre que no es un archivo común"); break;
            default: reason = QStringLiteral("el archivo ya existe"); break;
        }
    } else if (error_ == ELOOP) {
        reason = QStringLiteral("es un enlace, que no se sigue");
    }
    // Creating "a.dbf" in "/data" over a link gives "No se pudo crear /data/a.dbf: ya hay un
    // enlace con ese nombre, que no se sigue".
    return QStringLiteral("No se pudo crear %1: %2").arg(path(), reason);
}

void NewFile::discard() {
    // Unlike the destructor, this removes the name even of a placed file, as long as that name
    // still holds it.
    if (fd_ < 0) return;
    removeOwnName();
    ::close(fd_);
    fd_ = -1;
}

int NewFile::duplicate() {
    // The duplicate shares this descriptor's open file description, and with it the file offset
    // and the OFD claim. With no file open, error_ becomes EBADF.
    const int fd = fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1;
    if (fd < 0) error_ = fd_ >= 0 ? errno : EBADF;
    return fd;
}

QString NewFile::path() const {
    return folderPath_.endsWith(QLatin1Char('/')) ? folderPath_ + name_ : folderPath_ + QLatin1Char('/') + name_;
}

NewFile NewFile::claimedTemporary(const Folder& folder, const QString& prefix, const QString& suffix) {
    // Makes at most eight temporaries. Each is claimed, then checked by device and inode against
    // what its name now holds. One that fails the check is dropped (its destructor removes the
    // name only while it still holds it) and another is made. A temporary that fails to open ends
    // the loop with its own error.
    for (int attempt = 0; attempt < 8; ++attempt) {
        NewFile f = temporary(folder, prefix, suffix);
        if (!f.isOpen()) return f;
        struct stat own {}, named {};
        if (f.claim() && ::fstat(f.fd(), &own) == 0 && folder.kindOf(f.name(), &named) == NameKind::Regular &&
            sameNode(own, named))
            return f;
    }
    NewFile none;
    // The returned NewFile holds no descriptor and no name; only error() tells what happened.
    none.error_ = EBUSY;
    return none;
}

bool NewFile::claim() { return fd_ >= 0 && claimOf(fd_); }

// The kernel resolves this link to the open file itself, so a library opening it reaches this file
// whatever its name holds. It means something only within this process and only while fd_ is open.
QString NewFile::procPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

bool NewFile::write(const char* data, qint64 size) {
    // Loops because write may take fewer bytes than asked. EINTR repeats the call, and a write of
    // zero bytes counts as EIO so that the loop cannot spin.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(fd_, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return false;
        }
        done += n;
    }
    return true;
}

bool NewFile::write(const QByteArray& bytes) { return write(bytes.constData(), bytes.size()); }

void NewFile::takeModeOf(const QString& target) {
    struct stat old {};
    // Only a regular file found without following counts. Its permission bits are copied, and &
    // 0777 drops the set-id and sticky bits; a link or anything else under target is treated as
    // absent.
    const bool replaces = io::kindOf(folderFd_, target, &old) == NameKind::Regular;
    ::fchmod(fd_, replaces ? old.st_mode & 0777 : unmasked(0666));
    shareWithGroupIn(fd_, folderFd_);
}

// Compares against the device and inode taken when the file was created or adopted.
bool NewFile::sameFile(const struct stat& st) const { return st.st_dev == dev_ && st.st_ino == ino_; }

void NewFile::removeOwnName() {
    // Only while the name still holds this file: whatever was put there instead
    // is not ours to remove.
    struct stat st {};
    // A default-built NewFile, with no folder descriptor or no name, removes nothing.
    if (folderFd_ >= 0 && !name_.isEmpty() &&
        ::fstatat(folderFd_, native(name_).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(st))
        ::unlinkat(folderFd_, native(name_).constData(), 0);
}

bool NewFile::keep(QString* why) {
    // fsync comes first so that the data is on disk before the file counts as placed. With no
    // descriptor, error_ keeps its earlier value and the message uses it.
    if (fd_ < 0 || ::fsync(fd_) != 0) {
        if (fd_ >= 0) error_ = errno;
        if (why) *why = QStringLiteral("No se pudo escribir %1: %2").arg(path(), reasonText(error_));
        return false;
    }
    struct stat st {};
    // The name must still hold the created file. Otherwise placed_ stays false, and the destructor
    // leaves alone whatever is there, since it is not this file.
    if (io::kindOf(folderFd_, name_, &st) != NameKind::Regular || !sameFile(st)) {
        error_ = EEXIST;
        if (why)
            *why = QStringLiteral("No se pudo escribir %1: otro archivo ocupó su nombre mientras se escribía")
                       .arg(path());
        return false;
    }
    placed_ = true;
    return true;
}

// replace takes the mode from target itself and renames over it.
bool NewFile::replace(const QString& target, QString* why) { return finish(target, target, true, why); }

bool NewFile::replace(const QString& target, const QString& modeFrom, QString* why) {
    return finish(target, modeFrom, true, why);
}

// publish keeps the file's current mode and refuses an occupied target.
bool NewFile::publish(const QString& target, QString* why) { return finish(target, target, false, why); }

// Works in this order: mode, fsync, check of target, rename, then a device and inode check that
// target holds this file. Every failure removes the temporary's name while it still holds the
// file, so a failed finish leaves no temporary. Success moves name_ to target and sets placed_, so
// the destructor keeps the file.
bool NewFile::finish(const QString& target, const QString& modeFrom, bool replacing, QString* why) {
    const QString shown = folderPath_.endsWith(QLatin1Char('/')) ? folderPath_ + target
                                                                  : folderPath_ + QLatin1Char('/') + target;
    auto fail = [&](const QString& text) {
        if (why) *why = text;
        removeOwnName();
        return false;
    };
    if (fd_ < 0) return fail(QStringLiteral("No se pudo escribir %1: %2").arg(shown, reasonText(error_)));
    // The mode is set before the fsync, so it is on disk and in place the moment the final name
    // appears.
    if (replacing) takeModeOf(modeFrom);
    if (::fsync(fd_) != 0) {
        error_ = errno;
        return fail(QStringLiteral("No se pudo escribir %1: %2").arg(shown, reasonText(error_)));
    }
    if (replacing) {
        // What the program replaces is its own regular file; a link, FIFO or
        // folder under the name is refused, never replaced or followed.
        const NameKind there = io::kindOf(folderFd_, target);
        if (there != NameKind::Missing && there != NameKind::Regular) {
            error_ = EEXIST;
            return fail(QStringLiteral("No se pudo reemplazar %1: no es un archivo común").arg(shown));
        }
    }
    const QByteArray from = native(name_), to = native(target);
    // RENAME_NOREPLACE makes publish fail with EEXIST when target exists; replace renames over
    // whatever regular file is there.
    int done = ::renameat2(folderFd_, from.constData(), folderFd_, to.constData(), replacing ? 0 : RENAME_NOREPLACE);
    // EINVAL, ENOSYS or EOPNOTSUPP mean the flag itself was refused. In that case EEXIST is set
    // when anything lies under target, and the failure branch below reports it.
    if (done != 0 && !replacing && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        // A file system that cannot refuse to replace: looked at first.
        if (io::kindOf(folderFd_, target) != NameKind::Missing) {
            errno = EEXIST;
        } else {
            done = ::renameat(folderFd_, from.constData(), folderFd_, to.constData());
        }
    }
    if (done != 0) {
        error_ = errno;
        // errno is saved around fail, whose stat and unlink may change it, so that a caller of
        // publish can still read EEXIST from errno.
        const int keepErrno = errno;
        fail(QStringLiteral("No se pudo guardar %1: %2").arg(shown, reasonText(error_)));
        errno = keepErrno;
        return false;
    }
    struct stat st {};
    if (io::kindOf(folderFd_, target, &st) != NameKind::Regular || !sameFile(st)) {
        // The temporary's name was given to something else before the rename:
        // what now lies under the final name is not what we wrote.
        ::unlinkat(folderFd_, to.constData(), 0);
        // removeOwnName then removes the temporary's old name, if it still holds this file.
        error_ = EEXIST;
        if (why)
            *why = QStringLiteral("No se pudo guardar %1: otro archivo ocupó el lugar del que se escribía")
                       .arg(shown);
        removeOwnName();
        return false;
    }
    name_ = target;
    placed_ = true;
    return true;
}

namespace {
// Empties the folder open on `dirFd`, entering only folders reached without a link.
bool removeEntries(int dirFd) {
    // Names are gathered first and the stream is closed before any removal, so removing entries
    // never disturbs a readdir of the same folder. ok turns false after any failure, but removal
    // goes on with the remaining names.
    const int copy = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return false;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d))
        if (qstrcmp(e->d_name, ".") != 0 && qstrcmp(e->d_name, "..") != 0) names << QByteArray(e->d_name);
    ::closedir(d);
    bool ok = true;
    for (const QByteArray& name : names) {
        struct stat st {};
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            ok = ::unlinkat(dirFd, name.constData(), 0) == 0 && ok;
            continue;
        }
        // A folder is entered only through an O_NOFOLLOW open whose inode matches the one the stat
        // saw; anything that is not a folder, a link included, is unlinked as a name.
        const int sub = openRetrying(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
        struct stat opened {};
        // A folder swapped for something else between stat and open is not entered; its rmdir
        // below then fails unless it is empty, and ok reports that.
        if (sub >= 0 && ::fstat(sub, &opened) == 0 && sameNode(opened, st)) ok = removeEntries(sub) && ok;
        if (sub >= 0) ::close(sub);
        ok = ::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0 && ok;
    }
    return ok;
}
}  // namespace

// The path is made absolute and cleaned so its last name splits off correctly: "tmp/x/" from
// working folder /home/u gives parent /home/u/tmp and name "x".
bool removeTree(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QDir().absoluteFilePath(path)));
    // The folders above are the program's own path, reached as it reaches them.
    const int parent = openRetrying(AT_FDCWD, native(info.absolutePath()), O_RDONLY | O_DIRECTORY, 0);
    // A missing parent means nothing is under the name, which counts as success; any other open
    // failure returns false.
    if (parent < 0) return errno == ENOENT;
    const QByteArray name = native(info.fileName());
    struct stat st {};
    bool ok = true;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ok = errno == ENOENT;
    } else if (!S_ISDIR(st.st_mode)) {
        ok = ::unlinkat(parent, name.constData(), 0) == 0;
    } else {
        const int top = openRetrying(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
        struct stat opened {};
        // The result of removeEntries is not used; success rests on the final rmdir, which fails
        // while anything is left in the folder.
        if (top >= 0 && ::fstat(top, &opened) == 0 && sameNode(opened, st)) removeEntries(top);
        if (top >= 0) ::close(top);
        ok = ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
    }
    ::close(parent);
    return ok;
}

}  // namespace engine::io
