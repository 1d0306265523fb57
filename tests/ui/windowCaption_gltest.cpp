/*
 * Drives the engine timer from a fake tick counter and reads the real SDL caption back.
 * windowFollowClock, registered as a timer listener, appends time, demo length and frame rate to
 * the title only in verbose mode. Demo time 0 sits at tick 100000, so updateAt(ms) is that many
 * milliseconds into the demo.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/fakeClock.h"
#include "support/glWindow.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

namespace {

// The caption following the clock on a tick counter the test moves, in a real window whose caption
// SDL reports back.
class TimerCaptionTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        // When the base set-up has already ended the test, no listener is added and no title is
        // set.
        if (setUpEnded()) {
            return;
        }
        timerAddListener(windowFollowClock);
        windowSetTitle("Velmora");
    }
    void TearDown() override {
        timerRemoveListener(windowFollowClock);
        setVerbose(0);
        windowResetSettings();
    }
    void startAt(float length) {
        fakeClock.set(100000);
        timerStart(length);
        timerUpdate();
    }
    // Moves the counter to the demo time (in milliseconds since the start) and updates.
    void updateAt(unsigned int demoMilliseconds) {
        fakeClock.set(100000 + demoMilliseconds);
        timerUpdate();
    }
    static std::string caption() {
        char *title = NULL;
        SDL_WM_GetCaption(&title, NULL);
        // A NULL caption becomes the empty string, so no std::string is built from a null pointer.
        return title ? title : "";
    }
    FakeClock fakeClock{100000};
};

// 65 s into a 3:20 demo at 60 frames per second.
TEST_F(TimerCaptionTest, VerboseCaptionShowsTimeLengthAndFrameRate) {
    setVerbose(1);
    startAt(convertTimeToSeconds("3:20"));
    updateAt(64000);
    // Sixty updates in integer steps of frame * 1000 / 60 span 64000 to 65000 ms, so the caption
    // reads 1:05 at 60 FPS.
    for (int frame = 1; frame <= 60; frame++) {
        updateAt(64000 + frame * 1000 / 60);
    }
    EXPECT_EQ(caption(), "Velmora - Time: 1:05/3:20 FPS: 60");
}

TEST_F(TimerCaptionTest, CaptionIsNeverChangedWithoutVerbose) {
    startAt(200);
    for (int frame = 0; frame <= 120; frame++) {
        updateAt(64000 + frame * 1000 / 60);
    }
    EXPECT_EQ(caption(), "Velmora");
}

TEST_F(TimerCaptionTest, PausedCaptionKeepsItsLastValues) {
    setVerbose(1);
    startAt(200);
    for (int frame = 0; frame <= 60; frame++) {
        updateAt(10000 + frame * 1000 / 30);
    }
    EXPECT_EQ(caption(), "Velmora - Time: 0:12/3:20 FPS: 30");
    // Capturing stdout keeps the pause message out of the test output.
    testing::internal::CaptureStdout();
    timerPause();
    testing::internal::GetCapturedStdout();
    // A further minute of updates, 100 ms apart, while paused leaves the caption as it stood at
    // 0:12.
    for (int frame = 0; frame <= 600; frame++) {
        updateAt(12000 + frame * 100);
    }
    EXPECT_EQ(caption(), "Velmora - Time: 0:12/3:20 FPS: 30");
}

TEST_F(TimerCaptionTest, BackwardSeekShowsNoNegativeFrameRate) {
    setVerbose(1);
    startAt(200);
    for (int frame = 0; frame <= 60; frame++) {
        updateAt(30000 + frame * 1000 / 60);
    }
    // The updates have reached demo second 31. Seeking 20 s back and running one more second gives
    // 0:12, and the frame rate stays 60 rather than going negative.
    timerSeek(-20);
    for (int frame = 1; frame <= 60; frame++) {
        updateAt(31000 + frame * 1000 / 60);
    }
    EXPECT_EQ(caption(), "Velmora - Time: 0:12/3:20 FPS: 60");
}

// A script's title stays in front of the clock's text.
TEST_F(TimerCaptionTest, NewTitleIsFollowedByTheNextMeasurement) {
    setVerbose(1);
    startAt(200);
    updateAt(5000);
    // The new title shows alone at once, and the suffix comes back with the next measurement.
    windowSetTitle("Second part");
    EXPECT_EQ(caption(), "Second part");
    for (int frame = 1; frame <= 30; frame++) {
        updateAt(5000 + frame * 1000 / 30);
    }
    EXPECT_EQ(caption(), "Second part - Time: 0:06/3:20 FPS: 30");
}

}  // namespace
