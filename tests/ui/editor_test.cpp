/*
 * Exercises the editor's logic without drawing it, through a fixture that enters a demo folder and
 * resets editor, player and input state before and after each test, with a 1000×500 window and a
 * 10-second timer. Tests act only through the editor's handlers for mouse buttons, mouse motion,
 * keys and quit, plus timer seeks and log capture. They then check the timer's time, the track
 * keys, the unsaved counts, the logged lines and the files left in the demo folder. Order matters
 * throughout: editorInit reads the settings and recovery files, editorToggle must show the editor
 * before it takes input, and editorDeinit keeps unsaved edits in the recovery file.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/boundedRun.h"
#include "support/demoFolder.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "sync/fakeEditor.h"
#include "sync/syncTest.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/player/playerInternal.h"
#include "system/sync/syncEditor.h"
#include "system/sync/syncFiles.h"
#include "system/sync/syncRecovery.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editor.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// The editor's logic without drawing: where a click on the ruler seeks, the loop section and its
// settings file, the key edits on the selected track, and what is saved or only warned about.

namespace {

// Checks the sizes first, then walks both maps together, so equal results mean the same rows in
// the same order. Values are compared exactly, with no tolerance, so an undo must give back the
// very same floats.
bool sameKeys(const SyncKeys &a, const SyncKeys &b) {
    if (a.size() != b.size())
        return false;
    // Advancing both iterators in step is only valid because the sizes were found equal above.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x->first != y->first || x->second.value != y->second.value ||
            x->second.interpolation != y->second.interpolation)
            return false;
    }
    return true;
}

// Checks existence only; access with F_OK ignores the file's permissions.
bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Ruler clicks map x onto the timeline as a fraction of this width: x = 750 is 0.75, which on a
// 10-second demo is 7.5 s.
const int WIDTH = 1000;
const int HEIGHT = 500;
// A point on the ruler, the window's lowest 24 pixels.
const int RULER_Y = HEIGHT - 5;

// Each test starts from a fresh editor in its own demo folder. Helpers that use ASSERT return only
// from the helper on failure, as gtest does, and the test then goes on.
class EditorTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        // ASSERT here stops the test before any editor state is touched if the folder cannot be
        // entered.
        ASSERT_TRUE(demo.enter());
        editorReset();
        playerReset();
        inputReset();
        setWindowDimensions(WIDTH, HEIGHT);
        setLength(10.0f);
        // TearDown undoes this with setToolMode(0), so no test leaves the mode set for the next.
        setToolMode(1);
    }
    void TearDown() override {
        // Resets in the same order as SetUp, and before SyncTest's own teardown runs.
        editorReset();
        playerReset();
        inputReset();
        setToolMode(0);
        SyncTest::TearDown();
    }
    void setLength(float seconds) {
        // The reset, start and update together leave timerGetTime and the demo length current.
        // Tests pass 0 or -1 to get a demo without a length.
        timerReset();
        timerStart(seconds);
        timerUpdate();
    }
    void open() {
        // editorInit must come before the toggle, since it reads the settings and recovery files
        // that the shown editor works with.
        editorInit();
        editorToggle();
        ASSERT_TRUE(editorIsShown());
    }
    void click(int x, int y, int modifiers = KMOD_NONE) {
        // A press followed by a release at the same spot with the same modifiers, so no drag is
        // left open.
        editorHandleMouseButton(x, y, SDL_BUTTON_LEFT, 1, modifiers);
        editorHandleMouseButton(x, y, SDL_BUTTON_LEFT, 0, modifiers);
    }
  public:
    // Public so that lambdas holding an EditorTest pointer can send keys.
    void key(int sym, int modifiers = KMOD_NONE) { editorHandleKey(sym, modifiers); }
    // Enter, the keys, Enter.
    void typeValue(const std::vector<int> &keys) {
        // The first Enter opens value entry; the second commits what was typed.
        key(SDLK_RETURN);
        for (int k : keys)
            key(k);
        key(SDLK_RETURN);
    }

  protected:
    // A track with keys at rows 0 (value 0, linear) and 16 (value 8), asked for by a script.
    SyncTrack *rampTrack(const char *name = "ramp") {
        SyncTrack *track = syncGetTrack(name);
        // With linear easing from 0 at row 0 to 8 at row 16, row 8 reads 0 + (8 − 0) × 8/16 = 4.
        // Later tests rely on that value.
        syncSetKey(track, 0, 0.0f, SYNC_LINEAR);
        // Nothing follows this key, so its step easing only fixes the value from row 16 onward.
        syncSetKey(track, 16, 8.0f, SYNC_STEP);
        return track;
    }

    DemoFolder demo;
};

// The fraction is clamped to [0, 1] and scaled by the length: 0.75 gives 7.5 s, −0.5 gives 0 s and
// 2.5 gives 10 s. NaN and infinity go to the start rather than the end. A zero or negative length
// has nothing to scale, so it gives 0.
TEST_F(EditorTest, RulerFractionsSeekWithinTheDemoAlsoPastItsEnds) {
    struct Case {
        float length;
        double fraction;
        float expected;
    } cases[] =
        {
            {10.0f, 0.0, 0.0f},  {10.0f, 0.75, 7.5f}, {10.0f, 1.0, 10.0f},     {10.0f, -0.5, 0.0f},
            {10.0f, 2.5, 10.0f}, {10.0f, NAN, 0.0f},  {10.0f, INFINITY, 0.0f}, {0.0f, 0.75, 0.0f},
            {-1.0f, 0.75, 0.0f},  // no length and no scenes: nothing to seek in
        };
    for (const Case &c : cases) {
        // Each case restarts the timer with its own length, so no case sees the previous one's
        // time.
        setLength(c.length);
        EXPECT_FLOAT_EQ(editorGetTimeAtFraction(c.fraction), c.expected) << c.length << " " << c.fraction;
    }
}

TEST_F(EditorTest, ADemoWithoutLengthSpansItsScenes) {
    // With no length the timeline runs from 0 to the latest scene end. The scenes end at 4 s and 8
    // s, so it is 8 s long and half of it is 4 s.
    setLength(-1.0f);
    addPlayerEffect("A", "native_a", NULL, NULL, NULL);
    addPlayerScene(NULL, "first", "A", "0:00", "#0:04");
    addPlayerScene(NULL, "second", "A", "0:02", "#0:08");
    EXPECT_FLOAT_EQ(editorGetTimelineLength(), 8.0f);
    EXPECT_FLOAT_EQ(editorGetTimeAtFraction(0.5), 4.0f);
}

// The effects list: an error line belongs to the effects it names whole, by name or file, until
// the demo is rebuilt; an effect runs while a scene of it (or a child scene) is active.
TEST_F(EditorTest, EffectsKeepTheErrorLinesThatNameThemAndRunWithTheirScenes) {
    open();
    PlayerEffect *post = addPlayerEffect("Post", "native_post", NULL, NULL, NULL);
    PlayerEffect *begin = addPlayerEffect("PostBegin", "native_postbegin", NULL, NULL, NULL);
    addPlayerScene(NULL, "group", NULL, "0:00", "#0:10");
    addPlayerScene(getTopLevelScene("group"), "late", "Post", "0:05", "#0:10");
    addPlayerScene(NULL, "early", "PostBegin", "0:00", "#0:05");
    // A warning is not kept as an error, even one that names an effect.
    logOf([] {
        LOG(LEVEL_ERROR, "Effect 'PostBegin' failed to initialize");
        LOG(LEVEL_WARNING, "Post is only warned about");
    });
    // Only an effect's whole quoted name matches. 'PostBegin' does not give its error to "Post",
    // although one name contains the other.
    EXPECT_STREQ(editorGetEffectError(begin), "Effect 'PostBegin' failed to initialize");
    EXPECT_STREQ(editorGetEffectError(post), "");
    // This error names the effect by its file rather than its name. Only its first line is kept,
    // as the check below shows.
    logOf([] { LOG(LEVEL_ERROR, "Error in 'native_post': ReferenceError: x is not defined\n  line 3"); });
    EXPECT_STREQ(editorGetEffectError(post), "Error in 'native_post': ReferenceError: x is not defined");
    EXPECT_STREQ(editorGetEffectError(begin), "Effect 'PostBegin' failed to initialize");

    EXPECT_TRUE(editorIsEffectRunning(begin));
    EXPECT_FALSE(editorIsEffectRunning(post));
    // timerSeek takes an offset from the current time, so this lands at 6 s. That is past the end
    // of "early" and inside "late", the child scene in "group".
    timerSeek(6.0f - timerGetTime());
    timerUpdate();
    EXPECT_FALSE(editorIsEffectRunning(begin));
    EXPECT_TRUE(editorIsEffectRunning(post)) << "a child scene of a group runs its effect";

    // A rebuild clears every stored effect error.
    playerTellRebuilt();
    EXPECT_STREQ(editorGetEffectError(post), "");
    EXPECT_STREQ(editorGetEffectError(begin), "");
}

TEST_F(EditorTest, ClicksOnTheRulerSeekAlsoWhilePausedAndNothingOutsideIt) {
    open();
    // Seeking while paused must leave the clock paused, yet the new time still has to appear on
    // screen, which is why the forced draw is checked.
    timerPause();
    click(WIDTH * 3 / 4, RULER_Y);
    EXPECT_FLOAT_EQ(timerGetTime(), 7.5f);
    EXPECT_TRUE(timerIsPaused());
    EXPECT_TRUE(isPlayerForcedDraw()) << "the paused frame is not drawn again";

    // A drag follows the mouse; a press above the time line is not the editor's.
    editorHandleMouseButton(100, RULER_Y, SDL_BUTTON_LEFT, 1, KMOD_NONE);
    editorHandleMouseMotion(200, 10);
    EXPECT_FLOAT_EQ(timerGetTime(), 2.0f);
    editorHandleMouseButton(200, 10, SDL_BUTTON_LEFT, 0, KMOD_NONE);
    // A fresh press outside the ruler returns 0 and leaves the time at 2 s.
    EXPECT_EQ(editorHandleMouseButton(500, 10, SDL_BUTTON_LEFT, 1, KMOD_NONE), 0);
    EXPECT_FLOAT_EQ(timerGetTime(), 2.0f);

    // Hidden, the editor takes nothing.
    editorToggle();
    EXPECT_EQ(editorHandleMouseButton(WIDTH / 2, RULER_Y, SDL_BUTTON_LEFT, 1, KMOD_NONE), 0);
    EXPECT_EQ(editorHandleKey(SDLK_i, KMOD_NONE), 0);
    EXPECT_FLOAT_EQ(timerGetTime(), 2.0f);
}

TEST_F(EditorTest, ZeroLengthDemoTakesClicksWithoutSeeking) {
    setLength(0.0f);
    open();
    // The xs include points left of the window, at its edges and far past its right side. Plain,
    // shift and ctrl clicks must all leave the time at 0.
    for (int x : {-100, 0, WIDTH / 2, WIDTH - 1, WIDTH * 3}) {
        click(x, RULER_Y);
        click(x, RULER_Y, KMOD_LSHIFT);
        click(x, RULER_Y, KMOD_LCTRL);
        EXPECT_FLOAT_EQ(timerGetTime(), 0.0f) << x;
    }
    // A zero-length demo has no section to loop, so the toggle only warns.
    std::string log = logOf([] { editorToggleLoop(); });
    EXPECT_FALSE(editorIsLooping());
    EXPECT_NE(log.find("WARNING: Editor loop not started"), std::string::npos) << log;
}

TEST_F(EditorTest, LoopSectionWrapsARunningClockAndSurvivesARestart) {
    open();
    // Shift sets the loop start and ctrl sets its end: x = 200 gives 2 s and x = 400 gives 4 s.
    // Neither click seeks.
    click(WIDTH / 5, RULER_Y, KMOD_LSHIFT);
    click(WIDTH * 2 / 5, RULER_Y, KMOD_LCTRL);
    EXPECT_FLOAT_EQ(editorGetLoopStart(), 2.0f);
    EXPECT_FLOAT_EQ(editorGetLoopEnd(), 4.0f);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f) << "setting the section seeked";
    std::string on = logOf([this] { key(SDLK_l); });
    EXPECT_TRUE(hasLogLine(on, "Editor loop on: 0:02.000 to 0:04.000")) << on;

    // 3.9 s lies inside the section and stays. 4.25 s is past the end, so the next update jumps
    // back to the start and logs both times.
    setTime(3.9);
    editorUpdate();
    EXPECT_NEAR(timerGetTime(), 3.9f, 1e-4);
    setTime(4.25);
    std::string wrap = logOf([] { editorUpdate(); });
    EXPECT_TRUE(hasLogLine(wrap, "Editor loop: from 0:04.250 back to 0:02.000")) << wrap;
    EXPECT_NEAR(timerGetTime(), 2.0f, 1e-4);

    // Paused, the clock stays past the end; off, it runs on (the ticks are 2.25 s ahead of demo
    // time since the jump back).
    setTime(6.75);
    // While paused the update must not wrap, so the time stays past the end at 6.75 − 2.25 = 4.5
    // s. The second timerPause call resumes the clock, and the time moves on afterwards.
    timerPause();
    editorUpdate();
    EXPECT_NEAR(timerGetTime(), 4.5f, 1e-4);
    timerPause();
    key(SDLK_l);
    EXPECT_FALSE(editorIsLooping());
    // With the loop off the clock runs on: 9.25 − 2.25 = 7.0 s.
    setTime(9.25);
    editorUpdate();
    EXPECT_NEAR(timerGetTime(), 7.0f, 1e-4);

    // The section is read back by the next run; the file is one line of seconds, written whole.
    std::string settings = readWholeFile(demo.path() + "/" + EDITOR_SETTINGS_FILE);
    EXPECT_NE(settings.find("loop 2 4\n"), std::string::npos) << settings;
    // The write goes through a temporary file that must be gone afterwards.
    EXPECT_NE(access((demo.path() + "/" + EDITOR_SETTINGS_FILE + ".tmp").c_str(), F_OK), 0);
    // The reset clears the section in memory; editorInit then reads it back from the file.
    editorReset();
    EXPECT_FLOAT_EQ(editorGetLoopEnd(), 0.0f);
    editorInit();
    EXPECT_FLOAT_EQ(editorGetLoopStart(), 2.0f);
    EXPECT_FLOAT_EQ(editorGetLoopEnd(), 4.0f);
    EXPECT_FALSE(editorIsLooping()) << "looping is switched on by the author in each run";
}

TEST_F(EditorTest, SettingsFileThatDoesNotReadKeepsTheSection) {
    // The bad lines cover too few numbers, a non-number, too many numbers, a negative start, NaN
    // and an unknown keyword. Each must warn and leave the section at 0 to 0.
    const char *bad[] = {"loop 1\n", "loop a b\n", "loop 1 2 3\n", "loop -1 2\n", "loop nan 2\n", "speed 2\n"};
    for (const char *text : bad) {
        demo.write(EDITOR_SETTINGS_FILE, text);
        editorReset();
        std::string log = logOf([] { editorInit(); });
        EXPECT_NE(log.find("WARNING: Editor settings '"), std::string::npos) << text << log;
        EXPECT_FLOAT_EQ(editorGetLoopStart(), 0.0f) << text;
        EXPECT_FLOAT_EQ(editorGetLoopEnd(), 0.0f) << text;
    }
    // Comment and blank lines are skipped, and a good read returns 1.
    demo.write(EDITOR_SETTINGS_FILE, "# comment\n\nloop 1.5 3.25\n");
    editorReset();
    EXPECT_EQ(editorReadSettings(), 1);
    EXPECT_FLOAT_EQ(editorGetLoopEnd(), 3.25f);
}

// The settings file of a downloaded demo: a link planted at it or at its temporary file is not
// written through, one leading out is not read, and a FIFO in its place is not waited on.
TEST_F(EditorTest, SettingsNeverGoThroughALinkNorWaitOnAFifo) {
    // The target sits outside the demo folder, so a write through either link would change it.
    std::string user = makeTempDir() + "/user.txt";
    writeFile(user, "the user's");
    std::string settings = demo.path() + "/" + EDITOR_SETTINGS_FILE;
    ASSERT_EQ(symlink(user.c_str(), (settings + ".tmp").c_str()), 0);
    open();
    // Setting only the start saves at once. The end is still 0, hence the "loop 2 0" line.
    click(WIDTH / 5, RULER_Y, KMOD_LSHIFT);
    EXPECT_EQ(readWholeFile(user), "the user's");
    EXPECT_NE(readWholeFile(settings).find("loop 2 0\n"), std::string::npos) << readWholeFile(settings);

    // Now the settings file itself is a link. Reading it returns 0 with an error, and saving
    // refuses with another error.
    ASSERT_EQ(unlink(settings.c_str()), 0);
    ASSERT_EQ(symlink(user.c_str(), settings.c_str()), 0);
    editorReset();
    std::string log = logOf([&] { EXPECT_EQ(editorReadSettings(), 0); });
    EXPECT_TRUE(hasLogLine(log, std::string("ERROR: '") + EDITOR_SETTINGS_FILE +
                                    "' lies outside the demo folder and is not read!"))
        << log;
    open();
    log = logOf([&] { click(WIDTH / 5, RULER_Y, KMOD_LSHIFT); });
    EXPECT_TRUE(hasLogLine(log, std::string("ERROR: Editor settings cannot be saved to '") + EDITOR_SETTINGS_FILE +
                                    "': a link stands there, which is not written through"))
        << log;
    EXPECT_EQ(readWholeFile(user), "the user's");

    ASSERT_EQ(unlink(settings.c_str()), 0);
    // A FIFO would block an open for reading until a writer appears. The read must return 0 with a
    // warning instead.
    ASSERT_EQ(mkfifo(settings.c_str(), 0644), 0);
    // Runs the read in bounded time and collects its printed and logged output into log.
    // setVerbose(1) lets the warning through.
    bool finished = finishesWithin(
        10,
        [] {
            setVerbose(1);
            printf("read %d\n", editorReadSettings());
        },
        &log);
    ASSERT_TRUE(finished) << "the settings read waited on the FIFO\n" << log;
    EXPECT_TRUE(hasLogLine(log, "read 0")) << log;
    EXPECT_TRUE(hasLogLine(log, std::string("WARNING: '") + EDITOR_SETTINGS_FILE +
                                    "' is not a regular file and is not read!"))
        << log;
}

TEST_F(EditorTest, KeysAtThePlayheadChangeWhatScriptsReadAndAreMarkedUnsaved) {
    // Two tracks, so that Down can move the selection to the second one, "ramp".
    rampTrack("first");
    rampTrack();
    open();
    EXPECT_EQ(editorGetSelectedTrack(), 0) << "the first track is selected on opening";
    key(SDLK_DOWN);
    ASSERT_EQ(editorGetSelectedTrack(), 1);
    // One row lasts 1/rate seconds, so setting the time to 8 rows puts the playhead exactly on row
    // 8.
    const double rowSeconds = 1.0 / syncGetRowRate();

    // At row 8, halfway up the ramp: I keeps the value there as a key of its own.
    setTime(8 * rowSeconds);
    ASSERT_EQ(editorGetPlayheadRow(), 8u);
    key(SDLK_i);
    SyncTrack *track = syncGetTrack("ramp");
    ASSERT_EQ(track->keys.count(8), 1u);
    EXPECT_FLOAT_EQ(track->keys.at(8).value, 4.0f);
    EXPECT_EQ(track->keys.at(8).interpolation, SYNC_LINEAR) << "a new key eases as the key before it";
    EXPECT_EQ(editorGetUnsavedCount(), 1);
    EXPECT_TRUE(editorIsTrackUnsaved(*track));
    EXPECT_FALSE(editorIsTrackUnsaved(*syncGetTrack("first")));

    // Enter, a typed number, Enter: the key's value; what is no number leaves it.
    struct Typed {
        std::vector<int> keys;
        float expected;
    } typed[] = {
        {{SDLK_1, SDLK_2, SDLK_PERIOD, SDLK_5}, 12.5f}, {{SDLK_MINUS, SDLK_KP3}, -3.0f},
        {{SDLK_7, SDLK_BACKSPACE, SDLK_2}, 2.0f},       {{SDLK_MINUS, SDLK_MINUS}, 2.0f},
        {{SDLK_9, SDLK_e, SDLK_9, SDLK_9}, 2.0f},       {{}, 2.0f},
    };
    for (const Typed &t : typed) {
        key(SDLK_RETURN);
        ASSERT_TRUE(editorIsEditingValue());
        for (int k : t.keys)
            key(k);
        key(SDLK_RETURN);
        EXPECT_FALSE(editorIsEditingValue());
        EXPECT_FLOAT_EQ(syncGetValue("ramp"), t.expected);
    }

    // T cycles the interpolation through all four and back.
    const int cycle[] = {SYNC_SMOOTH, SYNC_RAMP, SYNC_STEP, SYNC_LINEAR};
    for (int expected : cycle) {
        key(SDLK_t);
        EXPECT_EQ(track->keys.at(8).interpolation, expected);
    }

    // Delete removes it: the ramp again.
    key(SDLK_DELETE);
    // With the key at row 8 gone, the ramp from 0 to 8 reads 4 at row 8 again.
    EXPECT_EQ(track->keys.count(8), 0u);
    EXPECT_FLOAT_EQ(syncGetValue("ramp"), 4.0f);
    // Nothing at the playhead's row: Delete and T change nothing.
    EXPECT_EQ(editorDeleteKey(), 0);
    EXPECT_EQ(editorCycleInterpolation(), 0);
    EXPECT_EQ(track->keys.size(), 2u);
}

TEST_F(EditorTest, DraggingAKeyMovesItInRowAndValue) {
    SyncTrack *track = rampTrack();
    open();
    EditorLayout layout = editorGetLayout(WIDTH, HEIGHT);
    EditorRect keys = editorGetLaneKeys(layout, 0);
    ASSERT_GT(keys.width, 0);
    // The key at row 16 is drawn at this x. The press lands 2 px to its right, 5 px below the
    // lane's top.
    int keyX = static_cast<int>(std::lround(editorGetLaneX(keys, 16)));
    float low, high;
    editorGetValueRange(*track, &low, &high);
    int keyY = keys.y + 5;
    ASSERT_EQ(editorHandleMouseButton(keyX + 2, keyY, SDL_BUTTON_LEFT, 1, KMOD_NONE), 1);
    int targetX = static_cast<int>(std::lround(editorGetLaneX(keys, 24)));
    // Releasing at row 24, halfway down the lane, should put the value near the middle of the
    // drawn range, within a tenth of it. The key keeps its step easing.
    editorHandleMouseMotion(targetX, keys.y + keys.height / 2);
    editorHandleMouseButton(targetX, keys.y + keys.height / 2, SDL_BUTTON_LEFT, 0, KMOD_NONE);
    EXPECT_EQ(track->keys.count(16), 0u);
    ASSERT_EQ(track->keys.count(24), 1u);
    EXPECT_NEAR(track->keys.at(24).value, (low + high) / 2, (high - low) / 10);
    EXPECT_EQ(track->keys.at(24).interpolation, SYNC_STEP);
    EXPECT_EQ(editorGetUnsavedCount(), 1);
}

TEST_F(EditorTest, CtrlSWritesTheTrackFilesAndQuittingUnsavedKeepsTheEditsOnlyInTheRecoveryFile) {
    std::string folder = demo.path() + "/data/sync";
    // Loading the folder first gives the tracks files to save into, and a place for the recovery
    // file.
    syncLoadFolder(folder);
    rampTrack();
    open();
    key(SDLK_DOWN);
    key(SDLK_i);
    // Ctrl+S writes every track file and brings the unsaved count to 0. The file lists every key
    // as row, value and easing.
    key(SDLK_s, KMOD_LCTRL);
    EXPECT_EQ(editorGetUnsavedCount(), 0);
    EXPECT_EQ(readWholeFile(folder + "/ramp.track"),
              "# velmora sync track ramp\n# row value interpolation\n0 0 linear\n"
              "16 8 step\n");

    // The key inserted at row 4 is not saved before the editor shuts down.
    setTime(4 / syncGetRowRate());
    key(SDLK_i);
    std::string log = logOf([] {
        // A second deinit must not warn again; exactly one warning is expected.
        editorDeinit();
        editorDeinit();
    });
    EXPECT_EQ(countOccurrences(log, "WARNING: Editor: 1 sync track(s) have unsaved edits, not written to their "
                                    "files; kept in '" +
                                        folder + "/.velmora-recovery' for the next start"),
              1)
        << log;
    // "\n4 " would be a key line for row 4. It must be absent from the track file and present in
    // the recovery file.
    EXPECT_EQ(readWholeFile(folder + "/ramp.track").find("\n4 "), std::string::npos) << "an unsaved key was written";
    EXPECT_NE(readWholeFile(folder + "/.velmora-recovery").find("\n4 "), std::string::npos);
}

// A drag from row 16 to row 24 in several moves.
static void dragKey16To24() {
    // Uses the lane of whatever track is selected, at 5 px below its top.
    EditorLayout layout = editorGetLayout(WIDTH, HEIGHT);
    EditorRect keys = editorGetLaneKeys(layout, editorGetSelectedTrack());
    int y = keys.y + 5;
    editorHandleMouseButton(static_cast<int>(std::lround(editorGetLaneX(keys, 16))), y, SDL_BUTTON_LEFT, 1, KMOD_NONE);
    // The moves also drift downward by the row number; only the final x decides the row.
    for (int row : {18, 21, 24}) {
        editorHandleMouseMotion(static_cast<int>(std::lround(editorGetLaneX(keys, row))), y + row);
    }
    editorHandleMouseButton(static_cast<int>(std::lround(editorGetLaneX(keys, 24))), y, SDL_BUTTON_LEFT, 0, KMOD_NONE);
}

TEST_F(EditorTest, UndoAndRedoTakeBackEveryKeyEditAndTheUnsavedMarksFollow) {
    SyncTrack *track = rampTrack();
    open();
    const double rowSeconds = 1.0 / syncGetRowRate();
    struct Case {
        const char *name;
        int row;
        std::function<void(EditorTest *)> edit;
    } cases[] = {
        {"insert", 8, [](EditorTest *t) { t->key(SDLK_i); }},
        {"delete", 16, [](EditorTest *t) { t->key(SDLK_DELETE); }},
        {"value", 16, [](EditorTest *t) { t->typeValue({SDLK_3, SDLK_PERIOD, SDLK_5}); }},
        {"value of a new key", 4, [](EditorTest *t) { t->typeValue({SDLK_7}); }},
        {"interpolation", 16, [](EditorTest *t) { t->key(SDLK_t); }},
        {"drag", 0, [](EditorTest *) { dragKey16To24(); }},
    };
    const SyncKeys saved = track->keys;
    // Each case ends back at the saved keys, so every case starts from the same two keys.
    for (const Case &c : cases) {
        setTime(c.row * rowSeconds);
        c.edit(this);
        const SyncKeys edited = track->keys;
        ASSERT_FALSE(sameKeys(edited, saved)) << c.name;
        EXPECT_EQ(editorGetUnsavedCount(), 1) << c.name;
        // Undo must restore the keys and bring the unsaved count to 0. Both Ctrl+Shift+Z and
        // Ctrl+Y must redo the edit.
        key(SDLK_z, KMOD_LCTRL);
        EXPECT_TRUE(sameKeys(track->keys, saved)) << c.name << ": one undo takes the whole edit back";
        EXPECT_EQ(editorGetUnsavedCount(), 0) << c.name << ": back as saved";
        key(SDLK_z, KMOD_LCTRL | KMOD_LSHIFT);
        EXPECT_TRUE(sameKeys(track->keys, edited)) << c.name;
        EXPECT_EQ(editorGetUnsavedCount(), 1) << c.name;
        key(SDLK_z, KMOD_LCTRL);
        key(SDLK_y, KMOD_LCTRL);
        EXPECT_TRUE(sameKeys(track->keys, edited)) << c.name << ": Ctrl+Y redoes too";
        key(SDLK_z, KMOD_LCTRL);
        ASSERT_TRUE(sameKeys(track->keys, saved)) << c.name;
    }
    // One undo past the last case finds nothing left and logs that, with the keys unchanged.
    std::string log = logOf([this] { key(SDLK_z, KMOD_LCTRL); });
    EXPECT_TRUE(sameKeys(track->keys, saved)) << "the first edit's undo was the last";
    EXPECT_TRUE(hasLogLine(log, "Editor: nothing to undo")) << log;
}

TEST_F(EditorTest, ASavedStateFollowsUndoAndANewEditEndsRedo) {
    std::string folder = demo.path() + "/data/sync";
    syncLoadFolder(folder);
    SyncTrack *track = rampTrack();
    open();
    setTime(8 / syncGetRowRate());
    key(SDLK_i);
    // After the save, undo and redo move away from and back to the saved keys, and the unsaved
    // count follows: 1 after the undo, 0 after the redo.
    key(SDLK_s, KMOD_LCTRL);
    ASSERT_EQ(editorGetUnsavedCount(), 0);
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(track->keys.count(8), 0u);
    EXPECT_EQ(editorGetUnsavedCount(), 1) << "the undo left the saved state";
    key(SDLK_y, KMOD_LCTRL);
    EXPECT_EQ(editorGetUnsavedCount(), 0) << "the redo came back to it";

    // A new edit after an undo drops what could be redone, so Ctrl+Y has nothing left.
    key(SDLK_z, KMOD_LCTRL);
    setTime(4 / syncGetRowRate());
    key(SDLK_i);
    std::string log = logOf([this] { key(SDLK_y, KMOD_LCTRL); });
    EXPECT_TRUE(hasLogLine(log, "Editor: nothing to redo")) << log;
    EXPECT_EQ(track->keys.count(8), 0u);
    EXPECT_EQ(track->keys.count(4), 1u);
}

TEST_F(EditorTest, EditsAreKeptInTheRecoveryFileAndOfferedAtTheNextStart) {
    std::string folder = demo.path() + "/data/sync";
    std::string recovery = folder + "/.velmora-recovery";
    syncLoadFolder(folder);
    SyncTrack *track = rampTrack();
    open();
    setTime(8 / syncGetRowRate());
    key(SDLK_i);
    const SyncKeys edited = track->keys;
    // Written a delay after the last change, by the frame loop's clock.
    editorPollRecovery(1000);
    editorPollRecovery(1000 + EDITOR_RECOVERY_DELAY_MILLISECONDS - 1);
    EXPECT_FALSE(fileExists(recovery)) << "written before its delay";
    editorPollRecovery(1000 + EDITOR_RECOVERY_DELAY_MILLISECONDS);
    ASSERT_TRUE(fileExists(recovery));
    EXPECT_FALSE(fileExists(recovery + ".tmp"));
    // The recovery file holds every key of the edited track under its file name, not only the
    // changed row.
    const std::string kept =
        "# velmora unsaved sync track edits\ntrack ramp.track\n0 0 linear\n8 4 linear\n16 8 step\n";
    EXPECT_EQ(readWholeFile(recovery), kept);

    // The next start: the track as its (missing) file has it, then the offer.
    editorReset();
    syncReset();
    syncLoadFolder(folder);
    std::string log = logOf([] { editorInit(); });
    EXPECT_TRUE(hasLogLine(log, "WARNING: Editor: '" + recovery +
                                    "' keeps unsaved edits of 1 sync track(s) from an earlier run: R restores them, "
                                    "D discards them"))
        << log;
    EXPECT_NE(editorGetQuestion().find("R  restore them"), std::string::npos) << editorGetQuestion();
    // Until answered nothing edits or saves.
    track = syncGetTrack("ramp");
    editorToggle();
    // Both the edit and the save are refused with a warning while the question is open.
    log = logOf([this] {
        key(SDLK_i);
        key(SDLK_s, KMOD_LCTRL);
    });
    EXPECT_TRUE(track->keys.empty());
    EXPECT_EQ(countOccurrences(log, "WARNING: Editor: keys are not edited or saved until"), 2) << log;
    // Polls, however late, must not overwrite the file that is being offered.
    editorPollRecovery(100000);
    editorPollRecovery(200000);
    EXPECT_EQ(readWholeFile(recovery), kept) << "the offer was overwritten";

    // R restores the edits but leaves them unsaved and clears the question. The next Ctrl+S
    // removes the recovery file.
    log = logOf([this] { key(SDLK_r); });
    EXPECT_TRUE(
        hasLogLine(log, "Editor: restored the unsaved edits of 1 sync track(s); Ctrl+S in the editor saves them"))
        << log;
    EXPECT_TRUE(sameKeys(track->keys, edited));
    EXPECT_TRUE(editorIsTrackUnsaved(*track)) << "restored edits are not saved yet";
    EXPECT_EQ(editorGetQuestion(), "");
    key(SDLK_s, KMOD_LCTRL);
    EXPECT_FALSE(fileExists(recovery)) << "a save leaves nothing to recover";
    EXPECT_NE(readWholeFile(folder + "/ramp.track").find("\n8 4 linear\n"), std::string::npos);

    // D discards them: the file goes, the tracks stay as their files have them.
    key(SDLK_DELETE);
    editorDeinit();
    ASSERT_TRUE(fileExists(recovery));
    editorReset();
    syncReset();
    syncLoadFolder(folder);
    editorInit();
    // D removes the file. The track keeps the row-8 key its saved file has.
    log = logOf([this] { key(SDLK_d); });
    EXPECT_TRUE(hasLogLine(log, "Editor: the earlier run's unsaved edits are discarded")) << log;
    EXPECT_FALSE(fileExists(recovery));
    EXPECT_EQ(syncGetTrack("ramp")->keys.count(8), 1u);
}

TEST_F(EditorTest, ARecoveryFileThatDoesNotReadIsOfferedNeverAndMovedAside) {
    std::string folder = demo.path() + "/data/sync";
    syncLoadFolder(folder);
    demo.write("data/sync/.velmora-recovery", "track ramp.track\n0 zero linear\n");
    std::string log = logOf([] { editorInit(); });
    // The unreadable file is moved to ".unread" with its text unchanged and no question is asked,
    // so a later start does not meet it again.
    EXPECT_NE(log.find("WARNING: Unsaved sync track edits in '" + folder +
                       "/.velmora-recovery' not read: line 2: expected a number as the value; the file is moved to '" +
                       folder + "/.velmora-recovery.unread'"),
              std::string::npos)
        << log;
    EXPECT_EQ(editorGetQuestion(), "");
    EXPECT_EQ(readWholeFile(folder + "/.velmora-recovery.unread"), "track ramp.track\n0 zero linear\n");
    SyncTrack *track = rampTrack();
    // With no question pending, the editor takes keys again.
    editorToggle();
    key(SDLK_i);
    EXPECT_EQ(track->keys.size(), 2u);
}

TEST_F(EditorTest, EscapeCancelsTypingThenHidesTheEditorThenAsksBeforeAQuitWithUnsavedEdits) {
    std::string folder = demo.path() + "/data/sync";
    syncLoadFolder(folder);
    SyncTrack *track = rampTrack();
    open();
    setTime(16 / syncGetRowRate());
    // Typing is open, so the first Escape cancels it and the typed 5 is dropped.
    key(SDLK_RETURN);
    key(SDLK_5);
    EXPECT_EQ(editorHandleQuit(1), 1);
    EXPECT_FALSE(editorIsEditingValue());
    EXPECT_EQ(track->keys.at(16).value, 8.0f) << "a cancelled value was set";
    EXPECT_TRUE(editorIsShown());
    // The second Escape hides the editor. With nothing unsaved, the third Escape, and the close
    // button too, return 0 and leave the quit to the input.
    EXPECT_EQ(editorHandleQuit(1), 1);
    EXPECT_FALSE(editorIsShown());
    EXPECT_EQ(editorHandleQuit(1), 0) << "nothing unsaved: Escape quits";
    EXPECT_EQ(editorHandleQuit(0), 0) << "nothing unsaved: closing the window quits";

    editorToggle();
    key(SDLK_t);
    editorToggle();
    // With an unsaved edit, the first Escape or close asks. A second Escape withdraws the
    // question. A close while asking returns 0 and leaves the question open.
    struct Step {
        int escape;  // else the window's close button
        int taken;
        bool asking;
    } steps[] = {{1, 1, true}, {1, 1, false}, {0, 1, true}, {1, 1, false}, {0, 1, true}, {0, 0, true}};
    for (const Step &step : steps) {
        EXPECT_EQ(editorHandleQuit(step.escape), step.taken);
        EXPECT_EQ(!editorGetQuestion().empty(), step.asking);
    }
    // Answering the question is left to the editor; the exit flag is still unset.
    EXPECT_EQ(isUserExit(), 0) << "the editor only answers; the input quits";
    EXPECT_NE(editorGetQuestion().find("S  save them and quit"), std::string::npos) << editorGetQuestion();
    // While it asks every other key waits.
    key(SDLK_i);
    key(SDLK_z, KMOD_LCTRL);
    EXPECT_EQ(track->keys.at(16).interpolation, SYNC_LINEAR);
    EXPECT_EQ(track->keys.count(8), 0u);

    // S saves every unsaved track and sets the exit flag.
    key(SDLK_s);
    EXPECT_EQ(isUserExit(), 1);
    EXPECT_EQ(editorGetUnsavedCount(), 0);
    EXPECT_NE(readWholeFile(folder + "/ramp.track").find("16 8 linear"), std::string::npos);

    // D: quits without writing, and keeps nothing to recover.
    inputReset();
    editorToggle();
    key(SDLK_t);
    editorDeinit();
    ASSERT_TRUE(fileExists(folder + "/.velmora-recovery"));
    editorReset();
    syncReset();
    syncLoadFolder(folder);
    editorInit();
    // R restores the kept T edit, so the following close has something unsaved to ask about.
    key(SDLK_r);
    ASSERT_EQ(editorHandleQuit(0), 1);
    // D exits without writing: the track file keeps its saved easing and the recovery file is
    // removed. The deinit then finds nothing unsaved to warn about.
    std::string log = logOf([this] { key(SDLK_d); });
    EXPECT_TRUE(hasLogLine(log, "Editor: unsaved edits of 1 sync track(s) discarded")) << log;
    EXPECT_EQ(isUserExit(), 1);
    EXPECT_FALSE(fileExists(folder + "/.velmora-recovery"));
    EXPECT_NE(readWholeFile(folder + "/ramp.track").find("16 8 linear"), std::string::npos);
    log = logOf([] { editorDeinit(); });
    EXPECT_EQ(log.find("unsaved"), std::string::npos) << log;
}

TEST_F(EditorTest, WithARocketEditorConnectedItsKeysAreReadOnlyAndTheRulerStillSeeks) {
    FakeEditor rocket;
    ASSERT_TRUE(syncSetEditorAddress(rocket.address().c_str()));
    SyncTrack *track = rampTrack();
    open();
    // Each wait polls the sync connection up to the given limit. The fake editor accepts, takes
    // the demo's greeting, replies, and waits until the demo has sent its one track.
    ASSERT_TRUE(rocket.accept(5, syncPoll));
    ASSERT_EQ(rocket.takeGreeting(5, syncPoll), "hello, synctracker!");
    ASSERT_TRUE(rocket.send("hello, demo!"));
    ASSERT_TRUE(rocket.waitForTracks(1, 5, syncPoll));
    ASSERT_TRUE(editorIsReadOnly());

    // Six editing keys give a single warning. The keys, their values and the unsaved count stay as
    // they were.
    std::string log = logOf([this] {
        for (int k : {SDLK_i, SDLK_DELETE, SDLK_t, SDLK_RETURN, SDLK_1, SDLK_RETURN})
            key(k);
    });
    EXPECT_EQ(countOccurrences(log,
                               "WARNING: Editor: a Rocket editor is connected and owns the keys; they are "
                               "read-only here"),
              1)
        << log;
    EXPECT_EQ(track->keys.size(), 2u);
    EXPECT_FLOAT_EQ(track->keys.at(0).value, 0.0f);
    EXPECT_EQ(editorGetUnsavedCount(), 0);

    // Seeking is not an edit, so the ruler still moves the time to 5 s.
    click(WIDTH / 2, RULER_Y);
    EXPECT_FLOAT_EQ(timerGetTime(), 5.0f);
    // Resets sync while the fake editor still exists.
    syncReset();
}

TEST_F(EditorTest, HostileTracksStaySafe) {
    // A name of the maximum length, with 10000 keys whose values run from 0 to 6 and whose easings
    // cycle through every kind.
    std::string longName(SYNC_MAX_NAME_LENGTH, 'n');
    SyncTrack *many = syncGetTrack(longName.c_str());
    for (uint32_t row = 0; row < 10000; row++) {
        syncSetKey(many, row, static_cast<float>(row % 7), row % SYNC_INTERPOLATION_COUNT);
    }
    SyncTrack *empty = syncGetTrack("empty");
    open();
    float low, high;
    // The drawn range reaches past the keys' 0 to 6 on both sides. A track with no keys still gets
    // a range where low < high.
    editorGetValueRange(*many, &low, &high);
    EXPECT_LT(low, 0.0f);
    EXPECT_GT(high, 6.0f);
    editorGetValueRange(*empty, &low, &high);
    EXPECT_LT(low, high) << "a track without keys has a range to draw in";

    // A time whose row lies past the last one gets the last one.
    timerSeek(1e9f);
    EXPECT_EQ(editorGetPlayheadRow(), UINT32_MAX);
    key(SDLK_i);
    EXPECT_EQ(many->keys.size(), 10001u);
    key(SDLK_DELETE);
    EXPECT_EQ(many->keys.size(), 10000u);
    // A tiny window still lays out; every lane shown lies inside it.
    for (int height : {0, 30, 150, 2000}) {
        EditorLayout layout = editorGetLayout(200, height);
        EXPECT_GE(layout.laneCount, 0);
        EXPECT_LE(layout.panel.y + layout.panel.height, layout.timeline.y) << height;
    }
}

}  // namespace
