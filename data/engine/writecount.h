// A count of the record writes made in this process.
//
// A handler of the user interface that fails half-way has already changed what
// it wrote before the failure. Running the whole handler again on Retry would
// make those changes twice (a second account, a count raised twice), so the
// handler's runner looks at this count: it offers Retry only for a handler that
// wrote nothing yet. An operation that fails retries on its own, at the point of
// failure (a lock wait), which is always safe.
#pragma once

#include <QtGlobal>

namespace engine {

// Called by the table for every change of a record's bytes that reached the file.
void countWrite();
// Writes counted so far in this process.
quint64 writesDone();

}  // namespace engine
