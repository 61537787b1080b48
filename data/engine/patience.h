// Waiting out a lock another workstation holds for a moment: the caller asks
// again after each pause until the patience runs out, and then reports the lock
// instead of waiting for it.
#pragma once

#include <QElapsedTimer>

namespace engine {

class Patience {
public:
    // limitMs: how long the asking may go on, from the first refusal. The pauses
    // start at firstPauseUs and double up to maxPauseUs (equal values: a steady
    // pace).
    Patience(int limitMs, int firstPauseUs, int maxPauseUs);
    explicit Patience(int limitMs, int pauseUs) : Patience(limitMs, pauseUs, pauseUs) {}

    // After a refusal: false once the patience has run out, otherwise pauses and
    // answers true (ask again).
    bool pause();

private:
    int limitMs_;
    int pauseUs_;
    int maxPauseUs_;
    QElapsedTimer clock_;
};

// The patience with what another workstation holds for a moment (a record being
// written, an index being built): 1000 ms at a steady pace unless set otherwise
// (tests shorten it). A hold that outlasts it is told to the user.
Patience lockPatience();
void setLockPatience(int ms);
int lockPatienceMs();
// The patience with an index held by another workstation, which may be building
// it: 5000 ms unless set otherwise (tests shorten it).
int indexLockPatienceMs();
void setIndexLockPatience(int ms);

}  // namespace engine
