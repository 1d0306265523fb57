/*
 * Runs the built program against small demo folders made on the fly and checks its exit status,
 * its captured output and the demo times in its log lines. Tests that only parse switches run
 * without a display and expect nothing but the usage or help text. The others need a display and
 * check the order of log lines, timing read from location lines, refused switch values, the limit
 * on compiled script texts and how script errors are reported. makeDemo builds each folder and
 * runDemo runs it, while positions, expectInOrder and demoTimeOf read what came out.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

namespace {

// No --tool here, so these runs end by themselves once the demo's length has passed.
const std::vector<std::string> quietRun = {"--noMenu", "--verbose", "--muteSound"};

// A demo folder whose engine.js has the given body.
std::string makeDemo(const std::string &engineScript) {
    // Only the folder's path leaves this function, and every test passes that path to runDemo.
    DemoFolder demo;
    demo.engine(engineScript);
    return demo.path();
}

// With no playlist length set, the tests expect this demo to end as soon as it starts.
const char *const emptyDemo = "function processDemoScript() {}\n"
                              "function processPlayer() {}\n";

// One second long, so a run with it must end between 1.0 and 1.5 seconds of demo time.
const char *const oneSecondDemo = "function processDemoScript() { setPlaylistLength(\"0:01\"); }\n"
                                  "function processPlayer() {}\n";

// Positions of the lines in the output, in the order given; npos for a missing one.
std::vector<size_t> positions(const std::string &output, const std::vector<std::string> &lines) {
    std::vector<size_t> found;
    for (const std::string &line : lines) {
        // A newline is required on both sides so that only a whole line matches, never part of a
        // longer one. Only the first occurrence counts, and a line at the very start of the output
        // has no newline before it, so it reads as missing.
        found.push_back(output.find("\n" + line + "\n"));
    }
    return found;
}

// Each missing line is reported, but only neighbouring pairs that were both found are compared, so
// one missing line adds no order failures of its own.
void expectInOrder(const std::string &output, const std::vector<std::string> &lines) {
    std::vector<size_t> found = positions(output, lines);
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_NE(found[i], std::string::npos) << "missing line: " << lines[i] << "\n" << output;
        if (i > 0 && found[i] != std::string::npos && found[i - 1] != std::string::npos) {
            EXPECT_LT(found[i - 1], found[i]) << lines[i - 1] << " should come before " << lines[i];
        }
    }
}

// The demo time in the location line of the message, in seconds; -1 when absent.
double demoTimeOf(const std::string &output, const std::string &message) {
    // Matches a location line that opens with [M:SS.mmm], the rest of that line, and then the
    // message as the next whole line. The message is not escaped, so a dot in it matches any
    // character.
    std::regex pattern(R"(\[(\d+):(\d\d)\.(\d\d\d)\] [^\n]*\n)" + message + "\n");
    std::smatch match;
    if (!std::regex_search(output, match, pattern)) {
        return -1;
    }
    // For example, [1:30.250] gives 1 * 60 + 30 + 250 / 1000 = 90.25 seconds.
    return std::stoi(match[1]) * 60 + std::stoi(match[2]) + std::stoi(match[3]) / 1000.0;
}

// An unknown switch, whether alone or after others, must yield exactly the usage text. That means
// no log lines even when --verbose came first.
TEST(StartupE2eTest, UnknownSwitchPrintsOnlyTheUsageAndExitsWithOne) {
    std::string demo = makeDemo(emptyDemo);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--verbose", "--noMenu", "--bogus"}}) {
        DemoResult result = runDemo(demo, arguments);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, expectedUsage("--bogus"));
    }
}

TEST(StartupE2eTest, HelpPrintsOnlyTheUsageAndExitsWithZero) {
    std::string demo = makeDemo(emptyDemo);
    // In the last case --help comes before an unknown switch and still wins with status 0.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
          std::vector<std::string>{"--verbose", "--noMenu", "--help", "--bogus"}}) {
        SCOPED_TRACE(arguments.back());
        DemoResult result = runDemo(demo, arguments);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.output, expectedHelp());
    }
}

TEST(StartupE2eTest, SwitchMissingItsArgumentIsUnknown) {
    std::string demo = makeDemo(emptyDemo);
    // Each switch is given last, so its value is missing, and the usage text names the switch
    // itself.
    for (const char *name : {"--resolution", "--changePosition", "--fullscreen"}) {
        SCOPED_TRACE(name);
        DemoResult result = runDemo(demo, {"--noMenu", "--verbose", name});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, expectedUsage(name));
    }
}

TEST(StartupE2eTest, DemoEndsAfterItsLengthWithTheLogInOrder) {
    REQUIRE_DISPLAY();
    std::string demo = makeDemo(oneSecondDemo);
    // The 60-second timeout covers starting the program. A timed-out run fails at once instead of
    // being checked further.
    DemoResult result = runDemo(demo, {"--resolution", "320x180", "--noMenu", "--verbose", "--muteSound"}, 60);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nStart path: '"), std::string::npos) << result.output;
    expectInOrder(result.output,
                  {
                      "Initializing memory",
                      "Initializing scripting.",
                      "User requested resolution: 320x180",
                      "Extension and remaining initializations started.",
                      "Demo started.",
                      "Demo ended, deinitialization started.",
                      "Deinitializing memory",
                      "Deinitializing scripting.",
                      "System deinitialized successfully",
                  });
    // A switch before --verbose is logged only by the second pass, one after it by both.
    EXPECT_EQ(countOccurrences(result.output, "\nUser requested resolution: 320x180\n"), 1) << result.output;
    // --muteSound comes after --verbose, so it is logged twice, while --resolution comes before it
    // and is logged once.
    EXPECT_EQ(countOccurrences(result.output, "\nUser requested sound muting.\n"), 2) << result.output;

    // The end is read from the demo clock in the location line, not from wall time, so a slow
    // machine does not shift it.
    double ended = demoTimeOf(result.output, "Demo ended, deinitialization started.");
    EXPECT_GE(ended, 1.0) << result.output;
    EXPECT_LT(ended, 1.5) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST(StartupE2eTest, LogLinesComeFromTheirPhases) {
    REQUIRE_DISPLAY();
    std::string demo = makeDemo(emptyDemo);
    DemoResult result = runDemo(demo, quietRun, 60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // A location line reads file:function():number, and the message starts on the following line.
    EXPECT_TRUE(std::regex_search(result.output, std::regex(R"(main\.cpp:systemRun\(\):\d+: \nDemo started\.\n)")))
        << result.output;
    EXPECT_TRUE(
        std::regex_search(result.output,
                          std::regex(R"(main\.cpp:systemRun\(\):\d+: \nDemo ended, deinitialization started\.\n)")))
        << result.output;
    EXPECT_TRUE(
        std::regex_search(result.output,
                          std::regex(R"(main\.cpp:systemDeinit\(\):\d+: \nSystem deinitialized successfully\n)")))
        << result.output;
}

TEST(StartupE2eTest, DemoWithoutALengthEndsAtOnce) {
    REQUIRE_DISPLAY();
    std::string demo = makeDemo(emptyDemo);
    DemoResult result = runDemo(demo, quietRun, 60);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    expectInOrder(result.output,
                  {"Demo started.", "Demo ended, deinitialization started.", "System deinitialized successfully"});
    // Without a length the end must land in the first half second of demo time.
    double ended = demoTimeOf(result.output, "Demo ended, deinitialization started.");
    EXPECT_GE(ended, 0.0) << result.output;
    EXPECT_LT(ended, 0.5) << result.output;
}

TEST(StartupE2eTest, StartPositionMovesTheClock) {
    REQUIRE_DISPLAY();
    std::string demo = makeDemo("function processDemoScript() { setPlaylistLength(\"1:31\"); }\n"
                                "function processPlayer() {}\n");
    // 1:30 is 90 seconds and the playlist is 1:31, so the clock should start near 90 and the end
    // should come one second later, near 91.
    DemoResult result = runDemo(demo, {"--noMenu", "--verbose", "--muteSound", "--changePosition", "1:30"}, 60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    double started = demoTimeOf(result.output, "Demo started.");
    EXPECT_GE(started, 90.0) << result.output;
    EXPECT_LT(started, 90.5) << result.output;
    double ended = demoTimeOf(result.output, "Demo ended, deinitialization started.");
    EXPECT_GE(ended, 91.0) << result.output;
    EXPECT_LT(ended, 91.5) << result.output;
}

// A malformed value ends the program before any window, with the reason and status 1.
TEST(StartupE2eTest, MalformedSwitchValuesEndWithStatusOne) {
    std::string demo = makeDemo(oneSecondDemo);
    // Each case holds the switch, its malformed value and the error text that must appear.
    const std::vector<std::vector<std::string>> cases = {
        {"--changePosition", "1:3x", "ERROR: Start position '1:3x' is not a time"},
        {"--changePosition", "-1", "ERROR: Start position '-1' is not a time"},
        {"--resolution", "0x0", "ERROR: Resolution '0x0' is not <WIDTH>x<HEIGHT>"},
        {"--resolution", "-1x-1", "ERROR: Resolution '-1x-1' is not <WIDTH>x<HEIGHT>"},
        {"--resolution", "100000x100000", "ERROR: Resolution '100000x100000' is not <WIDTH>x<HEIGHT>"},
        {"--captureLength", "1garbage", "ERROR: Capture length '1garbage' is not a time above zero"},
    };
    for (const std::vector<std::string> &c : cases) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        DemoResult result = runDemo(demo, {"--noMenu", "--muteSound", c[0], c[1]}, 60);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_NE(result.output.find(c[2]), std::string::npos) << result.output;
        // The absence of "Demo started." shows the run stopped before the demo played.
        EXPECT_EQ(result.output.find("Demo started."), std::string::npos) << result.output;
    }
}

// More effects than compiled script texts have room for: the ones past the room are refused
// with an error, and the demo runs on.
TEST(StartupE2eTest, EffectsPastTheRoomForScriptsAreRefusedAndTheDemoRuns) {
    REQUIRE_DISPLAY();
    // The loop asks for far more effects than there is room for, so the room runs out partway
    // through and later effects are refused.
    std::string demo = makeDemo(
        "function processDemoScript() { setPlaylistLength(\"0:00.2\"); }\n"
        "function processPlayer() {\n"
        "  for (var i = 0; i < 25000; i++) { addPlayerEffect('fx' + i, 'fx' + i + '.js'); }\n"
        "}\n");
    // There is no --verbose, so the output holds the errors but not the routine log. The longer
    // timeout covers the large player script.
    DemoResult result = runDemo(demo, {"--noMenu", "--muteSound"}, 120);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("ERROR: Script text not compiled: all 65536 places for compiled texts are taken"),
              std::string::npos);
    EXPECT_NE(result.output.find("ERROR: Effect 'fx21845' not added: its scripts could not be compiled!"),
              std::string::npos);
    // A full table must be reported as an error, not trip an assertion.
    EXPECT_EQ(result.output.find("Assertion failed"), std::string::npos);
}

TEST(StartupE2eTest, ScriptSyntaxErrorIsReportedInBothFormsAndTheDemoGoesOn) {
    REQUIRE_DISPLAY();
    // The parameter list is never closed, so engine.js does not parse and neither
    // processDemoScript nor processPlayer exists.
    std::string demo = makeDemo("function processDemoScript( {\n");
    DemoResult result = runDemo(demo, quietRun, 60);
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // engine.js and processDemoScript() are evaluated before the window and again by the player;
    // processPlayer() only by the player.
    const std::string fileError = "ERROR: Error in 'data/js/engine.js': SyntaxError: expected identifier (line 1)";
    const std::string demoScriptError =
        "ERROR: eval failed for 'processDemoScript();': ReferenceError: identifier 'processDemoScript' undefined";
    const std::string playerError =
        "ERROR: eval failed for 'processPlayer();': ReferenceError: identifier 'processPlayer' undefined";
    EXPECT_EQ(countOccurrences(result.output, "\n" + fileError + "\n"), 2) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "\n" + demoScriptError + "\n"), 2) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "\n" + playerError + "\n"), 1) << result.output;
    // Two file errors, two processDemoScript errors and one processPlayer error make exactly five,
    // so no other error may appear.
    EXPECT_EQ(countOccurrences(result.output, "\nERROR: "), 5) << result.output;
    // This line marks when the window opened and splits the first evaluation from the player's.
    size_t windowOpened = result.output.find("\nExtension and remaining initializations started.\n");
    ASSERT_NE(windowOpened, std::string::npos) << result.output;
    // The first file error comes before the window and the last comes after it, which shows the
    // file was evaluated in both phases.
    EXPECT_LT(result.output.find(fileError), windowOpened) << result.output;
    EXPECT_GT(result.output.rfind(fileError), windowOpened) << result.output;
    // processPlayer is evaluated only after the player's own processDemoScript evaluation has
    // failed.
    EXPECT_GT(result.output.find(playerError), result.output.rfind(demoScriptError)) << result.output;
    expectInOrder(result.output, {"Demo started.", "System deinitialized successfully"});
}

TEST(StartupE2eTest, ScriptErrorsShowWithoutVerbose) {
    REQUIRE_DISPLAY();
    std::string demo = makeDemo("function processDemoScript( {\n");
    // The same broken script, run without --verbose.
    DemoResult result = runDemo(demo, {"--noMenu", "--muteSound"}, 60);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("ERROR: Error in 'data/js/engine.js': SyntaxError"), std::string::npos)
        << result.output;
    // Without --verbose even "Demo started." is not printed, while the script error still is.
    EXPECT_EQ(result.output.find("Demo started."), std::string::npos) << result.output;
}

}  // namespace
