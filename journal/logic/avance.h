// How far a long operation on the data has got, for the window that shows it
// working (recalculation, renumbering, reorganisation, the migration).
#pragma once

#include <QtGlobal>
#include <functional>

namespace journal {

// `hecho` of `total` steps of the whole operation. Called on the operation's own
// thread between its parts and every few thousand records within them, so that
// a window can repaint; it must start no other work on the same data. Empty:
// nobody is told.
using Avance = std::function<void(qint64 hecho, qint64 total)>;

// How many records a loop goes through between two calls.
constexpr qint64 kCadaAvance = 2048;

}  // namespace journal
