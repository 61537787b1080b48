// Another workstation holding one lock byte of a table for as long as a test
// says: an OFD lock on a descriptor of its own, which conflicts with this
// process's tables exactly as another process's lock would.
#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

namespace testsupport {

class LockHolder {
public:
    LockHolder() = default;
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder() { release(); }

    // Takes the byte at `offset` of the file exclusively, at once; false when refused.
    bool hold(const QString& path, off_t offset) {
        release();
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = offset;
        fl.l_len = 1;
        if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
        release();
        return false;
    }
    void release() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool holding() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace testsupport
