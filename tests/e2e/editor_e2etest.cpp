/*
 * Drives the real program in tool mode with its editor shown, and reads the results back through
 * log lines, screen pixels, files in the demo folder and exit statuses. EditorDemo writes a demo
 * whose single effect clears the whole window to one colour built from a sync track and the scene
 * time. One pixel at PICTURE_X, PICTURE_Y therefore reports both the track's value (red) and the
 * play position (green). editorShown compares that pixel with one on the ruler row. Runs in the
 * same folder follow one another, and each is finished before the next start reads the files it
 * left.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"
#include "system/ui/editor/editor.h"

// The editor in the real program, driven with xdotool: Tab shows and hides it, the ruler seeks
// and sets the loop section, the keys change what a script reads and the track file, and nothing
// of it reaches a screenshot or a capture.

namespace {

// Must match the 640x360 of arguments: ruler clicks and pixel reads use these as window
// coordinates.
const int WIDTH = 640;
const int HEIGHT = 360;
// Where the picture shows beside the editor: above its panel, left of the effects list.
const int PICTURE_X = 100;
const int PICTURE_Y = 40;
// Four pixels above the bottom edge, a row the tests treat as inside the editor's ruler whenever
// the editor is shown.
const int RULER_Y = HEIGHT - 4;

// more defaults to --tool, so a caller passing its own list must include --tool itself, as the
// capture run does.
std::vector<std::string> arguments(std::vector<std::string> more = {"--tool"}) {
    std::vector<std::string> list = {"--noMenu", "--muteSound", "--resolution", "640x360"};
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

// Each channel is checked on its own: with the default tolerance of 3, a wanted green of 191
// accepts 188 through 194.
bool near(const Colour &c, int r, int g, int b, int tolerance = 3) {
    return abs(c.r - r) <= tolerance && abs(c.g - g) <= tolerance && abs(c.b - b) <= tolerance;
}

// Polls the picture pixel through eventually, since a key or click changes the picture only on a
// later frame; the result is whether test accepted it before eventually gave up.
bool waitForPicture(DemoProcess &process, const std::function<bool(const Colour &)> &test) {
    return eventually([&] { return test(pixelAt(process, PICTURE_X, PICTURE_Y)); });
}

// The picture: red the sync track 'bright', green the demo time over its 8 seconds, blue half.
struct EditorDemo : DemoFolder {
    // length goes to setPlaylistLength and track names the sync track the effect reads. The track
    // starts with no keys, and the tests expect red 0 until a key is set.
    explicit EditorDemo(const std::string &length = "0:08", const std::string &track = "bright") {
        engine("function processDemoScript() { setPlaylistLength('" + length +
               "'); setWindowScreenAreaAspectRatio(16, 9); }\n"
               "function processPlayer() { addPlayerEffect('Picture', 'data/js/Picture.js');"
               " addPlayerScene(undefined, 'picture', 'Picture', '0:00', '#9:00'); }\n");
        // At 2 s green is 2/8 of 255, about 64, and blue 0.5 gives about 128: the (0, 64, 128) the
        // tests wait for before they set a key.
        effect("Picture",
               "this.run = function() { glClearColor(syncGetValue('" + track +
                   "'), getSceneTimeFromStart() / 8, 0.5, 1); glClear(GL_COLOR_BUFFER_BIT); };");
    }
};

// While the editor is hidden, the effect's clear fills the ruler row too, so that pixel matches
// the picture within 8. A ruler drawn there differs by more than 8 in some channel.
bool editorShown(DemoProcess &process) {
    Colour picture = pixelAt(process, PICTURE_X, PICTURE_Y);
    Colour ruler = pixelAt(process, 2, RULER_Y);
    return !near(ruler, picture.r, picture.g, picture.b, 8);
}

// Starts the demo in tool mode, paused, with the editor shown.
void startPausedWithEditor(DemoProcess &process) {
    // Each step waits for the one before it: ctrl+3 is sent only once the demo has started, and
    // Tab only once the pause is logged.
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(process.sendKeys("ctrl+3"));
    ASSERT_TRUE(process.waitForOutput("Demo paused.")) << process.output();
    ASSERT_TRUE(process.sendKeys("Tab"));
    ASSERT_TRUE(eventually([&] { return editorShown(process); }));
}

TEST(EditorEndToEnd, TabShowsAndHidesItAndARulerClickSeeksThePausedDemo) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    DemoProcess process(demo.path(), arguments());
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(process.sendKeys("ctrl+3"));
    ASSERT_TRUE(process.waitForOutput("Demo paused.")) << process.output();
    // Checked before any Tab, so that the pixel comparison is shown to report hidden on a plain
    // frame.
    EXPECT_FALSE(editorShown(process)) << "shown before Tab";

    ASSERT_TRUE(process.sendKeys("Tab"));
    EXPECT_TRUE(eventually([&] { return editorShown(process); })) << pixelAt(process, 2, RULER_Y);

    // 75% of the width is 6 of the 8 seconds: green 6/8 while the clock stays paused.
    ASSERT_TRUE(process.click(WIDTH * 3 / 4, RULER_Y));
    // 6/8 of 255 is about 191. Blue stays at 128, and red stays 0 because the track has no key.
    EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 191, 128); }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);
    // Past the right end: the end, held on its last frame.
    ASSERT_TRUE(process.click(WIDTH - 1, RULER_Y));
    // A green of 248 or more stands for the end, 8/8 of 255.
    EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return c.g >= 248; }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);
    // x 0 is the start of the demo, so green falls to about 0.
    ASSERT_TRUE(process.click(0, RULER_Y));
    EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return c.g <= 2; }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);

    ASSERT_TRUE(process.sendKeys("Tab"));
    EXPECT_TRUE(eventually([&] { return !editorShown(process); })) << pixelAt(process, 2, RULER_Y);
    // No unpause line shows that neither the ruler clicks nor Tab restarted the paused clock.
    EXPECT_EQ(countOccurrences(process.output(), "Demo unpaused."), 0);
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_EQ(process.finish().exitStatus, 0);
}

// The times of the loop's wraps in the log: (from, back to).
std::vector<std::pair<double, double>> wraps(const std::string &output) {
    // Each time is minutes:seconds.thousandths. For "0:02.013" the value is 0*60 + 2 + 13/1000 =
    // 2.013; the last group is read as a count of thousandths, matching the three digits of the
    // log lines here.
    std::regex line("Editor loop: from (\\d+):(\\d+)\\.(\\d+) back to (\\d+):(\\d+)\\.(\\d+)");
    std::vector<std::pair<double, double>> found;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
        const std::smatch &m = *it;
        found.push_back({std::stoi(m[1]) * 60 + std::stoi(m[2]) + std::stoi(m[3]) / 1000.0,
                         std::stoi(m[4]) * 60 + std::stoi(m[5]) + std::stoi(m[6]) / 1000.0});
    }
    return found;
}

TEST(EditorEndToEnd, LoopSectionWrapsPlayAndIsThereAfterARestart) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    {
        DemoProcess process(demo.path(), arguments());
        ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
        ASSERT_TRUE(process.sendKeys("Tab"));
        // 1 s to 2 s of the 8.
        ASSERT_TRUE(process.click(WIDTH / 8, RULER_Y, "shift"));
        ASSERT_TRUE(process.click(WIDTH / 4, RULER_Y, "ctrl"));
        ASSERT_TRUE(process.sendKeys("l"));
        ASSERT_TRUE(process.waitForOutput("Editor loop on: 0:01.000 to 0:02.000")) << process.output();
        // Waiting for three wraps shows the loop repeating, not jumping back once. Each wrap must
        // leave between 2 and 2.5 s and land exactly on 1 s.
        ASSERT_TRUE(process.waitUntil([](const std::string &out) { return wraps(out).size() >= 3; }, 20))
            << process.output();
        for (const auto &wrap : wraps(process.output())) {
            EXPECT_GE(wrap.first, 2.0);
            EXPECT_LT(wrap.first, 2.5) << "the loop ran on past its end";
            EXPECT_DOUBLE_EQ(wrap.second, 1.0);
        }
        // No end line means play never went past the loop's end towards 8 s.
        EXPECT_EQ(process.output().find("Demo end reached"), std::string::npos);
        // The first Escape hides the editor.
        ASSERT_TRUE(process.sendKeys("Escape Escape"));
        EXPECT_EQ(process.finish().exitStatus, 0);
    }
    // This run only presses Tab and l, so the 1 s to 2 s section it reports must have been kept
    // from the first run.
    DemoProcess again(demo.path(), arguments());
    ASSERT_TRUE(again.waitForOutput("Demo started.")) << again.output();
    ASSERT_TRUE(again.sendKeys("Tab l"));
    EXPECT_TRUE(again.waitForOutput("Editor loop on: 0:01.000 to 0:02.000")) << again.output();
    ASSERT_TRUE(again.sendKeys("Escape Escape"));
    EXPECT_EQ(again.finish().exitStatus, 0);
}

TEST(EditorEndToEnd, KeysChangeWhatTheScriptReadsAndCtrlSWritesTheFileThatTheNextRunReads) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    // EditorDemo writes no track file, so this file exists only after a save.
    const std::string trackFile = demo.path() + "/data/sync/bright.track";
    {
        DemoProcess process(demo.path(), arguments());
        startPausedWithEditor(process);
        // 2 s: row 32 at 120 beats a minute and 8 rows a beat.
        ASSERT_TRUE(process.click(WIDTH / 4, RULER_Y));
        // Red 0 at 2 s confirms that no key exists yet at row 32.
        ASSERT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }))
            << pixelAt(process, PICTURE_X, PICTURE_Y);
        // After this input the test expects a key of value 1 at the current row, so red becomes
        // 255.
        ASSERT_TRUE(process.sendKeys("i Return 1 Return"));
        EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 255, 64, 128); }))
            << pixelAt(process, PICTURE_X, PICTURE_Y);
        // t changes the key's interpolation: the saved line reads smooth, while the key typed
        // later without t is saved as linear.
        ASSERT_TRUE(process.sendKeys("t ctrl+s"));
        ASSERT_TRUE(process.waitForOutput("Sync tracks saved: 1 of 1")) << process.output();
        // A saved file is two header lines, then one line per key: row, value, interpolation.
        EXPECT_EQ(readWholeFile(trackFile), "# velmora sync track bright\n# row value interpolation\n32 1 smooth\n");

        // Delete removes the key, so red falls back to 0.
        ASSERT_TRUE(process.sendKeys("Delete"));
        EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }))
            << pixelAt(process, PICTURE_X, PICTURE_Y);
        ASSERT_TRUE(process.sendKeys("i Return 0 period 5 Return ctrl+s"));
        // The first save's line is already in the output, so waitForOutput would match at once;
        // only a count of two shows that this save happened.
        ASSERT_TRUE(process.waitUntil([](const std::string &out) {
            return countOccurrences(out, "Sync tracks saved: 1 of 1") == 2;
        })) << process.output();
        // An edit after the save: Escape hides the editor, then asks; D quits and writes nothing.
        ASSERT_TRUE(process.sendKeys("Return 1 Return"));
        EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 255, 64, 128); }));
        ASSERT_TRUE(process.sendKeys("Escape Escape"));
        ASSERT_TRUE(process.waitForOutput("WARNING: Editor: 1 sync track(s) have unsaved edits: S saves them and "
                                          "quits, D discards them and quits, Escape goes back"))
            << process.output();
        // D quits at once, which finish then collects.
        ASSERT_TRUE(process.sendKeys("d"));
        DemoResult result = process.finish();
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(countOccurrences(result.output, "Editor: unsaved edits of 1 sync track(s) discarded"), 1)
            << result.output;
    }
    // After the discard no recovery file is left, and the track file holds the last save, 0.5
    // linear, not the discarded 1.
    EXPECT_NE(access((demo.path() + "/data/sync/.velmora-recovery").c_str(), F_OK), 0);
    EXPECT_EQ(readWholeFile(trackFile), "# velmora sync track bright\n# row value interpolation\n32 0.5 linear\n");
    DemoProcess again(demo.path(), arguments());
    ASSERT_TRUE(again.waitForOutput("Demo started.")) << again.output();
    // 0.5 in red is about 128. Green is compared with itself because this run is not paused and
    // its time keeps moving.
    EXPECT_TRUE(waitForPicture(again, [](const Colour &c) { return near(c, 128, c.g, 128); }))
        << pixelAt(again, PICTURE_X, PICTURE_Y);
    ASSERT_TRUE(again.sendKeys("Escape"));
    EXPECT_EQ(again.finish().exitStatus, 0);
}

// Whether any pixel of the picture's bottom rows, where the editor's ruler lies, is far from the
// picture's colour.
bool bottomDiffers(const RgbImage &image) {
    // The reference spot is scaled to the image's own size. In a 320x180 image, (100, 40) maps to
    // (50, 20).
    const unsigned char *picture = image.at(PICTURE_X * image.width / WIDTH, PICTURE_Y * image.height / HEIGHT);
    // Only the bottom 20 rows are scanned, where the ruler would lie. Any channel off by more than
    // 8 counts as a difference.
    for (int y = image.height - 20; y < image.height; y++) {
        for (int x = 0; x < image.width; x++) {
            const unsigned char *p = image.at(x, y);
            if (abs(p[0] - picture[0]) > 8 || abs(p[1] - picture[1]) > 8 || abs(p[2] - picture[2]) > 8)
                return true;
        }
    }
    return false;
}

TEST(EditorEndToEnd, NothingOfTheEditorIsInAScreenshotOrACapture) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    {
        DemoProcess process(demo.path(), arguments());
        startPausedWithEditor(process);
        ASSERT_TRUE(process.sendKeys("F12"));
        ASSERT_TRUE(process.waitForOutput("Screenshot written: ")) << process.output();
        std::smatch path;
        std::string output = process.output();
        ASSERT_TRUE(std::regex_search(output, path, std::regex("Screenshot written: (\\S+\\.png)")));
        // Written where the program started, its working directory.
        std::string file = path[1].str()[0] == '/' ? path[1].str() : demo.path() + "/" + path[1].str();
        RgbImage shot;
        ASSERT_TRUE(readPng(file, shot)) << file;
        EXPECT_FALSE(bottomDiffers(shot)) << "the editor is in the screenshot";
        // Checked after the shot: taking it must not hide the editor on screen.
        EXPECT_TRUE(editorShown(process)) << "the screenshot hid the editor";
        ASSERT_TRUE(process.sendKeys("Escape Escape"));
        EXPECT_EQ(process.finish().exitStatus, 0);
    }

    // Tab pressed all through a capture in tool mode.
    DemoProcess capture(demo.path(),
                        arguments(
                            {"--tool", "--capture", "frames", "--captureFps", "10", "--captureLength", "0:02"}));
    ASSERT_TRUE(capture.waitForOutput("Demo started.")) << capture.output();
    for (int i = 0; i < 5; i++)
        capture.sendKeys("Tab");
    DemoResult result = capture.finish(60);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    int frames = 0;
    // 10 frames a second for 0:02 gives 20 frames, named with six digits from 0 to 19. A missing
    // file is skipped here, and the count check below catches it.
    for (int frame = 0; frame < 20; frame++) {
        char name[64];
        snprintf(name, sizeof(name), "/frames/frame_%06d.png", frame);
        RgbImage image;
        if (!readPng(demo.path() + name, image))
            continue;
        frames++;
        EXPECT_FALSE(bottomDiffers(image)) << "the editor is in " << name;
    }
    EXPECT_EQ(frames, 20) << result.output;
}

TEST(EditorEndToEnd, HostileUseStaysSafe) {
    REQUIRE_DISPLAY();
    // A demo of no length: clicks anywhere on the ruler, the loop keys, the track keys.
    {
        EditorDemo demo("0:00");
        DemoProcess process(demo.path(), arguments());
        ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
        ASSERT_TRUE(process.sendKeys("Tab"));
        // Each x is clicked plain, with shift and with ctrl, at both ends and the middle of a
        // zero-length ruler.
        for (int x : {0, WIDTH / 2, WIDTH - 1}) {
            ASSERT_TRUE(process.click(x, RULER_Y));
            ASSERT_TRUE(process.click(x, RULER_Y, "shift"));
            ASSERT_TRUE(process.click(x, RULER_Y, "ctrl"));
        }
        ASSERT_TRUE(process.sendKeys("l i t Delete Return 5 Return"));
        // With a length of zero the loop cannot start. The warning line shows this is refused
        // while the program goes on.
        ASSERT_TRUE(process.waitForOutput("WARNING: Editor loop not started")) << process.output();
        // Escape hides the editor, Escape asks about the unsaved keys, D discards them.
        ASSERT_TRUE(process.sendKeys("Escape Escape d"));
        EXPECT_EQ(process.finish().exitStatus, 0);
    }
    // A track of the longest name with 10,000 keys, edited and dragged at.
    std::string name(80, 'n');
    EditorDemo demo("0:08", name);
    std::string keys = "# velmora sync track " + name + "\n";
    for (int row = 0; row < 10000; row++)
        keys += std::to_string(row) + " " + std::to_string(row % 9) + " linear\n";
    demo.write("data/sync/" + name + ".track", keys);
    DemoProcess process(demo.path(), arguments());
    // The load line shows the 10,000-key file was accepted before any edit.
    ASSERT_TRUE(process.waitForOutput("Sync tracks loaded: 1")) << process.output();
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    ASSERT_TRUE(process.sendKeys("Tab i t Delete Return 2 Return"));
    // The middle of the one track's lane, right above the time line.
    int laneY = HEIGHT - EDITOR_RULER_HEIGHT - EDITOR_TIMELINE_HEIGHT - EDITOR_LANE_HEIGHT / 2;
    // Clicks from x 10 to 559 land on the lane at four points spread across its width.
    for (int x : {10, 200, 400, 559}) {
        ASSERT_TRUE(process.click(x, laneY));
    }
    ASSERT_TRUE(process.sendKeys("ctrl+s"));
    ASSERT_TRUE(process.waitForOutput("Sync tracks saved: 1 of 1")) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape Escape"));
    // Only the exit status is checked: the program must come through the edits, the clicks and the
    // save, and end normally.
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

TEST(EditorEndToEnd, EscapeCancelsTypingThenHidesTheEditorThenAsksAndUndoTakesEditsBack) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    DemoProcess process(demo.path(), arguments());
    startPausedWithEditor(process);
    ASSERT_TRUE(process.click(WIDTH / 4, RULER_Y));
    ASSERT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);
    ASSERT_TRUE(process.sendKeys("i Return 1 Return"));
    ASSERT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 255, 64, 128); }));
    // ctrl+z takes the key back, so red is 0 again; ctrl+shift+z restores it to 255.
    ASSERT_TRUE(process.sendKeys("ctrl+z"));
    EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);
    ASSERT_TRUE(process.sendKeys("ctrl+shift+z"));
    EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 255, 64, 128); }))
        << pixelAt(process, PICTURE_X, PICTURE_Y);

    // Typing, Escape cancels it and nothing else: the editor stays, the program runs.
    ASSERT_TRUE(process.sendKeys("Return 0 Escape"));
    ASSERT_TRUE(process.sendKeys("ctrl+s"));
    ASSERT_TRUE(process.waitForOutput("Sync tracks saved: 1 of 1")) << process.output();
    EXPECT_TRUE(editorShown(process));
    // Red still at 255 shows the typed 0 was dropped.
    EXPECT_TRUE(near(pixelAt(process, PICTURE_X, PICTURE_Y), 255, 64, 128)) << "the cancelled value was set";
    ASSERT_TRUE(process.sendKeys("Escape"));
    EXPECT_TRUE(eventually([&] { return !editorShown(process); }));
    // This Escape only hid the editor; no exit line means the program did not quit.
    EXPECT_EQ(process.output().find("User requested exit."), std::string::npos) << process.output();

    // Unsaved: Escape asks and Escape goes back; the window's close button asks too; S saves and quits.
    ASSERT_TRUE(process.sendKeys("Tab Delete Escape Escape"));
    const std::string asked = "WARNING: Editor: 1 sync track(s) have unsaved edits: S saves them and quits";
    ASSERT_TRUE(process.waitForOutput(asked)) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    // Going back and then closing the window must ask again, so the same question is counted
    // twice.
    ASSERT_TRUE(process.closeWindow());
    ASSERT_TRUE(process.waitUntil([&](const std::string &out) { return countOccurrences(out, asked) == 2; }))
        << process.output();
    ASSERT_TRUE(process.sendKeys("s"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Delete removed the key before S saved, so the file holds only its two header lines, and no
    // recovery file is left.
    EXPECT_EQ(readWholeFile(demo.path() + "/data/sync/bright.track"),
              "# velmora sync track bright\n# row value interpolation\n");
    EXPECT_FALSE(fileExists(demo.path() + "/data/sync/.velmora-recovery"));
}

TEST(EditorEndToEnd, UnsavedEditsOutliveAKillAndSigtermAndTheNextStartOffersThem) {
    REQUIRE_DISPLAY();
    EditorDemo demo;
    const std::string recovery = demo.path() + "/data/sync/.velmora-recovery";
    // Recovery contents: a header, a 'track' line naming the track file, then lines of row, value
    // and interpolation.
    const std::string kept = "# velmora unsaved sync track edits\ntrack bright.track\n32 1 linear\n";
    {
        DemoProcess process(demo.path(), arguments());
        startPausedWithEditor(process);
        ASSERT_TRUE(process.click(WIDTH / 4, RULER_Y));
        ASSERT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }));
        ASSERT_TRUE(process.sendKeys("i Return 1 Return"));
        // Kept a little after the edit, with no quit: a kill loses nothing more.
        EXPECT_TRUE(eventually([&] { return readWholeFile(recovery) == kept; })) << readWholeFile(recovery);
        kill(process.pid(), SIGKILL);
        process.finish();
    }
    {
        DemoProcess process(demo.path(), arguments());
        ASSERT_TRUE(process.waitForOutput("' keeps unsaved edits of 1 sync track(s) from an earlier run: R restores "
                                          "them, D discards them"))
            << process.output();
        ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
        // A SIGTERM before the answer: the offer stays for the next start.
        kill(process.pid(), SIGTERM);
        DemoResult result = process.finish();
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_NE(result.output.find("Signal SIGTERM received: ending the demo."), std::string::npos) << result.output;
        // The SIGTERM ending leaves the recovery file exactly as the killed run wrote it.
        EXPECT_EQ(readWholeFile(recovery), kept);
    }
    {
        DemoProcess process(demo.path(), arguments());
        startPausedWithEditor(process);
        ASSERT_TRUE(process.click(WIDTH / 4, RULER_Y));
        // Red still 0 before r shows the offer changes nothing until it is answered.
        ASSERT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 0, 64, 128); }))
            << "restored before the author said so";
        ASSERT_TRUE(process.sendKeys("r"));
        EXPECT_TRUE(waitForPicture(process, [](const Colour &c) { return near(c, 255, 64, 128); }))
            << pixelAt(process, PICTURE_X, PICTURE_Y);
        // t changes the restored key to smooth, a new edit. SIGINT must write it to the recovery
        // file and leave the track file unwritten.
        ASSERT_TRUE(process.sendKeys("t"));
        kill(process.pid(), SIGINT);
        DemoResult result = process.finish();
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_NE(result.output.find("WARNING: Editor: 1 sync track(s) have unsaved edits, not written to their "
                                     "files; kept in '"),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(readWholeFile(recovery), "# velmora unsaved sync track edits\ntrack bright.track\n32 1 smooth\n");
        EXPECT_FALSE(fileExists(demo.path() + "/data/sync/bright.track")) << "written without the author's key";
    }
}

}  // namespace
