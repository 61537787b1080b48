// The chain of callers active where an error is raised.
//
// An error report lists every procedure from the one that raised the error
// outwards. By the time the handler sees the error the stack between the raise
// and the catch has unwound, so the chain is taken when the error object is
// built. Taking it must stay cheap, since some errors (a lock not obtained) are
// raised and retried many times a second: only the return addresses are copied
// (glibc's backtrace(), no allocation, no symbol lookup). Turning them into
// names and line numbers is left to whoever writes the report, and happens only
// for the few errors that are reported.
#pragma once

#include <cstddef>

namespace engine {

struct CallChain {
    static constexpr int kMaxFrames = 48;

    // The return addresses active in the caller of capture(), innermost first.
    static CallChain capture();

    void* frames[kMaxFrames] = {};
    int count = 0;
};

}  // namespace engine
