/*
 * Builds small demos in temporary folders, runs the real program on them, and checks its log, exit
 * status and captured frames. Each test writes an engine script and effect scripts through
 * DemoFolder. It then either runs the demo to its end with runDemo or keeps a DemoProcess open to
 * send keys, close the window or rewrite files while the demo plays. Most checks compare positions
 * of log lines found with find, so the order of events is read from the order of text in the
 * output. The last test plays the bundled demo and reads pixels from its captured PNG frames.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// The real program playing small demos made in temporary folders.

static const std::vector<std::string> baseArguments = {"--noMenu", "--verbose", "--muteSound", "--resolution",
                                                       "640x360"};

// The extra arguments go after the base ones, so a test adds flags without repeating the window
// setup.
static std::vector<std::string> withArguments(std::vector<std::string> extra) {
    std::vector<std::string> arguments = baseArguments;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

TEST(PlayerEndToEnd, ScenesRunFromTheirStartAndNeverAtTheirEnd) {
    REQUIRE_DISPLAY();
    // Going by these expectations, a '#' end is an absolute time and a plain end is a length.
    // endsAtSeek stops at 1 s, relativeEnd runs 0.5 to 1 s, startsAtSeek runs 1 to 1.5 s,
    // afterTheEnd starts after the two-second demo, and secondHalf runs from 1.5 s.
    DemoFolder demo("0:02",
                    "addPlayerEffect('Logger', 'data/js/Logger.js');"
                    "addPlayerScene(undefined, 'endsAtSeek', 'Logger', '0:00', '#0:01');"
                    "addPlayerScene(undefined, 'startsAtSeek', 'Logger', '0:01', '0:00.5');"
                    "addPlayerScene(undefined, 'relativeEnd', 'Logger', '0:00.5', '0:00.5');"
                    "addPlayerScene(undefined, 'afterTheEnd', 'Logger', '0:05', '0:10');"
                    "addPlayerScene(undefined, 'secondHalf', 'Logger', '0:01.5', '#0:30');");
    // The scenes share one effect instance, so each logs on its own first frame.
    demo.effect("Logger",
                "this.seen = {}; this.run = function() { var n = getSceneName(); if (!this.seen[n]) {"
                " this.seen[n] = true; debugPrint('first run ' + n + ' at ' + getSceneTimeFromStart().toFixed(3)); } };");
    // Seeking to exactly 1 s puts the first frame on the end of endsAtSeek and relativeEnd, so
    // their absence shows that an end is exclusive.
    DemoResult result = runDemo(demo.path(), withArguments({"--changePosition", "0:01"}));
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("first run endsAtSeek"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("first run relativeEnd"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("first run afterTheEnd"), std::string::npos) << result.output;
    // The first frame after the seek to 1 s is in the scene's first moments.
    const std::string startLine = "first run startsAtSeek at ";
    size_t starts = result.output.find(startLine);
    ASSERT_NE(starts, std::string::npos) << result.output;
    // toFixed(3) gives five characters such as "0.016", which is the length read here.
    double fromStart = std::stod(result.output.substr(starts + startLine.size(), 5));
    EXPECT_GE(fromStart, 0.0) << result.output;
    EXPECT_LT(fromStart, 0.3) << result.output;
    // secondHalf starts at 1.5 s, after the seek, so its first run must come less than a second
    // after its own start.
    EXPECT_NE(result.output.find("first run secondHalf at 0."), std::string::npos) << result.output;
}

TEST(PlayerEndToEnd, OverlappingScenesDrawInRegistrationOrder) {
    REQUIRE_DISPLAY();
    // The effects are registered in Z, A, M order, which is not alphabetical, so only registration
    // order gives ZAM.
    DemoFolder demo("0:01",
                    "addPlayerEffect('Zeta', 'data/js/Zeta.js');"
                    "addPlayerEffect('Alpha', 'data/js/Alpha.js');"
                    "addPlayerEffect('Mid', 'data/js/Mid.js');"
                    "addPlayerScene(undefined, 'z', 'Zeta', '0:00', '0:10');"
                    "addPlayerScene(undefined, 'a', 'Alpha', '0:00', '0:10');"
                    "addPlayerScene(undefined, 'm', 'Mid', '0:00', '0:10');");
    demo.effect("Zeta", "this.run = function() { order.push('Z'); };");
    demo.effect("Alpha", "this.run = function() { order.push('A'); };");
    // Mid runs last in each frame, so after three frames the list holds nine entries and the order
    // is printed once.
    demo.effect("Mid",
                "this.run = function() { order.push('M'); if (order.length == 9)"
                " debugPrint('order ' + order.join('')); };");
    // The shared list is made before any effect is initialised.
    std::string engine = readWholeFile(demo.path() + "/data/js/engine.js");
    // Prepending the declaration puts it before anything else in engine.js, so every effect's run
    // finds the global list.
    writeFile(demo.path() + "/data/js/engine.js", "var order = [];\n" + engine);
    DemoResult result = runDemo(demo.path(), baseArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("order ZAMZAMZAM"), std::string::npos) << result.output;
}

TEST(PlayerEndToEnd, EffectsAreInitialisedBeforeTheDemoAndDeinitialisedAfterIt) {
    REQUIRE_DISPLAY();
    DemoFolder demo("0:00.5",
                    "addPlayerEffect('Life', 'data/js/Life.js');"
                    "addPlayerScene(undefined, 'life', 'Life', '0:00', '0:10');");
    demo.effect("Life",
                "this.init = function() { debugPrint('init in ' + getSceneName()); };"
                "this.run = function() {};"
                "this.deinit = function() { debugPrint('deinit in ' + getSceneName()); };");
    DemoResult result = runDemo(demo.path(), baseArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const std::string &log = result.output;
    // Each position is the first occurrence of its line. The chain below wants GLOBALS set up
    // before Life and also torn down before it. It also wants the engine's own line to come before
    // the script's init or deinit line.
    size_t globalsInit = log.find("Initializing effect 'GLOBALS'");
    size_t init = log.find("Initializing effect 'Life'");
    size_t scriptInit = log.find("init in life");
    size_t started = log.find("Demo started.");
    size_t ended = log.find("Demo ended, deinitialization started.");
    size_t globalsDeinit = log.find("Deinitializing effect 'GLOBALS'");
    size_t deinit = log.find("Deinitializing effect 'Life'");
    size_t scriptDeinit = log.find("deinit in life");
    ASSERT_NE(globalsInit, std::string::npos) << log;
    ASSERT_NE(deinit, std::string::npos) << log;
    EXPECT_LT(globalsInit, init);
    EXPECT_LT(init, scriptInit);
    EXPECT_LT(scriptInit, started);
    EXPECT_LT(started, ended);
    EXPECT_LT(ended, globalsDeinit);
    EXPECT_LT(globalsDeinit, deinit);
    EXPECT_LT(deinit, scriptDeinit);
    // Exactly one of each, so loading and ending never set the effect up twice.
    EXPECT_EQ(countOccurrences(log, "Initializing effect 'Life'"), 1);
    EXPECT_EQ(countOccurrences(log, "Deinitializing effect 'Life'"), 1);
}

TEST(PlayerEndToEnd, ChildSceneEffectIsInitialisedAtLoading) {
    REQUIRE_DISPLAY();
    // The parent scene 'group' has no effect, and 'inner' becomes its child through the first
    // argument.
    DemoFolder demo("0:00.5",
                    "addPlayerEffect('Inner', 'data/js/Inner.js');"
                    "addPlayerScene(undefined, 'group', undefined, '0:00', '0:10');"
                    "addPlayerScene('group', 'inner', 'Inner', '0:00', '0:10');");
    demo.effect("Inner",
                "this.init = function() { debugPrint('inner init in ' + getSceneName()); };"
                "this.run = function() { if (!this.seen) { this.seen = true; debugPrint('inner runs'); } };");
    DemoResult result = runDemo(demo.path(), baseArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    const std::string &log = result.output;
    EXPECT_EQ(countOccurrences(log, "Initializing effect 'Inner'"), 1) << log;
    // getSceneName inside init already gives the child scene's own name, and init runs during
    // loading, before "Demo started.".
    EXPECT_LT(log.find("inner init in inner"), log.find("Demo started.")) << log;
    EXPECT_NE(log.find("inner runs"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(countOccurrences(log, "Deinitializing effect 'Inner'"), 1) << log;
}

// Logged once, and its count when the effect goes at the end, not once a frame.
TEST(PlayerEndToEnd, ScriptErrorInRunIsLoggedOnceWithItsCountAndTheDemoGoesOn) {
    REQUIRE_DISPLAY();
    DemoFolder demo("0:01",
                    "addPlayerEffect('Broken', 'data/js/Broken.js');"
                    "addPlayerEffect('Later', 'data/js/Later.js');"
                    "addPlayerScene(undefined, 'broken', 'Broken', '0:00', '0:10');"
                    "addPlayerScene(undefined, 'later', 'Later', '0:00.5', '0:10');");
    // noSuchFunction is undefined, so run throws on every frame of the whole second.
    demo.effect("Broken", "this.run = function() { noSuchFunction(); };");
    demo.effect("Later",
                "this.run = function() { if (!this.seen) { this.seen = true; debugPrint('later runs'); } };");
    DemoResult result = runDemo(demo.path(), baseArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // A second of frames logged one by one would give far more than two matches.
    EXPECT_EQ(countOccurrences(result.output, "eval failed for '_playerEffectBroken.run();'"), 2) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "…(repeated "), 1) << result.output;
    // Later starts at 0.5 s, after Broken has been failing, so its line shows that the player went
    // on.
    EXPECT_NE(result.output.find("later runs"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("System deinitialized successfully"), std::string::npos);
}

TEST(PlayerEndToEnd, OpenGlErrorInASceneIsReported) {
    REQUIRE_DISPLAY();
    DemoFolder demo("0:00.5",
                    "addPlayerEffect('BadUnit', 'data/js/BadUnit.js');"
                    "addPlayerScene(undefined, 'badScene', 'BadUnit', '0:00', '0:10');");
    // glActiveTexture takes GL_TEXTURE0 and up, so 0 is an invalid enum and raises an OpenGL error
    // inside the scene.
    demo.effect("BadUnit", "this.run = function() { glActiveTexture(0); };");
    DemoResult result = runDemo(demo.path(), baseArguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("OpenGL problems in scene 'badScene'"), std::string::npos) << result.output;
    // The error is charged to the scene whose run caused it, not to the global pass.
    EXPECT_EQ(result.output.find("OpenGL problems in scene 'GLOBALS'"), std::string::npos) << result.output;
}

// A demo without an end whose effect says when it starts and runs.
struct EndlessDemo : DemoFolder {
    // 'N/A' leaves the playlist without an end and '#99:00' keeps the scene live, so these runs
    // end only by a key or by the window. "version 1" tells later loads apart.
    EndlessDemo()
        : DemoFolder("N/A",
                     "addPlayerEffect('Live', 'data/js/Live.js');"
                     "addPlayerScene(undefined, 'live', 'Live', '0:00', '#99:00');") {
        effect("Live",
               "this.init = function() { debugPrint('live init version 1'); };"
               "this.run = function() { if (!this.seen) { this.seen = true; debugPrint('live run version 1'); } };");
    }
};

TEST(PlayerEndToEnd, EscapeEndsTheRunWithStatusZero) {
    REQUIRE_DISPLAY();
    EndlessDemo demo;
    DemoProcess process(demo.path(), baseArguments);
    // Waiting for the run line makes sure the window is up and drawing before any input is sent.
    ASSERT_TRUE(process.waitForOutput("live run version 1")) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.output.find("User requested exit."), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Deinitializing effect 'Live'"), std::string::npos) << result.output;
}

TEST(PlayerEndToEnd, ClosingTheWindowEndsTheRunWithStatusZero) {
    REQUIRE_DISPLAY();
    EndlessDemo demo;
    DemoProcess process(demo.path(), baseArguments);
    ASSERT_TRUE(process.waitForOutput("live run version 1")) << process.output();
    // Closing the window leads to the same exit request and the same status 0 as Escape.
    ASSERT_TRUE(process.closeWindow());
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_FALSE(result.timedOut);
    EXPECT_NE(result.output.find("User requested exit."), std::string::npos) << result.output;
}

// Saves within one second: an editor that empties the file and then writes it (the engine
// reloads the empty file in between), then one that renames a new file over the old one.
TEST(PlayerEndToEnd, ToolModeRebuildsAnEffectAtEverySave) {
    REQUIRE_DISPLAY();
    EndlessDemo demo;
    const std::string path = demo.path() + "/data/js/Live.js";
    const std::string modified = "File 'data/js/Live.js' has been modified, effect will be refreshed";
    DemoProcess process(demo.path(), withArguments({"--tool"}));
    ASSERT_TRUE(process.waitForOutput("live run version 1")) << process.output();

    // Emptied, and reloaded as such: the old constructor makes a new instance, and the log says
    // that the saved file is not what runs.
    const std::string stale =
        "ERROR: Effect 'Live' goes on with its earlier code: the saved file 'data/js/Live.js' gave no new 'Live'";
    // An empty write is the first half of an emptying editor's save.
    writeFile(path, "");
    // Polls up to 400 rounds until the text has appeared twice. The first run at start counts as
    // one, so the second match is the instance made after the reload.
    auto seenTwice = [&](const std::string &text) {
        for (int wait = 0; wait < 400 && countOccurrences(process.output(), text) < 2; wait++) {
            process.waitForOutput("\n\n\n", 0.05);
        }
        return countOccurrences(process.output(), text) >= 2;
    };
    ASSERT_TRUE(seenTwice("live run version 1")) << process.output();
    EXPECT_TRUE(process.waitForOutput(stale)) << process.output();
    demo.effect("Live",
                "this.init = function() { debugPrint('live init version 2'); };"
                "this.run = function() { if (!this.seen) { this.seen = true; debugPrint('live run version 2'); } };");
    EXPECT_TRUE(process.waitForOutput("live run version 2")) << process.output();

    // The same size and time as the file it replaces: only its being a new file tells.
    std::string text = readWholeFile(path);
    // "version 2" and "version 3" both have nine characters, so the file keeps its size. The
    // search restarts at the replaced spot, which no longer matches.
    for (size_t at = text.find("version 2"); at != std::string::npos; at = text.find("version 2", at)) {
        text.replace(at, 9, "version 3");
    }
    writeFile(path + ".swp", text);
    struct stat saved;
    ASSERT_EQ(stat(path.c_str(), &saved), 0);
    // Both the access and modification times get the old file's modification time, so neither size
    // nor time differs after the rename.
    const struct timespec times[2] = {saved.st_mtim, saved.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (path + ".swp").c_str(), times, 0), 0);
    // rename puts the new file over the old path in one step, as an editor that writes a separate
    // file and renames it does.
    ASSERT_EQ(rename((path + ".swp").c_str(), path.c_str()), 0);
    EXPECT_TRUE(process.waitForOutput("live run version 3")) << process.output();

    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    const std::string &log = result.output;
    // Saves that come within one frame are taken together, with the last one's content.
    EXPECT_GE(countOccurrences(log, modified), 3) << log;
    // The first "modified" line belongs to the empty save, which reloads version 1 again. The
    // second comes before version 2's init.
    size_t second = log.find(modified, log.find(modified) + 1);
    // The search for the init line starts after the first "modified" line, which skips the init
    // logged at start.
    EXPECT_LT(log.find(modified), log.find("live init version 1", log.find(modified)));
    EXPECT_LT(second, log.find("live init version 2"));
    EXPECT_LT(log.find("live init version 2"), log.find("live run version 2"));
    // rfind takes the last "modified" line, the one for the rename.
    EXPECT_LT(log.rfind(modified), log.find("live run version 3"));
    // Only the empty save left the old code running.
    EXPECT_EQ(countOccurrences(log, stale), 1) << log;
}

TEST(PlayerEndToEnd, ToolModeKeysRefreshThePlayer) {
    REQUIRE_DISPLAY();
    EndlessDemo demo;
    DemoProcess process(demo.path(), withArguments({"--tool"}));
    ASSERT_TRUE(process.waitForOutput("live run version 1")) << process.output();
    // ctrl+5 asks for a shallow refresh and shift+ctrl+5 for a deep one.
    ASSERT_TRUE(process.sendKeys("ctrl+5"));
    ASSERT_TRUE(process.waitForOutput("Doing shallow refresh")) << process.output();
    ASSERT_TRUE(process.sendKeys("shift+ctrl+5"));
    ASSERT_TRUE(process.waitForOutput("Doing deep refresh")) << process.output();
    // Each refresh tears the effect down and loads it again.
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // The three inits are the start and the two refreshes. The three deinits are the two refreshes
    // and the exit.
    EXPECT_EQ(countOccurrences(result.output, "live init version 1"), 3) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Deinitializing effect 'Live'"), 3) << result.output;
    EXPECT_LT(result.output.find("Doing shallow refresh"), result.output.find("Doing deep refresh"));
}

TEST(PlayerEndToEnd, RefreshKeysDoNothingOutsideToolMode) {
    REQUIRE_DISPLAY();
    EndlessDemo demo;
    DemoProcess process(demo.path(), baseArguments);
    ASSERT_TRUE(process.waitForOutput("live run version 1")) << process.output();
    ASSERT_TRUE(process.sendKeys("ctrl+5 shift+ctrl+5"));
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0);
    // No line of the log may contain "refresh" at all.
    EXPECT_EQ(result.output.find("refresh"), std::string::npos) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "live init version 1"), 1) << result.output;
}

// A weighted sum of red, green and blue divided by 1000, giving 0 to 255. White gives 255, and
// pure blue (0, 0, 255) gives 29.
static int luminance(const unsigned char *rgb) { return (rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114) / 1000; }

// The brightest pixel of a row of the frame between two fractions of its width.
static int brightestInRow(const RgbImage &frame, double rowFraction, double from, double to) {
    // Takes 41 samples from `from` to `to`, both ends included, on row y = height × rowFraction.
    // At width 640 with 0.25 and 0.75, that is x = 160, 168, … 480.
    int brightest = -1;
    int y = static_cast<int>(frame.height * rowFraction);
    for (int i = 0; i <= 40; i++) {
        int x = static_cast<int>(frame.width * (from + (to - from) * i / 40.0));
        brightest = std::max(brightest, luminance(frame.at(x, y)));
    }
    return brightest;
}

// The bundled demo captured at two frames a second over its whole length, so every scene runs on
// many frames: no effect logs a script or OpenGL error or a missing file, and the scenes put on the
// screen the typed subtitle, the sculpture, the logo picture of the credits and the finishing
// pass's scan lines, which darken every other row of an even surface.
TEST(SlowBundledDemo, PlaysWithoutErrorsAndShowsItsScenes) {
    REQUIRE_DISPLAY();
    const int framesPerSecond = 2;
    std::string folder = makeTempDir() + "/frames";
    // Captures 44 s from the start at 2 frames a second, about 88 PNG files, into a fresh folder.
    DemoResult result = runDemo(VELMORA_SOURCE_DIR,
                                withArguments({"--capture", folder, "--captureFps", "2", "--changePosition", "0:00",
                                               "--captureLength", "0:44"}),
                                120);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // Any ERROR or WARNING line fails the test, so a missing file or a script or OpenGL error in
    // any scene shows up here.
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
    // Frame k shows the demo at k / framesPerSecond seconds.
    auto frameAt = [&](double seconds, RgbImage &frame) {
        char name[32];
        // At 2 frames a second, 5 s gives frame_000010.png and 24 s gives frame_000048.png.
        snprintf(name, sizeof(name), "/frame_%06d.png", static_cast<int>(seconds * framesPerSecond));
        // A missing file or a frame of another size counts as no frame.
        return readPng(folder + name, frame) && frame.width == 640 && frame.height == 360;
    };

    struct Moment {
        double seconds;
        double row;  // fraction of the frame height, from the top
        int brightAtLeast;
    };
    const Moment moments[] = {
        {5, 0.70, 150},   // "a real-time demo engine" under the title
        {33, 0.45, 60},   // the lit sculpture in the middle
        {41, 0.28, 200},  // the logo picture
    };
    RgbImage frame;
    for (const Moment &moment : moments) {
        ASSERT_TRUE(frameAt(moment.seconds, frame)) << moment.seconds;
        // Only the middle half of the row is searched, so the frame's edges do not count.
        EXPECT_GE(brightestInRow(frame, moment.row, 0.25, 0.75), moment.brightAtLeast) << moment.seconds;
    }

    ASSERT_TRUE(frameAt(24, frame));
    int alternations = 0;
    int lastSign = 0;
    // Covers nineteen row pairs, 181 against 180 up to 199 against 198. A flip from brighter to
    // darker or back counts. Strictly alternating rows therefore give 18, because the first pair
    // has no sign before it.
    for (int y = 181; y < 200; y++) {
        int previous = luminance(frame.at(40, y - 1)), current = luminance(frame.at(40, y));
        int sign = (current > previous) - (current < previous);
        alternations += sign != 0 && sign == -lastSign;
        lastSign = sign;
    }
    EXPECT_GE(alternations, 15) << "rows 180 to 199 at x 40 do not alternate in brightness";
}
