#include <GL/gl.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/fakeClock.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// The loading bar and the per-frame draw in a real window. The bar's 800 x 600 space maps
// one to one onto an 800 x 600 window, so its coordinates are pixel positions.

// Each frame is copied just before the player's swap, and pixels are read from the last copy.
static const int WIDTH = 800;
static const int HEIGHT = 600;

// A horizontal line on a pixel boundary may light the row on either side of it.
static Pixel brighterOfRows(int x, int y0, int y1) {
    Pixel a = copiedFramePixel(x, y0);
    Pixel b = copiedFramePixel(x, y1);
    return a.r >= b.r ? a : b;
}

static Pixel brighterOfColumns(int x0, int x1, int y) {
    Pixel a = copiedFramePixel(x0, y);
    Pixel b = copiedFramePixel(x1, y);
    return a.r >= b.r ? a : b;
}

class LoadingBarTest : public ScreenAreaGlTest {
  protected:
    int windowWidth() const override { return WIDTH; }
    int windowHeight() const override { return HEIGHT; }
    double screenAreaRatio() const override { return 4.0 / 3.0; }
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        if (setUpEnded())
            return;
        setClearColor(0, 0, 0, 1);
        playerReset();
        forgetCopiedFrame();
        setPlayerBeforeSwap(copyFrameBeforeSwap);
    }
    void TearDown() override {
        playerReset();
        ScreenAreaGlTest::TearDown();
    }
    void drawAt(double progress) {
        setPlayerLoadingProgress(progress);
        playerDrawLoadingBar();
    }
};

TEST_F(LoadingBarTest, FrameAndFillAtHalfProgress) {
    drawAt(0.5);
    // Fill: 0.3 grey from x 300 up to x = 200 * 0.5 + 300 = 400, rows 298..301.
    EXPECT_TRUE(pixelNear(copiedFramePixel(301, 299), 77, 77, 77)) << copiedFramePixel(301, 299);
    EXPECT_TRUE(pixelNear(copiedFramePixel(350, 300), 77, 77, 77)) << copiedFramePixel(350, 300);
    EXPECT_TRUE(pixelNear(copiedFramePixel(399, 301), 77, 77, 77)) << copiedFramePixel(399, 301);
    EXPECT_TRUE(pixelNear(copiedFramePixel(400, 300), 0, 0, 0)) << copiedFramePixel(400, 300);
    EXPECT_TRUE(pixelNear(copiedFramePixel(450, 300), 0, 0, 0)) << copiedFramePixel(450, 300);
    EXPECT_TRUE(pixelNear(copiedFramePixel(350, 303), 0, 0, 0)) << copiedFramePixel(350, 303);
    EXPECT_TRUE(pixelNear(copiedFramePixel(350, 296), 0, 0, 0)) << copiedFramePixel(350, 296);
    // Frame: 0.6 grey, 210 x 14 around the track.
    EXPECT_TRUE(pixelNear(brighterOfRows(400, 292, 293), 153, 153, 153)) << brighterOfRows(400, 292, 293);
    EXPECT_TRUE(pixelNear(brighterOfRows(450, 306, 307), 153, 153, 153)) << brighterOfRows(450, 306, 307);
    EXPECT_TRUE(pixelNear(brighterOfColumns(294, 295, 300), 153, 153, 153)) << brighterOfColumns(294, 295, 300);
    EXPECT_TRUE(pixelNear(brighterOfColumns(504, 505, 300), 153, 153, 153)) << brighterOfColumns(504, 505, 300);
    // Outside the frame the screen is cleared.
    EXPECT_TRUE(pixelNear(copiedFramePixel(290, 300), 0, 0, 0));
    EXPECT_TRUE(pixelNear(copiedFramePixel(400, 320), 0, 0, 0));
    EXPECT_TRUE(pixelNear(copiedFramePixel(10, 10), 0, 0, 0));
    EXPECT_EQ(getPerspective2dCount(), 0);
}

struct FadeCase {
    double progress;
    int fillEnd;    // first column that is not filled
    int fillGrey;   // 0.3 * alpha * 255
    int frameGrey;  // 0.6 * alpha * 255
};

TEST_F(LoadingBarTest, BarFadesOutOverTheLastFiveHundredths) {
    const FadeCase cases[] = {
        {0.0, 300, 0, 153}, {0.25, 350, 77, 153}, {0.95, 490, 77, 153}, {0.975, 495, 38, 77}, {1.0, 500, 0, 0},
    };
    for (const FadeCase &c : cases) {
        drawAt(c.progress);
        if (c.fillEnd > 300) {
            Pixel inside = copiedFramePixel(c.fillEnd - 1, 300);
            EXPECT_TRUE(pixelNear(inside, c.fillGrey, c.fillGrey, c.fillGrey)) << c.progress << " " << inside;
        }
        Pixel after = copiedFramePixel(c.fillEnd, 300);
        EXPECT_TRUE(pixelNear(after, 0, 0, 0)) << c.progress << " " << after;
        Pixel frame = brighterOfRows(400, 292, 293);
        EXPECT_TRUE(pixelNear(frame, c.frameGrey, c.frameGrey, c.frameGrey)) << c.progress << " " << frame;
    }
}

struct LoaderRecord {
    std::vector<double> progress;
    std::vector<Pixel> filled;
    std::vector<Pixel> empty;
};
static LoaderRecord loader;

// A native effect that loads two resources during its initialisation, as a texture would.
static void loaderInit(void *) {
    for (int i = 0; i < 2; i++) {
        playerResourceLoaded();
        loader.progress.push_back(getPlayerLoadingProgress());
        loader.filled.push_back(copiedFramePixel(390, 300));
        loader.empty.push_back(copiedFramePixel(410, 300));
    }
}

class PlayerStartTest : public LoadingBarTest {
  protected:
    void SetUp() override {
        LoadingBarTest::SetUp();
        if (setUpEnded())
            return;
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        // Data names resolve against the working directory first, as when the program runs.
        ASSERT_TRUE(demo.enter());
        memoryInit();
        registerRecordKinds();
        timerSetTickSource(NULL);
        timerReset();
        timerStart(-1);
        timerUpdate();
        loader = LoaderRecord();
    }
    void TearDown() override {
        LoadingBarTest::TearDown();
        timerReset();
    }
    void writeEngine(const std::string &demoScript, const std::string &player) {
        demo.engine("function processDemoScript() {" + demoScript + "}\nfunction processPlayer() {" + player + "}\n");
    }
    DemoFolder demo;
};

TEST_F(PlayerStartTest, ResourceLoadedDuringTheFirstDemoSceneMovesTheBarWithinItsShare) {
    writeEngine("setResourceCount(4);",
                "addPlayerScene(undefined, 'first', 'Loader', '0:00', '0:10');"
                "addPlayerScene(undefined, 'second', 'Missing', '0:00', '0:10');");
    addPlayerEffect("Loader", "native_loader", loaderInit, NULL, NULL);
    playerInit();
    ASSERT_EQ(loader.progress.size(), 2u);
    // GLOBALS, first and second: three shares; the second resource of four lands at 1/3 + 1/3 * 2/4.
    EXPECT_DOUBLE_EQ(loader.progress[0], 1.0 / 3.0 + 1.0 / 3.0 * 1.0 / 4.0);
    EXPECT_DOUBLE_EQ(loader.progress[1], 0.5);
    EXPECT_TRUE(pixelNear(loader.filled[1], 77, 77, 77)) << loader.filled[1];
    EXPECT_TRUE(pixelNear(loader.empty[1], 0, 0, 0)) << loader.empty[1];
    // x = 200 * 0.41666 + 300 = 383: column 390 was still empty after the first resource.
    EXPECT_TRUE(pixelNear(loader.filled[0], 0, 0, 0)) << loader.filled[0];
    // Loading is over: later resources no longer draw the bar, and the last draw was invisible.
    EXPECT_EQ(getPlayerResourceTotal(), -1);
    EXPECT_DOUBLE_EQ(getPlayerLoadingProgress(), 1.0);
    EXPECT_TRUE(pixelNear(copiedFramePixel(350, 300), 0, 0, 0));
    EXPECT_EQ(getPlayerState(), PLAYER_STATE_LOADING);
    EXPECT_EQ(getSceneCount(), 3);
    EXPECT_STREQ(getFirstScene()->name, "GLOBALS");
}

static std::vector<std::string> sharedInits;
static void sharedInit(void *) { sharedInits.push_back(getSceneName()); }

TEST_F(PlayerStartTest, EveryScenesEffectIsInitialisedOnceAtLoadingAndCountedOnTheBar) {
    writeEngine("setResourceCount(2);",
                "addPlayerScene(undefined, 'top', 'Shared', '0:00', '0:10');"
                "addPlayerScene(undefined, 'group', undefined, '0:00', '0:10');"
                "addPlayerScene('group', 'onlyChild', 'Loader', '0:00', '0:10');"
                "addPlayerScene('group', 'sharedChild', 'Shared', '0:00', '0:10');");
    addPlayerEffect("Loader", "native_loader", loaderInit, NULL, NULL);
    addPlayerEffect("Shared", "native_shared", sharedInit, NULL, NULL);
    sharedInits.clear();
    playerInit();
    // Five shares: GLOBALS, top, group, then the children; the child-only effect loads in the fourth.
    ASSERT_EQ(loader.progress.size(), 2u);
    EXPECT_DOUBLE_EQ(loader.progress[0], 3.0 / 5.0 + 1.0 / 5.0 * 1.0 / 2.0);
    EXPECT_DOUBLE_EQ(loader.progress[1], 4.0 / 5.0);
    EXPECT_TRUE(pixelNear(loader.filled[1], 77, 77, 77)) << loader.filled[1];
    EXPECT_EQ(getPlayerEffect("Loader")->initialized, 1);
    // The effect shared with a top-level scene is initialised once, with that scene.
    EXPECT_EQ(sharedInits, std::vector<std::string>{"top"});
    EXPECT_EQ(getPlayerResourceTotal(), -1);
}

static int quitAtOnce() { return 1; }

TEST_F(PlayerStartTest, ExitRequestDuringLoadingStopsIt) {
    writeEngine("", "addPlayerScene(undefined, 'first', 'Loader', '0:00', '0:10');");
    addPlayerEffect("Loader", "native_loader", loaderInit, NULL, NULL);
    setPlayerQuitCheck(quitAtOnce);
    std::string log = logOf([&] { playerInit(); });
    EXPECT_NE(log.find("Initialization exit."), std::string::npos) << log;
    EXPECT_TRUE(loader.progress.empty());
    EXPECT_EQ(getPlayerEffect("GLOBALS")->initialized, 0);
}

TEST_F(PlayerStartTest, OpenGlErrorInASceneIsReportedWithItsName) {
    writeEngine("",
                "addPlayerEffect('Bad', 'data/bad.js');"
                "addPlayerScene(undefined, 'broken', 'Bad', '0:00', '1:00');");
    demo.write("data/bad.js", "function Bad() { this.run = function() { glActiveTexture(0); }; }");
    playerInit();
    std::string log = logOf([&] { playerRefresh(); });
    EXPECT_NE(log.find("OpenGL problems in scene 'broken'"), std::string::npos) << log;
    EXPECT_STREQ(getWindowTitle(), "OpenGL ERROR");
    EXPECT_EQ(getPlayerState(), PLAYER_STATE_RUNNING);
    while (glGetError() != GL_NO_ERROR) {
    }
}

TEST_F(PlayerStartTest, PlayerSetsUpOpenGlAndDrawsScenesOverTheClearColour) {
    writeEngine("setClearColor(0, 0, 1, 1);",
                "addPlayerEffect('Square', 'data/square.js');"
                "addPlayerScene(undefined, 'square', 'Square', '0:00', '1:00');");
    demo.write("data/square.js",
               "function Square() { this.run = function() {"
               " perspective2dBegin(800, 600); glColor4f(1, 0, 0, 1);"
               " glBegin(GL_QUADS); glVertex3f(100, 100, 0); glVertex3f(200, 100, 0);"
               " glVertex3f(200, 200, 0); glVertex3f(100, 200, 0); glEnd(); perspective2dEnd(); }; }");
    playerInit();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    playerRefresh();
    EXPECT_TRUE(pixelNear(copiedFramePixel(150, 150), 255, 0, 0)) << copiedFramePixel(150, 150);
    EXPECT_TRUE(pixelNear(copiedFramePixel(400, 400), 0, 0, 255)) << copiedFramePixel(400, 400);
}

TEST_F(PlayerStartTest, RefreshRebuildsThePlayerOnlyInToolMode) {
    writeEngine("",
                "addPlayerEffect('Live', 'data/live.js');"
                "addPlayerScene(undefined, 'live', 'Live', '0:00', '1:00');");
    demo.write("data/live.js",
               "var liveInits = (typeof liveInits === 'undefined') ? 0 : liveInits;"
               "function Live() { this.init = function() { liveInits++; }; this.run = function() {}; }");
    playerInit();
    playerRefresh();
    duk_context *ctx = jsGetContext();
    auto inits = [ctx]() {
        duk_peval_string(ctx, "liveInits");
        int value = duk_to_int(ctx, -1);
        duk_pop(ctx);
        return value;
    };
    EXPECT_EQ(inits(), 1);

    playerRequestRefresh(REFRESH_SHALLOW);
    playerRefresh();
    EXPECT_EQ(inits(), 1);
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_SHALLOW);

    setToolMode(1);
    std::string log = logOf([&] { playerRefresh(); });
    EXPECT_NE(log.find("Doing shallow refresh"), std::string::npos) << log;
    EXPECT_NE(log.find("Deinitializing effect 'Live'"), std::string::npos) << log;
    EXPECT_EQ(inits(), 2);
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_NONE);
    EXPECT_EQ(timerIsPaused(), 0);
    EXPECT_EQ(getPlayerResourceTotal(), -1);

    // Paused: the refreshed frame is drawn once and the clock stays paused.
    timerPause();
    playerRequestRefresh(REFRESH_DEEP);
    log = logOf([&] { playerRefresh(); });
    EXPECT_NE(log.find("Doing deep refresh"), std::string::npos) << log;
    EXPECT_EQ(inits(), 3);
    EXPECT_EQ(timerIsPaused(), 1);
    EXPECT_EQ(isPlayerForcedDraw(), 0);
    timerPause();
}

// Refreshes in tool mode, on a demo with one script effect drawing a red square.
class PlayerRefreshTest : public PlayerStartTest {
  protected:
    void SetUp() override {
        PlayerStartTest::SetUp();
        if (setUpEnded())
            return;
        demo.write("data/square.js",
                   "function Square() { this.run = function() {"
                   " perspective2dBegin(800, 600); glColor4f(1, 0, 0, 1);"
                   " glBegin(GL_QUADS); glVertex3f(100, 100, 0); glVertex3f(200, 100, 0);"
                   " glVertex3f(200, 200, 0); glVertex3f(100, 200, 0); glEnd(); perspective2dEnd(); }; }");
        writeDemo("0, 0, 1");
        playerInit();
        playerRefresh();
        setToolMode(1);
    }
    // The demo with the given clear colour.
    void writeDemo(const std::string &clearColor) {
        writeEngine("setClearColor(" + clearColor + ", 1);",
                    "addPlayerEffect('Square', 'data/square.js');"
                    "addPlayerScene(undefined, 'square', 'Square', '0:00', '9:00');");
    }
    std::string refresh(PlayerRefresh kind) {
        playerRequestRefresh(kind);
        return logOf([&] { playerRefresh(); });
    }
};

TEST_F(PlayerRefreshTest, ShallowRefreshKeepsTheRegistrysRecordsAndDeepRefreshFreesThem) {
    Texture *texture = memoryAddTexture(NULL);
    texture->name = strdup("data/picture.png");
    texture->x = 12;
    // As a script's picture: its address is then never given to a record made after the free.
    memoryMarkHandedOut(texture);
    std::string log = refresh(REFRESH_SHALLOW);
    EXPECT_NE(log.find("Doing shallow refresh"), std::string::npos) << log;
    // Found again by its name, with the placement it had.
    EXPECT_TRUE(memoryIsTexture(texture));
    EXPECT_EQ(getTextureFromMemory("data/picture.png"), texture);
    EXPECT_FLOAT_EQ(texture->x, 12);

    log = refresh(REFRESH_DEEP);
    EXPECT_NE(log.find("Doing deep refresh"), std::string::npos) << log;
    EXPECT_FALSE(memoryIsTexture(texture));
    EXPECT_EQ(getTextureFromMemory("data/picture.png"), nullptr);
    // Both kinds build the player again.
    EXPECT_EQ(countOccurrences(log, "Initializing effect 'Square'"), 1) << log;
    EXPECT_EQ(getPlayerEffect("Square")->initialized, 1);
}

// Every loading-bar draw of a refresh takes a while.
static FakeClock *refreshClock = NULL;
static void slowSwap() {
    copyFrameBeforeSwap();
    refreshClock->advance(400);
}

struct RefreshTimeCase {
    PlayerRefresh kind;
    bool paused;
};

TEST_F(PlayerRefreshTest, DemoTimeSurvivesARefresh) {
    const RefreshTimeCase cases[] =
        {{REFRESH_SHALLOW, false}, {REFRESH_DEEP, false}, {REFRESH_SHALLOW, true}, {REFRESH_DEEP, true}};
    for (const RefreshTimeCase &c : cases) {
        FakeClock fakeClock(10000);
        refreshClock = &fakeClock;
        timerStart(-1);
        fakeClock.advance(3000);
        timerUpdate();
        ASSERT_FLOAT_EQ(timerGetTime(), 3.0f);
        if (c.paused)
            timerPause();
        setPlayerBeforeSwap(slowSwap);
        refresh(c.kind);
        setPlayerBeforeSwap(copyFrameBeforeSwap);
        ASSERT_GT(fakeClock.ticks(), 13000u + 400u) << "the refresh drew no loading bar";
        timerUpdate();
        EXPECT_EQ(timerIsPaused(), c.paused ? 1 : 0) << c.kind;
        EXPECT_FLOAT_EQ(timerGetTime(), 3.0f) << c.kind << " " << c.paused;
        if (c.paused)
            timerPause();
        fakeClock.advance(1000);
        timerUpdate();
        EXPECT_FLOAT_EQ(timerGetTime(), 4.0f) << c.kind << " " << c.paused;
    }
}

TEST_F(PlayerRefreshTest, RefreshWhilePausedDrawsTheRefreshedFrameOnce) {
    EXPECT_TRUE(pixelNear(copiedFramePixel(400, 400), 0, 0, 255)) << copiedFramePixel(400, 400);
    timerPause();
    // Paused, a frame draws nothing new.
    forgetCopiedFrame();
    playerRefresh();
    EXPECT_FALSE(hasCopiedFrame());

    // The scripts now clear in green: the refresh reads them again and shows the paused frame.
    writeDemo("0, 1, 0");
    std::string log = refresh(REFRESH_SHALLOW);
    // The tool-mode watch may see the saved engine.js first and make the refresh a deep one.
    EXPECT_TRUE(log.find("Doing shallow refresh") != std::string::npos ||
                log.find("Doing deep refresh") != std::string::npos)
        << log;
    ASSERT_TRUE(hasCopiedFrame());
    EXPECT_TRUE(pixelNear(copiedFramePixel(400, 400), 0, 255, 0)) << copiedFramePixel(400, 400);
    EXPECT_TRUE(pixelNear(copiedFramePixel(150, 150), 255, 0, 0)) << copiedFramePixel(150, 150);
    EXPECT_EQ(timerIsPaused(), 1);
    EXPECT_EQ(isPlayerForcedDraw(), 0);

    // And only once: the next paused frame draws nothing again.
    forgetCopiedFrame();
    playerRefresh();
    EXPECT_FALSE(hasCopiedFrame());
    timerPause();
}
