// Lock kinds of a table, their byte offsets, and the one order they are taken in.
//
// Tables are shared by several workstations through one network folder, so every
// lock is an open-file-description lock (F_OFD_SETLK) on the table's DBF file:
// two objects of one process that open the same table conflict exactly as two
// workstations do, closing one descriptor never drops another's locks, and a
// process that dies loses its locks with its descriptors.
//
// The offsets lie far beyond any size a DBF file can reach (the record count is a
// 32-bit number), so a lock never covers data bytes and stays valid while the
// file grows. They are part of the file format: every program that shares these
// tables with us must lock the same bytes.
//
//   OFFSET                      SIZE      KIND
//   kLockBase + 0               1         open: shared by a shared open, exclusive
//                                         by an exclusive open; held until close
//   kLockBase + 1               1         header: exclusive while a process appends
//                                         (reads the count, writes the record and
//                                         the new count); held for microseconds
//   kLockBase + 2               1         index: shared while reading index pages,
//                                         exclusive while changing them
//   kRecordLockBase + n         1         record n (1-based), exclusive
//   kRecordLockBase             2^32      file lock, exclusive: covers every record
//                                         byte, so it conflicts with any other
//                                         holder's record locks and they with it
//
// The memo file of a table uses one lock of its own, on the .fpt file:
//   kHeaderLock                 1         exclusive while a process takes blocks
//                                         from the free-block pointer, so two
//                                         workstations never get the same block
//
// LOCK ORDER AND WAITS
//
// Two workstations that each hold one lock and wait for the other's never end
// unless every path takes the locks in one order. The order, first to last:
//
//   1. open lock            taken by the open, held until close
//   2. file lock, record    taken by the caller between operations (a save holds
//      locks                its records or whole tables while it writes them)
//   3. memo lock            taken while a memo's text gets its blocks, before the
//                           record that names them is written; nothing is taken
//                           under it
//   4. header lock          taken by an append around the count it reads and writes
//   5. index lock           taken under the header lock by the write of a record
//                           of a table with index files, or alone by a read or a
//                           change of the index files
//
// A lock is waited for only while the locks this thread holds all come earlier in
// the order; a lock of a later rank never waits for one of an earlier rank. A path
// that needs a lock out of that order only tries it, and on a refusal lets go of
// what it holds and starts again, or does without (an open tidies the tail of
// uncounted records under the header lock only when it gets it at once; an
// append that is refused the lock of its new record appends nothing). Locks of
// ranks 1 and 2 are only ever tried by the engine: who waits for them is the
// caller, with the patience (patience.h), holding no lock of a later rank.
//
// No wait is without an end. A lock of ranks 3 to 5 is waited for with the
// engine's patience (about a second; the index lock a few seconds, since an index
// may be being built), and then the operation raises the retryable lock error
// (KindLock, canRetry) naming the file; the error handler decides whether to ask
// again. Set NUMEROVA_LOCK_ORDER in the environment and a wait taken out of this
// order stops the process with a message naming the locks: the tests run so.
#pragma once

#include "fileio.h"

#include <QString>
#include <sys/types.h>

namespace engine {

constexpr off_t kLockBase = off_t(1) << 40;
constexpr off_t kOpenLock = kLockBase + 0;
constexpr off_t kHeaderLock = kLockBase + 1;
constexpr off_t kIndexLock = kLockBase + 2;
constexpr off_t kRecordLockBase = kLockBase + 16;
constexpr off_t kFileLockLength = off_t(1) << 32;

// The ranks of the order above that the engine waits for.
enum class LockRank { Memo = 3, Header = 4, Index = 5 };

namespace lockorder {
// What this thread holds of the locks it may wait for, by descriptor. Called
// when such a lock is granted (waited for or tried) and when it is let go.
void granted(LockRank rank, int fd);
void released(LockRank rank, int fd);
// Before a wait for `rank` on `fd`: with NUMEROVA_LOCK_ORDER set, stops the
// process when this thread holds a lock of that rank on another descriptor or
// one of a later rank.
void beforeWait(LockRank rank, int fd, const QString& fileName);
}  // namespace lockorder

// Takes a lock of `rank` ([start, start + length) of `fd`), asking again after
// each refusal until `patienceMs` have passed since the first: false then, and
// nothing taken. Any other failure of the lock call raises KindLock.
bool waitLock(int fd, LockRank rank, io::LockKind kind, off_t start, off_t length,
              const QString& fileName, int patienceMs);
// Tries it once, without waiting: for a lock needed out of the order.
bool tryLock(int fd, LockRank rank, io::LockKind kind, off_t start, off_t length,
             const QString& fileName);
// Lets it go.
void unlock(int fd, LockRank rank, off_t start, off_t length, const QString& fileName);

}  // namespace engine
