// Lock kinds of a table and their byte offsets.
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
#pragma once

#include <sys/types.h>

namespace engine {

constexpr off_t kLockBase = off_t(1) << 40;
constexpr off_t kOpenLock = kLockBase + 0;
constexpr off_t kHeaderLock = kLockBase + 1;
constexpr off_t kIndexLock = kLockBase + 2;
constexpr off_t kRecordLockBase = kLockBase + 16;
constexpr off_t kFileLockLength = off_t(1) << 32;

}  // namespace engine
