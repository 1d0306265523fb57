/*
 * Checks how the screen area is fitted into the window and how the window settings behave.
 * computeScreenArea places the largest rectangle of a given ratio centred in the window, and the
 * getters report the stored dimensions, ratio, title, clear colour, fullscreen flag and viewport
 * FBO. These settings are process-wide, so the tests that change them call windowResetSettings
 * first and mostly last as well, which leaves 1280x720 at 16:9. Refused ratios and sizes log a
 * warning and keep the value in force.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/logCapture.h"

#include "system/debug/debugOpenGl.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// One window size, a ratio given as a over b, and the rectangle expected for it. The ratio goes to
// computeScreenArea as a quotient and to setWindowScreenAreaAspectRatio as the pair.
struct ScreenAreaCase {
    int windowWidth, windowHeight;
    double a, b;
    int x, y, width, height;
};

class ScreenAreaTest : public ::testing::TestWithParam<ScreenAreaCase> {};

TEST_P(ScreenAreaTest, FitsTheRatioCentredInTheWindow) {
    const ScreenAreaCase &c = GetParam();
    // The area keeps the ratio at the largest size the window allows and halves the leftover, so
    // any odd pixel lands right or down. For example, 1024x768 at 16:9 gives height 1024 * 9 / 16
    // = 576 and y = (768 - 576) / 2 = 96.
    ScreenArea area = computeScreenArea(c.windowWidth, c.windowHeight, c.a / c.b);
    EXPECT_EQ(area.x, c.x);
    EXPECT_EQ(area.y, c.y);
    EXPECT_EQ(area.width, c.width);
    EXPECT_EQ(area.height, c.height);
}

TEST_P(ScreenAreaTest, SizeGettersFollowTheCurrentSettings) {
    const ScreenAreaCase &c = GetParam();
    // The size getters must follow the window size and ratio set just before, with no windowInit
    // in between.
    windowResetSettings();
    setWindowDimensions(c.windowWidth, c.windowHeight);
    setWindowScreenAreaAspectRatio(c.a, c.b);
    EXPECT_EQ(getScreenAreaWidth(), c.width);
    EXPECT_EQ(getScreenAreaHeight(), c.height);
    windowResetSettings();
}

// At 4:3 in 1280x720 the width is 720 * 4 / 3 = 960 and x is (1280 - 960) / 2 = 160. At 1:2 the
// width is 360 and x is 460. In 801x400 and 800x401 at 2:1 the one spare pixel halves to 0, so the
// area stays at the corner.
INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenAreaTest,
    ::testing::Values(
        ScreenAreaCase{1280, 720, 16, 9, 0, 0, 1280, 720}, ScreenAreaCase{1024, 768, 16, 9, 0, 96, 1024, 576},
        ScreenAreaCase{800, 600, 16, 9, 0, 75, 800, 450}, ScreenAreaCase{1280, 720, 4, 3, 160, 0, 960, 720},
        // 768 * 16 / 9 = 1365.33; the odd pixel goes right.
        ScreenAreaCase{1366, 768, 16, 9, 0, 0, 1365, 768}, ScreenAreaCase{1280, 720, 1, 2, 460, 0, 360, 720},
        ScreenAreaCase{801, 400, 2, 1, 0, 0, 800, 400}, ScreenAreaCase{800, 401, 2, 1, 0, 0, 800, 400}));

// These are the defaults after a reset: a 1280x720 window and screen, 16:9, windowed, area at the
// corner, no viewport FBO and an empty title.
TEST(ScreenAreaSettings, InitialValues) {
    windowResetSettings();
    EXPECT_EQ(getWindowWidth(), 1280);
    EXPECT_EQ(getWindowHeight(), 720);
    EXPECT_EQ(getScreenWidth(), 1280);
    EXPECT_EQ(getScreenHeight(), 720);
    EXPECT_EQ(getWindowScreenAreaAspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(isWindowFullscreen(), 0);
    EXPECT_EQ(getScreenAreaX(), 0);
    EXPECT_EQ(getScreenAreaY(), 0);
    EXPECT_EQ(getViewportFbo(), nullptr);
    EXPECT_STREQ(getWindowTitle(), "");
    // Starting at ones means a getClearColor that writes nothing fails every check against 0.
    float rgba[4] = {1, 1, 1, 1};
    getClearColor(rgba);
    for (float component : rgba) {
        EXPECT_EQ(component, 0.0f);
    }
}

// The later call replaces the earlier one, and the stored value is the quotient 16.0 / 9.0,
// compared exactly.
TEST(ScreenAreaSettings, AspectRatioIsStoredAsTheQuotient) {
    windowResetSettings();
    setWindowScreenAreaAspectRatio(4, 3);
    setWindowScreenAreaAspectRatio(16, 9);
    EXPECT_EQ(getWindowScreenAreaAspectRatio(), 1.7777777777777777);
}

struct BadRatioCase {
    double a, b;
};

class BadAspectRatioTest : public ::testing::TestWithParam<BadRatioCase> {};

// Each bad pair is refused: zero, negative, infinite, NaN, or one whose quotient overflows (1e308
// / 1e-308). The warning names the kept 4:3 as 1.33, and the area stays 960x720 in the default
// window.
TEST_P(BadAspectRatioTest, KeepsTheRatioInForceWithAWarning) {
    const BadRatioCase &c = GetParam();
    windowResetSettings();
    setWindowScreenAreaAspectRatio(4, 3);
    std::string output = logOf([&] { setWindowScreenAreaAspectRatio(c.a, c.b); });
    EXPECT_NE(output.find("WARNING: Invalid screen area aspect ratio"), std::string::npos) << output;
    EXPECT_NE(output.find("keeping 1.33"), std::string::npos) << output;
    EXPECT_EQ(getWindowScreenAreaAspectRatio(), 4.0 / 3.0);
    EXPECT_EQ(getScreenAreaWidth(), 960);
    EXPECT_EQ(getScreenAreaHeight(), 720);
    windowResetSettings();
}

INSTANTIATE_TEST_SUITE_P(Ratios, BadAspectRatioTest,
                         ::testing::Values(BadRatioCase{16, 0}, BadRatioCase{0, 0}, BadRatioCase{0, 9},
                                           BadRatioCase{-16, 9}, BadRatioCase{16, -9}, BadRatioCase{INFINITY, 9},
                                           BadRatioCase{NAN, 9}, BadRatioCase{1e308, 1e-308}));

// A zero or NaN ratio gives the whole window, and a negative side becomes 0. When one side rounds
// to 0, the empty area is still centred: y = 480 / 2 = 240 for the wide ratio and x = 640 / 2 =
// 320 for the tall one.
TEST(ScreenAreaSettings, UnusableInputsGiveTheWholeWindowNotGarbage) {
    ScreenArea zero = computeScreenArea(640, 480, 0.0);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.width, 640);
    EXPECT_EQ(zero.height, 480);
    ScreenArea notANumber = computeScreenArea(640, 480, NAN);
    EXPECT_EQ(notANumber.width, 640);
    EXPECT_EQ(notANumber.height, 480);
    ScreenArea negativeWindow = computeScreenArea(-5, 480, 16.0 / 9.0);
    EXPECT_EQ(negativeWindow.width, 0);
    EXPECT_EQ(negativeWindow.height, 480);
    // Extreme but valid ratios stay inside the window.
    ScreenArea wide = computeScreenArea(640, 480, 1e300);
    EXPECT_EQ(wide.width, 640);
    EXPECT_EQ(wide.height, 0);
    EXPECT_EQ(wide.y, 240);
    ScreenArea tall = computeScreenArea(640, 480, 1e-300);
    EXPECT_EQ(tall.width, 0);
    EXPECT_EQ(tall.height, 480);
    EXPECT_EQ(tall.x, 320);
}

// Index 254 is the last character kept and 255 the first dropped, so a stored title ending in 'A'
// shows the cut is at exactly 255. A NULL title stores the empty string.
TEST(ScreenAreaSettings, TitleKeepsAtMost255Characters) {
    windowResetSettings();
    std::string longTitle(300, 'v');
    longTitle[254] = 'A';
    longTitle[255] = 'B';
    storeWindowTitle(longTitle.c_str());
    std::string stored = getWindowTitle();
    EXPECT_EQ(stored.size(), 255u);
    EXPECT_EQ(stored, longTitle.substr(0, 255));
    EXPECT_EQ(stored.back(), 'A');
    storeWindowTitle(NULL);
    EXPECT_STREQ(getWindowTitle(), "");
    storeWindowTitle("Velmora");
    EXPECT_STREQ(getWindowTitle(), "Velmora");
    windowResetSettings();
}

// Each value comes back unchanged from its getter, including a screen-area position that is set
// directly rather than computed.
TEST(ScreenAreaSettings, SettersStoreOnly) {
    windowResetSettings();
    setWindowDimensions(1920, 1080);
    setScreenDimensions(800, 600);
    setWindowFullscreen(1);
    setClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    setScreenAreaPosition(3, 4);
    EXPECT_EQ(getWindowWidth(), 1920);
    EXPECT_EQ(getWindowHeight(), 1080);
    EXPECT_EQ(getScreenWidth(), 800);
    EXPECT_EQ(getScreenHeight(), 600);
    EXPECT_EQ(isWindowFullscreen(), 1);
    EXPECT_EQ(getScreenAreaX(), 3);
    EXPECT_EQ(getScreenAreaY(), 4);
    float rgba[4];
    getClearColor(rgba);
    EXPECT_EQ(rgba[0], 0.25f);
    EXPECT_EQ(rgba[1], 0.5f);
    EXPECT_EQ(rgba[2], 0.75f);
    EXPECT_EQ(rgba[3], 1.0f);
    windowResetSettings();
}

struct DimensionCase {
    int width, height;
};

// Sizes from the command line, the menu or a script that would reach windowInit's checks, which
// end the program, are refused where they are set: the size in force stays.
TEST(WindowSettingsTest, DimensionsBelowOneAreRefusedAndTheOldOnesKept) {
    // Every case has a side below 1, and each is tried on both setters. The sizes 640x480 and
    // 800x600 are set first so that the size kept in each warning differs from the defaults.
    const DimensionCase cases[] = {{0, 600}, {-800, 0}, {800, 0}, {-1, -1}, {0, 0}};
    setVerbose(1);
    for (const DimensionCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        windowResetSettings();
        setWindowDimensions(640, 480);
        setScreenDimensions(800, 600);
        testing::internal::CaptureStdout();
        setWindowDimensions(c.width, c.height);
        setScreenDimensions(c.width, c.height);
        std::string log = testing::internal::GetCapturedStdout();
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        EXPECT_NE(log.find("WARNING: Window dimensions " + size + " refused: both must be above 0, keeping 640x480"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("WARNING: Screen dimensions " + size + " refused: both must be above 0, keeping 800x600"),
                  std::string::npos)
            << log;
        EXPECT_EQ(getWindowWidth(), 640);
        EXPECT_EQ(getWindowHeight(), 480);
        EXPECT_EQ(getScreenWidth(), 800);
        EXPECT_EQ(getScreenHeight(), 600);
    }
    setVerbose(0);
    windowResetSettings();
}
