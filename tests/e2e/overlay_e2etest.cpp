/*
 * Runs the real program on a demo whose effect throws, and reads window pixels to find the error
 * panel and the status overlay. OverlayDemo writes an endless demo with a blue clear colour and an
 * effect that can be rewritten so it stops throwing. isClearColour samples one pixel until it
 * shows the wanted state or gives up. The tool-mode test finds the panel, toggles F1 twice, then
 * rewrites the effect and waits for the panel to go. The other test checks that both spots stay
 * blue without --tool.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// The overlays in the real program's window: an effect's error on the bottom panel in tool mode,
// gone once the effect file is fixed; F1 shows the status at the top left; nothing without --tool.

namespace {

// These must agree with the "640x360" that arguments passes, since every pixel position is
// computed from them.
const int WIDTH = 640;
const int HEIGHT = 360;

// 'N/A' as the playlist length keeps the demo running until Escape. The clear colour (0, 0, 1, 1)
// is the pure blue that isClearColour looks for.
struct OverlayDemo : DemoFolder {
    OverlayDemo() {
        engine("function processDemoScript() { setPlaylistLength('N/A'); setClearColor(0, 0, 1, 1); }\n"
               "function processPlayer() { addPlayerEffect('Broken', 'data/js/Broken.js');"
               " addPlayerScene(undefined, 'broken', 'Broken', '0:00', '#9:00'); }\n");
        writeEffect(true);
    }
    // The said flag makes the effect print only once per instance, so the test can wait for the
    // "well" line to know the rewritten file runs. With throws set, run raises an error on every
    // frame.
    void writeEffect(bool throws) {
        effect("Broken",
               std::string("this.run = function() { if (!this.said) { this.said = true;"
                           " debugPrint('broken runs ") +
                   (throws ? "badly" : "well") + "'); }" + (throws ? " throw new Error('broken on purpose');" : "") +
                   " };");
    }
};

// Tool mode takes --tool in place of --verbose, not in addition to it.
std::vector<std::string> arguments(bool tool) {
    std::vector<std::string> list = {"--noMenu", "--muteSound", "--resolution", "640x360"};
    list.push_back(tool ? "--tool" : "--verbose");
    return list;
}

// Whether the pixel (from the window's top-left) is the clear colour, once the next frames are up.
bool isClearColour(DemoProcess &process, int x, int y, bool expected) {
    // Samples up to 40 times and returns expected at the first sample that matches it, else
    // !expected. So EXPECT_TRUE and EXPECT_FALSE on the result both mean that the wanted state
    // showed up in time.
    int rgb[3] = {-1, -1, -1};
    for (int tries = 0; tries < 40; tries++) {
        // Within 8 of pure blue in each channel: (3, 5, 250) counts as the clear colour, while
        // (10, 0, 255) does not.
        if (process.windowPixel(x, y, rgb) && ((rgb[0] < 8 && rgb[1] < 8 && rgb[2] > 247) == expected))
            return expected;
        process.waitForOutput("\n\n\n", 0.05);
    }
    return !expected;
}

TEST(OverlayEndToEnd, ErrorPanelAndStatusInToolModeClearedByAFixedEffect) {
    REQUIRE_DISPLAY();
    OverlayDemo demo;
    DemoProcess process(demo.path(), arguments(true));
    ASSERT_TRUE(process.waitForOutput("broken on purpose")) << process.output();
    // (2, 357) lies three pixels above the bottom edge, inside where the panel is drawn.
    EXPECT_FALSE(isClearColour(process, 2, HEIGHT - 3, false)) << "no error panel at the bottom";
    EXPECT_TRUE(isClearColour(process, WIDTH / 2, HEIGHT / 2, true)) << "the frame above the panel changed";
    EXPECT_TRUE(isClearColour(process, 2, 2, true)) << "status shown before F1";

    // The first F1 shows the status and the second hides it again.
    ASSERT_TRUE(process.sendKeys("F1"));
    EXPECT_FALSE(isClearColour(process, 2, 2, false)) << "no status after F1";
    ASSERT_TRUE(process.sendKeys("F1"));
    EXPECT_TRUE(isClearColour(process, 2, 2, true)) << "status still shown after the second F1";

    demo.writeEffect(false);
    ASSERT_TRUE(process.waitForOutput("broken runs well")) << process.output();
    EXPECT_TRUE(isClearColour(process, 2, HEIGHT - 3, true)) << "the panel stayed after the fix";
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

TEST(OverlayEndToEnd, NothingIsDrawnWithoutToolMode) {
    REQUIRE_DISPLAY();
    OverlayDemo demo;
    DemoProcess process(demo.path(), arguments(false));
    ASSERT_TRUE(process.waitForOutput("broken on purpose")) << process.output();
    ASSERT_TRUE(process.sendKeys("F1"));
    // Five pauses after F1 give a status that was wrongly turned on time to be drawn.
    for (int i = 0; i < 5; i++)
        process.waitForOutput("\n\n\n", 0.1);
    EXPECT_TRUE(isClearColour(process, 2, HEIGHT - 3, true)) << "a panel outside tool mode";
    EXPECT_TRUE(isClearColour(process, 2, 2, true)) << "a status outside tool mode";
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

}  // namespace
