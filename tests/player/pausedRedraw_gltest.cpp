#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/audio/analysis.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/shader.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

// The player's frames in tool mode in a real 800 x 600 window: a paused demo draws only when
// what it shows changed, every effect starts from the same state, and a fragment shader file is
// an effect of its own. Frames are copied just before the player's swap.

namespace {

const int WIDTH = 800;
const int HEIGHT = 600;

unsigned int ticks = 0;
unsigned int readTicks() { return ticks; }

int swaps = 0;
void countAndCopySwap() {
    swaps++;
    copyFrameBeforeSwap();
}

// The square's effect: 100 x 100 pixels at x = 100 + 100 per second of its scene, y 300 to 400,
// in the colour given; it counts its frames in `squareRuns`.
std::string squareEffect(const std::string &colour) {
    return "var squareRuns = (typeof squareRuns === 'undefined') ? 0 : squareRuns;\n"
           "function Square() { this.run = function() { squareRuns++;"
           " var x = 100 + 100 * getSceneTimeFromStart(); perspective2dBegin(800, 600);"
           " glColor4f(" +
        colour +
        ", 1); glBegin(GL_QUADS); glVertex2f(x, 300); glVertex2f(x + 100, 300);"
        " glVertex2f(x + 100, 400); glVertex2f(x, 400); glEnd(); perspective2dEnd(); }; }\n";
}

class PlayerFrameTest : public GlWindowTest {
  protected:
    int windowWidth() const override { return WIDTH; }
    int windowHeight() const override { return HEIGHT; }
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped())
            return;
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        windowResetSettings();
        setWindowDimensions(WIDTH, HEIGHT);
        setWindowScreenAreaAspectRatio(4, 3);
        setScreenAreaPosition(0, 0);
        setCameraDefaults();
        playerReset();
        syncReset();
        analysisFreeSong();
        overlayReset();
        overlayInit();
        // Paths are relative to the working directory, which each test changes: no watch of an
        // earlier test's folders may answer for them.
        fileWatchDeinit();
        directory = makeTempDir();
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        registerRecordKinds();
        ticks = 100000;
        timerSetTickSource(readTicks);
        timerReset();
        timerAddListener(playerFollowClock);
        setPlayerBeforeSwap(countAndCopySwap);
        forgetCopiedFrame();
        swaps = 0;
    }
    void TearDown() override {
        setPlayerBeforeSwap(NULL);
        timerRemoveListener(playerFollowClock);
        playerReset();
        overlayReset();
        syncReset();
        analysisFreeSong();
        timerSetTickSource(NULL);
        timerReset();
        setVerbose(0);
        memoryDeinit();
        if (previousDirectory[0] != '\0') {
            EXPECT_EQ(chdir(previousDirectory), 0);
        }
    }
    // engine.js with the clear colour, the body of processPlayer and the music, if any.
    void writeEngine(const std::string &clearColour, const std::string &player, const std::string &music = "") {
        writeFile(directory + "/data/js/engine.js",
                  "function processDemoScript() { setClearColor(" + clearColour + ", 1); setPlaylistMusic('" +
                      music + "'); }\nfunction processPlayer() {" + player + "}\n");
    }
    // Loads the demo, starts the clock at demo time 0 and draws its first frame, in tool mode.
    void start() {
        timerReset();
        playerInit();
        timerStart(-1);
        timerUpdate();
        setToolMode(1);
        setVerbose(0);
        playerRefresh();
    }
    // One pass of the main loop: the file watch's news, the clock, the frame. Returns the swaps.
    int pass() {
        int before = swaps;
        fileWatchPoll();
        timerUpdate();
        playerRefresh();
        return swaps - before;
    }
    // Writes the file again with a later time, as an editor's save.
    void save(const std::string &relative, const std::string &text) {
        writeFile(directory + "/" + relative, text);
        ASSERT_TRUE(makeFileNewer(directory + "/" + relative, 5));
    }
    static int squareRuns() { return atoi(scriptValue("squareRuns").c_str()); }
    std::string directory;
    char previousDirectory[4096] = "";
};

const char *const SQUARE_DEMO = "addPlayerEffect('Square', 'data/js/square.js');"
                                "addPlayerScene(undefined, 'square', 'Square', '0:00', '9:00');";
const char *const TINT_PROGRAM = "addShaderProgram('tint');"
                                 "addShaderToProgramByName('tint', 'tintFragment', 'data/shaders/tint.fs');";

TEST_F(PlayerFrameTest, PausedDemoNeitherRunsNorDrawsWhileNothingChanges) {
    writeEngine("0, 0, 1", SQUARE_DEMO);
    writeFile(directory + "/data/js/square.js", squareEffect("1, 0, 0"));
    start();
    ticks += 1000;
    EXPECT_EQ(pass(), 1);
    timerPause();
    EXPECT_EQ(pass(), 1) << "the pause itself is shown (the status says paused)";
    int runs = squareRuns();
    for (int i = 0; i < 5; i++) {
        ticks += 1000;
        EXPECT_EQ(pass(), 0) << i;
    }
    EXPECT_EQ(squareRuns(), runs);
    EXPECT_FLOAT_EQ(timerGetTime(), 1.0f);
}

struct ChangeCase {
    const char *what;
    std::function<void()> change;
    int squareLeft;        // where the square shows afterwards, at its row 350
    int red, green, blue;  // its colour
};

// Paused at 1 s, each change draws the frame again, once, at the paused time.
TEST_F(PlayerFrameTest, PausedDemoDrawsAgainOnceWhenWhatItShowsChanged) {
    const ChangeCase cases[] = {
        {"a seek", [] { timerSeek(1.0f); }, 300, 255, 0, 0},
        {"a seek back", [] { timerSeek(-1.0f); }, 100, 255, 0, 0},
        {"the status panel", [] { overlayToggleStatus(); }, 200, 255, 0, 0},
        {"an error for the panel",
         [] {
             testing::internal::CaptureStdout();
             LOG(LEVEL_ERROR, "something broke");
             testing::internal::GetCapturedStdout();
         },
         200, 255, 0, 0},
        {"a sync key", [] { syncSetKey(syncGetTrack("box"), 8, 1.0f, SYNC_STEP); }, 200, 255, 0, 0},
        {"a saved effect", [this] { save("data/js/square.js", squareEffect("0, 1, 0")); }, 200, 0, 255, 0},
        {"a reload", [] { playerRequestRefresh(REFRESH_SHALLOW); }, 200, 255, 0, 0},
        {"a saved shader", [this] { save("data/shaders/tint.fs", "void main() {}\n"); }, 200, 255, 0, 0},
        {"a saved engine.js", [this] { save("data/js/engine.js", readWholeFile(directory + "/data/js/engine.js")); },
         200, 255, 0, 0},
    };
    writeEngine("0, 0, 1", std::string(SQUARE_DEMO) + TINT_PROGRAM);
    writeFile(directory + "/data/shaders/tint.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(directory + "/data/js/square.js", squareEffect("1, 0, 0"));
        // The reset forgets the hooks too.
        playerReset();
        setPlayerBeforeSwap(countAndCopySwap);
        overlayInit();
        start();
        ticks += 1000;
        pass();
        timerPause();
        pass();
        ASSERT_EQ(pass(), 0);
        forgetCopiedFrame();
        c.change();
        EXPECT_GE(pass(), 1);
        ASSERT_TRUE(hasCopiedFrame());
        EXPECT_TRUE(pixelNear(copiedFramePixel(c.squareLeft + 50, 350), c.red, c.green, c.blue))
            << copiedFramePixel(c.squareLeft + 50, 350);
        EXPECT_TRUE(pixelNear(copiedFramePixel(c.squareLeft - 10, 350), 0, 0, 255))
            << copiedFramePixel(c.squareLeft - 10, 350);
        EXPECT_EQ(pass(), 0) << "drawn again without a change";
        EXPECT_EQ(timerIsPaused(), 1);
        timerPause();
        if (overlayIsStatusShown())
            overlayToggleStatus();
        overlayClearErrors();
    }
}

// Native effects that look at the state their run starts with.
struct SeenState {
    GLfloat colour[4];
    GLint program;
    GLint activeTexture;
    GLint framebuffer;
};
std::vector<SeenState> seen;

void lookAtState(void *) {
    SeenState state;
    glGetFloatv(GL_CURRENT_COLOR, state.colour);
    glGetIntegerv(GL_CURRENT_PROGRAM, &state.program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &state.activeTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &state.framebuffer);
    seen.push_back(state);
}

TEST_F(PlayerFrameTest, EveryEffectStartsWhiteWithoutProgramOnTextureUnitZero) {
    writeEngine("0, 0, 0",
                std::string(TINT_PROGRAM) +
                    "addPlayerEffect('Messy', 'data/js/messy.js');"
                    "addPlayerScene(undefined, 'messy', 'Messy', '0:00', '9:00');"
                    "addPlayerScene(undefined, 'looks', 'Looks', '0:00', '9:00');");
    writeFile(directory + "/data/shaders/tint.fs", "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    writeFile(directory + "/data/js/messy.js",
              "function Messy() { this.init = function() { this.frame = fboInit('offscreen'); };"
              " this.run = function() { glColor4f(1, 0, 0, 0.5); activateShaderProgram('tint');"
              " glActiveTexture(GL_TEXTURE3); fboBind(this.frame.ptr); fboUpdateViewport(this.frame.ptr); }; }\n");
    addPlayerEffect("Looks", "native_looks", NULL, lookAtState, NULL);
    seen.clear();
    start();
    ASSERT_FALSE(seen.empty());
    const SeenState &state = seen.back();
    EXPECT_FLOAT_EQ(state.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(state.colour[1], 1.0f);
    EXPECT_FLOAT_EQ(state.colour[2], 1.0f);
    EXPECT_FLOAT_EQ(state.colour[3], 1.0f);
    EXPECT_EQ(state.program, 0);
    EXPECT_EQ(state.activeTexture, GL_TEXTURE0);
    // The frame buffer object serves the effects after it in the same frame...
    EXPECT_NE(state.framebuffer, 0);
    // ...and the window has it back after the last one, with the screen area as the viewport.
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], WIDTH);
    EXPECT_EQ(viewport[3], HEIGHT);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Values of the pass's uniforms as colours: (progress, time / 10, resolution.x / 1000).
const char *const PASS_SHADER =
    "uniform float time;\nuniform float progress;\nuniform vec2 resolution;\n"
    "void main() { gl_FragColor = vec4(progress, time / 10.0, resolution.x / 1000.0, 1.0); }\n";

TEST_F(PlayerFrameTest, FragmentShaderEffectFillsTheViewportWithItsUniforms) {
    writeEngine("0, 0, 0",
                "addPlayerEffect('Pass', 'data/shaders/pass.fs');"
                "addPlayerScene(undefined, 'pass', 'Pass', '0:00', '0:10');");
    writeFile(directory + "/data/shaders/pass.fs", PASS_SHADER);
    start();
    ticks += 5000;
    pass();
    // Half way through its scene, at 5 s, in a window 800 pixels wide.
    const int points[][2] = {{0, 0}, {799, 599}, {400, 300}};
    for (const auto &point : points) {
        Pixel pixel = copiedFramePixel(point[0], point[1]);
        EXPECT_TRUE(pixelNear(pixel, 128, 128, 204, 2)) << point[0] << "," << point[1] << " " << pixel;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// In a 16:9 area of the 4:3 window the pass covers the area, not the bars, and its texture
// coordinates run from 0 at the area's lower left to 1 at its upper right.
TEST_F(PlayerFrameTest, FragmentShaderEffectCoversTheDrawnAreaWithCoordinatesFromZeroToOne) {
    // Where the window puts a 16:9 area: 800 x 450 pixels, 75 above the window's bottom.
    setWindowScreenAreaAspectRatio(16, 9);
    setScreenAreaPosition(0, 75);
    writeEngine("0, 0, 1",
                "addPlayerEffect('Place', 'data/shaders/place.fs');"
                "addPlayerScene(undefined, 'place', 'Place', '0:00', '0:10');");
    writeFile(directory + "/data/shaders/place.fs",
              "void main() { gl_FragColor = vec4(gl_TexCoord[0].xy, 0.0, 1.0); }\n");
    start();
    struct Point {
        int x, y, r, g, b;
    } points[] = {{0, 75, 0, 0, 0},       {799, 524, 255, 255, 0}, {400, 300, 128, 128, 0},
                  {600, 187, 191, 64, 0}, {400, 30, 0, 0, 255},    {400, 570, 0, 0, 255}};
    for (const Point &point : points) {
        Pixel pixel = copiedFramePixel(point.x, point.y);
        EXPECT_TRUE(pixelNear(pixel, point.r, point.g, point.b, 2)) << point.x << "," << point.y << " " << pixel;
    }
}

TEST_F(PlayerFrameTest, FragmentShaderEffectSamplesTheMusicsLevelAndSpectrum) {
    SKIP_WITHOUT_TESTDATA();
    // Band k of 32 fills the columns 25k to 25k + 24; the level is the green of every pixel.
    writeEngine("0, 0, 0",
                "addPlayerEffect('Bands', 'data/shaders/bands.fs');"
                "addPlayerScene(undefined, 'bands', 'Bands', '0:00', '9:00');",
                "data/music/target.ogg");
    copyTestData("music/target.ogg", directory + "/data");
    writeFile(directory + "/data/shaders/bands.fs",
              "uniform sampler1D spectrum;\nuniform float level;\nuniform vec2 resolution;\n"
              "void main() { float x = (floor(gl_FragCoord.x / 25.0) + 0.5) / 32.0;"
              " gl_FragColor = vec4(texture1D(spectrum, x).r, level, 0.0, 1.0); }\n");
    start();
    ASSERT_STRNE(analysisGetSongPath(), "");
    ticks += 1500;
    pass();
    float bands[SHADER_PASS_SPECTRUM_BANDS];
    ASSERT_EQ(soundGetSpectrum(SHADER_PASS_SPECTRUM_BANDS, bands), SHADER_PASS_SPECTRUM_BANDS);
    int level = static_cast<int>(lroundf(soundGetLevel() * 255.0f));
    int loudBands = 0;
    for (int band = 0; band < SHADER_PASS_SPECTRUM_BANDS; band++) {
        int expected = static_cast<int>(lroundf(bands[band] * 255.0f));
        loudBands += expected > 10;
        Pixel pixel = copiedFramePixel(band * 25 + 12, 300);
        EXPECT_TRUE(pixelNear(pixel, expected, level, 0, 2)) << "band " << band << " " << pixel;
    }
    EXPECT_GT(loudBands, 0) << "the song is silent at 1.5 s";
    EXPECT_GT(level, 10);
}

TEST_F(PlayerFrameTest, ShaderEffectThatCannotBeAPassIsAnError) {
    writeEngine("0, 0, 1",
                std::string(SQUARE_DEMO) +
                    "addPlayerEffect('Vertex', 'data/shaders/flat.vs');"
                    "addPlayerScene(undefined, 'vertex', 'Vertex', '0:00', '9:00');"
                    "addPlayerEffect('Broken', 'data/shaders/broken.fs');"
                    "addPlayerScene(undefined, 'broken', 'Broken', '0:00', '9:00');");
    writeFile(directory + "/data/js/square.js", squareEffect("1, 0, 0"));
    writeFile(directory + "/data/shaders/flat.vs", "void main() { gl_Position = ftransform(); }\n");
    writeFile(directory + "/data/shaders/broken.fs", "void main() { gl_FragColor = vec4(1.0) }\n");
    testing::internal::CaptureStdout();
    start();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: Effect 'Vertex' draws nothing: only a fragment shader (.fs) makes a full-screen pass"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR: ERROR! Failed to compile shader '"), std::string::npos) << log;
    // The other effects draw on.
    EXPECT_TRUE(pixelNear(copiedFramePixel(150, 350), 255, 0, 0)) << copiedFramePixel(150, 350);
    EXPECT_TRUE(pixelNear(copiedFramePixel(600, 250), 0, 0, 255)) << copiedFramePixel(600, 250);
}

}  // namespace
