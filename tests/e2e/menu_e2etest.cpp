/*
 * Drives the program's start-up menu end to end through real X input. Each test writes a temporary
 * demo and starts the program with verbose logging and the dummy SDL audio driver. It waits for
 * the menu's log line and its window, then sends clicks or keys through xdotool. Results are
 * judged only from the log and the exit status: quitting must leave no demo window behind, and
 * starting must log a "Menu choice" line with the resolution, fullscreen and music state.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/demoRun.h"
#include "support/testSupport.h"

// The start-up menu of the real program, driven with real X events (xdotool).

namespace {

// Verbose output is required because every check, including the wait for the menu window, looks
// for log lines.
const std::vector<std::string> menuRun = {"--verbose"};
// SDL's dummy audio driver lets the runs work without a sound device; the music case still expects
// the mixer to open with it.
const std::vector<std::string> environment = {"SDL_AUDIODRIVER=dummy"};

// Resolution entry 0 is small, so a demo started from it opens quickly; the demo ends after loading.
// A song, when given, is the demo's music.
std::string makeMenuDemo(const std::string &song = "") {
    std::string dir = makeTempDir();
    writeFile(dir + "/data/js/engine.js",
              "function processDemoScript() { setMenuResolution(0, '640x360'); setPlaylistMusic('" + song +
                  "'); }\n"
                  "function processPlayer() {}\n");
    return dir;
}

// Middles of the components in window pixels (y downward in a 350x130 window).
struct Point {
    int x, y;
};
// These points are relative to the menu window, because at() moves the mouse with --window; a
// change in the menu's layout means updating them.
const Point RESOLUTION_0 = {17, 23};
const Point DEMO = {40, 108};
const Point DIE = {110, 108};
const Point FULLSCREEN = {167, 23};
const Point MUSIC = {167, 43};

// Runs an xdotool command; true when it succeeded, with its output. A busy X server refuses a
// connection now and then: the command is then run again.
bool xdotool(const std::string &arguments, std::string *output = NULL) {
    // Up to 10 attempts, 200 ms apart, on top of each command's own 20 s limit.
    for (int attempt = 0; attempt < 10; attempt++) {
        // timeout stops an xdotool that hangs, and 2>&1 puts its error text into the output so the
        // retry check below can read it.
        FILE *command = popen(("timeout 20 xdotool " + arguments + " 2>&1").c_str(), "r");
        if (command == NULL) {
            return false;
        }
        std::string text;
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), command) != NULL) {
            text += buffer;
        }
        // pclose gives the command's exit status; any nonzero status, including one from timeout,
        // counts as a failure.
        if (pclose(command) == 0) {
            if (output != NULL) {
                *output = text;
            }
            return true;
        }
        // Only a failed display connection is retried; any other error gives up at once.
        if (text.find("open display") == std::string::npos) {
            return false;
        }
        usleep(200000);
    }
    return false;
}

// The menu's window once it is open, as xdotool finds it; "" when it does not open.
std::string menuWindow(DemoProcess &demo) {
    std::string found;
    if (!demo.waitForOutput("Menu window open, waiting for the viewer's choice") ||
        !xdotool("search --sync --onlyvisible --classname '^velmora$'", &found)) {
        return "";
    }
    // The search can print several window ids, one per line; only the first is used.
    return found.substr(0, found.find('\n'));
}

std::string at(const std::string &window, const Point &point) {
    // The leading space lets these pieces be chained into one xdotool command line.
    return " mousemove --window " + window + " " + std::to_string(point.x) + " " + std::to_string(point.y);
}

bool keys(const std::string &window, const std::string &names) {
    // Focusing the window first sends the keys to the menu rather than to whatever window had
    // focus.
    return xdotool("windowfocus --sync " + window + " key " + names);
}

// A left click: press and release together, as a quick click or a touchpad tap sends them.
bool click(const std::string &window, const Point &point) { return xdotool(at(window, point) + " click 1"); }

// A left press held while the mouse moves inside the box and a key goes by, then released.
bool longPress(const std::string &window, const Point &point) {
    // Moving by 3 and 2 pixels keeps the pointer inside the component, so press and release land
    // on the same box; FULLSCREEN (167,23) becomes (170,25).
    Point nudged = {point.x + 3, point.y + 2};
    // A single xdotool call keeps press, moves, key and release in order, with no gap for starting
    // a new process.
    return xdotool("windowfocus --sync " + window + at(window, point) + " mousedown 1" + at(window, nudged) +
                   " key a" + at(window, point) + " mouseup 1");
}

// A clean quit from the menu logs none of the window, initialization or demo start lines.
void expectNoDemoWindow(const DemoResult &result) {
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("Window dimensions:"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Extension and remaining initializations started."), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Demo started."), std::string::npos) << result.output;
}

TEST(MenuE2eTest, EscapeEndsWithStatusZeroWithoutADemoWindow) {
    REQUIRE_DISPLAY();
    DemoProcess demo(makeMenuDemo(), menuRun, environment);
    std::string window = menuWindow(demo);
    ASSERT_NE(window, "") << demo.output();
    ASSERT_TRUE(keys(window, "Escape"));
    DemoResult result = demo.finish();
    expectNoDemoWindow(result);
    // The surrounding newlines count only whole lines, and the count must be exactly one.
    EXPECT_EQ(countOccurrences(result.output, "\nUser requested quit in the menu\n"), 1) << result.output;
}

TEST(MenuE2eTest, ClosingTheMenuWindowEndsLikeEscape) {
    REQUIRE_DISPLAY();
    DemoProcess demo(makeMenuDemo(), menuRun, environment);
    ASSERT_NE(menuWindow(demo), "") << demo.output();
    bool closed = false;
    // closeWindow can fail while the window is busy, so it is tried up to 10 times.
    for (int attempt = 0; attempt < 10 && !closed; attempt++) {
        closed = demo.closeWindow();
    }
    ASSERT_TRUE(closed);
    DemoResult result = demo.finish();
    expectNoDemoWindow(result);
    EXPECT_EQ(countOccurrences(result.output, "\nUser requested quit in the menu\n"), 1) << result.output;
}

// The release of a quick click arrives in the press's frame: "Die" still ends the program.
TEST(MenuE2eTest, AClickOnDieEndsWithStatusZero) {
    REQUIRE_DISPLAY();
    DemoProcess demo(makeMenuDemo(), menuRun, environment);
    std::string window = menuWindow(demo);
    ASSERT_NE(window, "") << demo.output();
    ASSERT_TRUE(click(window, DIE));
    expectNoDemoWindow(demo.finish());
}

TEST(MenuE2eTest, ReturnStartsWithTheSelectedResolution) {
    REQUIRE_DISPLAY();
    DemoProcess demo(makeMenuDemo(), menuRun, environment);
    std::string window = menuWindow(demo);
    ASSERT_NE(window, "") << demo.output();
    // The press cases show the fullscreen box starts checked, so this click turns it off and the
    // demo opens in a 640x360 window.
    ASSERT_TRUE(click(window, RESOLUTION_0));
    ASSERT_TRUE(click(window, FULLSCREEN));
    ASSERT_TRUE(keys(window, "Return"));
    // A 60 s limit gives time for the demo to open its window and load.
    DemoResult result = demo.finish(60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nMenu choice: 640x360, fullscreen 0, music 1\n"), std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("\nWindow dimensions: 640x360\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nDemo started.\n"), std::string::npos) << result.output;
}

// musicOff says whether the music box is clicked, choice is the exact log line expected, and
// audioOpened says whether the mixer's success line must appear.
struct MusicCase {
    const char *name;
    bool musicOff;
    const char *choice;
    bool audioOpened;
};

// Makes gtest print the case's name instead of its raw bytes.
void PrintTo(const MusicCase &c, std::ostream *out) { *out << c.name; }

class MenuMusicE2eTest : public ::testing::TestWithParam<MusicCase> {};

TEST_P(MenuMusicE2eTest, DemoButtonStartsWithTheMusicChoice) {
    REQUIRE_DISPLAY();
    // This test needs the song from the test data, so it is skipped when the test data is absent.
    SKIP_WITHOUT_TESTDATA();
    const MusicCase &c = GetParam();
    DemoProcess demo(makeMenuDemo(testDataPath("music/coin.wav")), menuRun, environment);
    std::string window = menuWindow(demo);
    ASSERT_NE(window, "") << demo.output();
    ASSERT_TRUE(click(window, RESOLUTION_0));
    ASSERT_TRUE(click(window, FULLSCREEN));
    if (c.musicOff) {
        ASSERT_TRUE(click(window, MUSIC));
    }
    ASSERT_TRUE(click(window, DEMO));
    DemoResult result = demo.finish(60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("\n") + c.choice + "\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nDemo started.\n"), std::string::npos) << result.output;
    // Muted, the mixer is never opened.
    EXPECT_EQ(result.output.find("Mix_OpenAudio success") != std::string::npos, c.audioOpened) << result.output;
}

// The lambda names each instance after its case, so the names must be unique and usable as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Choices, MenuMusicE2eTest,
    ::testing::Values(MusicCase{"MusicOn", false, "Menu choice: 640x360, fullscreen 0, music 1", true},
                      MusicCase{"MusicOff", true, "Menu choice: 640x360, fullscreen 0, music 0", false}),
    [](const ::testing::TestParamInfo<MusicCase> &info) { return info.param.name; });

// presses is the number of long presses on the fullscreen box, and choice is the menu line
// expected afterwards.
struct PressCase {
    const char *name;
    int presses;
    const char *choice;
};

void PrintTo(const PressCase &c, std::ostream *out) { *out << c.name; }

class MenuFullscreenE2eTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(MenuFullscreenE2eTest, EachPressTogglesTheBoxOnce) {
    REQUIRE_DISPLAY();
    const PressCase &c = GetParam();
    DemoProcess demo(makeMenuDemo(), menuRun, environment);
    std::string window = menuWindow(demo);
    ASSERT_NE(window, "") << demo.output();
    ASSERT_TRUE(click(window, RESOLUTION_0));
    // Each press also moves the mouse and sends a key while the button is held; the expected line
    // shows that only the release toggles the box.
    for (int i = 0; i < c.presses; i++) {
        ASSERT_TRUE(longPress(window, FULLSCREEN));
    }
    ASSERT_TRUE(keys(window, "Return"));
    DemoResult result = demo.finish(60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find(std::string("\n") + c.choice + "\n"), std::string::npos) << result.output;
}

// The counts check parity: odd numbers of presses clear fullscreen and even numbers leave it set.
INSTANTIATE_TEST_SUITE_P(Presses, MenuFullscreenE2eTest,
                         ::testing::Values(PressCase{"One", 1, "Menu choice: 640x360, fullscreen 0, music 1"},
                                           PressCase{"Two", 2, "Menu choice: 640x360, fullscreen 1, music 1"},
                                           PressCase{"Three", 3, "Menu choice: 640x360, fullscreen 0, music 1"}),
                         [](const ::testing::TestParamInfo<PressCase> &info) { return info.param.name; });

TEST(MenuE2eTest, NoMenuStartsWithoutIt) {
    REQUIRE_DISPLAY();
    // --noMenu skips the menu, and --muteSound keeps the mixer closed.
    DemoResult result = runDemo(makeMenuDemo(), {"--noMenu", "--verbose", "--muteSound"}, 60, environment);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("SDL menu initialization..."), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Menu choice:"), std::string::npos) << result.output;
    // Without a menu choice, the window opens at 1280x720 instead of the 640x360 entry the demo
    // offers in the menu.
    EXPECT_NE(result.output.find("\nWindow dimensions: 1280x720\n"), std::string::npos) << result.output;
}

}  // namespace
