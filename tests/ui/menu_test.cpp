/*
 * Tests the start-up menu's logic without a window, on the global component table that menuReset
 * restores before and after each test. The mode check feeds fake SDL_ListModes answers to
 * setValidMenuScreenModesFrom and compares the radio labels, the selection, the fullscreen box and
 * the log. Event tests run lists of frames through menuBeginFrame and menuHandleEvent, then
 * compare every component's state and the done flag. The remaining tests parse the chosen label
 * with getMenuResolution and call the menu's script functions through a JavaScript engine started
 * on a temporary start path.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/ui/window/menu.h"

// The start-up menu's logic without a window: the mode check, the events, the result, the scripts.

namespace {

// The message lines of a verbose log, without the location lines.
std::vector<std::string> messages(const std::string &log) {
    // Drops the lines that begin with '[' and keeps all others, empty ones included;
    // "[x]\nfoo\n\n" gives {"foo", ""}, which is why NoModesAtAll expects a trailing empty
    // message.
    std::vector<std::string> lines;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '[') {
            lines.push_back(line);
        }
    }
    return lines;
}

// Radio labels, read from the first MENU_RESOLUTION_COUNT components and copied, so later label
// changes do not alter the result.
std::array<std::string, MENU_RESOLUTION_COUNT> labels() {
    std::array<std::string, MENU_RESOLUTION_COUNT> result;
    for (int i = 0; i < MENU_RESOLUTION_COUNT; i++) {
        result[i] = getMenuComponent(i)->label;
    }
    return result;
}

// Every component's state in table order, so one array comparison covers radios, buttons and
// boxes.
std::array<int, MENU_COMPONENT_COUNT> states() {
    std::array<int, MENU_COMPONENT_COUNT> result;
    for (int i = 0; i < MENU_COMPONENT_COUNT; i++) {
        result[i] = getMenuComponent(i)->state;
    }
    return result;
}

const std::array<std::string, MENU_RESOLUTION_COUNT> defaultLabels = {"1024x768", "1280x720", "1366x768",
                                                                      "1920x1080"};

// Resets the table on both sides and turns verbose logging off afterwards, so no test's verbosity
// reaches the next.
class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override { menuReset(); }
    void TearDown() override {
        menuReset();
        setVerbose(0);
    }
};

// ---- The mode check ----

struct Size {
    int w, h;
};

// SDL's answer to a mode query: none, every size, or a list.
struct ModeAnswer {
    // NONE, ALL and LIST stand for SDL_ListModes returning NULL, the value -1, or a
    // NULL-terminated array of rectangles.
    enum Kind {
        NONE,
        ALL,
        LIST
    } kind;
    std::vector<Size> sizes;
};

// Keeps the rectangles and the NULL-terminated list of pointers SDL would hand out.
struct ModeList {
    // pointers holds addresses inside rects, so rects is filled completely before any address is
    // taken, since adding to it later could move the rectangles; the returned array lives only as
    // long as this ModeList.
    std::vector<SDL_Rect> rects;
    std::vector<SDL_Rect *> pointers;
    SDL_Rect **answer(const ModeAnswer &a) {
        if (a.kind == ModeAnswer::NONE) {
            return NULL;
        }
        if (a.kind == ModeAnswer::ALL) {
            // SDL 1.2 answers -1, cast to the pointer type, when any size is allowed.
            return reinterpret_cast<SDL_Rect **>(-1);
        }
        rects.clear();
        for (const Size &size : a.sizes) {
            // Sizes are narrowed to Uint16, SDL_Rect's width and height type; every listed size
            // fits.
            rects.push_back(SDL_Rect{0, 0, static_cast<Uint16>(size.w), static_cast<Uint16>(size.h)});
        }
        pointers.clear();
        for (SDL_Rect &rect : rects) {
            pointers.push_back(&rect);
        }
        // SDL's mode lists end with a NULL entry, so this array carries one too.
        pointers.push_back(NULL);
        return pointers.data();
    }
};

const ModeAnswer none = {ModeAnswer::NONE, {}};
const ModeAnswer all = {ModeAnswer::ALL, {}};
// These lists run from the largest size down; desktop holds 2560x1440, larger than every default
// label.
const ModeAnswer laptop = {ModeAnswer::LIST,
                           {{1440, 900}, {1280, 800}, {1152, 720}, {1024, 768}, {800, 600}, {640, 480}}};
const ModeAnswer desktop =
    {ModeAnswer::LIST,
     {{2560, 1440}, {1920, 1080}, {1680, 1050}, {1366, 768}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480}}};
// A single mode, so the list ends before the radios do.
const ModeAnswer virtualDisplay = {ModeAnswer::LIST, {{1920, 1080}}};

// selected is the one radio expected checked afterwards; log holds the expected messages without
// location lines.
struct ModeCase {
    const char *name;
    const char *script;  // run before the check: relabels and preselections
    ModeAnswer fullscreenModes;
    ModeAnswer anyModes;
    std::array<std::string, MENU_RESOLUTION_COUNT> labels;
    int selected;
    int fullscreenShown;  // visible and checked
    std::vector<std::string> log;
};

// Lets gtest print a failing case by its name instead of by its bytes.
void PrintTo(const ModeCase &c, std::ostream *out) { *out << c.name; }

// The start path is set inside a fresh temporary directory before jsInit, and jsDeinit runs before
// the table is reset.
class MenuModeTest : public ::testing::TestWithParam<ModeCase> {
  protected:
    void SetUp() override {
        menuReset();
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        jsDeinit();
        menuReset();
        setVerbose(0);
    }
    std::string directory;
};

TEST_P(MenuModeTest, LeavesOnlySizesTheDisplayOffers) {
    const ModeCase &c = GetParam();
    // Runs the case's script first, so relabelled or preselected radios are what the check sees.
    scriptValue(c.script);
    ModeList fullscreen, any;
    // Both answers are built before the check and stay valid while it runs, because fullscreen and
    // any live until the test ends.
    SDL_Rect **fullscreenAnswer = fullscreen.answer(c.fullscreenModes);
    SDL_Rect **anyAnswer = any.answer(c.anyModes);
    std::string log = logOf([&] { setValidMenuScreenModesFrom(fullscreenAnswer, anyAnswer); });
    EXPECT_EQ(messages(log), c.log) << log;
    EXPECT_EQ(labels(), c.labels);
    // Exactly one radio may be set; every other radio must be 0.
    for (int i = 0; i < MENU_RESOLUTION_COUNT; i++) {
        EXPECT_EQ(getMenuComponent(i)->state, i == c.selected ? 1 : 0) << "radio " << i;
    }
    // The fullscreen box is expected both visible and checked, or neither.
    EXPECT_EQ(getMenuComponent(MENU_FULLSCREEN)->visible, c.fullscreenShown);
    EXPECT_EQ(getMenuComponent(MENU_FULLSCREEN)->state, c.fullscreenShown);
}

// Laptop traced: radios are checked from 3 down; 1920x1080 is not listed and becomes the largest
// mode 1440x900, 1366x768 becomes 1280x800, 1280x720 becomes 1152x720, and 1024x768 is listed and
// stays. In every LIST case here radio 3 ends up selected, while ALL and NONE keep the earlier
// choice; the box stays shown exactly when the fullscreen answer is not NONE.
INSTANTIATE_TEST_SUITE_P(
    Displays, MenuModeTest,
    ::testing::Values(
        ModeCase{"Laptop",
                 "",
                 laptop,
                 none,
                 {"1024x768", "1152x720", "1280x800", "1440x900"},
                 3,
                 1,
                 {"Not supported resolution '1920x1080'! Changing resolution to '1440x900'",
                  "Not supported resolution '1366x768'! Changing resolution to '1280x800'",
                  "Not supported resolution '1280x720'! Changing resolution to '1152x720'"}},
        // 2560x1440 is larger than every label and is skipped; radio 3 wins over the default radio 1.
        ModeCase{"DesktopKeepsEveryLabel", "", desktop, none, defaultLabels, 3, 1, {}},
        ModeCase{"DesktopWithADuplicateLabel",
                 "setMenuResolution(2, '1920x1080');",
                 desktop,
                 none,
                 {"1024x768", "1280x720", "1920x1080", "1920x1080"},
                 3,
                 1,
                 {"Changing resolution '1920x1080' to '1920x1080'"}},
        // The whole label is compared, so a long one is no mode even where its first characters are.
        ModeCase{"DesktopWithALongLabel",
                 "setMenuResolution(3, '1920x1080 at sixty hertz');",
                 desktop,
                 none,
                 {"1024x768", "1280x720", "1366x768", "2560x1440"},
                 3,
                 1,
                 {"Not supported resolution '1920x1080 at sixty hertz'! Changing resolution to '2560x1440'"}},
        ModeCase{"EveryModeKeepsTheScriptsChoice",
                 "setMenuComponentSelected(2);",
                 all,
                 none,
                 defaultLabels,
                 2,
                 1,
                 {"All fullscreen resolutions supported"}},
        // Slots past the end of a short list keep their labels; nothing is read past the list.
        ModeCase{"OneMode",
                 "",
                 virtualDisplay,
                 none,
                 defaultLabels,
                 3,
                 1,
                 {"Resolution '1366x768' kept: the display lists only 1 mode",
                  "Resolution '1280x720' kept: the display lists only 1 mode",
                  "Resolution '1024x768' kept: the display lists only 1 mode"}},
        ModeCase{"OneOtherMode",
                 "",
                 {ModeAnswer::LIST, {{1600, 900}}},
                 none,
                 {"1024x768", "1280x720", "1366x768", "1600x900"},
                 3,
                 1,
                 {"Not supported resolution '1920x1080'! Changing resolution to '1600x900'",
                  "Resolution '1366x768' kept: the display lists only 1 mode",
                  "Resolution '1280x720' kept: the display lists only 1 mode",
                  "Resolution '1024x768' kept: the display lists only 1 mode"}},
        ModeCase{"TwoModes",
                 "",
                 {ModeAnswer::LIST, {{1920, 1080}, {1280, 720}}},
                 none,
                 {"1024x768", "1280x720", "1280x720", "1920x1080"},
                 3,
                 1,
                 {"Not supported resolution '1366x768'! Changing resolution to '1280x720'",
                  "Resolution '1280x720' kept: the display lists only 2 modes",
                  "Resolution '1024x768' kept: the display lists only 2 modes"}},
        ModeCase{"NoFullscreenModesUsesTheWindowedOnes",
                 "",
                 none,
                 laptop,
                 {"1024x768", "1152x720", "1280x800", "1440x900"},
                 3,
                 0,
                 {"WARNING: Fullscreen resolutions are not supported!",
                  "Not supported resolution '1920x1080'! Changing resolution to '1440x900'",
                  "Not supported resolution '1366x768'! Changing resolution to '1280x800'",
                  "Not supported resolution '1280x720'! Changing resolution to '1152x720'"}},
        ModeCase{"NoFullscreenModesEveryWindowedOne",
                 "",
                 none,
                 all,
                 defaultLabels,
                 1,
                 0,
                 {"WARNING: Fullscreen resolutions are not supported!", "All fullscreen resolutions supported"}},
        ModeCase{"NoModesAtAll",
                 "",
                 none,
                 none,
                 defaultLabels,
                 1,
                 0,
                 {"WARNING: Fullscreen resolutions are not supported!", "ERROR: No screen resolutions available!",
                  ""}}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return info.param.name; });

// ---- Components ----

TEST_F(MenuTest, StartsWithTheDefaultTable) {
    // Expected default table; positions are in menu pixels with y counted upward, so the first
    // radio at y 100 sits above the buttons at y 10.
    struct Expected {
        unsigned int kind;
        const char *label;
        int x, y, width, height, alignment, state;
    } expected[MENU_COMPONENT_COUNT] = {
        {MENU_RADIO, "1024x768", 10, 100, 15, 15, MENU_ALIGN_LEFT, 0},
        {MENU_RADIO, "1280x720", 10, 80, 15, 15, MENU_ALIGN_LEFT, 1},
        {MENU_RADIO, "1366x768", 10, 60, 15, 15, MENU_ALIGN_LEFT, 0},
        {MENU_RADIO, "1920x1080", 10, 40, 15, 15, MENU_ALIGN_LEFT, 0},
        {MENU_BUTTON, "Demo", 10, 10, 60, 25, MENU_ALIGN_CENTER, 0},
        {MENU_BUTTON, "Die", 80, 10, 60, 25, MENU_ALIGN_CENTER, 0},
        {MENU_CHECKBOX, "fullscreen", 160, 100, 15, 15, MENU_ALIGN_LEFT, 1},
        {MENU_CHECKBOX, "music", 160, 80, 15, 15, MENU_ALIGN_LEFT, 1},
    };
    // Every field of every component is checked, and each one starts visible.
    for (int i = 0; i < MENU_COMPONENT_COUNT; i++) {
        const MenuComponent *c = getMenuComponent(i);
        const Expected &e = expected[i];
        EXPECT_EQ(c->kind, e.kind) << i;
        EXPECT_STREQ(c->label, e.label) << i;
        EXPECT_EQ(c->x, e.x) << i;
        EXPECT_EQ(c->y, e.y) << i;
        EXPECT_EQ(c->width, e.width) << i;
        EXPECT_EQ(c->height, e.height) << i;
        EXPECT_EQ(c->alignment, e.alignment) << i;
        EXPECT_EQ(c->state, e.state) << i;
        EXPECT_EQ(c->visible, 1) << i;
    }
    // Indexes outside the table give nullptr rather than a component.
    EXPECT_EQ(getMenuComponent(-1), nullptr);
    EXPECT_EQ(getMenuComponent(MENU_COMPONENT_COUNT), nullptr);
    EXPECT_EQ(isMenuDone(), 0);
}

// Traced: music toggles off then on; radio 2 is activated twice and stays selected, clearing radio
// 1; Demo is set to 1; a NULL component is ignored, giving {0,0,1,0,1,0,1,1}.
TEST_F(MenuTest, ActivationTogglesBoxesAndSelectsOneRadio) {
    activateMenuComponent(getMenuComponent(MENU_MUSIC));
    EXPECT_EQ(getMenuComponent(MENU_MUSIC)->state, 0);
    activateMenuComponent(getMenuComponent(MENU_MUSIC));
    EXPECT_EQ(getMenuComponent(MENU_MUSIC)->state, 1);
    activateMenuComponent(getMenuComponent(2));
    activateMenuComponent(getMenuComponent(2));
    activateMenuComponent(getMenuComponent(MENU_DEMO));
    activateMenuComponent(NULL);
    EXPECT_EQ(states(), (std::array<int, MENU_COMPONENT_COUNT>{0, 0, 1, 0, 1, 0, 1, 1}));
}

// The label keeps MENU_LABEL_SIZE - 1 characters of the 600, and a NULL label leaves the previous
// text unchanged.
TEST_F(MenuTest, LabelsAreCutAt511Characters) {
    std::string longText(600, '7');
    setMenuComponentLabel(getMenuComponent(0), longText.c_str());
    EXPECT_EQ(std::string(getMenuComponent(0)->label), longText.substr(0, MENU_LABEL_SIZE - 1));
    setMenuComponentLabel(getMenuComponent(0), NULL);
    EXPECT_EQ(std::string(getMenuComponent(0)->label), longText.substr(0, MENU_LABEL_SIZE - 1));
}

// Edges count: radio 0 spans x 10 to 25 and y 100 to 115 inclusive (x plus width), so 9 and 26
// miss; the label right of a box and the gap between the buttons at x 71 miss too.
TEST_F(MenuTest, HitTestCountsBoxesAndButtonsWithTheirEdges) {
    struct Case {
        int x, y, hit;
    } cases[] = {
        {10, 100, 0},  {25, 115, 0}, {17, 107, 0},   {9, 107, -1}, {26, 107, -1}, {17, 99, -1},   {17, 95, 1},
        {17, 47, 3},   {10, 10, 4},  {70, 35, 4},    {71, 22, -1}, {80, 10, 5},   {140, 35, 5},   {160, 100, 6},
        {175, 115, 6}, {167, 87, 7}, {200, 107, -1}, {40, 87, -1}, {0, 0, -1},    {349, 129, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(getMenuComponentAt(c.x, c.y), c.hit) << c.x << "," << c.y;
    }
    // A hidden component is never hit, even at its centre.
    getMenuComponent(MENU_FULLSCREEN)->visible = 0;
    EXPECT_EQ(getMenuComponentAt(167, 107), -1);
}

// ---- Events ----

// Mouse events carry their position, given here in menu pixels (y upward).
SDL_Event mouse(Uint8 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    // SDL counts y down from the window's top, so menu y is flipped: R0's y of 107 becomes
    // MENU_HEIGHT - 107.
    SDL_Event event = {};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(MENU_HEIGHT - y);
    return event;
}

SDL_Event press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) { return mouse(SDL_MOUSEBUTTONDOWN, x, y, button); }
SDL_Event release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) { return mouse(SDL_MOUSEBUTTONUP, x, y, button); }

SDL_Event motion(int x, int y) {
    SDL_Event event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(MENU_HEIGHT - y);
    return event;
}

SDL_Event key(Uint8 type, SDLKey symbol) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = symbol;
    return event;
}

SDL_Event quit() {
    SDL_Event event = {};
    event.type = SDL_QUIT;
    return event;
}

// Each frame's events, handled as menuDraw does; frames after the menu is done are not run.
void runFrames(const std::vector<std::vector<SDL_Event>> &frames) {
    for (const std::vector<SDL_Event> &frame : frames) {
        if (isMenuDone()) {
            return;
        }
        menuBeginFrame();
        for (const SDL_Event &event : frame) {
            // Every event of the frame goes through menuHandleEvent, whatever its type.
            menuHandleEvent(event);
        }
    }
}

// Centres of the components, in menu pixels.
const int R0[] = {17, 107}, R1[] = {17, 87}, R3[] = {17, 47}, DEMO[] = {40, 22}, DIE[] = {110, 22},
          FULL[] = {167, 107}, MUSIC[] = {167, 87};

// frames lists each frame's events in order; states and done are compared after all frames run.
struct EventCase {
    const char *name;
    std::vector<std::vector<SDL_Event>> frames;
    std::array<int, MENU_COMPONENT_COUNT> states;
    int done;
};

void PrintTo(const EventCase &c, std::ostream *out) { *out << c.name; }

class MenuEventTest : public ::testing::TestWithParam<EventCase> {
  protected:
    void SetUp() override { menuReset(); }
    void TearDown() override { menuReset(); }
};

// Runs the frames on the reset table, then compares every state and the done flag together.
TEST_P(MenuEventTest, ChangesWhatTheViewerAskedFor) {
    const EventCase &c = GetParam();
    runFrames(c.frames);
    EXPECT_EQ(states(), c.states);
    EXPECT_EQ(isMenuDone(), c.done);
}

using States = std::array<int, MENU_COMPONENT_COUNT>;
// The default states: radio 1, fullscreen and music set, both buttons off.
const States untouched = {0, 1, 0, 0, 0, 0, 1, 1};

// A left press acts on the component under it and holds a latch until a left release is seen, so a
// second press before that release does nothing; a press on Demo or Return sets Demo, while a
// press on Die, Escape or closing the window sets Die, and each of these ends the menu.
INSTANTIATE_TEST_SUITE_P(
    Clicks, MenuEventTest,
    ::testing::Values(
        EventCase{"ClickOnFullscreenUnchecksIt",
                  {{press(FULL[0], FULL[1])}, {release(FULL[0], FULL[1])}},
                  {0, 1, 0, 0, 0, 0, 0, 1},
                  0},
        // Motion and keys inside the press's frame do not click again.
        EventCase{"PressActsOnceWhateverFollowsInItsFrame",
                  {{press(FULL[0], FULL[1]), motion(FULL[0] + 1, FULL[1]), key(SDL_KEYDOWN, SDLK_a),
                    motion(FULL[0] + 2, FULL[1]), key(SDL_KEYUP, SDLK_a)},
                   {motion(FULL[0], FULL[1] + 1)},
                   {release(FULL[0], FULL[1])}},
                  {0, 1, 0, 0, 0, 0, 0, 1},
                  0},
        EventCase{"SecondClickChecksItAgain",
                  {{press(FULL[0], FULL[1])},
                   {release(FULL[0], FULL[1])},
                   {press(FULL[0], FULL[1])},
                   {release(FULL[0], FULL[1])}},
                  untouched,
                  0},
        EventCase{"ClickAndReleaseInOneFrameToggleOnce",
                  {{press(MUSIC[0], MUSIC[1]), release(MUSIC[0], MUSIC[1])}},
                  {0, 1, 0, 0, 0, 0, 1, 0},
                  0},
        // Until its release is seen, a press holds the latch: a second press does nothing.
        EventCase{"LatchHoldsUntilTheRelease",
                  {{press(FULL[0], FULL[1])},
                   {press(MUSIC[0], MUSIC[1])},
                   {release(MUSIC[0], MUSIC[1])},
                   {press(MUSIC[0], MUSIC[1])}},
                  {0, 1, 0, 0, 0, 0, 0, 0},
                  0},
        EventCase{"ClickOnARadioSelectsOnlyIt",
                  {{press(R0[0], R0[1])}, {release(R0[0], R0[1])}},
                  {1, 0, 0, 0, 0, 0, 1, 1},
                  0},
        EventCase{"ClickOnALabelBesideABoxDoesNothing", {{press(200, 107)}, {release(200, 107)}}, untouched, 0},
        EventCase{"RightClickOnDemoDoesNothing",
                  {{press(DEMO[0], DEMO[1], SDL_BUTTON_RIGHT)}, {release(DEMO[0], DEMO[1], SDL_BUTTON_RIGHT)}},
                  untouched,
                  0},
        EventCase{"RightClickOnABoxDoesNothing",
                  {{press(MUSIC[0], MUSIC[1], SDL_BUTTON_RIGHT), release(MUSIC[0], MUSIC[1], SDL_BUTTON_RIGHT)}},
                  untouched,
                  0},
        EventCase{"PressOnDemoEndsTheMenu",
                  {{press(DEMO[0], DEMO[1])}, {release(DEMO[0], DEMO[1])}},
                  {0, 1, 0, 0, 1, 0, 1, 1},
                  1},
        // A quick click brings its release into the press's frame: the decision still stands.
        EventCase{"PressAndReleaseOnDemoInOneFrameStillStarts",
                  {{press(DEMO[0], DEMO[1]), release(DEMO[0], DEMO[1])}},
                  {0, 1, 0, 0, 1, 0, 1, 1},
                  1},
        EventCase{"PressAndReleaseOnDieInOneFrameStillQuits",
                  {{press(DIE[0], DIE[1]), release(DIE[0], DIE[1])}},
                  {0, 1, 0, 0, 0, 1, 1, 1},
                  1},
        EventCase{"ChoicesThenDemo",
                  {{press(R3[0], R3[1])},
                   {release(R3[0], R3[1])},
                   {press(MUSIC[0], MUSIC[1])},
                   {release(MUSIC[0], MUSIC[1])},
                   {press(DEMO[0], DEMO[1]), release(DEMO[0], DEMO[1])}},
                  {0, 0, 0, 1, 1, 0, 1, 0},
                  1},
        EventCase{"ReturnStarts", {{key(SDL_KEYDOWN, SDLK_RETURN)}}, {0, 1, 0, 0, 1, 0, 1, 1}, 1},
        // Only a left press clicks: a key or a right press sharing a frame with a left release does not.
        EventCase{"ReturnInTheFrameOfAReleaseLeavesTheBoxUnderTheMouse",
                  {{press(FULL[0], FULL[1])}, {release(FULL[0], FULL[1]), key(SDL_KEYDOWN, SDLK_RETURN)}},
                  {0, 1, 0, 0, 1, 0, 0, 1},
                  1},
        EventCase{"RightPressInTheFrameOfALeftReleaseDoesNothing",
                  {{press(MUSIC[0], MUSIC[1])},
                   {release(MUSIC[0], MUSIC[1]), press(MUSIC[0], MUSIC[1], SDL_BUTTON_RIGHT)}},
                  {0, 1, 0, 0, 0, 0, 1, 0},
                  0},
        EventCase{"OtherKeysDoNothing", {{motion(MUSIC[0], MUSIC[1]), key(SDL_KEYDOWN, SDLK_SPACE)}}, untouched, 0},
        // Clicks queued in one frame act where each happened, not where the mouse ended up.
        EventCase{"ClicksInOneFrameActWhereEachHappened",
                  {{press(R0[0], R0[1]), release(R0[0], R0[1]), motion(FULL[0], FULL[1]), press(FULL[0], FULL[1]),
                    release(FULL[0], FULL[1]), motion(300, 60)}},
                  {1, 0, 0, 0, 0, 0, 0, 1},
                  0},
        EventCase{"EscapeQuits",
                  {{key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE)}},
                  {0, 1, 0, 0, 0, 1, 1, 1},
                  1},
        EventCase{"ClosingTheWindowQuits", {{quit()}}, {0, 1, 0, 0, 0, 1, 1, 1}, 1},
        EventCase{"PressOnNothingDoesNothing", {{press(300, 60)}, {release(300, 60)}}, untouched, 0}),
    [](const ::testing::TestParamInfo<EventCase> &info) { return info.param.name; });

// Escape down, Escape up and a window close in one frame give one quit decision and one message.
TEST_F(MenuTest, QuitIsLoggedOncePerDecision) {
    std::string log = logOf([&] {
        runFrames({{key(SDL_KEYDOWN, SDLK_ESCAPE), motion(5, 5), key(SDL_KEYUP, SDLK_ESCAPE), quit()}});
    });
    EXPECT_EQ(messages(log), std::vector<std::string>{"User requested quit in the menu"}) << log;
}

// menuInit clears Demo's state but not the done flag.
TEST_F(MenuTest, ADoneMenuStaysDoneAfterMenuInit) {
    runFrames({{key(SDL_KEYDOWN, SDLK_RETURN)}});
    menuInit();
    EXPECT_EQ(isMenuDone(), 1);
    EXPECT_EQ(getMenuComponent(MENU_DEMO)->state, 0);
}

// No fullscreen modes with every windowed size allowed hides and unchecks the box, so a later
// click on its centre changes nothing.
TEST_F(MenuTest, HiddenFullscreenBoxCannotBeClicked) {
    setValidMenuScreenModesFrom(NULL, reinterpret_cast<SDL_Rect **>(-1));
    // The press and the release sit in separate frames, as in a normal click.
    runFrames({{press(FULL[0], FULL[1])}, {release(FULL[0], FULL[1])}});
    EXPECT_EQ(getMenuComponent(MENU_FULLSCREEN)->state, 0);
    EXPECT_EQ(getMenuComponent(MENU_FULLSCREEN)->visible, 0);
}

// ---- The result ----

struct ResolutionCase {
    // ok is getMenuResolution's expected return; width and height are what the outputs hold
    // afterwards, starting from 800x600; warning is the one expected message, or NULL for an empty
    // log.
    const char *name;
    int selected;
    const char *label;
    int ok, width, height;
    const char *warning;
};

void PrintTo(const ResolutionCase &c, std::ostream *out) { *out << c.name; }

class MenuResolutionTest : public ::testing::TestWithParam<ResolutionCase> {
  protected:
    void SetUp() override { menuReset(); }
    void TearDown() override {
        menuReset();
        setVerbose(0);
    }
};

TEST_P(MenuResolutionTest, ReadsTheSelectedLabel) {
    const ResolutionCase &c = GetParam();
    // Activating the radio selects it and clears the default radio 1, so the label read is this
    // radio's.
    activateMenuComponent(getMenuComponent(c.selected));
    if (c.label != NULL) {
        setMenuComponentLabel(getMenuComponent(c.selected), c.label);
    }
    // Preset outputs show a rejected label: they keep 800x600, as the warnings also say.
    int width = 800;
    int height = 600;
    // logOf returns what was logged while the call ran; the return value is checked inside it.
    std::string log = logOf([&] { EXPECT_EQ(getMenuResolution(&width, &height), c.ok); });
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    if (c.warning != NULL) {
        EXPECT_EQ(messages(log), std::vector<std::string>{c.warning}) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

// A label parses when it starts with WIDTHxHEIGHT: text after the size is ignored, while a word, a
// width alone or a zero height returns 0 and logs a warning.
INSTANTIATE_TEST_SUITE_P(
    Labels, MenuResolutionTest,
    ::testing::Values(
        ResolutionCase{"Radio0", 0, NULL, 1, 1024, 768, NULL}, ResolutionCase{"Radio1", 1, NULL, 1, 1280, 720, NULL},
        ResolutionCase{"Radio3", 3, NULL, 1, 1920, 1080, NULL},
        ResolutionCase{"ScriptLabel", 2, "640x360", 1, 640, 360, NULL},
        ResolutionCase{"TrailingText", 2, "640x360 small", 1, 640, 360, NULL},
        ResolutionCase{"NotASize", 2, "big", 0, 800, 600,
                       "WARNING: Resolution 'big' is not WIDTHxHEIGHT, keeping 800x600"},
        ResolutionCase{"WidthOnly", 2, "1024", 0, 800, 600,
                       "WARNING: Resolution '1024' is not WIDTHxHEIGHT, keeping 800x600"},
        ResolutionCase{"ZeroHeight", 2, "640x0", 0, 800, 600,
                       "WARNING: Resolution '640x0' is not WIDTHxHEIGHT, keeping 800x600"}),
    [](const ::testing::TestParamInfo<ResolutionCase> &info) { return info.param.name; });

// ---- Script functions ----

class MenuScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        menuReset();
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        jsDeinit();
        menuReset();
        setVerbose(0);
    }
    std::string directory;
};

// setMenuResolution converts its arguments: the string '2' selects entry 2 and the number 1600
// becomes the label "1600".
TEST_F(MenuScriptTest, SelectAndRelabelResolutionEntries) {
    scriptValue("setMenuComponentSelected(3); setMenuResolution(0, '800x600'); setMenuResolution('2', 1600);");
    EXPECT_EQ(states(), (States{0, 0, 0, 1, 0, 0, 1, 1}));
    EXPECT_EQ(labels(), (std::array<std::string, MENU_RESOLUTION_COUNT>{"800x600", "1280x720", "1600", "1920x1080"}));
}

// Entry numbers past 3, negative ones and ones beyond the 32-bit range are each refused by both
// functions with a warning, leaving states and labels untouched.
TEST_F(MenuScriptTest, NumbersOutsideTheEntriesAreLoggedAndChangeNothing) {
    for (const char *number : {"4", "7", "-1", "-2147483649", "4294967296"}) {
        SCOPED_TRACE(number);
        std::string log = logOf([&] {
            scriptValue(
                std::string("setMenuComponentSelected(") + number + "); setMenuResolution(" + number + ", 'x');");
        });
        std::vector<std::string> lines = messages(log);
        // Exactly two messages per number: one from each function.
        ASSERT_EQ(lines.size(), 2u) << log;
        // rfind with position 0 matches only at the start, so these check each warning's prefix.
        EXPECT_EQ(lines[0].rfind("WARNING: setMenuComponentSelected: there is no resolution entry ", 0), 0u) << log;
        EXPECT_EQ(lines[1].rfind("WARNING: setMenuResolution: there is no resolution entry ", 0), 0u) << log;
        // The entry range text is checked on the first warning only.
        EXPECT_NE(lines[0].find("(the entries are 0 to 3), nothing changed"), std::string::npos) << log;
        EXPECT_EQ(states(), untouched);
        EXPECT_EQ(labels(), defaultLabels);
    }
}

// valueOf and toString record when each argument is converted, showing the entry is converted
// before the label text.
TEST_F(MenuScriptTest, ArgumentsAreConvertedFirstToLast) {
    scriptValue("var order = [];"
                "setMenuResolution({ valueOf: function() { order.push('entry'); return 1; } },"
                " { toString: function() { order.push('text'); return '800x450'; } });");
    EXPECT_EQ(scriptValue("order.join(',')"), "entry,text");
    EXPECT_STREQ(getMenuComponent(1)->label, "800x450");
}

}  // namespace
