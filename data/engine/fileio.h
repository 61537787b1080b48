// Positioned reads and writes and open-file-description locks, with the
// failures turned into AppErrors that name the file, under the subsystem of that
// file ("FPT" for a memo file, "CDX" for an index file, "DBF" for the rest); and the
// lookup of a file whatever the case of its name, which the layers above the engine
// use too.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>

namespace engine::io {

// Reads exactly n bytes at offset; fewer available raises KindRead (or, when
// `short_ok`, returns the count read).
qint64 readAt(int fd, void* buf, qint64 n, off_t offset, const QString& fileName, bool shortOk = false);
void writeAt(int fd, const void* buf, qint64 n, off_t offset, const QString& fileName);
qint64 fileSize(int fd, const QString& fileName);

enum class LockKind { Shared, Exclusive, Unlock };

// A non-blocking OFD lock on [start, start + length). True when granted; a
// refusal because another description holds the bytes is false; any other
// failure raises KindLock.
bool tryLock(int fd, LockKind kind, off_t start, off_t length, const QString& fileName);
// How many locks this process has been granted through the call above: what a
// process reads from memory after another workstation let go of a lock it then took
// may be older than that workstation's writes, so a change of this number tells a
// reader to look at the files again.
quint64 lockEpoch();

// The existing file that `path` names, its name compared without regard to case (the
// tables come from systems whose file names ignore case); empty when there is none.
QString findIgnoringCase(const QString& path);
// The same for the file `name` in `folder`.
QString findIgnoringCase(const QString& folder, const QString& name);

// The file beside `path` with the same base name and another suffix (".fpt", ".cdx").
QString sibling(const QString& path, const QString& suffix);

// Opens path with O_CLOEXEC; -1 and errno on failure. A file it creates asks for
// `mode` and the umask decides the rest, except in a folder shared by a group
// (see shareWithGroup). With O_CREAT and no O_EXCL an existing file is opened as
// it is: only a file this call made is given the group's share.
int openFile(const QString& path, int flags, int mode = 0666);

// A folder shared by a group is setgid and writable by its group; what a member
// makes there must stay the group's to write whatever that member's umask, or
// the next member cannot open it. Gives the file or folder open on `fd`, just
// made at `path`, the owner's permissions for the group too (a folder also keeps
// the setgid bit). Outside such a folder, or on something of another owner or
// group, nothing: the umask decides.
void shareWithGroup(int fd, const QString& path);
// The same with the folder given open on `folderFd` (a caller that reaches its
// folders only through descriptors). False only when the change was due and the
// system refused it (errno says why).
bool shareWithGroupIn(int fd, int folderFd);
// The mode that rule gives what `st` describes: the owner's permissions for the
// group too, and a folder setgid.
mode_t groupShareMode(const struct stat& st);

// A descriptor closed with its holder.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    int get() const { return fd_; }

private:
    int fd_;
};

// Gives the file open on `fd`, written to be renamed over `target`, the mode of
// the file it replaces (a new file's, what the umask leaves of 0666, when there is
// none), with the group's share in a folder shared by a group.
void takeModeFor(int fd, const QString& target);

// What the umask leaves of `mode`.
mode_t unmasked(mode_t mode);

// QDir::mkpath, each folder it makes shared with the group as shareWithGroup says.
bool makePath(const QString& path);

// Copies the regular file `from` to `to`, which must not exist (a link there is
// not followed). The copy takes the mode of a new file, not the source's: a
// template the group may only read must not make the group's new tables so. A
// copy made to be renamed over `replaces` takes that file's mode instead.
// False, and nothing left at `to`, on failure.
bool copyNew(const QString& from, const QString& to, const QString& replaces = QString());

// Moves `from` (a link as a link) to `to` only when nothing is there: false with
// errno EEXIST when something is.
bool renameNew(const QString& from, const QString& to);
// Puts something set aside under a name that begins with `prefix` and was free:
// `prefix` itself, else `prefix` followed by the time, the process and a random
// part, so that copies set aside before, or names planted ahead of it, never use
// the names up. `put(name)` makes it there without replacing anything: true when
// it did, false with errno EEXIST to be given another name, any other errno to
// stop. The name used; empty when it could not be put anywhere.
QString setAsideAs(const QString& prefix, const std::function<bool(const QString&)>& put);

// The whole of a file that anyone may have put under its name (a record of the
// shared folder, a table on a volume): read only when it is a regular file,
// opened without waiting so that a FIFO or a device is refused at once, and never
// past `cap` bytes whatever size the file reports. `followLinks` false refuses a
// link under the name.
struct RegularFile {
    enum Status {
        Read,        // `bytes` holds the file
        Missing,     // no such name
        NotRegular,  // a link (when not followed), a folder, a FIFO, a device
        TooLarge,    // more than the cap
        Failed,      // a regular file the system would not let us read: `error`
    } status = Failed;
    int error = 0;
    QByteArray bytes;
};
RegularFile readRegularFile(const QString& path, qint64 cap, bool followLinks);

}  // namespace engine::io
