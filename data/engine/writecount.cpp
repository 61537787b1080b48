/*
 * Keeps one process-wide write count, raised and read atomically without ordering other memory.
 */
#include "writecount.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<quint64> g_writes{0};
}

void countWrite() { g_writes.fetch_add(1, std::memory_order_relaxed); }

quint64 writesDone() { return g_writes.load(std::memory_order_relaxed); }

}  // namespace engine
