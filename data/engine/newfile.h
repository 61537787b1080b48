// Making a file in a folder that others can write.
//
// The program folder is shared by a group: any member may put a link, a FIFO or a
// folder under any name there at any moment, between two calls of ours included.
// So a file the programs make there is made one way only:
//
//   - the folder is opened once, its last name not followed (`Folder`), and every
//     later step names files relative to that descriptor;
//   - the file is created O_CREAT|O_EXCL|O_NOFOLLOW in it (`NewFile`), written only
//     through its own descriptor and given its mode with fchmod;
//   - it takes its final name with renameat between the folder's descriptor and
//     itself, and the final name is then confirmed to hold that very file (device
//     and inode): when it does not, someone swapped the temporary for something
//     else in between, the name is removed as a link and the operation fails
//     naming the file.
//
// Nothing made this way is reopened, tested, chmod'ed or removed by name. A library
// that insists on opening a name is given `NewFile::procPath()`, which the kernel
// resolves to the open file itself, whatever the folder's names hold meanwhile.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <sys/stat.h>
#include <sys/types.h>

namespace engine::io {

// What a name in a held folder is, looked at without following it.
enum class NameKind { Missing, Regular, Link, Folder, Other, Failed };
NameKind kindOf(int folderFd, const QString& name, struct stat* st = nullptr);

class Folder {
public:
    Folder() = default;
    // Opens `path` as a folder; a link under its last name is refused (ELOOP or
    // ENOTDIR in error()).
    explicit Folder(const QString& path);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    const QString& path() const { return path_; }
    QString pathOf(const QString& name) const;
    NameKind kindOf(const QString& name, struct stat* st = nullptr) const { return io::kindOf(fd_, name, st); }
    // Gives the descriptor up to the caller, who closes it.
    int release();

    // The names in the folder, read through its descriptor.
    QStringList names() const;
    // Removes the temporaries of writers that died: the names matching `pattern`
    // that are regular files of one name whose claim (NewFile::claim) nobody
    // holds, each removed only while its name still holds the file claimed. A
    // link, FIFO or folder under such a name is neither opened through nor removed.
    void removeAbandoned(const QRegularExpression& pattern) const;

private:
    int fd_ = -1;
    int error_ = 0;
    QString path_;
};

class NewFile {
public:
    NewFile() = default;
    // Creates `name` in the folder; nothing may be there. The mode is what the
    // umask leaves of 0666, made the group's too in a folder shared by a group.
    static NewFile create(const Folder& folder, const QString& name);
    // The same, the file keeping the folder's own descriptor rather than a second
    // one (for a caller short of descriptors).
    static NewFile create(Folder&& folder, const QString& name);
    // Creates a file of its own under a name nobody uses yet: `prefix`, 16 random
    // hexadecimal digits, then `suffix` (".numerova-<hex>.pdf").
    static NewFile temporary(const Folder& folder, const QString& prefix, const QString& suffix);
    // Creates `name`, a fixed name of the program's own scratch use (a run cut
    // short leaves it for the next run to clear): a regular file left there is
    // removed first, as a name; a link, FIFO or folder there is nobody's file of
    // ours and is left alone, the result failing with EEXIST.
    static NewFile createScratch(const Folder& folder, const QString& name);
    static NewFile createScratch(Folder&& folder, const QString& name);
    // Takes over the regular file an earlier run made under `name` and left there
    // to be placed (a swap cut short), so that it is placed as one made here. A
    // link, FIFO or folder there, or a file with a second name, is not taken
    // (error() ELOOP, EISDIR/ENXIO, EMLINK; ENOENT when there is nothing).
    static NewFile adopt(const Folder& folder, const QString& name);

    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    // Closes the file; a file that never took its final name is removed, when its
    // name still holds it.
    ~NewFile();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }
    const QString& name() const { return name_; }
    // Why a creation failed, in Spanish and naming the file: what lies under its
    // name when it was not free (a link, a folder...), else the system's reason.
    QString failure() const;
    QString path() const;
    // "/proc/self/fd/N": for a library that opens by name, the file itself.
    QString procPath() const;

    // Writes all of `bytes` at the current offset; false with error() set.
    bool write(const QByteArray& bytes);
    bool write(const char* data, qint64 size);
    // Gives the file the mode of the regular file under `target` in the folder
    // (a new file's mode when there is none), the group's share in a group folder.
    void takeModeOf(const QString& target);

    // Syncs the file and renames it over `target` (its mode taken from what it
    // replaces), then confirms `target` holds it. False with a Spanish reason
    // naming the file in *why; the temporary is removed then.
    bool replace(const QString& target, QString* why);
    // The same, the mode taken from the regular file `modeFrom` (the file replaced
    // under another case of its name).
    bool replace(const QString& target, const QString& modeFrom, QString* why);
    // The same, but `target` must be free: a file or link there is left alone and
    // the result is false with errno EEXIST.
    bool publish(const QString& target, QString* why);
    // Syncs and keeps the file under the name it was created with (a file made
    // under its final name from the start).
    bool keep(QString* why);

    // A temporary as `temporary` makes it, with its claim taken: another
    // workstation's clean-up may remove a new file between its creation and its
    // claim (it removes the name before it lets the claim go), so once the claim
    // is ours the name either still holds this file or the file is made again.
    // Not open when it could not be made; error() EBUSY when its name was taken
    // from it every time.
    static NewFile claimedTemporary(const Folder& folder, const QString& prefix, const QString& suffix);
    // Takes the claim a writer holds on its temporary from its creation until it
    // takes its final name or is removed, so that another workstation's clean-up
    // (Folder::removeAbandoned) leaves it alone; false when another holds it.
    bool claim();

    // Closes the descriptor without removing anything: the file stays under
    // whatever name it has.
    void release();
    // Removes the file's name, when that name still holds it, and closes it (a
    // scratch file or marker whose work is done).
    void discard();
    // A second descriptor of the file, for an object that keeps writing it after
    // it took its name; -1 with error() set when the system gives none.
    int duplicate();

private:
    bool finish(const QString& target, const QString& modeFrom, bool replacing, QString* why);
    static NewFile createIn(int folderFd, const Folder& folder, const QString& name);
    bool sameFile(const struct stat& st) const;
    void removeOwnName();

    int folderFd_ = -1;  // a duplicate of the folder's: the file may outlive the Folder
    QString folderPath_;
    int fd_ = -1;
    int error_ = 0;
    QString name_;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool placed_ = false;
};

// Removes the folder `path` (made by this program, on the way out of a failure or
// as a leftover of its own) and everything in it, through descriptors: a link
// met anywhere, the folder's own name included, is removed as a link and never
// entered, so whatever it points at is left as it is. True when nothing is left
// under the name.
bool removeTree(const QString& path);

}  // namespace engine::io
