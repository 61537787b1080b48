/*
 * Wraps file-range locks with a per-thread record of which lock ranks are held on which
 * descriptors. Taking or releasing a lock updates that record on every call. An order check,
 * enabled by an environment variable, aborts the process if a thread waits for a lock while
 * holding one of equal or higher rank on another descriptor. So locks must be taken in rising rank
 * order, and a held lock may be asked for again freely.
 */
#include "locks.h"

#include "patience.h"

#include <QtGlobal>
#include <vector>

namespace engine {

namespace {

// One held lock, identified by its rank and descriptor; the byte range is not recorded.
struct HeldLock {
    LockRank rank;
    int fd;
};

// OFD locks do not nest: taking a byte held already changes nothing, and one
// release lets it go. So what a thread holds is a set.
thread_local std::vector<HeldLock> t_held;

// The environment is read once per process, so setting the variable later has no effect.
bool checking() {
    static const bool on = qEnvironmentVariableIsSet("NUMEROVA_LOCK_ORDER");
    return on;
}

const char* rankName(LockRank rank) {
    switch (rank) {
        case LockRank::Memo: return "memo";
        case LockRank::Header: return "header";
        case LockRank::Index: return "index";
    }
    return "?";
}

}  // namespace

namespace lockorder {

// Recording a lock already held does nothing, since the set holds each rank and descriptor pair at
// most once.
void granted(LockRank rank, int fd) {
    for (const HeldLock& h : t_held)
        if (h.rank == rank && h.fd == fd) return;
    t_held.push_back({rank, fd});
}

// Releasing a pair that is not held does nothing.
void released(LockRank rank, int fd) {
    for (auto it = t_held.begin(); it != t_held.end(); ++it)
        if (it->rank == rank && it->fd == fd) {
            t_held.erase(it);
            return;
        }
}

// Records are kept even when the check is off; only the abort depends on it.
void beforeWait(LockRank rank, int fd, const QString& fileName) {
    if (!checking()) return;
    for (const HeldLock& h : t_held) {
        // Asking again for a lock already held is never an order break.
        if (h.rank == rank && h.fd == fd) continue;
        if (int(h.rank) >= int(rank))
            qFatal("Lock order broken: a wait for the %s lock of %s (descriptor %d) while this "
                   "thread holds the %s lock of descriptor %d",
                   rankName(rank), qPrintable(fileName), fd, rankName(h.rank), h.fd);
    }
}

}  // namespace lockorder

bool waitLock(int fd, LockRank rank, io::LockKind kind, off_t start, off_t length,
              const QString& fileName, int patienceMs) {
    lockorder::beforeWait(rank, fd, fileName);
    // The holder keeps these locks for moments: ask again soon, then less often.
    Patience patience(patienceMs, 20, 2000);
    // Each refused attempt pauses for longer. Once the patience runs out, the function returns
    // false without recording anything.
    while (!io::tryLock(fd, kind, start, length, fileName))
        if (!patience.pause()) return false;
    lockorder::granted(rank, fd);
    return true;
}

bool tryLock(int fd, LockRank rank, io::LockKind kind, off_t start, off_t length,
             const QString& fileName) {
    // A single attempt that never waits, so no order check is made.
    if (!io::tryLock(fd, kind, start, length, fileName)) return false;
    lockorder::granted(rank, fd);
    return true;
}

void unlock(int fd, LockRank rank, off_t start, off_t length, const QString& fileName) {
    // The record is dropped before the unlock, whatever the unlock's result.
    lockorder::released(rank, fd);
    io::tryLock(fd, io::LockKind::Unlock, start, length, fileName);
}

}  // namespace engine
