/*
 * Keeps the process-wide lock patience limits and a Patience that pauses with doubling sleeps
 * until its time limit runs out.
 */
#include "patience.h"

#include <algorithm>
#include <unistd.h>

namespace engine {

namespace {
int g_lockPatienceMs = 1000;
int g_indexLockPatienceMs = 5000;
}

Patience::Patience(int limitMs, int firstPauseUs, int maxPauseUs)
    : limitMs_(limitMs), pauseUs_(firstPauseUs), maxPauseUs_(maxPauseUs) {}

bool Patience::pause() {
    if (!clock_.isValid()) clock_.start();
    // The clock starts at the first pause, so the limit counts from the first refusal; each pause
    // doubles up to maxPauseUs_.
    if (clock_.elapsed() >= limitMs_) return false;
    ::usleep(useconds_t(pauseUs_));
    pauseUs_ = std::min(pauseUs_ * 2, maxPauseUs_);
    return true;
}

Patience lockPatience() { return Patience(g_lockPatienceMs, 20000); }

void setLockPatience(int ms) { g_lockPatienceMs = ms; }

int lockPatienceMs() { return g_lockPatienceMs; }

int indexLockPatienceMs() { return g_indexLockPatienceMs; }

void setIndexLockPatience(int ms) { g_indexLockPatienceMs = ms; }

}  // namespace engine
