/*
 * Checks two things, with the overlay and the player reset before and after each test: which LOG
 * lines become panel errors, and that each change to the panels makes the player draw a frame. The
 * first test gives each log line its own cleared panel and throws its printed output away, so only
 * the panel's count is compared. The second resets the player before each change, so a forced draw
 * seen afterwards can only have come from that change.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/ui/overlay/overlay.h"

// Which log lines reach the error panel, and that whatever changes the panels is shown on a
// paused demo.

namespace {

class OverlayPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        playerReset();
        overlayReset();
        overlayInit();
    }
    void TearDown() override {
        overlayReset();
        playerReset();
    }
};

struct SinkCase {
    int level;
    const char *text;
    bool shown;
};

TEST_F(OverlayPanelTest, EveryLineThatSaysErrorReachesThePanelWhateverItsLevel) {
    // Two texts hold the upper-case ERROR yet differ: the one that starts with it is shown, the
    // one with it late in the line is not. Lower-case error never counts, and a LEVEL_ERROR line
    // is shown whatever it says.
    const SinkCase cases[] = {
        {LEVEL_ERROR, "Loading of 3DS file 'data/models/gone.3ds' failed.", true},
        {LEVEL_PLAIN, "ERROR! Failed to compile shader 'glow/data/shaders/glow.fs', log: 0:3(1): error: x", true},
        {LEVEL_WARNING, "ERROR in a warning is still an error", true},
        {LEVEL_PLAIN, "Shader 'glow' (3) compiled! type:'2', log: no ERROR here", false},
        {LEVEL_WARNING, "Couldn't find file 'data/gfx/gone.png'!", false},
        {LEVEL_INFO, "error, in lower case, is no error line", false},
    };
    for (const SinkCase &c : cases) {
        overlayClearErrors();
        // The output is captured and discarded only to keep the test log quiet; the panel count is
        // what is checked.
        testing::internal::CaptureStdout();
        LOG(c.level, "%s", c.text);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(overlayGetErrorCount(), c.shown ? 1 : 0) << c.text;
    }
}

TEST_F(OverlayPanelTest, NewErrorsAndTheStatusAskForAFrame) {
    const std::vector<std::pair<const char *, void (*)()>> changes = {
        {"an error", [] { overlayAddError("broken"); }},
        {"the same error again", [] { overlayAddError("broken"); }},
        {"the status shown", [] { overlayToggleStatus(); }},
        {"the status hidden", [] { overlayToggleStatus(); }},
    };
    for (const auto &change : changes) {
        // playerReset clears the forced-draw flag, as the ASSERT confirms, so a repeated error and
        // a status being hidden must each ask for a frame on their own.
        playerReset();
        ASSERT_EQ(isPlayerForcedDraw(), 0);
        change.second();
        EXPECT_EQ(isPlayerForcedDraw(), 1) << change.first;
    }
}

}  // namespace
