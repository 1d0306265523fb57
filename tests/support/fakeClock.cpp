#include "support/fakeClock.h"

#include <cassert>

#include "system/timer/timer.h"

// The tick source is a plain function, so the counter is one for the process: clocks do not nest.
struct FakeTicks {
    bool installed = false;
    unsigned int now = 0;
};

static FakeTicks fakeTicks;

static unsigned int readFakeTicks() { return fakeTicks.now; }

FakeClock::FakeClock(unsigned int startTicks) {
    assert(!fakeTicks.installed);
    fakeTicks.installed = true;
    fakeTicks.now = startTicks;
    timerSetTickSource(readFakeTicks);
    timerReset();
}

FakeClock::~FakeClock() {
    timerSetTickSource(NULL);
    timerReset();
    fakeTicks.installed = false;
}

void FakeClock::set(unsigned int ticks) { fakeTicks.now = ticks; }

void FakeClock::advance(unsigned int milliseconds) { fakeTicks.now += milliseconds; }

unsigned int FakeClock::ticks() const { return fakeTicks.now; }
