#include "callchain.h"

#include <execinfo.h>

namespace engine {

// Not inlined, so that the frame it drops is always its own.
__attribute__((noinline)) CallChain CallChain::capture() {
    CallChain chain;
    void* raw[kMaxFrames + 1];
    int n = backtrace(raw, kMaxFrames + 1);
    for (int i = 1; i < n; ++i) chain.frames[chain.count++] = raw[i];
    return chain;
}

}  // namespace engine
