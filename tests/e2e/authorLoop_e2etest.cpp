/*
 * Drives the real program through an author's editing loop, mostly in tool mode, and judges it by
 * window pixels, the window caption and the log. Demo creates a temporary demo folder; its write
 * saves files the way an editor does, so the program notices each change as one. The tests start a
 * DemoProcess and wait for "Demo started." before sending keys or reading pixels. Keys are ctrl+3
 * to pause, ctrl+2 and ctrl+1 to step a second forward and back, F1 for the status and Escape to
 * end. Pixel checks poll through eventually until the expected colour appears. Every test ends
 * with exit status 0 checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// An author's loop in the real program, in tool mode: a paused demo shows what changed (saved
// effects, scripts, pictures, models and fonts), the end holds on the last frame, a new length
// takes effect everywhere, and every error says what and where, on the panel too.

namespace {

// Must match the "640x360" resolution passed in arguments, since pixel positions such as the
// centre and the panel rows are computed from these.
const int WIDTH = 640;
const int HEIGHT = 360;

// The mode flag, such as --tool or --verbose, comes last. The demo is always muted and the menu
// skipped.
std::vector<std::string> arguments(const std::string &mode) {
    return {"--noMenu", "--muteSound", "--resolution", "640x360", mode};
}

// Waits until the pixel (from the window's top-left) passes the test.
bool waitForPixel(DemoProcess &process, int x, int y, const std::function<bool(const Colour &)> &test) {
    // Returns false if eventually gives up before the pixel passes, so callers can print the last
    // colour seen.
    return eventually([&] { return test(pixelAt(process, x, y)); });
}

// Allows ±2 per channel so rounding in clear colours or blending does not fail an exact match.
bool near(const Colour &colour, int r, int g, int b) {
    return abs(colour.r - r) <= 2 && abs(colour.g - g) <= 2 && abs(colour.b - b) <= 2;
}

// The error panel's text colour somewhere in the window's bottom line of text.
// The panel's lowest rows: a message of several lines (a parse error with its line and caret)
// ends with its shortest.
bool panelTextShown(DemoProcess &process) {
    // Scans a 196 by 48 pixel strip at the bottom left for a reddish pixel (r > 180, g < 150, b <
    // 140). A red background would also match, so callers use it only over green or black frames.
    for (int x = 4; x < 200; x++) {
        for (int y = HEIGHT - 50; y < HEIGHT - 2; y++) {
            Colour c = pixelAt(process, x, y);
            if (c.r > 180 && c.g < 150 && c.b < 140)
                return true;
        }
    }
    return false;
}

bool waitForPanelText(DemoProcess &process, bool shown) {
    return eventually([&] { return panelTextShown(process) == shown; });
}

// The program's window caption, through xdotool.
std::string caption() {
    // Matches the window whose class name is exactly velmora and takes its title. Errors from
    // xdotool are discarded, so a missing tool or window gives an empty string.
    FILE *pipe = popen("xdotool search --classname '^velmora$' getwindowname 2>/dev/null", "r");
    if (pipe == NULL)
        return "";
    char line[512] = "";
    // Reads only the first line, at most 511 characters, newline included. Callers test for a
    // substring, so the trailing newline does not matter.
    std::string text = fgets(line, sizeof(line), pipe) != NULL ? line : "";
    pclose(pipe);
    return text;
}

bool waitForCaption(const std::string &part) {
    return eventually([&] { return caption().find(part) != std::string::npos; });
}

// A demo folder: engine.js with the length and processPlayer's body, and files beside it.
struct Demo {
    std::string path;
    // engine.js is written through write, so it gets the same dated-save treatment as every other
    // file.
    Demo(const std::string &length, const std::string &player) {
        path = makeTempDir();
        writeEngine(length, player);
    }
    void writeEngine(const std::string &length, const std::string &player) {
        // Every demo has a 16:9 screen area and a black clear colour. processPlayer is on the
        // file's second line, which the engine.js:2 error below relies on.
        write("data/js/engine.js",
              "function processDemoScript() { setPlaylistLength('" + length +
                  "'); setWindowScreenAreaAspectRatio(16, 9); setClearColor(0, 0, 0, 1); }\n"
                  "function processPlayer() {" +
                  player + "}\n");
    }
    // Writes the file anew, one second newer than before, as an editor's save: whole and dated
    // before it is renamed into place, so the program sees one change, not the write and the date.
    void write(const std::string &relative, const std::string &text) {
        // Writing to a sibling and renaming keeps the reader from ever seeing a half-written file,
        // since a rename within one directory replaces the target in one step.
        const std::string file = path + "/" + relative;
        writeFile(file + ".saving", text);
        makeFileNewer(file + ".saving", 1);
        rename((file + ".saving").c_str(), file.c_str());
    }
};

// Fills the window red in odd seconds of its scene and blue in even ones.
const char *const SECONDS_EFFECT =
    "function Seconds() { this.run = function() { var odd = Math.floor(getSceneTimeFromStart()) % 2;"
    " glClearColor(odd, 0, 1 - odd, 1); glClear(GL_COLOR_BUFFER_BIT); }; }\n";
const char *const SECONDS_SCENE = "addPlayerEffect('Seconds', 'data/js/seconds.js');"
                                  "addPlayerScene(undefined, 'seconds', 'Seconds', '0:00', '#9:00');";

// Exact primaries within near's tolerance, so a blend between two frames matches neither.
bool isRed(const Colour &c) { return near(c, 255, 0, 0); }
bool isBlue(const Colour &c) { return near(c, 0, 0, 255); }

TEST(AuthorLoopEndToEnd, PausedDemoShowsSeeksTheStatusAndSavedEffectsAtOnce) {
    REQUIRE_DISPLAY();
    Demo demo("9:00", SECONDS_SCENE);
    demo.write("data/js/seconds.js", SECONDS_EFFECT);
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    // Waits until the effect is actually drawing before pausing, so the paused frame is one of the
    // two colours.
    ASSERT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, [](const Colour &c) { return isRed(c) || isBlue(c); }));
    ASSERT_TRUE(process.sendKeys("ctrl+3"));
    ASSERT_TRUE(process.waitForOutput("Demo paused.")) << process.output();
    // Gives the last frame before the pause time to reach the window before it is sampled as the
    // paused colour.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Colour paused = pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(isRed(paused) || isBlue(paused)) << paused;
    // other and same are judged against the paused colour: a one-second step must flip the parity
    // and so the colour, and stepping back must restore it.
    auto other = [&paused](const Colour &c) { return isRed(paused) ? isBlue(c) : isRed(c); };
    auto same = [&paused](const Colour &c) { return near(c, paused.r, paused.g, paused.b); };

    // A second forward is the other colour, and back again, while the clock stands.
    ASSERT_TRUE(process.sendKeys("ctrl+2"));
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, other)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(process.sendKeys("ctrl+1"));
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, same)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);

    // F1 puts the status over the paused frame.
    ASSERT_TRUE(process.sendKeys("F1"));
    // Only checks that the top-left corner changes from the paused colour, which is where the
    // status is expected to show.
    EXPECT_TRUE(waitForPixel(process, 2, 2, [&](const Colour &c) { return !same(c); })) << pixelAt(process, 2, 2);

    // A saved effect shows at the paused time.
    demo.write("data/js/seconds.js",
               "function Seconds() { this.run = function() {"
               " glClearColor(0, 1, 0, 1); glClear(GL_COLOR_BUFFER_BIT); }; }\n");
    // The new effect clears to green. Seeing it while paused, with no "Demo unpaused." in the log,
    // shows the saved file was rebuilt and drawn at the frozen time.
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, [](const Colour &c) { return near(c, 0, 255, 0); }))
        << pixelAt(process, WIDTH / 2, HEIGHT / 2) << process.output();
    EXPECT_EQ(countOccurrences(process.output(), "Demo unpaused."), 0);
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

TEST(AuthorLoopEndToEnd, ShaderErrorIsOnThePanelWhilePausedUntilTheShaderIsFixed) {
    REQUIRE_DISPLAY();
    // The shader is solid green, so red panel text is distinguishable from the background.
    const std::string good = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    Demo demo("9:00",
              "addPlayerEffect('Glow', 'data/shaders/glow.fs');"
              "addPlayerScene(undefined, 'glow', 'Glow', '0:00', '#9:00');");
    demo.write("data/shaders/glow.fs", good);
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, [](const Colour &c) { return near(c, 0, 255, 0); }))
        << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(process.sendKeys("ctrl+3"));
    ASSERT_TRUE(process.waitForOutput("Demo paused.")) << process.output();
    EXPECT_FALSE(panelTextShown(process));

    // The same shader without the semicolon after the vec4, so it no longer compiles.
    demo.write("data/shaders/glow.fs", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) }\n");
    ASSERT_TRUE(process.waitForOutput("ERROR: ERROR! Failed to compile shader 'Glow/data/shaders/glow.fs', log: "))
        << process.output();
    EXPECT_TRUE(waitForPanelText(process, true)) << "no error on the panel while paused";

    demo.write("data/shaders/glow.fs", good);
    // Two recompile messages means the first was for the broken save and the second for the fix.
    // The panel is checked only after the fix was seen.
    ASSERT_TRUE(process.waitUntil([](const std::string &out) {
        return countOccurrences(out, "glow.fs' has been modified, recompiling it and its programs") >= 2;
    })) << process.output();
    EXPECT_TRUE(waitForPanelText(process, false)) << "the error stayed after the fix";
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, [](const Colour &c) { return near(c, 0, 255, 0); }));
    EXPECT_EQ(countOccurrences(process.output(), "Demo unpaused."), 0);
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

TEST(AuthorLoopEndToEnd, ToolModeHoldsTheEndOnTheLastFrameUntilEscape) {
    REQUIRE_DISPLAY();
    Demo demo("0:01.5", SECONDS_SCENE);
    demo.write("data/js/seconds.js", SECONDS_EFFECT);
    DemoProcess process(demo.path, arguments("--tool"));
    // With a 1.5 s length the end is reached quickly. The longer wait passed here covers start-up.
    ASSERT_TRUE(process.waitForOutput("Demo end reached: paused on its last frame (Escape ends the demo).", 30))
        << process.output();
    // The last frame, at 1.499 s, is red; the demo stays.
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isRed)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    // Waits a second to show the program stays on the held end rather than ending shortly after
    // reaching it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(process.output().find("Demo ended"), std::string::npos) << process.output();
    // Back into the demo: blue at 0.499 s.
    ASSERT_TRUE(process.sendKeys("ctrl+1"));
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isBlue)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;

    // Without tool mode the end ends the demo.
    DemoResult plain = runDemo(demo.path, arguments("--verbose"));
    EXPECT_EQ(plain.exitStatus, 0) << plain.output;
    EXPECT_NE(plain.output.find("Demo ended, deinitialization started."), std::string::npos) << plain.output;
    EXPECT_EQ(plain.output.find("Demo end reached"), std::string::npos) << plain.output;
}

TEST(AuthorLoopEndToEnd, SavedEngineScriptBringsANewLengthToTheCaptionAndTheEnd) {
    REQUIRE_DISPLAY();
    Demo demo("0:30", SECONDS_SCENE);
    demo.write("data/js/seconds.js", SECONDS_EFFECT);
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    // The caption shows the length after a slash. 30 s is long enough that the demo is still
    // running when the new length arrives.
    EXPECT_TRUE(waitForCaption("/0:30 FPS")) << caption();
    demo.writeEngine("0:02", SECONDS_SCENE);
    // Moves engine.js's time two seconds further on top of the second write already added.
    makeFileNewer(demo.path + "/data/js/engine.js", 2);
    ASSERT_TRUE(process.waitForOutput("Doing deep refresh")) << process.output();
    EXPECT_NE(process.output().find("data/js/engine.js' has been modified, requesting deep refresh"),
              std::string::npos)
        << process.output();
    // With the new 2 s length the end is reached soon, and the caption must show the new length
    // too.
    ASSERT_TRUE(process.waitForOutput("Demo end reached", 20)) << process.output();
    EXPECT_TRUE(waitForCaption("/0:02 FPS")) << caption();
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

TEST(AuthorLoopEndToEnd, ScriptErrorsNameTheEffectsFileAndLine) {
    REQUIRE_DISPLAY();
    Demo demo("0:01",
              "addPlayerEffect('Rays', 'data/js/rays.js');"
              "addPlayerScene(undefined, 'rays', 'Rays', '0:00', '#9:00');");
    demo.write("data/js/rays.js",
               "function Rays() {\n"
               "  this.init = function() {\n"
               "    this.ready = true;\n"
               "  };\n"
               "  this.run = function() {\n"
               "    glow(this.ready);\n"
               "  };\n"
               "}\n");
    // Not tool mode, so the 1 s demo ends by itself. An error in an effect's run must not change
    // the exit status.
    DemoResult result = runDemo(demo.path, {"--noMenu", "--muteSound", "--resolution", "640x360"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("ERROR: eval failed for '_playerEffectRays.run();': ReferenceError: identifier "
                                 "'glow' undefined (data/js/rays.js:6)\n"),
              std::string::npos)
        << result.output;
}

struct RefusedStart {
    const char *position;
    const char *error;
};

// Each case gives --changePosition at or past the 3 s end. The message shows how the position was
// read: "2" means 2:00.000, and exactly 0:03 is refused too. The program must exit with status 1
// before "Demo started.".
TEST(AuthorLoopEndToEnd, StartPositionAtOrPastTheEndIsRefused) {
    Demo demo("0:03", SECONDS_SCENE);
    demo.write("data/js/seconds.js", SECONDS_EFFECT);
    const RefusedStart cases[] = {
        {"0:03", "ERROR: --changePosition 0:03.000 lies at or past the demo's end (0:03.000)\n"},
        {"0:07.5", "ERROR: --changePosition 0:07.500 lies at or past the demo's end (0:03.000)\n"},
        {"2", "ERROR: --changePosition 2:00.000 lies at or past the demo's end (0:03.000)\n"},
    };
    for (const RefusedStart &c : cases) {
        SCOPED_TRACE(c.position);
        DemoResult result = runDemo(demo.path, {"--noMenu", "--muteSound", "--changePosition", c.position});
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_NE(result.output.find(c.error), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("Demo started."), std::string::npos) << result.output;
    }
}

TEST(AuthorLoopEndToEnd, DemoWithoutMusicIsQuietAboutSongsAndTheFontSaysOneLine) {
    REQUIRE_DISPLAY();
    Demo demo("0:00.5", SECONDS_SCENE);
    demo.write("data/js/seconds.js", SECONDS_EFFECT);
    // Not muted: there is simply no song.
    DemoResult result = runDemo(demo.path, {"--noMenu", "--resolution", "640x360", "--verbose"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    for (const char *line : {"Couldn't find file", "Playing", "Playlist", "Nothing playing", "WARNING", "ERROR"}) {
        EXPECT_EQ(result.output.find(line), std::string::npos) << line << "\n" << result.output;
    }
    // The font is cleaned with one summary line, not one line per character.
    EXPECT_EQ(countOccurrences(result.output, "Cleaning the font's 95 characters"), 1) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Font character"), 0) << result.output;
}

TEST(AuthorLoopEndToEnd, MissingPictureAndUnknownEffectAreErrors) {
    REQUIRE_DISPLAY();
    // The second scene names the effect 'Nobody', which was never registered with addPlayerEffect.
    Demo demo("0:00.5",
              "addPlayerEffect('Picture', 'data/js/picture.js');"
              "addPlayerScene(undefined, 'picture', 'Picture', '0:00', '#9:00');"
              "addPlayerScene(undefined, 'nobody', 'Nobody', '0:00', '#9:00');");
    demo.write("data/js/picture.js",
               "function Picture() { this.init = function() { this.logo = imageLoadImage('data/gfx/gone.png'); };"
               " this.run = function() {}; }\n");
    DemoResult result = runDemo(demo.path, {"--noMenu", "--muteSound", "--resolution", "640x360"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // The demo folder is looked in first, then the folder beside the program.
    const std::string program = VELMORA_BINARY;
    // The expected message lists the demo folder's path first, then the directory of
    // VELMORA_BINARY, cut at its last slash.
    const std::string picture = "ERROR: Couldn't load image 'data/gfx/gone.png'! Looked for '" + demo.path +
        "/data/gfx/gone.png' and '" + program.substr(0, program.rfind('/')) + "/data/gfx/gone.png'\n";
    EXPECT_NE(result.output.find(picture), std::string::npos) << result.output;
    // Exactly two errors: the missing picture and the unknown effect, with nothing else.
    EXPECT_EQ(countOccurrences(result.output, "ERROR: "), 2) << result.output;
    // Named with the call that registered the scene: processPlayer is on the file's second line.
    EXPECT_NE(result.output.find("ERROR: Effect 'Nobody' doesn't exist for scene 'nobody'! (data/js/engine.js:2)\n"),
              std::string::npos)
        << result.output;
}

// A saved effect whose scene is minutes away is checked at once: its syntax error is on the panel
// and in the log with file and line, the fix clears it, and nothing is rebuilt before its scene.
TEST(AuthorLoopEndToEnd, SavedEffectOfALaterSceneIsCheckedAtOnce) {
    REQUIRE_DISPLAY();
    // The scene starts at 5:00 in a 9:00 demo, so it is never reached while the test runs.
    Demo demo("9:00", "addPlayerEffect('Later', 'data/js/later.js');"
                      "addPlayerScene(undefined, 'later', 'Later', '5:00', '0:10');");
    const std::string later = "function Later() {\n  this.run = function() { };\n}\n";
    demo.write("data/js/later.js", later);
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    // Nothing is red at the bottom before the broken save: the window is black because no scene
    // runs yet.
    EXPECT_FALSE(panelTextShown(process));

    demo.write("data/js/later.js", "function Later() {\n  this.run = function() { };\n  var = 3;\n}\n");
    ASSERT_TRUE(process.waitForOutput("File 'data/js/later.js' has been modified, effect will be refreshed"))
        << process.output();
    ASSERT_TRUE(process.waitForOutput("ERROR: Error in 'data/js/later.js': SyntaxError: ")) << process.output();
    EXPECT_NE(process.output().find("(line 3)"), std::string::npos) << process.output();
    EXPECT_TRUE(waitForPanelText(process, true)) << "the syntax error is not on the panel";

    demo.write("data/js/later.js", later);
    // The second "modified" message is for the fixed save; the panel must clear after it.
    ASSERT_TRUE(process.waitUntil([](const std::string &out) {
        return countOccurrences(out, "File 'data/js/later.js' has been modified") >= 2;
    })) << process.output();
    EXPECT_TRUE(waitForPanelText(process, false)) << "the error stayed after the fix";
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // One init and one error in the whole run: the fix clears the error without building the
    // effect, and the broken save does not build it either.
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Later'"), 1) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Error in 'data/js/later.js'"), 1) << result.output;
}

// A saved file that the scripts evaluate is evaluated again and the effects are rebuilt on it,
// without a reload.
TEST(AuthorLoopEndToEnd, SavedEvaluatedFileIsEvaluatedAgainAndTheEffectsRebuilt) {
    REQUIRE_DISPLAY();
    Demo demo("9:00", "evalFile('data/js/colour.js');"
                      "addPlayerEffect('Paint', 'data/js/paint.js');"
                      "addPlayerScene(undefined, 'paint', 'Paint', '0:00', '#9:00');");
    // The colour comes from a function in a file loaded by evalFile in processPlayer. Paint reads
    // it only in init, so a new colour shows only if the effects are rebuilt.
    demo.write("data/js/colour.js", "function paintColour() { return [1, 0, 0]; }\n");
    demo.write("data/js/paint.js",
               "function Paint() {\n"
               "  this.init = function() { this.colour = paintColour(); };\n"
               "  this.run = function() { var c = this.colour; glClearColor(c[0], c[1], c[2], 1);"
               " glClear(GL_COLOR_BUFFER_BIT); };\n"
               "}\n");
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isRed)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);

    demo.write("data/js/colour.js", "function paintColour() { return [0, 0, 1]; }\n");
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isBlue)) << pixelAt(process, WIDTH / 2, HEIGHT / 2)
                                                                       << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // The save writes the file and then sets its time, which a frame may see apart: one
    // evaluation each, and one rebuild for each.
    int evaluations = countOccurrences(
        result.output, "File 'data/js/colour.js' has been modified, evaluating it again and rebuilding the effects");
    EXPECT_GE(evaluations, 1) << result.output;
    // Each evaluation of colour.js rebuilds Paint once, on top of its first init. With one
    // evaluation, that is 2 inits. No shallow refresh may stand in for the evaluation.
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Paint'"), 1 + evaluations) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Doing shallow refresh"), 0) << result.output;
}

// A PNG file of one colour, as an editor's save: one second newer than before.
void savePicture(const Demo &demo, const std::string &relative, int side, unsigned char r, unsigned char g,
                 unsigned char b) {
    // side·side opaque pixels of one colour, four bytes each in RGBA order.
    std::vector<unsigned char> rgba;
    for (int i = 0; i < side * side; i++)
        rgba.insert(rgba.end(), {r, g, b, 255});
    std::filesystem::create_directories(std::filesystem::path(demo.path + "/" + relative).parent_path());
    // A fatal failure here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(writePngRgba(demo.path + "/" + relative, side, side, rgba));
    // The PNG is written in place and then dated, unlike Demo::write.
    makeFileNewer(demo.path + "/" + relative, 1);
}

// A saved picture goes into the texture the effect took at its init, size and all; one that no
// longer decodes keeps the old pixels and says so.
TEST(AuthorLoopEndToEnd, SavedPictureIsDrawnThroughTheSameTexture) {
    REQUIRE_DISPLAY();
    Demo demo("9:00", "addPlayerEffect('Picture', 'data/js/picture.js');"
                      "addPlayerScene(undefined, 'picture', 'Picture', '0:00', '#9:00');");
    savePicture(demo, "data/gfx/square.png", 4, 255, 0, 0);
    demo.write("data/js/picture.js",
               "function Picture() {\n"
               "  this.init = function() { this.square = imageLoadImage('data/gfx/square.png');"
               " this.id = this.square.id; };\n"
               "  this.run = function() {\n"
               "    alignTextureCenter(this.square.ptr, 1); scaleTexture(this.square.ptr, 400, 400);\n"
               "    showImage(this.square.ptr);\n"
               "    if (imageLoadImage('data/gfx/square.png').id != this.id) debugPrint('another texture');\n"
               "  };\n"
               "}\n");
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isRed)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(process.sendKeys("ctrl+3"));
    ASSERT_TRUE(process.waitForOutput("Demo paused.")) << process.output();

    // The new file is 8 by 8, not 4 by 4, so the reload must resize the existing texture.
    savePicture(demo, "data/gfx/square.png", 8, 0, 0, 255);
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isBlue)) << pixelAt(process, WIDTH / 2, HEIGHT / 2)
                                                                       << process.output();
    EXPECT_TRUE(process.waitForOutput("Picture 'data/gfx/square.png' reloaded (8x8)")) << process.output();

    // Text in place of PNG bytes cannot decode; the window must stay blue and the log say the old
    // pixels are kept.
    demo.write("data/gfx/square.png", "no picture now");
    EXPECT_TRUE(process.waitForOutput(
        "ERROR: Picture 'data/gfx/square.png' was saved but does not decode, it keeps its old pixels"))
        << process.output();
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isBlue)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "another texture"), 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Picture'"), 1) << result.output;
}

// Some pixel of a coarse grid over the window is not black.
bool somethingDrawn(DemoProcess &process) {
    // Samples an 8 by 5 grid (x = 40, 120 … 600; y = 36, 108 … 324). A pixel counts as drawn when
    // r + g + b exceeds 30.
    for (int y = HEIGHT / 10; y < HEIGHT; y += HEIGHT / 5) {
        for (int x = WIDTH / 16; x < WIDTH; x += WIDTH / 8) {
            Colour c = pixelAt(process, x, y);
            if (c.r + c.g + c.b > 30)
                return true;
        }
    }
    return false;
}

// A saved model is read again into the record the effect holds, its meshes built anew at the
// next draw, and its pictures are watched too; a model refused now stays as it was.
TEST(AuthorLoopEndToEnd, SavedModelIsReadAgainIntoTheSameRecord) {
    REQUIRE_DISPLAY();
    Demo demo("9:00", "addPlayerEffect('Model', 'data/js/model.js');"
                      "addPlayerScene(undefined, 'model', 'Model', '0:00', '#9:00');");
    const std::string source = VELMORA_SOURCE_DIR;
    // The model and its two pictures are copied from the source tree. The model bytes are kept to
    // restore them after the broken save.
    const std::string model = readWholeFile(source + "/data/models/sculpture.3ds");
    for (const char *file : {"data/models/sculpture.3ds", "data/gfx/tiles.png", "data/gfx/nebula.png"})
        demo.write(file, readWholeFile(source + "/" + file));
    demo.write("data/js/model.js",
               "function Model() {\n"
               "  this.init = function() { this.model = loadObject('data/models/sculpture.3ds'); };\n"
               "  this.run = function() { displayObject(this.model.ptr, 'Camera01', 0, 1); };\n"
               "}\n");
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(eventually([&] { return somethingDrawn(process); })) << process.output();
    const std::string built = "Generating vertex data 'data/models/sculpture.3ds'";
    // Mesh builds in the log before any save; the restored model must build at least as many
    // again.
    int meshes = countOccurrences(process.output(), built);
    ASSERT_GT(meshes, 0) << process.output();

    // The first 64 bytes alone are refused as a model, and the record keeps its old contents.
    demo.write("data/models/sculpture.3ds", model.substr(0, 64));
    EXPECT_TRUE(process.waitForOutput(
        "ERROR: Model 'data/models/sculpture.3ds' was saved but is refused, it stays as it was"))
        << process.output();
    demo.write("data/models/sculpture.3ds", model);
    EXPECT_TRUE(process.waitForOutput("Model 'data/models/sculpture.3ds' reloaded")) << process.output();
    EXPECT_TRUE(process.waitUntil([&](const std::string &out) { return countOccurrences(out, built) >= 2 * meshes; }))
        << process.output();
    EXPECT_TRUE(eventually([&] { return somethingDrawn(process); }));

    // Replacing a picture the model uses must be reloaded as well, which shows the model's
    // pictures are watched.
    demo.write("data/gfx/tiles.png", readWholeFile(source + "/data/gfx/nebula.png"));
    EXPECT_TRUE(process.waitForOutput("Picture 'data/gfx/tiles.png' reloaded")) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Model'"), 1) << result.output;
    EXPECT_EQ(result.output.find("OpenGL Error"), std::string::npos) << result.output;
}

// A saved font file is read anew: the face the effect holds measures with the new glyphs.
TEST(AuthorLoopEndToEnd, SavedFontFileRebuildsTheFacesOfIt) {
    REQUIRE_DISPLAY();
    // The system DejaVu fonts are used; the test needs them installed at this path.
    const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
    Demo demo("9:00", "addPlayerEffect('Words', 'data/js/words.js');"
                      "addPlayerScene(undefined, 'words', 'Words', '0:00', '#9:00');");
    demo.write("data/fonts/face.ttf", readWholeFile(fonts + "DejaVuSans.ttf"));
    // Red while the text is as wide as at the start, blue when the glyphs changed.
    demo.write("data/js/words.js",
               "function Words() {\n"
               "  this.width = function() { setTextFace(this.face.ptr); setDrawTextString('MMMMMMMM');"
               " return getTextStringWidth(); };\n"
               "  this.init = function() { this.face = loadFontFace('data/fonts/face.ttf', 40);"
               " this.first = this.width(); };\n"
               "  this.run = function() { var same = this.width() == this.first ? 1 : 0;"
               " glClearColor(same, 0, 1 - same, 1); glClear(GL_COLOR_BUFFER_BIT); };\n"
               "}\n");
    DemoProcess process(demo.path, arguments("--tool"));
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isRed)) << pixelAt(process, WIDTH / 2, HEIGHT / 2);

    // The bold face measures differently, so the face held since init, rebuilt from the new file,
    // turns the window blue without a new init.
    demo.write("data/fonts/face.ttf", readWholeFile(fonts + "DejaVuSans-Bold.ttf"));
    EXPECT_TRUE(waitForPixel(process, WIDTH / 2, HEIGHT / 2, isBlue)) << pixelAt(process, WIDTH / 2, HEIGHT / 2)
                                                                       << process.output();
    EXPECT_TRUE(process.waitForOutput("Font file 'data/fonts/face.ttf' reloaded, faces rebuilt: 1")) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Words'"), 1) << result.output;
}

}  // namespace
