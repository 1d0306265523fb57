/*
 * Runs the demo as a child process on small generated demos and checks its exit status and printed
 * lines while the window and display are set up. makeEmptyDemo builds a demo folder whose script
 * only applies settings. runDemo and runDemoOnce return a DemoResult when the run ends, while
 * DemoProcess keeps the process running so a test can wait for lines and send keys before
 * finish(). Bad resolutions and displays that cannot open must end with status 1 and one error
 * line; refused script sizes and Escape must end with status 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// A demo of no scenes; its settings, if any, as the body of processDemoScript.
static std::string makeEmptyDemo(const std::string &settings = "") {
    DemoFolder demo;
    // The settings string is placed inside the braces of processDemoScript, so it must be
    // statements, such as "setPlaylistLength('N/A');"; processPlayer is left empty.
    demo.engine("function processDemoScript() {" + settings + "}\nfunction processPlayer() {}\n");
    return demo.path();
}

// One refused --resolution: name labels the test, arguments go to the demo, and message is a part
// the output must contain.
struct BadDimensionCase {
    const char *name;
    std::vector<std::string> arguments;
    const char *message;
};

// Keeps test listings free of the case's bytes, which change from build to build.
void PrintTo(const BadDimensionCase &c, std::ostream *out) { *out << c.name; }

class WindowDimensionE2eTest : public ::testing::TestWithParam<BadDimensionCase> {};

TEST_P(WindowDimensionE2eTest, StopsNamingTheConditionWithAStatusNotASignal) {
    const BadDimensionCase &c = GetParam();
    DemoResult result = runDemo(makeEmptyDemo(), c.arguments, 30, {"SDL_AUDIODRIVER=dummy"});
    // A hang would show as timedOut rather than as the status checked next.
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    // No "Screen area:" line means the run stopped before working out the screen area, which the
    // window test below sees only once a window is set up.
    EXPECT_EQ(result.output.find("Screen area:"), std::string::npos) << result.output;
}

// Each case's name becomes its test name through the lambda. 0x600 and 800x0 each break the
// 1-to-9999 rule on one side, and the verbose case shows that --verbose does not change the
// refusal.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, WindowDimensionE2eTest,
    ::testing::Values(
        BadDimensionCase{"ZeroWidth",
                         {"--resolution", "0x600", "--noMenu"},
                         "ERROR: Resolution '0x600' is not <WIDTH>x<HEIGHT>, each a whole number from 1 to 9999"},
        BadDimensionCase{"ZeroHeight", {"--resolution", "800x0", "--noMenu"}, "ERROR: Resolution '800x0' is not"},
        BadDimensionCase{"ZeroWidthVerbose",
                         {"--resolution", "0x600", "--noMenu", "--verbose"},
                         "ERROR: Resolution '0x600' is not"}),
    [](const ::testing::TestParamInfo<BadDimensionCase> &info) { return info.param.name; });

// A size a script gives that the canvas cannot have is refused with a warning; the demo runs.
TEST(WindowE2e, ScriptScreenDimensionOfZeroIsRefusedAndTheDemoRuns) {
    REQUIRE_DISPLAY();
    DemoFolder demo;
    // '0:00.2' gives the demo a short length so it ends by itself; the two calls break the rule on
    // height and then on width.
    demo.engine("function processDemoScript() { setPlaylistLength('0:00.2'); setScreenDimensions(640, 0);\n"
                "  setScreenDimensions(-5, 10); }\nfunction processPlayer() {}\n");
    DemoResult result =
        runDemo(demo.path(), {"--resolution", "640x480", "--noMenu", "--verbose"}, 30, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Both refusals keep 1280x720, the size the demo has when the script sets none.
    EXPECT_NE(result.output.find("WARNING: Screen dimensions 640x0 refused: both must be above 0, keeping 1280x720"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("WARNING: Screen dimensions -5x10 refused"), std::string::npos) << result.output;
    // The newlines around the text make it match a whole line, not part of a longer one.
    EXPECT_NE(result.output.find("\nScreen dimensions: 1280x720\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("System deinitialized successfully"), std::string::npos) << result.output;
}

TEST(WindowE2e, OpensTheLetterboxedWindowAndEscapeQuits) {
    REQUIRE_DISPLAY();
    // Without an end, so that Escape is what ends it, however fast it starts.
    DemoProcess demo(makeEmptyDemo("setPlaylistLength('N/A');"),
                     {"--resolution", "800x600", "--noMenu", "--verbose"}, {"SDL_AUDIODRIVER=dummy"});
    // With an 800x600 window and a 1280x720 screen (aspect 1.78), the screen is scaled to 800 wide
    // and 800 / 1.78 = 450 high, and the 150 spare rows split into 75 above and 75 below, hence
    // y:75.
    ASSERT_TRUE(demo.waitForOutput("Screen area: x:0, y:75, w:800, h:450")) << demo.output();
    // Escape is sent only after this later start-up line, so the key reaches a window that has got
    // this far rather than one still being set up.
    ASSERT_TRUE(demo.waitForOutput("Checking for required OpenGL extensions")) << demo.output();
    EXPECT_TRUE(demo.sendKeys("Escape"));
    DemoResult result = demo.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Exactly one exit message: the single key press ends the run once.
    EXPECT_EQ(countOccurrences(result.output, "User requested exit."), 1) << result.output;
    for (const char *line : {"Window dimensions: 800x600", "Screen dimensions: 1280x720", "Screen aspect: 1.78",
                             "Deinitializing window"}) {
        EXPECT_NE(result.output.find(std::string("\n") + line + "\n"), std::string::npos) << line;
    }
}

// One display that cannot open: environment is added to the child's, and errorLine must be the
// whole output when --verbose is absent.
struct DisplayErrorCase {
    const char *name;
    std::vector<std::string> environment;
    std::vector<std::string> arguments;
    const char *errorLine;
};

void PrintTo(const DisplayErrorCase &c, std::ostream *out) { *out << c.name; }

class DisplayErrorE2eTest : public ::testing::TestWithParam<DisplayErrorCase> {};

// The window cannot open: one error line with SDL's reason, shown without --verbose, and status 1.
TEST_P(DisplayErrorE2eTest, SaysWhatFailedAndWhyAndExitsWithOne) {
    const DisplayErrorCase &c = GetParam();
    // A copy, so adding the audio driver leaves the shared case untouched.
    std::vector<std::string> environment = c.environment;
    environment.push_back("SDL_AUDIODRIVER=dummy");
    // runDemoOnce starts the demo a single time, whereas runDemo starts it again on this display
    // failure, as the last test counts.
    DemoResult result = runDemoOnce(makeEmptyDemo(), c.arguments, 30, environment);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    // An exact match: nothing but the error line may be printed without --verbose.
    EXPECT_EQ(result.output, std::string(c.errorLine) + "\n");

    std::vector<std::string> verbose = c.arguments;
    verbose.push_back("--verbose");
    result = runDemoOnce(makeEmptyDemo(), verbose, 30, environment);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    // In verbose mode the error follows a line ending in ": ", start-up goes no further, and there
    // is still only one ERROR line.
    EXPECT_NE(result.output.find(std::string(": \n") + c.errorLine + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Extension and remaining initializations started."), std::string::npos)
        << result.output;
    EXPECT_EQ(countOccurrences(result.output, "ERROR: "), 1) << result.output;
}

// The fullscreen case gives no resolution, so its message names the 1280x720 default mode.
INSTANTIATE_TEST_SUITE_P(
    Displays, DisplayErrorE2eTest,
    ::testing::Values(
        DisplayErrorCase{"NoSuchDisplay",
                         {"DISPLAY=:987", "SDL_VIDEODRIVER=x11"},
                         {"--noMenu", "--muteSound"},
                         "ERROR: Cannot open the window: video initialization failed: No available video device"},
        DisplayErrorCase{"DriverWithoutOpenGl",
                         {"SDL_VIDEODRIVER=dummy"},
                         {"--noMenu", "--muteSound", "--resolution", "640x360"},
                         "ERROR: Cannot open the window: no 640x360 windowed OpenGL video mode: OpenGL not available"},
        DisplayErrorCase{"DriverWithoutOpenGlFullscreen",
                         {"SDL_VIDEODRIVER=dummy"},
                         {"--noMenu", "--muteSound", "--fullscreen", "1"},
                         "ERROR: Cannot open the window: no 1280x720 fullscreen OpenGL video mode: OpenGL not "
                         "available"}),
    [](const ::testing::TestParamInfo<DisplayErrorCase> &info) { return info.param.name; });

// The harness gives a display that never answers its three starts, and then reports the failure.
TEST(WindowE2e, DisplayThatNeverAnswersStillFailsAfterThreeStarts) {
    // This uses the same display as the NoSuchDisplay case, but through runDemo, which starts the
    // demo again while the display keeps failing.
    DemoResult result = runDemo(makeEmptyDemo(), {"--noMenu", "--muteSound"}, 30,
                                {"DISPLAY=:987", "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"});
    // starts counts the launches; it must reach DISPLAY_TRIES, and the output must still be a
    // single error line.
    EXPECT_EQ(result.starts, DISPLAY_TRIES);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_EQ(result.output,
              "ERROR: Cannot open the window: video initialization failed: No available video device\n");
}
