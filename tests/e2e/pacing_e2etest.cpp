#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// How live frames are paced: the display's swap where the driver offers it, a frame cap that
// sleeps, and captures at their own steady rate.

namespace {

int countOf(const std::string &text, const std::string &part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        count++;
    }
    return count;
}

// A one-second demo whose effect prints a line per frame drawn.
void writeCountingDemo(const DemoFolder &demo) {
    demo.engine("0:01",
                "addPlayerEffect('Counter', 'data/js/Counter.js');"
                "addPlayerScene(undefined, 'counting', 'Counter', '0:00', '0:10');");
    demo.effect("Counter", "this.run = function() { debugPrint('frame drawn'); };");
}

TEST(PacingEndToEnd, VsyncIsAskedForLiveUnlessSwitchedOff) {
    REQUIRE_DISPLAY();
    DemoFolder demo;
    writeCountingDemo(demo);
    const struct {
        std::vector<std::string> arguments;
        bool asked;
    } cases[] = {
        {{}, true},
        {{"--vsync", "off"}, false},
        {{"--vsync", "on"}, true},
        // A capture is never held to the display.
        {{"--capture", "frames", "--captureFps", "5"}, false},
    };
    for (const auto &c : cases) {
        std::vector<std::string> arguments = {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.arguments.empty() ? "live" : c.arguments[0] + " " + c.arguments[1]);
        DemoResult result = runDemo(demo.path(), arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(countOf(result.output, "\nVsync: "), 1) << result.output;
        EXPECT_EQ(result.output.find("\nVsync: off\n") == std::string::npos, c.asked) << result.output;
    }
}

// Unpaced, a second of this demo takes hundreds of frames; capped at 10 per second it takes
// about ten (the bound leaves room for the frames of the first and last moments only).
TEST(PacingEndToEnd, FrameCapHoldsLiveFramesDown) {
    REQUIRE_DISPLAY();
    DemoFolder demo;
    writeCountingDemo(demo);
    DemoResult result =
        runDemo(demo.path(),
                {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180", "--vsync", "off", "--fps", "10"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    int frames = countOf(result.output, "frame drawn");
    EXPECT_GE(frames, 1) << result.output;
    EXPECT_LE(frames, 13) << result.output;
}

}  // namespace
