/*
 * Runs the demo player without a window: each test registers effects and scenes, moves demo time
 * through a fake clock, calls playerRun, and checks what ran, in what order, and what was logged.
 * Effects come in three kinds: native callbacks that append to the static trace, script files
 * written under a temporary data directory that push into a script-side trace array, and shader
 * references. SetUp resets the player, memory, timer and script trace before every test, so tests
 * share only the script context, which is created once per suite. Log text is caught between
 * startLog and endLog and searched for the player's messages.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "support/fakeClock.h"
#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/shader.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

// The player without a window: a fake tick source drives demo time, a real script context
// runs script effects, and native effects record what the player did with them.

struct NativeTrace {
    // The native init, run and deinit calls in the order they happened; tests compare the whole
    // vector against an expected list, so it is cleared before the calls being checked.
    std::vector<std::string> events;
};
// Static so the plain function-pointer callbacks below can reach it without a context argument;
// SetUp and several tests clear it.
static NativeTrace trace;

static void nativeInitA(void *) { trace.events.push_back("init A"); }
// The run callbacks cast their argument to PlayerScene to record the scene name, so expected
// entries such as "run A scene" also check that the running scene is what gets passed; init and
// deinit ignore their argument.
static void nativeRunA(void *scene) {
    trace.events.push_back(std::string("run A ") + static_cast<PlayerScene *>(scene)->name);
}
static void nativeDeinitA(void *) { trace.events.push_back("deinit A"); }
static void nativeInitB(void *) { trace.events.push_back("init B"); }
static void nativeRunB(void *scene) {
    trace.events.push_back(std::string("run B ") + static_cast<PlayerScene *>(scene)->name);
}
static void nativeDeinitB(void *) { trace.events.push_back("deinit B"); }

class PlayerTest : public ::testing::Test {
  protected:
    // The script context is created only if none exists yet, and it then serves every test in the
    // suite; a failed jsInit aborts the suite setup.
    static void SetUpTestSuite() {
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
    }
    // The player is reset while the script context its script effects live in still exists, and
    // only then is the context torn down.
    static void TearDownTestSuite() {
        playerReset();
        jsDeinit();
    }
    // Every test gets a fresh temporary directory, so effect files written by writeEffect never
    // leak between tests; the player, memory and timer are reset and the clock restarted before
    // any registration.
    void SetUp() override {
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        playerReset();
        timerStart(-1);
        timerUpdate();
        // Both traces must start empty: the native vector is static and the script array lives in
        // a context that outlives each test.
        trace.events.clear();
        setVerbose(0);
        scriptValue("var trace = [];");
    }
    void TearDown() override {
        playerReset();
        memoryDeinit();
        setVerbose(0);
    }
    // Sets the fake clock to the rounded number of thousandths, e.g. 59.999 s gives 59999 and
    // 1.499 s gives 1499, then lets the timer read the new value.
    void setTime(float seconds) {
        fakeClock.set(static_cast<unsigned int>(lroundf(seconds * 1000.0f)));
        timerUpdate();
    }
    // The log of what follows until endLog.
    void startLog() { log.emplace(); }
    // Must follow a startLog, since it reads through the optional; resetting it ends the capture,
    // so the next startLog begins with an empty log.
    std::string endLog() {
        std::string lines = log->take();
        log.reset();
        return lines;
    }
    // Joins the script trace with commas: an empty trace reads as "" and three runs as
    // "run,run,run".
    std::string scriptTrace() { return scriptValue("trace.join(',')"); }
    // An effect file whose constructor is name, with the given method bodies.
    std::string writeEffect(const std::string &name, const std::string &body, const std::string &file = "") {
        // The file name defaults to the constructor name; the file argument lets a very long
        // constructor name live in a short file. For name Fade the file is data/js/effects/Fade.js
        // holding function Fade() { body }.
        std::string path = directory + "/data/js/effects/" + (file.empty() ? name : file) + ".js";
        writeFile(path, "function " + name + "() {\n" + body + "\n}\n");
        return path;
    }
    // The references native_a and native_b carry no script or shader extension, so the player
    // types these effects as native (see EffectTypeFollowsTheFileExtension).
    PlayerEffect *addNativeA() { return addPlayerEffect("A", "native_a", nativeInitA, nativeRunA, nativeDeinitA); }
    PlayerEffect *addNativeB() { return addPlayerEffect("B", "native_b", nativeInitB, nativeRunB, nativeDeinitB); }
    // Temporary root of this test's files, made anew in SetUp.
    std::string directory;
    // Source of demo time; setTime is the only place that sets it.
    FakeClock fakeClock;
    // Holds a value only between startLog and endLog.
    std::optional<LogCapture> log;
};

// One row of the activity table: start and end texts as addPlayerScene takes them, the demo time
// in seconds, and whether the scene should run at that time.
struct ActivityCase {
    const char *start;
    const char *end;
    float time;
    bool active;
};

TEST_F(PlayerTest, SceneIsActiveFromItsStartUntilJustBeforeItsEnd) {
    // End is exclusive: start 1:00 with duration 0:10 runs at 60.0 and 69.99 but not at 70.0, and
    // #1:30 ends at 90 s. A zero duration or an absolute end equal to the start never runs, and
    // 0:01.5 ends at 1.5 s, so fractional seconds are read.
    const ActivityCase cases[] = {
        {"1:00", "0:10", 59.999f, false}, {"1:00", "0:10", 60.0f, true},   {"1:00", "0:10", 69.99f, true},
        {"1:00", "0:10", 70.0f, false},   {"1:00", "#1:30", 60.0f, true},  {"1:00", "#1:30", 89.99f, true},
        {"1:00", "#1:30", 90.0f, false},  {"0:05", "0:00", 5.0f, false},   {"0:05", "#0:05", 5.0f, false},
        {"0:00", "0:01.5", 1.499f, true}, {"0:00", "0:01.5", 1.5f, false},
    };
    for (const ActivityCase &c : cases) {
        // Each row starts from an empty player and trace, so one row's scene can't run in the next
        // row.
        playerReset();
        trace.events.clear();
        addNativeA();
        addPlayerScene(NULL, "scene", "A", c.start, c.end);
        setTime(c.time);
        playerRun();
        // Active means exactly one run event for this scene; no event at all counts as inactive.
        bool ran = trace.events.size() == 1 && trace.events[0] == "run A scene";
        EXPECT_EQ(ran, c.active) << c.start << " " << c.end << " at " << c.time;
    }
}

// A plain end is added to the start (60 + 10 = 70 s); a leading hash makes it an absolute time (90
// s).
TEST_F(PlayerTest, EndTextIsADurationUnlessItStartsWithHash) {
    addNativeA();
    PlayerScene *relative = addPlayerScene(NULL, "relative", "A", "1:00", "0:10");
    PlayerScene *absolute = addPlayerScene(NULL, "absolute", "A", "1:00", "#1:30");
    ASSERT_NE(relative, nullptr);
    ASSERT_NE(absolute, nullptr);
    EXPECT_FLOAT_EQ(relative->startTime, 60.0f);
    EXPECT_FLOAT_EQ(relative->endTime, 70.0f);
    EXPECT_FLOAT_EQ(absolute->startTime, 60.0f);
    EXPECT_FLOAT_EQ(absolute->endTime, 90.0f);
    // Both scenes are top-level, so both count.
    EXPECT_EQ(getSceneCount(), 2);
}

// Scene order decides, not effect order: the frame runs B, A, B in the order of addPlayerScene
// even though A was registered first. At 5 s all three are active, since their starts 0, 2 and 3 s
// come before it.
TEST_F(PlayerTest, OverlappingScenesRunInRegistrationOrder) {
    addNativeA();
    addNativeB();
    addPlayerScene(NULL, "first", "B", "0:00", "0:10");
    addPlayerScene(NULL, "second", "A", "0:02", "0:10");
    addPlayerScene(NULL, "third", "B", "0:03", "0:10");
    setTime(5.0f);
    playerRun();
    std::vector<std::string> expected = {"run B first", "run A second", "run B third"};
    EXPECT_EQ(trace.events, expected);
    // A frame with active scenes leaves the player running.
    EXPECT_EQ(getPlayerState(), PLAYER_STATE_RUNNING);
}

TEST_F(PlayerTest, ReRegisteredSceneIsUpdatedInPlaceAndOthersKeepRunning) {
    addNativeA();
    addNativeB();
    addPlayerScene(NULL, "one", "A", "0:00", "0:10");
    PlayerScene *two = addPlayerScene(NULL, "two", "A", "0:00", "0:10");
    addPlayerScene(NULL, "three", "A", "0:00", "0:10");
    // Re-registering by name returns the same record with its effect and times replaced: start 1 s
    // and absolute end 20 s. The count stays at 3, and the run order below shows two keeps its
    // place between one and three.
    PlayerScene *again = addPlayerScene(NULL, "two", "B", "0:01", "#0:20");
    EXPECT_EQ(again, two);
    EXPECT_EQ(getSceneCount(), 3);
    EXPECT_FLOAT_EQ(two->startTime, 1.0f);
    EXPECT_FLOAT_EQ(two->endTime, 20.0f);
    EXPECT_EQ(two->effect, getPlayerEffect("B"));

    setTime(5.0f);
    playerRun();
    std::vector<std::string> expected = {"run A one", "run B two", "run A three"};
    EXPECT_EQ(trace.events, expected);
}

TEST_F(PlayerTest, ReRegistrationWhileRunningRefreshesTheEffect) {
    addNativeA();
    PlayerScene *scene = addPlayerScene(NULL, "scene", "A", "0:00", "0:10");
    // initEffect is called directly so the effect is initialised before the re-registration being
    // tested.
    initEffect(scene->effect, scene);
    setTime(1.0f);
    playerRun();
    trace.events.clear();

    startLog();
    // Re-registering a scene whose effect is initialised deinitialises it and initialises it
    // again, logging a refresh; initialized is 1 again after the pair.
    addPlayerScene(NULL, "scene", "A", "0:00", "0:20");
    std::string log = endLog();
    EXPECT_NE(log.find("Refreshing effect 'A'"), std::string::npos) << log;
    std::vector<std::string> expected = {"deinit A", "init A"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_EQ(scene->effect->initialized, 1);
}

TEST_F(PlayerTest, RefreshedEffectStillSeesTheSceneAsItWas) {
    // seenEnd is a script global set by init, so it records the scene's end at the time the
    // refresh runs.
    std::string path = writeEffect("Timed", "this.init = function() { seenEnd = getSceneEndTime(); };");
    addPlayerEffect("Timed", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "scene", "Timed", "0:00", "0:10");
    initEffect(scene->effect, scene);
    setTime(1.0f);
    playerRun();

    startLog();
    // The refresh runs while the scene still has its old end of 10 s, as seenEnd shows; only
    // afterwards are the new end of 20 s and the unknown effect name applied. The log order
    // confirms the refresh message precedes the unknown-effect error.
    addPlayerScene(NULL, "scene", "Missing", "0:00", "0:20");
    std::string log = endLog();
    EXPECT_EQ(scriptValue("seenEnd"), "10");
    EXPECT_FLOAT_EQ(scene->endTime, 20.0f);
    size_t refreshed = log.find("Refreshing effect 'Timed'");
    size_t missing = log.find("Effect 'Missing' doesn't exist for scene 'scene'!");
    ASSERT_NE(refreshed, std::string::npos) << log;
    ASSERT_NE(missing, std::string::npos) << log;
    EXPECT_LT(refreshed, missing) << log;
}

TEST_F(PlayerTest, SceneSwitchedToAnotherEffectWhileRunningInitialisesIt) {
    addNativeA();
    addNativeB();
    PlayerScene *scene = addPlayerScene(NULL, "scene", "A", "0:00", "0:10");
    initEffect(scene->effect, scene);
    playerRun();
    trace.events.clear();
    // The expected order shows A is refreshed under the scene's old registration first and B is
    // initialised after it.
    addPlayerScene(NULL, "scene", "B", "0:00", "0:10");
    std::vector<std::string> expected = {"deinit A", "init A", "init B"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_EQ(getPlayerEffect("B")->initialized, 1);
}

TEST_F(PlayerTest, ParentWithoutEffectRunsItsActiveChildrenInOrder) {
    addNativeA();
    addNativeB();
    // The effect name undefined makes a grouping scene with no effect and no error (see
    // UnknownEffectIsReportedButUndefinedIsSilent).
    PlayerScene *parent = addPlayerScene(NULL, "parent", "undefined", "0:00", "0:30");
    addPlayerScene(parent, "childB", "B", "0:00", "0:10");
    addPlayerScene(parent, "childA", "A", "0:05", "0:10");
    addPlayerScene(parent, "later", "A", "0:20", "0:05");
    // Children don't add to getSceneCount, which counts only the top-level parent here.
    EXPECT_EQ(getSceneCount(), 1);
    // At 6 s childB (0 to 10 s) and childA (5 to 15 s) are active and run in registration order;
    // later (20 to 25 s) is not.
    setTime(6.0f);
    playerRun();
    std::vector<std::string> expected = {"run B childB", "run A childA"};
    EXPECT_EQ(trace.events, expected);
}

// Only one level below an effectless scene runs: a scene with an effect ignores its children, and
// an effectless child does not run its own children.
TEST_F(PlayerTest, SceneWithEffectNeverRunsChildrenAndGrandchildrenNeverRun) {
    addNativeA();
    addNativeB();
    PlayerScene *withEffect = addPlayerScene(NULL, "withEffect", "A", "0:00", "0:10");
    addPlayerScene(withEffect, "ignored", "B", "0:00", "0:10");
    PlayerScene *group = addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    PlayerScene *child = addPlayerScene(group, "child", "undefined", "0:00", "0:10");
    addPlayerScene(child, "grandchild", "B", "0:00", "0:10");
    setTime(1.0f);
    playerRun();
    std::vector<std::string> expected = {"run A withEffect"};
    EXPECT_EQ(trace.events, expected);
}

TEST_F(PlayerTest, ReRegisteringAParentDropsItsChildren) {
    addNativeA();
    PlayerScene *parent = addPlayerScene(NULL, "parent", "undefined", "0:00", "0:10");
    addPlayerScene(parent, "old", "A", "0:00", "0:10");
    // Re-registering the parent by name clears its children, so old never runs; new is added to
    // the same record afterwards and is the only one that runs.
    addPlayerScene(NULL, "parent", "undefined", "0:00", "0:10");
    addPlayerScene(parent, "new", "A", "0:00", "0:10");
    playerRun();
    std::vector<std::string> expected = {"run A new"};
    EXPECT_EQ(trace.events, expected);
}

TEST_F(PlayerTest, ChildRebuildingItsGroupEveryFrameLetsItsLaterSiblingsRun) {
    // The c1 effect re-registers group and both children from inside its own run, replacing the
    // child list that the frame is walking.
    std::string path = writeEffect("Regroup",
                                   "this.run = function() { trace.push('run ' + getSceneName());"
                                   " addPlayerScene(undefined, 'group', undefined, '0:00', '0:10');"
                                   " addPlayerScene('group', 'c1', 'Regroup', '0:00', '0:10');"
                                   " addPlayerScene('group', 'c2', 'B', '0:00', '0:10'); };");
    addPlayerEffect("Regroup", path.c_str(), NULL, NULL, NULL);
    addNativeB();
    PlayerScene *group = addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    addPlayerScene(group, "c1", "Regroup", "0:00", "0:10");
    addPlayerScene(group, "c2", "B", "0:00", "0:10");
    // The Regroup script instance must exist before the first frame; c1 is the scene that uses it.
    initEffect(getPlayerEffect("Regroup"), group->firstChild);
    for (int frame = 0; frame < 3; frame++) {
        playerRun();
        // The old children are gone with the frame that dropped them; the new ones wait.
        EXPECT_EQ(getDroppedSceneCount(), 0) << frame;
        // After each frame the group's list again starts with c1 and ends with c2.
        ASSERT_NE(group->firstChild, nullptr);
        EXPECT_STREQ(group->firstChild->name, "c1");
        EXPECT_STREQ(group->lastChild->name, "c2");
    }
    // Each frame runs c1 once and c2 once, so replacing the list mid-frame neither skips the later
    // sibling nor runs the rebuilt children again in the same frame.
    EXPECT_EQ(scriptTrace(), "run c1,run c1,run c1");
    std::vector<std::string> expected = {"run B c2", "run B c2", "run B c2"};
    EXPECT_EQ(trace.events, expected);
    // The scene that was current went with its frame; the getters read no freed record.
    EXPECT_EQ(getCurrentScene(), nullptr);
    EXPECT_STREQ(getSceneName(), "");
}

TEST_F(PlayerTest, ChildrenDroppedOutsideAFrameAreFreedByTheNextFrame) {
    addNativeA();
    PlayerScene *group = addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    PlayerScene *child = addPlayerScene(group, "old", "A", "0:00", "0:10");
    addPlayerScene(child, "grandchild", "A", "0:00", "0:10");
    // Re-registering group outside a frame does not free the old child at once: it waits as one
    // dropped entry, its grandchild included, until the next playerRun frees it. That frame runs
    // nothing, since group now has no children.
    addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    EXPECT_EQ(getDroppedSceneCount(), 1);
    playerRun();
    EXPECT_EQ(getDroppedSceneCount(), 0);
    EXPECT_TRUE(trace.events.empty());
}

// step names the method that re-enters; body holds the effect's methods with AGAIN marking where
// the re-registration call goes.
struct ReentryCase {
    const char *step;
    const char *body;
};

TEST_F(PlayerTest, EffectAskingForItsOwnInitOrDeinitAgainIsNotEnteredAgain) {
    // Re-registers the same scene with the same effect, which would refresh Loop from inside its
    // own init or deinit.
    const char *again = "addPlayerScene(undefined, 'loop', 'Loop', '0:00', '0:10');";
    const ReentryCase cases[] = {
        {"init",
         "this.init = function() { trace.push('init'); AGAIN };"
         "this.deinit = function() { trace.push('deinit'); };"},
        {"deinit",
         "this.init = function() { trace.push('init'); };"
         "this.deinit = function() { trace.push('deinit'); AGAIN };"},
    };
    for (const ReentryCase &c : cases) {
        playerReset();
        scriptValue("trace = [];");
        std::string body = c.body;
        // Swaps the five-letter AGAIN marker for the re-registration call.
        body.replace(body.find("AGAIN"), 5, again);
        std::string path = writeEffect("Loop", body);
        addPlayerEffect("Loop", path.c_str(), NULL, NULL, NULL);
        PlayerScene *scene = addPlayerScene(NULL, "loop", "Loop", "0:00", "0:10");
        initEffect(scene->effect, scene);
        playerRun();
        startLog();
        // The demo re-registers the scene while running: one deinit and one init.
        addPlayerScene(NULL, "loop", "Loop", "0:00", "0:10");
        std::string log = endLog();
        // The inner request is refused with exactly one warning and no error, so the trace holds
        // only the first init and the outer refresh's deinit and init; the global instance still
        // exists afterwards.
        EXPECT_EQ(countOccurrences(log,
                                   std::string("WARNING: Effect 'Loop' is already inside its ") + c.step +
                                       ", not entered again"),
                  1)
            << c.step << "\n"
            << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_EQ(scriptTrace(), "init,deinit,init") << c.step;
        EXPECT_EQ(scene->effect->initialized, 1) << c.step;
        EXPECT_EQ(scriptValue("typeof _playerEffectLoop"), "object") << c.step;
    }
}

// Native counterpart of the Loop effect: its init re-registers its own scene, asking for another
// refresh while inside init.
static void nativeInitReRegisteringItsScene(void *) {
    trace.events.push_back("init");
    addPlayerScene(NULL, "native", "Native", "0:00", "0:10");
}

TEST_F(PlayerTest, NativeEffectAskingForItsOwnInitAgainIsNotEnteredAgain) {
    addPlayerEffect("Native", "native_loop", nativeInitReRegisteringItsScene, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "native", "Native", "0:00", "0:10");
    initEffect(scene->effect, scene);
    playerRun();
    startLog();
    addPlayerScene(NULL, "native", "Native", "0:00", "0:10");
    std::string log = endLog();
    EXPECT_EQ(countOccurrences(log, "Effect 'Native' is already inside its init, not entered again"), 1) << log;
    // One init from initEffect and one from the refresh; Native has no deinit callback, so the
    // refresh's deinit adds no entry, and the refused inner request adds none either.
    std::vector<std::string> expected = {"init", "init"};
    EXPECT_EQ(trace.events, expected);
    EXPECT_EQ(scene->effect->initialized, 1);
}

// Scene names form one namespace across levels: a child can't take a top-level name. The refusal
// returns null and leaves both lists and the top scene's times unchanged, so its start stays 0
// rather than 2 s.
TEST_F(PlayerTest, ChildUnderTheNameOfATopLevelSceneIsRefused) {
    addNativeA();
    PlayerScene *top = addPlayerScene(NULL, "shared", "A", "0:00", "0:10");
    PlayerScene *parent = addPlayerScene(NULL, "parent", "undefined", "0:00", "0:10");
    startLog();
    PlayerScene *child = addPlayerScene(parent, "shared", "A", "0:02", "0:05");
    std::string log = endLog();
    EXPECT_EQ(child, nullptr);
    EXPECT_NE(log.find("Scene 'shared' is already a top-level scene, it can't be a child of 'parent'!"),
              std::string::npos)
        << log;
    EXPECT_EQ(parent->firstChild, nullptr);
    EXPECT_EQ(top->next, parent);
    EXPECT_EQ(parent->next, nullptr);
    EXPECT_FLOAT_EQ(top->startTime, 0.0f);
    EXPECT_EQ(getSceneCount(), 2);
    // A scene given itself as parent is the same case.
    EXPECT_EQ(addPlayerScene(parent, "parent", "A", "0:00", "0:10"), nullptr);
    EXPECT_EQ(parent->firstChild, nullptr);
}

struct TypeCase {
    const char *reference;
    int type;
};

TEST_F(PlayerTest, EffectTypeFollowsTheFileExtension) {
    // Type follows the extension regardless of case: .js is script, .fs, .vs and .gs are shader,
    // and anything else, including .jsx and an empty reference, is native.
    const TypeCase cases[] = {
        {"Fade.JS", EFFECT_SCRIPT}, {"fx.js", EFFECT_SCRIPT},  {"blur.fs", EFFECT_SHADER},
        {"blur.VS", EFFECT_SHADER}, {"geo.gs", EFFECT_SHADER}, {"scene_native", EFFECT_NATIVE},
        {"fx.jsx", EFFECT_NATIVE},  {"", EFFECT_NATIVE},
    };
    int n = 0;
    for (const TypeCase &c : cases) {
        std::string name = "effect" + std::to_string(n++);
        PlayerEffect *effect = addPlayerEffect(name.c_str(), c.reference, NULL, NULL, NULL);
        ASSERT_NE(effect, nullptr) << c.reference;
        EXPECT_EQ(effect->type, c.type) << c.reference;
        // Registration alone leaves every effect uninitialised.
        EXPECT_EQ(effect->initialized, 0);
    }
    // effect5 is the sixth case; its reference text is kept as given.
    EXPECT_STREQ(getPlayerEffect("effect5")->reference, "scene_native");
    EXPECT_EQ(getEffectCount(), n);
}

// A fragment shader effect declares its full-screen pass's program; its steps need no script.
TEST_F(PlayerTest, ShaderEffectDeclaresItsPassAndRunsWithoutAScript) {
    // Registering a .fs reference declares a shader program under that reference, holding one
    // shader named by the file name without its extension (blur.fs gives blur).
    PlayerEffect *effect = addPlayerEffect("blur", "blur.fs", NULL, NULL, NULL);
    ShaderProgram *pass = getShaderProgram(effect->reference);
    ASSERT_NE(pass, nullptr);
    ASSERT_EQ(pass->shaderCount, 1u);
    EXPECT_STREQ(pass->shaders[0]->name, "blur");
    PlayerScene *scene = addPlayerScene(NULL, "s", "blur", "0:00", "0:10");
    startLog();
    // The shader effect's init, run and deinit complete with their log lines and no error, with no
    // script file involved.
    initEffect(effect, scene);
    runEffect(effect, scene);
    deinitEffect(effect, scene);
    std::string log = endLog();
    EXPECT_NE(log.find("Initializing effect 'blur'"), std::string::npos);
    EXPECT_NE(log.find("Deinitializing effect 'blur'"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // Deinit leaves the effect uninitialised again.
    EXPECT_EQ(effect->initialized, 0);
    deinitShaders();
}

// The author finds the call with the wrong effect name by the file and line that made the scene.
TEST_F(PlayerTest, UnknownEffectNamesTheScriptLineThatRegisteredTheScene) {
    const std::string path = directory + "/data/js/timeline.js";
    writeFile(path, "function timeline() {\n  addPlayerScene(undefined, 'intro', 'Intro', '0:00', '0:10');\n}\n"
                    "timeline();\n\naddPlayerScene(undefined, 'outro', 'Outro', '0:10', '0:10');\n");
    startLog();
    jsEvalFile("data/js/timeline.js");
    // A text the engine runs itself is no author's file: it is not named.
    jsEvalString("addPlayerScene(undefined, 'middle', 'Middle', '0:05', '0:10');");
    std::string log = endLog();
    EXPECT_NE(log.find("ERROR: Effect 'Intro' doesn't exist for scene 'intro'! (" + path + ":2)\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: Effect 'Outro' doesn't exist for scene 'outro'! (" + path + ":6)\n"), std::string::npos)
        << log;
    // The string evaluated by jsEvalString gets no location suffix.
    EXPECT_NE(log.find("ERROR: Effect 'Middle' doesn't exist for scene 'middle'!\n"), std::string::npos) << log;
}

TEST_F(PlayerTest, DuplicateEffectKeepsTheFirstRegistration) {
    PlayerEffect *first = addNativeA();
    startLog();
    // A second registration under the name A returns the first record and logs the refused values,
    // so the type stays native though other.js would be a script.
    PlayerEffect *second = addPlayerEffect("A", "other.js", NULL, NULL, NULL);
    std::string log = endLog();
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->type, EFFECT_NATIVE);
    EXPECT_NE(log.find("effect exists! name:'A', reference:'other.js', type:'0', ptr:'"), std::string::npos) << log;
    EXPECT_EQ(getEffectCount(), 1);
}

TEST_F(PlayerTest, UnknownEffectIsReportedButUndefinedIsSilent) {
    startLog();
    // An unknown effect name gives a scene with no effect and one error; undefined gives an
    // effectless scene without any error.
    PlayerScene *missing = addPlayerScene(NULL, "missing", "Nope", "0:00", "0:10");
    PlayerScene *group = addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    std::string log = endLog();
    EXPECT_NE(log.find("Effect 'Nope' doesn't exist for scene 'missing'!"), std::string::npos) << log;
    EXPECT_EQ(countOccurrences(log, "doesn't exist"), 1);
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(missing->effect, nullptr);
    // A frame must cope with a top-level scene that has no effect.
    playerRun();
}

TEST_F(PlayerTest, ScriptEffectLifeCycleUsesItsGlobalInstance) {
    // A script effect's instance lives in the global _playerEffect followed by the effect name:
    // init creates it and deinit removes it.
    std::string path = writeEffect("Fade",
                                   "this.init = function() { trace.push('init ' + getSceneName()); };"
                                   "this.run = function() { trace.push('run ' + getSceneProgressPercent()); };"
                                   "this.deinit = function() { trace.push('deinit'); };");
    PlayerEffect *effect = addPlayerEffect("Fade", path.c_str(), NULL, NULL, NULL);
    ASSERT_NE(effect, nullptr);
    PlayerScene *scene = addPlayerScene(NULL, "fading", "Fade", "0:10", "0:10");
    startLog();
    initEffect(effect, scene);
    EXPECT_EQ(scriptValue("typeof _playerEffectFade"), "object");
    setTime(15.0f);
    playerRun();
    deinitEffect(effect, scene);
    std::string log = endLog();
    // At 15 s in a scene from 10 to 20 s the progress getter gives (15 - 10) / 10 = 0.5, a
    // fraction from 0 to 1.
    EXPECT_EQ(scriptTrace(), "init fading,run 0.5,deinit");
    EXPECT_EQ(scriptValue("typeof _playerEffectFade"), "undefined");
    EXPECT_NE(log.find("Initializing effect 'Fade'"), std::string::npos);
    EXPECT_NE(log.find("Deinitializing effect 'Fade'"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// Each call looks its method up on the global instance when it runs: replacing run, and then the
// whole object, changes what the next frame calls, and deinit calls the replacement's deinit.
TEST_F(PlayerTest, EachCallFollowsAReplacedMethodOrInstance) {
    std::string path = writeEffect("Swap",
                                   "this.run = function() { trace.push('first'); };"
                                   "this.deinit = function() { trace.push('deinit'); };");
    PlayerEffect *effect = addPlayerEffect("Swap", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "s", "Swap", "0:00", "0:10");
    initEffect(effect, scene);
    playerRun();
    scriptValue("_playerEffectSwap.run = function() { trace.push('second'); };");
    playerRun();
    scriptValue("_playerEffectSwap = { run: function() { trace.push('third'); },"
                " deinit: function() { trace.push('other deinit'); } };");
    playerRun();
    startLog();
    deinitEffect(effect, scene);
    // After deinit the global is gone, yet the frame still evaluates the run text, which fails
    // with a ReferenceError in the log.
    playerRun();
    std::string log = endLog();
    EXPECT_EQ(scriptTrace(), "first,second,third,other deinit");
    // The instance is gone: the run text fails and says so as it always did.
    EXPECT_NE(log.find("ERROR: eval failed for '_playerEffectSwap.run();': ReferenceError: identifier "
                       "'_playerEffectSwap' undefined\n\n"),
              std::string::npos)
        << log;
}

TEST_F(PlayerTest, MethodsAreOptional) {
    // A script effect with only run: the absent init and deinit are skipped without an error.
    std::string path = writeEffect("Bare", "this.run = function() { trace.push('run'); };");
    PlayerEffect *effect = addPlayerEffect("Bare", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "s", "Bare", "0:00", "0:10");
    startLog();
    initEffect(effect, scene);
    runEffect(effect, scene);
    deinitEffect(effect, scene);
    std::string log = endLog();
    EXPECT_EQ(scriptTrace(), "run");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// The generated texts are longer than any fixed buffer would be: cut, the effect would not run.
TEST_F(PlayerTest, LongEffectNameRunsItsWholeLifeCycle) {
    // A 300-character constructor name; writeEffect's file argument keeps the file name short.
    std::string name(300, 'L');
    std::string path = writeEffect(name,
                                   "this.init = function() { trace.push('init'); };"
                                   "this.run = function() { trace.push('run'); };"
                                   "this.deinit = function() { trace.push('deinit'); };",
                                   "long");
    PlayerEffect *effect = addPlayerEffect(name.c_str(), path.c_str(), NULL, NULL, NULL);
    ASSERT_NE(effect, nullptr);
    PlayerScene *scene = addPlayerScene(NULL, "long", name.c_str(), "0:00", "0:10");
    startLog();
    initEffect(effect, scene);
    playerRun();
    // playerClear deinitialises the effect, which adds the final deinit entry.
    playerClear();
    std::string log = endLog();
    EXPECT_EQ(scriptTrace(), "init,run,deinit");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(PlayerTest, ScriptEffectNameThatIsNoIdentifierIsRefused) {
    // Script effect names go into generated script text, so only identifiers pass: spaces,
    // punctuation, a leading digit, the empty name and a non-ASCII letter are all refused, and
    // nothing is registered.
    const char *names[] = {"bad name", "x;trace.push('injected')", "a-b", "1abc", "", "fx(){}//", "ä"};
    for (const char *name : names) {
        startLog();
        PlayerEffect *effect = addPlayerEffect(name, "fx.js", NULL, NULL, NULL);
        std::string log = endLog();
        EXPECT_EQ(effect, nullptr) << name;
        EXPECT_NE(log.find(std::string("Effect name '") + name + "' is not a script identifier"), std::string::npos)
            << log;
    }
    EXPECT_EQ(getEffectCount(), 0);
    // The empty script trace shows the injected push in the second name never ran.
    EXPECT_EQ(scriptTrace(), "");
    // Names of native effects never reach a script.
    EXPECT_NE(addPlayerEffect("any name; really", "scene_native", NULL, NULL, NULL), nullptr);
    // A leading $ and digits after the first character are accepted.
    EXPECT_NE(addPlayerEffect("$ok_1", "fx.js", NULL, NULL, NULL), nullptr);
}

// An error repeating every frame is logged once; its count follows when it stops.
TEST_F(PlayerTest, ScriptErrorInRunIsLoggedOnceWithItsCountAndTheOthersGoOn) {
    std::string broken = writeEffect("Broken", "this.run = function() { undefinedFunction(); };");
    std::string fine = writeEffect("Fine", "this.run = function() { trace.push('fine'); };");
    addPlayerEffect("Broken", broken.c_str(), NULL, NULL, NULL);
    addPlayerEffect("Fine", fine.c_str(), NULL, NULL, NULL);
    PlayerScene *a = addPlayerScene(NULL, "a", "Broken", "0:00", "0:10");
    PlayerScene *b = addPlayerScene(NULL, "b", "Fine", "0:00", "0:10");
    initEffect(a->effect, a);
    initEffect(b->effect, b);
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 3; frame++)
        playerRun();
    std::string repeating = testing::internal::GetCapturedStdout();
    // Three failing frames print the error only once.
    EXPECT_EQ(countOccurrences(repeating, "eval failed for '_playerEffectBroken.run();'"), 1) << repeating;
    startLog();
    // Defining the undefined function ends the error; the next frame reports the two repeats after
    // the first logging, with the last error text, and logs no new failure.
    scriptValue("undefinedFunction = function() {};");
    playerRun();
    std::string stopped = endLog();
    EXPECT_EQ(countOccurrences(stopped, "…(repeated 2 times) eval failed for '_playerEffectBroken.run();': "
                                        "ReferenceError: identifier 'undefinedFunction' undefined"),
              1)
        << stopped;
    EXPECT_EQ(countOccurrences(stopped, "eval failed"), 1) << stopped;
    // Fine ran in all four frames, although Broken fails before it in each of the first three.
    EXPECT_EQ(scriptTrace(), "fine,fine,fine,fine");
}

TEST_F(PlayerTest, FailedConstructorStillCountsAsInitialised) {
    // The effect's constructor throws, so no instance is created.
    std::string path = writeEffect("Throws", "throw new Error('constructor failed');");
    PlayerEffect *effect = addPlayerEffect("Throws", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "s", "Throws", "0:00", "0:10");
    startLog();
    initEffect(effect, scene);
    playerRun();
    std::string log = endLog();
    // The exception is logged but the effect still counts as initialised, and the next frame's run
    // fails on the absent instance.
    EXPECT_EQ(effect->initialized, 1);
    EXPECT_NE(log.find("constructor failed"), std::string::npos) << log;
    EXPECT_NE(log.find("eval failed for '_playerEffectThrows.run();'"), std::string::npos) << log;
}

TEST_F(PlayerTest, SceneGettersWithoutCurrentScene) {
    // With no current scene each getter gives an empty name or 0, both from C and from script.
    EXPECT_EQ(getCurrentScene(), nullptr);
    EXPECT_STREQ(getSceneName(), "");
    EXPECT_EQ(getSceneStartTime(), 0.0f);
    EXPECT_EQ(getSceneEndTime(), 0.0f);
    EXPECT_EQ(getSceneTimeFromStart(), 0.0f);
    EXPECT_EQ(getSceneProgressPercent(), 0.0f);
    EXPECT_EQ(scriptValue("getSceneName() + '|' + getSceneStartTime() + '|' + getSceneProgressPercent()"), "|0|0");

    addNativeA();
    PlayerScene *scene = addPlayerScene(NULL, "timed", "A", "0:10", "0:20");
    setTime(15.0f);
    // initEffect makes the scene current: start 10 s, end 10 + 20 = 30 s, 5 s in at 15 s, and
    // progress 5 / 20 = 0.25.
    initEffect(scene->effect, scene);
    EXPECT_STREQ(getSceneName(), "timed");
    EXPECT_FLOAT_EQ(getSceneStartTime(), 10.0f);
    EXPECT_FLOAT_EQ(getSceneEndTime(), 30.0f);
    EXPECT_FLOAT_EQ(getSceneTimeFromStart(), 5.0f);
    EXPECT_FLOAT_EQ(getSceneProgressPercent(), 0.25f);

    // The teardown frees the scene; nothing may read it afterwards.
    playerClear();
    EXPECT_EQ(getCurrentScene(), nullptr);
    EXPECT_STREQ(getSceneName(), "");
    EXPECT_EQ(getSceneProgressPercent(), 0.0f);
    EXPECT_EQ(scriptValue("getSceneName() + '|' + getSceneEndTime()"), "|0");
}

TEST_F(PlayerTest, SceneOfNoLengthHasAFiniteProgress) {
    addNativeA();
    // Start and end are both 5 s, so the length is zero; progress must be 0 rather than the NaN
    // that 0 / 0 would give.
    PlayerScene *scene = addPlayerScene(NULL, "empty", "A", "0:05", "0:00");
    setTime(5.0f);
    initEffect(scene->effect, scene);
    EXPECT_TRUE(std::isfinite(scene->progress));
    EXPECT_EQ(scene->progress, 0.0f);
    // The scene is inactive at its own start when it has no length, so the frame adds no run
    // entry.
    playerRun();
    EXPECT_EQ(trace.events, std::vector<std::string>{"init A"});
}

TEST_F(PlayerTest, PausedClockRunsNoEffects) {
    addNativeA();
    std::string path = writeEffect("Paused", "this.run = function() { trace.push('run'); };");
    addPlayerEffect("Paused", path.c_str(), NULL, NULL, NULL);
    addPlayerScene(NULL, "native", "A", "0:00", "0:10");
    PlayerScene *script = addPlayerScene(NULL, "script", "Paused", "0:00", "0:10");
    initEffect(script->effect, script);
    // The first timerPause stops the clock and a frame runs neither effect; the second resumes it,
    // so the call toggles the pause.
    timerPause();
    playerRun();
    timerPause();
    EXPECT_TRUE(trace.events.empty());
    EXPECT_EQ(scriptTrace(), "");
    playerRun();
    EXPECT_EQ(trace.events, std::vector<std::string>{"run A native"});
    EXPECT_EQ(scriptTrace(), "run");
}

TEST_F(PlayerTest, ClearDeinitialisesSharedEffectOnceAndFreesEverything) {
    addNativeA();
    addNativeB();
    PlayerScene *first = addPlayerScene(NULL, "first", "A", "0:00", "0:10");
    PlayerScene *second = addPlayerScene(NULL, "second", "A", "0:00", "0:10");
    PlayerScene *group = addPlayerScene(NULL, "group", "undefined", "0:00", "0:10");
    PlayerScene *child = addPlayerScene(group, "child", "B", "0:00", "0:10");
    // first and second share A and both initialise it, yet clearing deinitialises A only once.
    initEffect(first->effect, first);
    initEffect(second->effect, second);
    // An effect only a child scene uses gets its deinit too.
    initEffect(child->effect, child);
    trace.events.clear();
    playerClear();
    std::vector<std::string> expected = {"deinit A", "deinit B"};
    EXPECT_EQ(trace.events, expected);
    // Clearing frees scenes and effects alike and leaves the player stopped.
    EXPECT_EQ(getSceneCount(), 0);
    EXPECT_EQ(getEffectCount(), 0);
    EXPECT_EQ(getFirstScene(), nullptr);
    EXPECT_EQ(getPlayerEffect("A"), nullptr);
    EXPECT_EQ(getPlayerState(), PLAYER_STATE_STOPPED);
}

TEST_F(PlayerTest, ToolModeRebuildsAModifiedEffectAndDrawsThePausedFrame) {
    // Tool mode also turns verbose output on.
    setToolMode(1);
    EXPECT_EQ(isVerbose(), 1);
    std::string path = writeEffect("Live",
                                   "this.init = function() { trace.push('init 1'); };"
                                   "this.run = function() { trace.push('run 1'); };"
                                   "this.deinit = function() { trace.push('deinit 1'); };");
    PlayerEffect *effect = addPlayerEffect("Live", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "live", "Live", "0:00", "0:10");
    initEffect(effect, scene);
    playerRun();
    EXPECT_EQ(isPlayerForcedDraw(), 0);

    // The clock is paused before the file changes, so the next frame's run is part of the forced
    // draw rather than of normal playback.
    timerPause();
    writeEffect("Live",
                "this.init = function() { trace.push('init 2'); };"
                "this.run = function() { trace.push('run 2'); };");
    // The rewritten file must look newer than the one loaded for the change to be noticed.
    ASSERT_TRUE(makeFileNewer(path, 10));
    startLog();
    playerRun();
    std::string log = endLog();
    EXPECT_NE(log.find("File '" + path + "' has been modified, effect will be refreshed"), std::string::npos) << log;
    // One paused frame rebuilds the effect: the old deinit, the new file's init and its run, with
    // no deinit 2 since the new file has none; the frame is flagged for a forced draw.
    EXPECT_EQ(scriptTrace(), "init 1,run 1,deinit 1,init 2,run 2");
    EXPECT_EQ(isPlayerForcedDraw(), 1);
}

// Outside tool mode a newer effect file is neither reported nor reloaded, and the old run goes on.
TEST_F(PlayerTest, FileChangesAreIgnoredOutsideToolMode) {
    std::string path = writeEffect("Still", "this.run = function() { trace.push('run'); };");
    PlayerEffect *effect = addPlayerEffect("Still", path.c_str(), NULL, NULL, NULL);
    PlayerScene *scene = addPlayerScene(NULL, "still", "Still", "0:00", "0:10");
    initEffect(effect, scene);
    ASSERT_TRUE(makeFileNewer(path, 10));
    startLog();
    playerRun();
    std::string log = endLog();
    EXPECT_EQ(log.find("has been modified"), std::string::npos);
    EXPECT_EQ(scriptTrace(), "run");
}

TEST_F(PlayerTest, ToolModeFlagsRefreshRequestsAndResourceCounts) {
    EXPECT_EQ(isToolMode(), 0);
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_NONE);
    // After SHALLOW and then DEEP, the pending request reads DEEP.
    playerRequestRefresh(REFRESH_SHALLOW);
    playerRequestRefresh(REFRESH_DEEP);
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_DEEP);
    setToolMode(1);
    EXPECT_EQ(isToolMode(), 1);
    EXPECT_EQ(isVerbose(), 1);
    // Leaving tool mode turns verbose off again.
    setToolMode(0);
    EXPECT_EQ(isVerbose(), 0);

    EXPECT_EQ(getPlayerResourceTotal(), 0);
    // Resource counts add up: 3 and 2 from script plus 1 from C give 6.
    scriptValue("setResourceCount(3); setResourceCount(2);");
    playerAddResourceCount(1);
    EXPECT_EQ(getPlayerResourceTotal(), 6);
    // Without a total nothing moves the bar.
    playerReset();
    // After the reset the total is 0, and a loaded resource leaves the progress at 0.
    playerResourceLoaded();
    EXPECT_EQ(getPlayerLoadingProgress(), 0.0);
}

TEST_F(PlayerTest, TweakVariablesAreOnlyReportedInToolMode) {
    const char *call = "addTwVariable('scene', 'speed', 'TW_TYPE_FLOAT', 'min=0')";
    const char *line = "Tweak variable adding not supported! scene:'scene', variable:'speed', type:'TW_TYPE_FLOAT', "
                       "definition:'min=0'";
    startLog();
    // Outside tool mode addTwVariable says nothing.
    scriptValue(call);
    std::string quiet = endLog();
    EXPECT_EQ(quiet.find("Tweak variable"), std::string::npos) << quiet;
    setToolMode(1);
    startLog();
    // In tool mode the call still returns undefined and logs that tweak variables aren't
    // supported, with every argument quoted.
    EXPECT_EQ(scriptValue(call), "undefined");
    std::string log = endLog();
    EXPECT_NE(log.find(line), std::string::npos) << log;
}
