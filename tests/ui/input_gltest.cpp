#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"

// Real SDL events pushed into the real queue of an open window.

static unsigned int fakeTicks = 0;
static unsigned int fakeTickSource() { return fakeTicks; }

struct KeyEvent {
    Uint8 type;     // SDL_KEYDOWN or SDL_KEYUP
    SDLKey key;
};

static void pushKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

static void pushKeys(const std::vector<KeyEvent> &keys) {
    for (const KeyEvent &key : keys) {
        pushKey(key.type, key.key);
    }
}

static void pushQuit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

static int queuedEvents(Uint32 mask) {
    SDL_Event events[16];
    return SDL_PeepEvents(events, 16, SDL_PEEKEVENT, mask);
}

static const KeyEvent ctrlDown = {SDL_KEYDOWN, SDLK_LCTRL};
static const KeyEvent ctrlUp = {SDL_KEYUP, SDLK_LCTRL};
static const KeyEvent shiftDown = {SDL_KEYDOWN, SDLK_RSHIFT};

class InputTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        drainQueue();
        inputReset();
        setToolMode(0);
        playerRequestRefresh(-1);
        fakeTicks = 100000;
        timerSetTickSource(fakeTickSource);
        timerReset();
        timerStart(-1);
    }
    void TearDown() override {
        if (timerIsPaused()) {
            timerPause();
        }
        timerReset();
        timerSetTickSource(NULL);
        setToolMode(0);
        playerRequestRefresh(-1);
        inputReset();
        drainQueue();
        setVerbose(0);
    }
    static void drainQueue() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    // isUserExit with the log captured.
    static int userExit(std::string *log) {
        setVerbose(1);
        testing::internal::CaptureStdout();
        int result = isUserExit();
        *log = testing::internal::GetCapturedStdout();
        setVerbose(0);
        return result;
    }
};

TEST_F(InputTest, NothingQueuedIsNoExit) {
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(countOccurrences(log, "User requested exit."), 0);
}

struct ExitCase {
    const char *name;
    Uint8 type;
    SDLKey key;
};

class ExitEventTest : public InputTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitEventTest, QuitsAndStaysQuitting) {
    const ExitCase &c = GetParam();
    if (c.type == SDL_QUIT) {
        pushQuit();
    } else {
        pushKey(c.type, c.key);
    }
    std::string log;
    EXPECT_EQ(userExit(&log), 1);
    EXPECT_EQ(countOccurrences(log, "\nUser requested exit.\n"), 1) << log;
    // Sticky: answered at once, nothing more polled or logged.
    pushKey(SDL_KEYDOWN, SDLK_a);
    EXPECT_EQ(userExit(&log), 1);
    EXPECT_EQ(log, "");
    EXPECT_EQ(queuedEvents(SDL_KEYDOWNMASK), 1);
}

INSTANTIATE_TEST_SUITE_P(Events, ExitEventTest,
                         ::testing::Values(ExitCase{"WindowClosed", SDL_QUIT, SDLK_UNKNOWN},
                                           ExitCase{"EscapePressed", SDL_KEYDOWN, SDLK_ESCAPE},
                                           ExitCase{"EscapeReleased", SDL_KEYUP, SDLK_ESCAPE}),
                         [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

TEST_F(InputTest, TwoQuitEventsLogOnceAndLeaveTheSecondQueued) {
    pushQuit();
    pushQuit();
    std::string log;
    EXPECT_EQ(userExit(&log), 1);
    EXPECT_EQ(countOccurrences(log, "User requested exit."), 1) << log;
    EXPECT_EQ(queuedEvents(SDL_QUITMASK), 1);
    EXPECT_EQ(userExit(&log), 1);
    EXPECT_EQ(countOccurrences(log, "User requested exit."), 0) << log;
    EXPECT_EQ(queuedEvents(SDL_QUITMASK), 1);
}

TEST_F(InputTest, KeysBeforeTheQuitAreHandledFirst) {
    setToolMode(1);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_5}});
    pushQuit();
    std::string log;
    EXPECT_EQ(userExit(&log), 1);
    EXPECT_EQ(getPlayerRefreshRequest(), 0);
}

TEST_F(InputTest, CtrlTwoOutsideToolModeDoesNothing) {
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_2}, {SDL_KEYDOWN, SDLK_3}, {SDL_KEYDOWN, SDLK_5}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    EXPECT_EQ(timerIsPaused(), 0);
    EXPECT_EQ(getPlayerRefreshRequest(), -1);
}

TEST_F(InputTest, CtrlTwoSeeksForwardInToolMode) {
    setToolMode(1);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_2}, {SDL_KEYDOWN, SDLK_2}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 2.0f, 1e-3);
}

TEST_F(InputTest, HeldCtrlWithOneThreeTimesNeverGoesBelowZero) {
    setToolMode(1);
    fakeTicks += 2000;
    timerUpdate();
    ASSERT_NEAR(timerGetTime(), 2.0f, 1e-3);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_1}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 1.0f, 1e-3);
    pushKeys({{SDL_KEYDOWN, SDLK_1}, {SDL_KEYDOWN, SDLK_1}});
    EXPECT_EQ(userExit(&log), 0);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    // The clock runs on from 0.
    fakeTicks += 500;
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 0.5f, 1e-3);
}

TEST_F(InputTest, CtrlThreeTogglesThePause) {
    setToolMode(1);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_3}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(timerIsPaused(), 1);
    pushKeys({{SDL_KEYDOWN, SDLK_3}});
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(timerIsPaused(), 0);
}

TEST_F(InputTest, ThreeBeforeCtrlInTheSameQueueDoesNotPause) {
    setToolMode(1);
    pushKeys({{SDL_KEYDOWN, SDLK_3}, ctrlDown});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(timerIsPaused(), 0);
}

TEST_F(InputTest, ReleasedCtrlNoLongerCounts) {
    setToolMode(1);
    pushKeys({ctrlDown, ctrlUp, {SDL_KEYDOWN, SDLK_3}, {SDL_KEYDOWN, SDLK_RCTRL}, {SDL_KEYUP, SDLK_RCTRL},
              {SDL_KEYDOWN, SDLK_3}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(timerIsPaused(), 0);
}

struct RefreshCase {
    const char *name;
    std::vector<KeyEvent> keys;
    int expectedRequest;
};

class RefreshKeyTest : public InputTest, public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshKeyTest, RequestsTheRefreshOfItsKind) {
    const RefreshCase &c = GetParam();
    setToolMode(1);
    pushKeys(c.keys);
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(getPlayerRefreshRequest(), c.expectedRequest);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefreshKeyTest,
    ::testing::Values(
        RefreshCase{"ShiftCtrl5Deep", {shiftDown, ctrlDown, {SDL_KEYDOWN, SDLK_5}}, 1},
        RefreshCase{"CtrlShift5Deep", {ctrlDown, {SDL_KEYDOWN, SDLK_LSHIFT}, {SDL_KEYDOWN, SDLK_5}}, 1},
        RefreshCase{"Ctrl5Shallow", {ctrlDown, {SDL_KEYDOWN, SDLK_5}}, 0},
        RefreshCase{"ShiftReleasedShallow",
                    {shiftDown, {SDL_KEYUP, SDLK_RSHIFT}, ctrlDown, {SDL_KEYDOWN, SDLK_5}},
                    0},
        RefreshCase{"Shift5Nothing", {shiftDown, {SDL_KEYDOWN, SDLK_5}}, -1},
        RefreshCase{"Ctrl4Nothing", {ctrlDown, {SDL_KEYDOWN, SDLK_4}}, -1},
        RefreshCase{"CtrlKeypad5Nothing", {ctrlDown, {SDL_KEYDOWN, SDLK_KP5}}, -1},
        RefreshCase{"Ctrl5ReleaseNothing", {ctrlDown, {SDL_KEYUP, SDLK_5}}, -1}),
    [](const ::testing::TestParamInfo<RefreshCase> &info) { return info.param.name; });

TEST_F(InputTest, KeypadDigitsDoNotSeek) {
    setToolMode(1);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_KP2}, {SDL_KEYDOWN, SDLK_KP3}});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    EXPECT_EQ(timerIsPaused(), 0);
}

TEST_F(InputTest, ModifiersPersistAcrossCalls) {
    setToolMode(1);
    pushKeys({ctrlDown});
    std::string log;
    EXPECT_EQ(userExit(&log), 0);
    pushKeys({{SDL_KEYDOWN, SDLK_5}});
    EXPECT_EQ(userExit(&log), 0);
    EXPECT_EQ(getPlayerRefreshRequest(), 0);
}
