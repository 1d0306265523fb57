/*
 * Drives the SDL input layer with real events pushed into the queue of an open window. Helpers
 * build key and quit events, push them in order, and peek at what stays queued. The fixture
 * collects every command from inputNextCommand until INPUT_NONE while capturing the log. SetUp and
 * TearDown drain the queue and reset input state and tool mode, so no event or modifier crosses
 * between tests. Tests compare the command sequence, the sticky exit flag, the exit log line and
 * the events input left unpolled.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/ui/input/inputSdl.h"

// Real SDL events pushed into the real queue of an open window.

struct KeyEvent {
    Uint8 type;  // SDL_KEYDOWN or SDL_KEYUP
    SDLKey key;
};

// Starts from a zeroed event so the modifiers and the rest of the keysym are zero, and sets state
// to match the type; a failed fatal assertion returns only from this helper.
static void pushKey(Uint8 type, SDLKey key) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Pushes in list order, which matters because ctrl and shift are tracked as their press and
// release events arrive.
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

// Peeking leaves the matching events queued, so the count, at most 16, shows what input did not
// consume without changing it.
static int queuedEvents(Uint32 mask) {
    SDL_Event events[16];
    return SDL_PeepEvents(events, 16, SDL_PEEKEVENT, mask);
}

static const KeyEvent ctrlDown = {SDL_KEYDOWN, SDLK_LCTRL};
static const KeyEvent ctrlUp = {SDL_KEYUP, SDLK_LCTRL};
static const KeyEvent shiftDown = {SDL_KEYDOWN, SDLK_RSHIFT};

class InputTest : public GlWindowTest {
  protected:
    // Drains before resetting so no event left by a previous test becomes a command, then starts
    // outside tool mode; when the base setup stops early, nothing here runs.
    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        drainQueue();
        inputReset();
        setToolMode(0);
    }
    // Reverses SetUp and also turns verbose logging off, so tool mode, modifiers and verbosity
    // never reach the next test.
    void TearDown() override {
        setToolMode(0);
        inputReset();
        drainQueue();
        setVerbose(0);
    }
    static void drainQueue() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
    // Every command the queue holds now, with the log captured.
    static std::vector<InputCommand> commands(std::string *log) {
        // The capture lives across the whole loop, so every line logged while polling, such as the
        // exit message, lands in *log.
        LogCapture capture;
        std::vector<InputCommand> found;
        InputCommand command;
        // Stops at the first INPUT_NONE, so one call returns all the commands the queue yields
        // now, in order.
        while ((command = inputNextCommand()) != INPUT_NONE) {
            found.push_back(command);
        }
        *log = capture.take();
        return found;
    }
    static std::vector<InputCommand> commands() {
        std::string log;
        return commands(&log);
    }
};

typedef std::vector<InputCommand> Commands;

TEST_F(InputTest, NothingQueuedIsNoCommandAndNoExit) {
    std::string log;
    EXPECT_EQ(commands(&log), Commands{});
    EXPECT_EQ(isUserExit(), 0);
    EXPECT_EQ(countOccurrences(log, "User requested exit."), 0);
}

struct ExitCase {
    const char *name;
    Uint8 type;
    SDLKey key;
};

class ExitEventTest : public InputTest, public ::testing::WithParamInterface<ExitCase> {};

// Each exit event gives exactly one INPUT_QUIT, sets the exit flag and logs one line; afterwards
// the flag sticks and input stops polling.
TEST_P(ExitEventTest, QuitsAndStaysQuitting) {
    const ExitCase &c = GetParam();
    if (c.type == SDL_QUIT) {
        pushQuit();
    } else {
        pushKey(c.type, c.key);
    }
    std::string log;
    EXPECT_EQ(commands(&log), Commands{INPUT_QUIT});
    EXPECT_EQ(isUserExit(), 1);
    EXPECT_EQ(countOccurrences(log, "User requested exit.\n"), 1) << log;
    // Sticky: nothing more is polled or logged.
    pushKey(SDL_KEYDOWN, SDLK_a);
    EXPECT_EQ(commands(&log), Commands{});
    EXPECT_EQ(isUserExit(), 1);
    EXPECT_EQ(log, "");
    // The peek still finds the 'a' press: it was neither consumed nor turned into a command.
    EXPECT_EQ(queuedEvents(SDL_KEYDOWNMASK), 1);
}

INSTANTIATE_TEST_SUITE_P(Events, ExitEventTest,
                         ::testing::Values(ExitCase{"WindowClosed", SDL_QUIT, SDLK_UNKNOWN},
                                           ExitCase{"EscapePressed", SDL_KEYDOWN, SDLK_ESCAPE},
                                           ExitCase{"EscapeReleased", SDL_KEYUP, SDLK_ESCAPE}),
                         [](const ::testing::TestParamInfo<ExitCase> &info) { return info.param.name; });

// Input stops at the first quit, so the second one is still queued and no second exit line is
// logged.
TEST_F(InputTest, TwoQuitEventsLogOnceAndLeaveTheSecondQueued) {
    pushQuit();
    pushQuit();
    std::string log;
    EXPECT_EQ(commands(&log), Commands{INPUT_QUIT});
    EXPECT_EQ(countOccurrences(log, "User requested exit."), 1) << log;
    EXPECT_EQ(queuedEvents(SDL_QUITMASK), 1);
}

struct KeysCase {
    const char *name;
    int toolMode;
    std::vector<KeyEvent> keys;
    Commands expected;
};

class KeyCommandTest : public InputTest, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(KeyCommandTest, KeysGiveTheirCommands) {
    const KeysCase &c = GetParam();
    setToolMode(c.toolMode);
    pushKeys(c.keys);
    EXPECT_EQ(commands(), c.expected);
    EXPECT_EQ(isUserExit(), 0);
}

// A left-shift press; ctrlDown precedes it in CtrlShift5Deep, while ShiftCtrl5Deep presses the
// right shift key first.
static const KeyEvent ctrlShiftDown = {SDL_KEYDOWN, SDLK_LSHIFT};

// Outside tool mode no key gives a command. In tool mode 1 with ctrl held, 2 seeks forward, 1
// back, 3 pauses and 5 refreshes shallow, or deep while either shift is held; a digit before ctrl
// or after its release, keypad digits, ctrl+4 and a release of 5 give nothing.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCommandTest,
    ::testing::Values(
        KeysCase{"CtrlDigitsOutsideToolMode",
                 0,
                 {ctrlDown, {SDL_KEYDOWN, SDLK_2}, {SDL_KEYDOWN, SDLK_3}, {SDL_KEYDOWN, SDLK_5}},
                 {}},
        KeysCase{"FunctionKeysOutsideToolMode", 0, {{SDL_KEYDOWN, SDLK_F1}, {SDL_KEYDOWN, SDLK_F12}}, {}},
        KeysCase{"Seeks",
                 1,
                 {ctrlDown, {SDL_KEYDOWN, SDLK_2}, {SDL_KEYDOWN, SDLK_1}, {SDL_KEYDOWN, SDLK_2}},
                 {INPUT_SEEK_FORWARD, INPUT_SEEK_BACK, INPUT_SEEK_FORWARD}},
        KeysCase{"PauseTwice", 1, {ctrlDown, {SDL_KEYDOWN, SDLK_3}, {SDL_KEYDOWN, SDLK_3}}, {INPUT_PAUSE, INPUT_PAUSE}},
        KeysCase{"ThreeBeforeCtrl", 1, {{SDL_KEYDOWN, SDLK_3}, ctrlDown}, {}},
        KeysCase{"ReleasedCtrlNoLongerCounts",
                 1,
                 {ctrlDown,
                  ctrlUp,
                  {SDL_KEYDOWN, SDLK_3},
                  {SDL_KEYDOWN, SDLK_RCTRL},
                  {SDL_KEYUP, SDLK_RCTRL},
                  {SDL_KEYDOWN, SDLK_3}},
                 {}},
        KeysCase{"ShiftCtrl5Deep", 1, {shiftDown, ctrlDown, {SDL_KEYDOWN, SDLK_5}}, {INPUT_REFRESH_DEEP}},
        KeysCase{"CtrlShift5Deep", 1, {ctrlDown, ctrlShiftDown, {SDL_KEYDOWN, SDLK_5}}, {INPUT_REFRESH_DEEP}},
        KeysCase{"Ctrl5Shallow", 1, {ctrlDown, {SDL_KEYDOWN, SDLK_5}}, {INPUT_REFRESH_SHALLOW}},
        KeysCase{"ShiftReleasedShallow",
                 1,
                 {shiftDown, {SDL_KEYUP, SDLK_RSHIFT}, ctrlDown, {SDL_KEYDOWN, SDLK_5}},
                 {INPUT_REFRESH_SHALLOW}},
        KeysCase{"Shift5Nothing", 1, {shiftDown, {SDL_KEYDOWN, SDLK_5}}, {}},
        KeysCase{"Ctrl4Nothing", 1, {ctrlDown, {SDL_KEYDOWN, SDLK_4}}, {}},
        KeysCase{"KeypadDigitsNothing",
                 1,
                 {ctrlDown, {SDL_KEYDOWN, SDLK_KP2}, {SDL_KEYDOWN, SDLK_KP3}, {SDL_KEYDOWN, SDLK_KP5}},
                 {}},
        KeysCase{"Ctrl5ReleaseNothing", 1, {ctrlDown, {SDL_KEYUP, SDLK_5}}, {}},
        KeysCase{"StatusAndScreenshot",
                 1,
                 {{SDL_KEYDOWN, SDLK_F1}, {SDL_KEYDOWN, SDLK_F12}},
                 {INPUT_TOGGLE_STATUS, INPUT_SCREENSHOT}}),
    [](const ::testing::TestParamInfo<KeysCase> &info) { return info.param.name; });

// Commands come out in queue order: the shallow refresh from the keys pushed first, then the quit.
TEST_F(InputTest, KeysBeforeTheQuitComeFirst) {
    setToolMode(1);
    pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_5}});
    pushQuit();
    EXPECT_EQ(commands(), (Commands{INPUT_REFRESH_SHALLOW, INPUT_QUIT}));
}

// Ctrl pressed in one call still counts in the next, so modifier state is kept by the input layer
// between drains.
TEST_F(InputTest, ModifiersPersistAcrossCalls) {
    setToolMode(1);
    pushKeys({ctrlDown});
    EXPECT_EQ(commands(), Commands{});
    pushKeys({{SDL_KEYDOWN, SDLK_5}});
    EXPECT_EQ(commands(), Commands{INPUT_REFRESH_SHALLOW});
}

// A handler that takes quit events keeps the program running; one that answers a question it
// asked quits through inputRequestExit.
static int takeEverything(const SDL_Event *) { return 1; }
// Takes every event and, on a q press, asks input to exit; the 'a' press queued after q then stays
// queued.
static int quitOnQ(const SDL_Event *event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_q) {
        inputRequestExit();
    }
    return 1;
}

// While a handler takes the events, neither the quit event nor Escape ends the program; only the
// handler's own inputRequestExit call does.
TEST_F(InputTest, AHandlerMayTakeQuitEventsAndQuitItself) {
    setToolMode(1);
    inputSetEventHandler(takeEverything);
    pushQuit();
    pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
    pushKey(SDL_KEYUP, SDLK_ESCAPE);
    EXPECT_EQ(commands(), Commands{});
    EXPECT_EQ(isUserExit(), 0);

    inputSetEventHandler(quitOnQ);
    pushKey(SDL_KEYDOWN, SDLK_q);
    pushKey(SDL_KEYDOWN, SDLK_a);
    std::string log;
    EXPECT_EQ(commands(&log), Commands{INPUT_QUIT});
    EXPECT_EQ(isUserExit(), 1);
    EXPECT_EQ(countOccurrences(log, "User requested exit.\n"), 1) << log;
    EXPECT_EQ(queuedEvents(SDL_KEYDOWNMASK), 1) << "events after the quit stay queued";
}

// Each case pushes a ctrl+5 chord before raising the signal, yet only INPUT_QUIT comes out: the
// caught signal is acted on before any queued event.
TEST_F(InputTest, CaughtSignalsQuitBeforeAnyEvent) {
    const struct {
        int number;
        const char *line;
    } cases[] = {{SIGTERM, "Signal SIGTERM received: ending the demo."},
                 {SIGINT, "Signal SIGINT received: ending the demo."}};
    for (const auto &c : cases) {
        // Resets and reinstalls the handlers each round, so the second signal meets a program that
        // has not yet quit.
        inputReset();
        inputCatchSignals();
        pushKeys({ctrlDown, {SDL_KEYDOWN, SDLK_5}});
        ASSERT_EQ(raise(c.number), 0);
        std::string log;
        EXPECT_EQ(commands(&log), Commands{INPUT_QUIT}) << c.line;
        EXPECT_EQ(isUserExit(), 1);
        EXPECT_TRUE(hasLogLine(log, c.line)) << log;
        drainQueue();
    }
}
