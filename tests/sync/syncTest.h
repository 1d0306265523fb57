#ifndef VELMORA_SYNC_TEST_H
#define VELMORA_SYNC_TEST_H

// The start of every sync test: no tracks, no editor, not in tool mode, the demo clock on a fake
// tick source at the start, and a new temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/fakeClock.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"

class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        syncReset();
        setToolMode(0);
        setVerbose(0);
        soundReset();
        timerStart(-1);
        timerUpdate();
        directory = makeTempDir();
    }
    void TearDown() override {
        syncReset();
        setVerbose(0);
        soundReset();
    }
    // Demo time in seconds since the start.
    void setTime(double seconds) {
        fakeClock.set(100000 + static_cast<unsigned int>(std::lround(seconds * 1000)));
        timerUpdate();
    }

    FakeClock fakeClock{100000};
    std::string directory;
};

#endif
