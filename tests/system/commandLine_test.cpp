/*
 * Tests handleCommandLineArguments through parse(), which builds an argv behind the program name,
 * captures what the call prints, and returns its result code. The fixture resets tool mode,
 * verbosity, window settings and startup settings before and after each test. Looping tests also
 * reset per case, because one parse's settings stay in force for the next. Cases cover switches
 * that set startup values, values refused with an error and no change, and help, version and
 * unknown switches that stop the parse. They also cover the demo folder, --new, and which log
 * lines appear over the two passes the program makes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/capture/capture.h"
#include "system/commandLine.h"
#include "system/debug/debugOpenGl.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"
#include "system/starter/starter.h"
#include "system/ui/window/window.h"
#include "velmora/version.h"

namespace {

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Resets tool mode, verbosity, window settings and startup settings, so each case starts from
    // the configured window size and no switches.
    void reset() {
        setToolMode(0);
        setVerbose(0);
        windowResetSettings();
        resetStartupSettings();
    }
    // Parses "velmora" followed by the arguments; the output goes to output.
    int parse(const std::vector<std::string> &arguments, std::string *output = nullptr) {
        // The strings stay alive in words for the whole call, because argv holds pointers into
        // their buffers; &word[0] gives the writable char pointers that main's argv has.
        std::vector<std::string> words = {"velmora"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(&word[0]);
        }
        // argv ends with a null pointer as main's does, and the count passed excludes it.
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        int result = handleCommandLineArguments(static_cast<int>(words.size()), argv.data());
        std::string printed = testing::internal::GetCapturedStdout();
        if (output) {
            *output = printed;
        }
        return result;
    }
};

// The second pass runs after the scripts; with no switches it must leave everything as it found it.
TEST_F(CommandLineTest, NoArgumentsChangeNothing) {
    // The first pass sets every kind of setting, and --tool also turns on verbosity, so the
    // second, empty pass would log if it did anything.
    parse({"--resolution", "800x600", "--noMenu", "--muteSound", "--fullscreen", "1", "--changePosition", "0:05",
           "--tool"});
    // As a script would between the two passes.
    setWindowDimensions(1024, 768);
    // The snapshot is taken after the script-style resize, so the empty pass must keep the
    // 1024x768 the script chose rather than the 800x600 from the first pass.
    StartupSettings before = getStartupSettings();
    std::string output;
    EXPECT_EQ(parse({}, &output), COMMAND_LINE_OK);
    EXPECT_EQ(output, "");
    const StartupSettings &s = getStartupSettings();
    EXPECT_EQ(s.mute, before.mute);
    EXPECT_EQ(s.fullscreen, before.fullscreen);
    EXPECT_EQ(s.windowWidth, before.windowWidth);
    EXPECT_EQ(s.windowHeight, before.windowHeight);
    EXPECT_EQ(s.noMenu, before.noMenu);
    EXPECT_EQ(s.startPositionRequested, before.startPositionRequested);
    EXPECT_EQ(s.startPosition, before.startPosition);
    EXPECT_EQ(getWindowWidth(), 1024);
    EXPECT_EQ(getWindowHeight(), 768);
    EXPECT_EQ(isVerbose(), 1);
    EXPECT_EQ(isToolMode(), 1);
}

// One expected outcome per argument list, in the order mute, fullscreen, width, height, noMenu,
// position requested, position in seconds, verbose, tool.
struct SwitchCase {
    std::vector<std::string> arguments;
    int mute, fullscreen, width, height, noMenu, positionRequested;
    float position;
    int verbose, tool;
};

// Widths and heights of -1 stand for the window's configured size.
const SwitchCase switchCases[] = {
    {{"--muteSound"}, 1, 0, -1, -1, 0, 0, 0, 0, 0},
    {{"--changePosition", "1:30"}, 0, 0, -1, -1, 0, 1, 90, 0, 0},
    {{"--changePosition", "2"}, 0, 0, -1, -1, 0, 1, 120, 0, 0},
    {{"--resolution", "800x600"}, 0, 0, 800, 600, 0, 0, 0, 0, 0},
    {{"--resolution", "1x9999"}, 0, 0, 1, 9999, 0, 0, 0, 0, 0},
    {{"--fullscreen", "1"}, 0, 1, -1, -1, 0, 0, 0, 0, 0},
    {{"--fullscreen", "0"}, 0, 0, -1, -1, 0, 0, 0, 0, 0},
    {{"--noMenu"}, 0, 0, -1, -1, 1, 0, 0, 0, 0},
    {{"--verbose"}, 0, 0, -1, -1, 0, 0, 0, 1, 0},
    {{"--tool"}, 0, 0, -1, -1, 0, 0, 0, 1, 1},
    {{"--resolution", "800x600", "--noMenu", "--muteSound", "--fullscreen", "1", "--changePosition", "0:05"},
     1,
     1,
     800,
     600,
     1,
     1,
     5,
     0,
     0},
};

// A time M:SS turns into seconds and a bare number counts minutes: "1:30" is 90, "2" is 120 and
// "0:05" is 5.
TEST_F(CommandLineTest, Switches) {
    for (const SwitchCase &c : switchCases) {
        std::string trace;
        for (const std::string &word : c.arguments) {
            trace += word + " ";
        }
        SCOPED_TRACE(trace);
        reset();
        // The configured size is read after the reset of each case, since -1 in a case stands for
        // it.
        int configuredWidth = getWindowWidth(), configuredHeight = getWindowHeight();
        EXPECT_EQ(parse(c.arguments), COMMAND_LINE_OK);
        const StartupSettings &s = getStartupSettings();
        EXPECT_EQ(s.mute, c.mute);
        EXPECT_EQ(s.fullscreen, c.fullscreen);
        int width = c.width == -1 ? configuredWidth : c.width;
        int height = c.height == -1 ? configuredHeight : c.height;
        EXPECT_EQ(s.windowWidth, width);
        EXPECT_EQ(s.windowHeight, height);
        EXPECT_EQ(s.noMenu, c.noMenu);
        EXPECT_EQ(s.startPositionRequested, c.positionRequested);
        EXPECT_FLOAT_EQ(s.startPosition, c.position);
        EXPECT_EQ(isVerbose(), c.verbose);
        EXPECT_EQ(isToolMode(), c.tool);
        // Only a case with a resolution must also resize the window itself.
        if (c.width != -1 || c.height != -1) {
            EXPECT_EQ(getWindowWidth(), width);
            EXPECT_EQ(getWindowHeight(), height);
        }
    }
}

// An argument list with the start of the error line it must print; the line is matched with find,
// so a prefix is enough.
struct RefusedCase {
    std::vector<std::string> arguments;
    const char *error;
};

// A value that is not what its switch takes ends the parse with an error line, shown without
// --verbose, and changes nothing: the program then ends with status 1.
const RefusedCase refusedCases[] = {
    {{"--resolution", "0x0"}, "Resolution '0x0' is not <WIDTH>x<HEIGHT>, each a whole number from 1 to 9999"},
    {{"--resolution", "-1x-1"}, "Resolution '-1x-1' is not"},
    {{"--resolution", "100000x100000"}, "Resolution '100000x100000' is not"},
    {{"--resolution", "12345x600"}, "Resolution '12345x600' is not"},
    {{"--resolution", "640"}, "Resolution '640' is not"},
    {{"--resolution", "x600"}, "Resolution 'x600' is not"},
    {{"--resolution", "800x600x2"}, "Resolution '800x600x2' is not"},
    {{"--resolution", "800 x600"}, "Resolution '800 x600' is not"},
    {{"--resolution", "+800x600"}, "Resolution '+800x600' is not"},
    {{"--fullscreen", "yes"}, "Fullscreen option 'yes' is not 0 or 1"},
    {{"--fullscreen", "10"}, "Fullscreen option '10' is not 0 or 1"},
    {{"--multisample", "3"}, "Multisample option '3' is not 0, 2, 4 or 8"},
    {{"--multisample", "16"}, "Multisample option '16' is not 0, 2, 4 or 8"},
    {{"--multisample", "4x"}, "Multisample option '4x' is not 0, 2, 4 or 8"},
    {{"--multisample", ""}, "Multisample option '' is not 0, 2, 4 or 8"},
    {{"--changePosition", "1:3x"}, "Start position '1:3x' is not a time from the demo's start on, written M:SS.f"},
    {{"--changePosition", "N/A"}, "Start position 'N/A' is not"},
    {{"--changePosition", "garbage"}, "Start position 'garbage' is not"},
    {{"--changePosition", "-1:00"}, "Start position '-1:00' is not"},
    {{"--captureLength", "1garbage"}, "Capture length '1garbage' is not a time above zero"},
    {{"--captureLength", "1e9"}, "Capture length '1e9' is not"},
    {{"--captureLength", "5s"}, "Capture length '5s' is not"},
    {{"--captureFps", "60fps"}, "Capture frames per second '60fps' is not"},
    {{"--scriptTimeout", "0"}, "Script timeout '0' is not a number of seconds above 0 and at most 3600"},
    {{"--scriptTimeout", "-1"}, "Script timeout '-1' is not"},
    {{"--scriptTimeout", "2s"}, "Script timeout '2s' is not"},
    {{"--scriptTimeout", "nan"}, "Script timeout 'nan' is not"},
    {{"--scriptTimeout", "3601"}, "Script timeout '3601' is not"},
    // The argument of a switch is never read as a switch.
    {{"--changePosition", "--verbose"}, "Start position '--verbose' is not"},
    {{"--resolution", "--noMenu"}, "Resolution '--noMenu' is not"},
};

TEST_F(CommandLineTest, MalformedValuesAreRefusedWithAReason) {
    for (const RefusedCase &c : refusedCases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        reset();
        // Capture state is reset for each case and again after the loop, so the capture switches
        // refused here leave nothing set for other tests.
        captureReset();
        int configuredWidth = getWindowWidth(), configuredHeight = getWindowHeight();
        std::string output;
        // A refused value returns COMMAND_LINE_INVALID and leaves the window size, fullscreen,
        // position, menu, verbosity and multisample at their reset values.
        EXPECT_EQ(parse(c.arguments, &output), COMMAND_LINE_INVALID);
        EXPECT_NE(output.find(std::string("ERROR: ") + c.error), std::string::npos) << output;
        const StartupSettings &s = getStartupSettings();
        EXPECT_EQ(s.windowWidth, configuredWidth);
        EXPECT_EQ(s.windowHeight, configuredHeight);
        EXPECT_EQ(getWindowWidth(), configuredWidth);
        EXPECT_EQ(getWindowHeight(), configuredHeight);
        EXPECT_EQ(s.fullscreen, 0);
        EXPECT_EQ(s.startPositionRequested, 0);
        EXPECT_EQ(s.noMenu, 0);
        EXPECT_EQ(isVerbose(), 0);
        EXPECT_EQ(getWindowMultisample(), 0);
    }
    captureReset();
}

// Each accepted value becomes the script call limit exactly as atof reads it.
TEST_F(CommandLineTest, ScriptTimeoutSetsTheLimitOfOneScriptCall) {
    for (const char *seconds : {"0.25", "3600", "2"}) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(parse({"--scriptTimeout", seconds}), COMMAND_LINE_OK);
        EXPECT_EQ(jsGetCallTimeLimit(), atof(seconds));
    }
    // After "2", a refused "0" leaves the limit at 2. reset() does not restore this limit, so the
    // default is set back by hand at the end.
    EXPECT_EQ(parse({"--scriptTimeout", "0"}), COMMAND_LINE_INVALID);
    EXPECT_EQ(jsGetCallTimeLimit(), 2.0);
    jsSetCallTimeLimit(JS_DEFAULT_CALL_SECONDS);
}

TEST_F(CommandLineTest, MultisampleTakesTheCountsAWindowCanAskFor) {
    for (const char *count : {"0", "2", "4", "8"}) {
        reset();
        // Starting at 2 each time shows that every count is written, 0 included.
        setWindowMultisample(2);
        EXPECT_EQ(parse({"--multisample", count}), COMMAND_LINE_OK);
        EXPECT_EQ(getWindowMultisample(), atoi(count));
    }
    // As a script sets it: other counts keep the one in force.
    std::string log = logOf([] { setWindowMultisample(6); });
    EXPECT_NE(log.find("ERROR: Multisample count '6' is not 0, 2, 4 or 8, keeping 8"), std::string::npos) << log;
    EXPECT_EQ(getWindowMultisample(), 8);
}

// For each argument list: the result code, the exact log, and the vsync and frame-rate settings. A
// later --vsync overrides an earlier one, and accepted values log nothing without --verbose.
TEST_F(CommandLineTest, PacingSwitches) {
    const struct {
        std::vector<std::string> arguments;
        int result;
        int vsyncOff, framesPerSecond;
        const char *log;
    } cases[] = {
        {{}, COMMAND_LINE_OK, 0, 0, ""},
        {{"--vsync", "off"}, COMMAND_LINE_OK, 1, 0, ""},
        {{"--vsync", "off", "--vsync", "on"}, COMMAND_LINE_OK, 0, 0, ""},
        {{"--fps", "30"}, COMMAND_LINE_OK, 0, 30, ""},
        {{"--fps", "1000", "--vsync", "off"}, COMMAND_LINE_OK, 1, 1000, ""},
        {{"--vsync", "yes"}, COMMAND_LINE_INVALID, 0, 0, "ERROR: Vsync 'yes' is neither on nor off\n"},
        {{"--fps", "0"}, COMMAND_LINE_INVALID, 0, 0, "ERROR: Frame rate '0' is not a whole number from 1 to 1000\n"},
        {{"--fps", "1001"},
         COMMAND_LINE_INVALID,
         0,
         0,
         "ERROR: Frame rate '1001' is not a whole number from 1 to 1000\n"},
        {{"--fps", "30fps"},
         COMMAND_LINE_INVALID,
         0,
         0,
         "ERROR: Frame rate '30fps' is not a whole number from 1 to 1000\n"},
        {{"--fps", "-5"}, COMMAND_LINE_INVALID, 0, 0, "ERROR: Frame rate '-5' is not a whole number from 1 to 1000\n"},
    };
    for (const auto &c : cases) {
        std::string trace;
        for (const std::string &word : c.arguments) {
            trace += word + " ";
        }
        SCOPED_TRACE(trace);
        reset();
        int result = -1;
        std::string log = logOf([&] { result = parse(c.arguments); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(getStartupSettings().vsyncOff, c.vsyncOff);
        EXPECT_EQ(getStartupSettings().framesPerSecond, c.framesPerSecond);
    }
}

// Switch names are matched exactly, so wrong case or a single dash is unknown. The usage naming
// the bad word is printed, the switch before it is applied, and the one after it is never read.
TEST_F(CommandLineTest, UnknownSwitchPrintsTheUsageAndStops) {
    for (const char *bogus : {"--bogus", "--mutesound", "-noMenu", "-"}) {
        SCOPED_TRACE(bogus);
        reset();
        std::string output;
        EXPECT_EQ(parse({"--noMenu", bogus, "--muteSound"}, &output), COMMAND_LINE_UNKNOWN);
        EXPECT_EQ(output, expectedUsage(bogus));
        EXPECT_EQ(getStartupSettings().noMenu, 1);
        EXPECT_EQ(getStartupSettings().mute, 0);
    }
}

// Help ends the parse with COMMAND_LINE_DONE before the switches after it, so even the unknown
// --bogus is never reached.
TEST_F(CommandLineTest, HelpPrintsTheUsageAndStops) {
    for (const char *help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        reset();
        std::string output;
        EXPECT_EQ(parse({"--noMenu", help, "--muteSound", "--bogus"}, &output), COMMAND_LINE_DONE);
        EXPECT_EQ(output, expectedHelp());
        EXPECT_EQ(getStartupSettings().noMenu, 1);
        EXPECT_EQ(getStartupSettings().mute, 0);
    }
}

TEST_F(CommandLineTest, VersionPrintsTheProjectsVersionAndStops) {
    std::string output;
    // Version also ends the parse at once, so the unknown switch after it is not reported.
    EXPECT_EQ(parse({"--version", "--bogus"}, &output), COMMAND_LINE_DONE);
    EXPECT_EQ(output, "velmora " VELMORA_VERSION "\n");
}

// A word that is no switch names the demo folder; it is checked at once, and refused with one line.
TEST_F(CommandLineTest, DemoFolder) {
    // The two demos each hold data/js/engine.js, and the plain file at base is used to show that a
    // file is not a folder.
    std::string base = makeTempDir();
    std::string demo = base + "/demo", other = base + "/other";
    writeFile(demo + "/data/js/engine.js", "");
    writeFile(other + "/data/js/engine.js", "");
    writeFile(base + "/file", "");

    std::string output;
    // The same folder given in both passes is accepted both times and is not counted as a second
    // demo.
    for (int pass = 1; pass <= 2; pass++) {
        SCOPED_TRACE(pass);
        EXPECT_EQ(parse({"--noMenu", demo, "--muteSound"}, &output), COMMAND_LINE_OK);
        EXPECT_EQ(output, "");
        EXPECT_EQ(getStartupSettings().demoFolder, demo);
        EXPECT_EQ(getStartupSettings().mute, 1);
    }

    // A bare word such as "noMenu" is read as a folder, not a switch. A second folder is refused
    // even with a switch between the two.
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } refused[] = {
        {{base + "/nowhere"}, "Demo folder '" + base + "/nowhere' does not exist"},
        {{"noMenu"}, "Demo folder 'noMenu' does not exist"},
        {{""}, "Demo folder '' does not exist"},
        {{base + "/file"}, "Demo folder '" + base + "/file' is not a folder"},
        {{base}, "Demo folder '" + base + "' holds no data/js/engine.js"},
        {{demo, "--noMenu", other}, "Only one demo can be played: '" + demo + "' and '" + other + "' were given"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.error);
        reset();
        // Each refusal prints exactly one error line.
        EXPECT_EQ(parse(c.arguments, &output), COMMAND_LINE_INVALID);
        EXPECT_EQ(output, "ERROR: " + c.error + "\n");
    }
}

// --new writes the starter demo, prints how to play it and ends the parse, so --bogus after it is
// never read.
TEST_F(CommandLineTest, NewWritesTheStarterDemoAndEnds) {
    std::string base = makeTempDir();
    // Missing parents are made.
    std::string folder = base + "/demos/mydemo";
    std::string output;
    EXPECT_EQ(parse({"--new", folder, "--bogus"}, &output), COMMAND_LINE_DONE);
    EXPECT_EQ(output, "Made the demo '" + folder + "'. Play it in tool mode with: velmora --tool " + folder + "\n");

    // Every starter file is compared byte for byte with its embedded bytes, and the four files a
    // demo needs must be among them.
    int count = 0;
    const StarterFile *files = getStarterFiles(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; i++) {
        names.push_back(files[i].path);
        EXPECT_EQ(readWholeFile(folder + "/" + files[i].path),
                  std::string(reinterpret_cast<const char *>(files[i].bytes), files[i].size))
            << files[i].path;
    }
    for (const char *expected : {"README.md", "data/js/engine.js", "jsconfig.json", "velmora.d.ts"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    // The written type declarations must match the ones in the source tree's docs folder.
    EXPECT_EQ(readWholeFile(folder + "/velmora.d.ts"), readWholeFile(VELMORA_SOURCE_DIR "/docs/velmora.d.ts"));

    // An empty folder is taken; one with anything in it, or a file, is not.
    mkdir((base + "/empty").c_str(), 0755);
    EXPECT_EQ(parse({"--new", base + "/empty"}), COMMAND_LINE_DONE);
    EXPECT_EQ(readWholeFile(base + "/empty/data/js/engine.js"), readWholeFile(folder + "/data/js/engine.js"));
    writeFile(base + "/file", "mine");
    // A folder that already holds the demo, and a plain file, are both refused; the file keeps its
    // contents.
    for (const std::string &taken : {folder, base + "/file"}) {
        SCOPED_TRACE(taken);
        EXPECT_EQ(parse({"--new", taken}, &output), COMMAND_LINE_INVALID);
        EXPECT_EQ(output, "ERROR: Cannot make the demo '" + taken + "': it exists and is not an empty folder\n");
    }
    EXPECT_EQ(readWholeFile(base + "/file"), "mine");
}

TEST_F(CommandLineTest, UnknownSwitchBeforeHelpIsStillUnknown) {
    std::string output;
    // Parsing stops at the first unknown switch, so the help after it is never reached.
    EXPECT_EQ(parse({"--bogus", "--help"}, &output), COMMAND_LINE_UNKNOWN);
    EXPECT_EQ(output, expectedUsage("--bogus"));
}

TEST_F(CommandLineTest, UsageIsPrintedEvenWhenVerbose) {
    std::string output;
    // The usage is printed even though --verbose came first and changed what is logged.
    EXPECT_EQ(parse({"--verbose", "--bogus"}, &output), COMMAND_LINE_UNKNOWN);
    EXPECT_EQ(output, expectedUsage("--bogus"));
}

TEST_F(CommandLineTest, SwitchMissingItsArgumentIsUnknown) {
    // Switches that take no value are skipped. Each switch that takes one, given last with nothing
    // after it, is reported as unknown, and neither a position nor a size is set.
    for (int i = 0; i < getCommandLineSwitchCount(); i++) {
        if (getCommandLineSwitch(i).value == nullptr) {
            continue;
        }
        const char *name = getCommandLineSwitch(i).name;
        SCOPED_TRACE(name);
        reset();
        std::string output;
        EXPECT_EQ(parse({"--noMenu", name}, &output), COMMAND_LINE_UNKNOWN);
        EXPECT_EQ(output, expectedUsage(name));
        EXPECT_EQ(getStartupSettings().startPositionRequested, 0);
        EXPECT_EQ(getStartupSettings().windowWidth, getWindowWidth());
    }
}

TEST_F(CommandLineTest, LogLinesOfTheSwitches) {
    std::string output;
    EXPECT_EQ(parse({"--verbose", "--muteSound", "--resolution", "800x600", "--fullscreen", "1"}, &output),
              COMMAND_LINE_OK);
    // Log lines follow the order of the switches on the command line.
    size_t mute = output.find("\nUser requested sound muting.\n");
    size_t resolution = output.find("\nUser requested resolution: 800x600\n");
    size_t fullscreen = output.find("\nFullscreen option: 1\n");
    EXPECT_NE(mute, std::string::npos) << output;
    EXPECT_NE(resolution, std::string::npos) << output;
    EXPECT_NE(fullscreen, std::string::npos) << output;
    EXPECT_LT(mute, resolution);
    EXPECT_LT(resolution, fullscreen);
}

TEST_F(CommandLineTest, SwitchesBeforeVerboseAreLoggedOnlyInTheSecondPass) {
    // --verbose comes after the resolution but before the muting, so the first pass logs only the
    // muting. Verbosity stays on for the second pass, which then logs both: one resolution line in
    // all and two muting lines.
    std::vector<std::string> arguments = {"--resolution", "800x600", "--noMenu", "--verbose", "--muteSound"};
    std::string first, second;
    EXPECT_EQ(parse(arguments, &first), COMMAND_LINE_OK);
    EXPECT_EQ(countOccurrences(first, "User requested resolution: 800x600"), 0);
    EXPECT_EQ(countOccurrences(first, "User requested sound muting."), 1);
    parse(arguments, &second);
    EXPECT_EQ(countOccurrences(first + second, "User requested resolution: 800x600"), 1);
    EXPECT_EQ(countOccurrences(first + second, "User requested sound muting."), 2);
}

TEST_F(CommandLineTest, ResolutionIsLoggedTwiceOverTwoVerbosePasses) {
    // With --verbose first, both passes log the resolution, so it appears twice.
    std::vector<std::string> arguments = {"--verbose", "--resolution", "800x600", "--noMenu"};
    std::string first, second;
    parse(arguments, &first);
    parse(arguments, &second);
    EXPECT_EQ(countOccurrences(first + second, "\nUser requested resolution: 800x600\n"), 2);
}

TEST_F(CommandLineTest, WithoutVerboseSwitchesLogNothing) {
    // Without --verbose or --tool, no accepted switch prints anything.
    std::string output;
    EXPECT_EQ(parse({"--muteSound", "--resolution", "800x600", "--fullscreen", "1", "--noMenu"}, &output),
              COMMAND_LINE_OK);
    EXPECT_EQ(output, "");
}

TEST_F(CommandLineTest, ToolAloneTurnsOnVerboseLogging) {
    std::string output;
    // --tool alone turns on verbosity, so the muting after it is logged.
    EXPECT_EQ(parse({"--tool", "--muteSound"}, &output), COMMAND_LINE_OK);
    EXPECT_EQ(isToolMode(), 1);
    EXPECT_EQ(isVerbose(), 1);
    EXPECT_NE(output.find("User requested sound muting."), std::string::npos);
}

}  // namespace
