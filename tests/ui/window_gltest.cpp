/*
 * Opens real OpenGL windows through the engine and checks the letterbox and pillarbox layout three
 * ways: by log lines, by the GL viewport and by pixels read back. It also checks caption handling,
 * shutdown and the OpenGL capability report. EngineWindowTest brings SDL video up before each test
 * and deinitialises the window after it. The capability report is compared line by line with a
 * header rebuilt from the same GL queries. Cases that hide extensions through Mesa variables run
 * in a separate process, because Mesa reads them only when its first context is made.
 */
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/fbo.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// Opens the engine's own window the way start-up does and shuts SDL down afterwards, so that
// the shared test window is opened afresh by the next test.
class EngineWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        // The engine's SDL_Init then finds video up; it has no retry of its own for a display
        // that refuses a connection now and then.
        ASSERT_TRUE(initTestVideo()) << SDL_GetError();
        windowResetSettings();
        setVerbose(0);
    }
    void TearDown() override {
        setVerbose(0);
        // A test may point the viewport FBO at a local Fbo, and clearing it keeps that pointer
        // from reaching the next test.
        setViewportFbo(NULL, 0, 0);
        // Video may already be down after a test that called SDL_Quit or windowDeinit itself.
        if (SDL_WasInit(SDL_INIT_VIDEO)) {
            windowDeinit();
        }
        windowResetSettings();
    }

    // windowInit and windowSetVideoMode at that size and ratio; returns the log of windowInit.
    std::string openWindow(int width, int height, double a, double b) {
        setWindowDimensions(width, height);
        setWindowScreenAreaAspectRatio(a, b);
        int initialised{};
        // Only windowInit runs inside logOf, so the returned log holds its report and not that of
        // the video mode call.
        std::string output = logOf([&] { initialised = windowInit(); });
        EXPECT_EQ(initialised, 1) << output;
        setVerbose(0);
        EXPECT_EQ(windowSetVideoMode(), 1) << SDL_GetError();
        EXPECT_EQ(windowIsOpen(), 1);
        return output;
    }

    // Red everywhere, then a white quad over the whole viewport.
    void drawViewportQuad() {
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        // glClear ignores the viewport, so the whole window turns red before windowSetViewport.
        // With identity matrices the quad's corners at -1 and 1 fall exactly on the viewport
        // edges, so any pixel still red lies outside the screen area.
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        windowSetViewport();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        // glFinish makes the drawing complete before pixels are read.
        glFinish();
    }

    static void expectViewport(int x, int y, int width, int height) {
        // Presetting -1 makes a query that writes nothing fail every check.
        GLint viewport[4] = {-1, -1, -1, -1};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], x);
        EXPECT_EQ(viewport[1], y);
        EXPECT_EQ(viewport[2], width);
        EXPECT_EQ(viewport[3], height);
    }
};

static void expectRed(int x, int y) {
    Pixel pixel = readPixel(x, y);
    EXPECT_TRUE(pixelNear(pixel, 255, 0, 0)) << "bar at " << x << "," << y << ": " << pixel;
}

static void expectWhite(int x, int y) {
    Pixel pixel = readPixel(x, y);
    EXPECT_TRUE(pixelNear(pixel, 255, 255, 255)) << "area at " << x << "," << y << ": " << pixel;
}

TEST_F(EngineWindowTest, LetterboxBarsAboveAndBelow) {
    // At 16:9 in 640x480 the height is 640 * 9 / 16 = 360, leaving 120 rows split 60 and 60. The
    // screen dimensions stay at the 1280x720 default.
    std::string log = openWindow(640, 480, 16, 9);
    EXPECT_TRUE(hasLogLine(log, "Window dimensions: 640x480")) << log;
    EXPECT_TRUE(hasLogLine(log, "Screen dimensions: 1280x720")) << log;
    EXPECT_TRUE(hasLogLine(log, "Screen aspect: 1.78")) << log;
    EXPECT_TRUE(hasLogLine(log, "Screen area: x:0, y:60, w:640, h:360")) << log;
    EXPECT_EQ(log.find("funky"), std::string::npos) << log;
    EXPECT_EQ(getScreenAreaX(), 0);
    EXPECT_EQ(getScreenAreaY(), 60);

    drawViewportQuad();
    expectViewport(0, 60, 640, 360);
    // Rows 0 to 59 and 420 to 479 are bars, and rows 60 to 419 are the area.
    expectRed(320, 30);
    expectRed(0, 59);
    expectRed(639, 420);
    expectRed(320, 470);
    expectWhite(0, 60);
    expectWhite(320, 240);
    expectWhite(639, 419);
}

TEST_F(EngineWindowTest, PillarboxBarsLeftAndRightWithTheOddPixelOnTheRight) {
    // 400 * 16 / 9 = 711.1: 89 pixels left over, 44 left and 45 right.
    std::string log = openWindow(800, 400, 16, 9);
    EXPECT_TRUE(hasLogLine(log, "Screen area: x:44, y:0, w:711, h:400")) << log;
    EXPECT_EQ(SDL_GetVideoSurface()->w, 800);
    EXPECT_EQ(SDL_GetVideoSurface()->h, 400);

    drawViewportQuad();
    expectViewport(44, 0, 711, 400);
    // Columns 43 and 755 = 44 + 711 are the first bar pixels on each side. The right bar runs from
    // 755 to 799, so its 45 pixels are one more than the left bar's 44.
    expectRed(43, 200);
    expectRed(755, 200);
    expectRed(799, 0);
    expectWhite(44, 200);
    expectWhite(754, 200);
    expectWhite(400, 0);
    expectWhite(400, 399);
}

TEST_F(EngineWindowTest, TallRatioWarnsAndCarriesOn) {
    // At 1:2 the width is 480 / 2 = 240 and x is (640 - 240) / 2 = 200. The ratio logs a warning,
    // but the window still opens.
    std::string log = openWindow(640, 480, 1, 2);
    EXPECT_TRUE(hasLogLine(log, "WARNING: Aspect ratio is funky!")) << log;
    EXPECT_TRUE(hasLogLine(log, "Screen aspect: 0.50")) << log;
    EXPECT_TRUE(hasLogLine(log, "Screen area: x:200, y:0, w:240, h:480")) << log;
    // The warning comes before the dimension lines.
    EXPECT_LT(log.find("funky"), log.find("Window dimensions"));
    drawViewportQuad();
    expectViewport(200, 0, 240, 480);
    expectRed(199, 240);
    expectWhite(200, 240);
}

TEST_F(EngineWindowTest, RatioChangedAfterInitKeepsTheCorner) {
    openWindow(640, 480, 16, 9);
    // After windowInit a new ratio resizes the area to 640x480, since 480 * 4 / 3 = 640. x and y
    // stay at the 0 and 60 computed at init.
    setWindowScreenAreaAspectRatio(4, 3);
    windowSetViewport();
    expectViewport(0, 60, 640, 480);
}

TEST_F(EngineWindowTest, UnusableRatioNeverReachesTheViewport) {
    openWindow(640, 480, 16, 9);
    // Both ratios are refused, so 16:9 stays in force and the viewport never gets a size built
    // from a zero side. glGetError confirms that GL received no invalid value.
    setWindowScreenAreaAspectRatio(16, 0);
    setWindowScreenAreaAspectRatio(0, 9);
    windowSetViewport();
    expectViewport(0, 60, 640, 360);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EngineWindowTest, ViewportFboTakesOverTheViewport) {
    openWindow(640, 480, 16, 9);
    // While the FBO is set, the viewport covers 256x128 at the origin. Clearing the FBO brings the
    // screen area back.
    Fbo fbo = {};
    fbo.width = 256;
    fbo.height = 128;
    setViewportFbo(&fbo, 256, 128);
    windowSetViewport();
    expectViewport(0, 0, 256, 128);
    setViewportFbo(NULL, 0, 0);
    windowSetViewport();
    expectViewport(0, 60, 640, 360);
}

TEST_F(EngineWindowTest, CaptionKeeps255CharactersAndTakesASuffix) {
    openWindow(320, 240, 4, 3);
    std::string longTitle(300, 't');
    // The 300-character title is cut to 255 in the caption. A suffix follows after one space, and
    // getWindowTitle still returns the title without it.
    windowSetTitle(longTitle.c_str());
    char *caption = NULL;
    SDL_WM_GetCaption(&caption, NULL);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(std::string(caption), longTitle.substr(0, 255));

    windowSetTitleSuffix("- Time: 0:01/1:00 FPS: 60");
    SDL_WM_GetCaption(&caption, NULL);
    EXPECT_EQ(std::string(caption), longTitle.substr(0, 255) + " - Time: 0:01/1:00 FPS: 60");
    // Each suffix replaces the previous one.
    windowSetTitle("Velmora");
    windowSetTitleSuffix("one");
    windowSetTitleSuffix("two");
    SDL_WM_GetCaption(&caption, NULL);
    EXPECT_STREQ(caption, "Velmora two");
    EXPECT_STREQ(getWindowTitle(), "Velmora");
}

TEST_F(EngineWindowTest, CaptionBeforeAnyWindowIsOnlyStored) {
    // Video is shut down so that no window exists. Titles and suffixes, NULL ones included, are
    // then only stored, and a NULL title stores the empty string.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Quit();
    }
    windowSetTitle("Early title");
    windowSetTitleSuffix("suffix");
    windowSetTitleSuffix(NULL);
    windowSetTitle(NULL);
    EXPECT_STREQ(getWindowTitle(), "");
    windowSetTitle("Early title");
    EXPECT_STREQ(getWindowTitle(), "Early title");
    EXPECT_EQ(windowIsOpen(), 0);
}

TEST_F(EngineWindowTest, DeinitLogsAndClosesTheWindow) {
    openWindow(320, 240, 4, 3);
    // windowDeinit logs, closes the window and also shuts SDL video down.
    std::string log = logOf([&] { windowDeinit(); });
    EXPECT_TRUE(hasLogLine(log, "Deinitializing window")) << log;
    EXPECT_EQ(windowIsOpen(), 0);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The capability report against what the driver really offers.
class CapabilityReportTest : public GlWindowTest {};

static std::string captureCapabilityReport() {
    std::string output = logOf([&] { openGlExtensionsInit(); });
    return output;
}

// The message lines of a verbose log: location lines start with '['.
static std::vector<std::string> messageLines(const std::string &log) {
    // Splits the log on newlines and drops lines starting with '[', but keeps empty lines. A final
    // newline adds no empty line, because the loop stops once start reaches the end. For example,
    // lines [x], A, an empty line and B give A, the empty line and B.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        std::string line = log.substr(start, end - start);
        if (line.empty() || line[0] != '[') {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

// Whether the driver's extension string names the extension as a whole word.
static bool driverOffers(const std::string &name) {
    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    // Spaces at both ends let the first and last names match. The spaces around the name keep
    // GL_ARB_fragment_program from matching inside GL_ARB_fragment_program_shadow, and a NULL
    // string offers nothing.
    std::string padded = std::string(" ") + (extensions ? extensions : "") + " ";
    return padded.find(" " + name + " ") != std::string::npos;
}

// The lines before the extension check: versions and limits as the driver states them.
static std::vector<std::string> reportHeader() {
    const char *version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    const char *glsl = reinterpret_cast<const char *>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    GLint units = 0, size = 0;
    GLfloat pointSize = 0;
    // The header takes the driver's own values, so the expected lines fit whatever machine runs
    // the test. The point size is written with two decimals, as the report's is.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    glGetFloatv(GL_POINT_SIZE_MAX, &pointSize);
    char pointSizeText[64];
    snprintf(pointSizeText, sizeof(pointSizeText), "Max Point Size: %.2f", pointSize);
    return {"Initializing OpenGL extensions",
            std::string("OpenGL: ") + (version ? version : ""),
            std::string("GLSL: ") + (glsl ? glsl : ""),
            "Max Texture Units: " + std::to_string(units),
            "Max Texture Size: " + std::to_string(size),
            pointSizeText,
            "Checking for required OpenGL extensions"};
}

// These are the sixteen extensions the report checks. The full-driver test skips unless the driver
// offers all of them.
static const char *const checkedExtensions[] =
    {"GL_ARB_fragment_shader",     "GL_ARB_fragment_program",     "GL_ARB_shading_language_100",
     "GL_ARB_vertex_shader",       "GL_ARB_shader_objects",       "GL_ARB_multitexture",
     "GL_EXT_texture_env_combine", "GL_EXT_framebuffer_object",   "GL_ARB_depth_texture",
     "GL_ARB_texture_compression", "GL_ARB_texture_cube_map",     "GL_ARB_texture_env_add",
     "GL_ARB_vertex_program",      "GL_ARB_vertex_buffer_object", "GL_ARB_point_sprite",
     "GL_ARB_point_parameters"};

TEST_F(CapabilityReportTest, DriverWithEveryExtensionGivesOnlyTheHeader) {
    for (const char *name : checkedExtensions) {
        if (!driverOffers(name)) {
            GTEST_SKIP() << "this driver lacks " << name << "; the override test checks the missing lines";
        }
    }
    std::string log = captureCapabilityReport();
    // With every extension present, nothing follows the header, and the report leaves no GL error
    // behind.
    EXPECT_EQ(messageLines(log), reportHeader()) << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A driver that hides extensions, through a Mesa setting, and the lines it must give after the header.
struct HiddenExtensionsCase {
    const char *variable;
    const char *value;
    std::vector<std::string> missingLines;
    const char *offeredLongerName;  // a name still offered that starts with a hidden one, or NULL
};

// In both cases GL_ARB_vertex_program is expected to be named with no feature line after it.
static const HiddenExtensionsCase hiddenExtensionsCases[] = {
    // Only the extensions of the year 2000 and before: every kind of feature message.
    {"MESA_EXTENSION_MAX_YEAR",
     "2000",
     {
         "Graphics card doesn't support GL_ARB_fragment_shader",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_fragment_program",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_shading_language_100",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_vertex_shader",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_shader_objects",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_depth_texture",
         "-> Extension is needed for Frame Buffer Objects to work",
         "Graphics card doesn't support GL_ARB_vertex_program",
         "Graphics card doesn't support GL_ARB_vertex_buffer_object",
         "-> Extension is needed for Vertex Buffer Objects to work",
         "Graphics card doesn't support GL_ARB_point_sprite",
         "->Extension is needed for Billboards to work",
     },
     NULL},
    // GL_ARB_fragment_program hidden while GL_ARB_fragment_program_shadow stays: names compare whole.
    {"MESA_EXTENSION_OVERRIDE",
     "-GL_ARB_fragment_program -GL_ARB_vertex_program",
     {
         "Graphics card doesn't support GL_ARB_fragment_program",
         "->Extension is needed for Shaders to work",
         "Graphics card doesn't support GL_ARB_vertex_program",
     },
     "GL_ARB_fragment_program_shadow"},
};

// Runs in a fresh process, as Mesa reads its settings when its first context is made. Exits 0
// when the report is exactly the header and the missing lines.
static void reportWithHiddenExtensions(const HiddenExtensionsCase &c) {
    // setenv must come before the window opens, because the context is made there. The exit codes
    // mark each outcome: 2 for no window, 4 for a case that can prove nothing, 3 for a differing
    // report and 0 for success.
    setenv(c.variable, c.value, 1);
    if (!openGlTestWindow(320, 240)) {
        fprintf(stderr, "no window: %s\n", SDL_GetError());
        _exit(2);
    }
    if (c.offeredLongerName != NULL && !driverOffers(c.offeredLongerName)) {
        fprintf(stderr, "the driver does not offer %s, so the case proves nothing\n", c.offeredLongerName);
        _exit(4);
    }
    std::string log = captureCapabilityReport();
    std::vector<std::string> expected = reportHeader();
    expected.insert(expected.end(), c.missingLines.begin(), c.missingLines.end());
    if (messageLines(log) != expected) {
        fprintf(stderr, "report differs:\n%s\n", log.c_str());
        _exit(3);
    }
    fprintf(stderr, "report matches\n");
    // _exit ends the child without running atexit handlers. The parent looks for "report matches"
    // on stderr.
    _exit(0);
}

TEST(CapabilityReportDriver, MissingExtensionsAreNamedWholeWithTheirFeatureMessages) {
    REQUIRE_DISPLAY();
    // The threadsafe style runs each death test in a freshly started copy of the test program, so
    // each case gets a Mesa that reads its variables anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const HiddenExtensionsCase &c : hiddenExtensionsCases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        EXPECT_EXIT(reportWithHiddenExtensions(c), ::testing::ExitedWithCode(0), "report matches");
    }
}

TEST(CapabilityReportDriver, NoContextStopsNamingTheVersionString) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Death tests match their pattern against stderr, so stdout is pointed there. The child has no
    // GL context, so glGetString(GL_VERSION) is NULL and the assertion ends it with status 1.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            setVerbose(0);
            openGlExtensionsInit();
        },
        ::testing::ExitedWithCode(1), "ERROR: Assertion failed: glGetString\\(GL_VERSION\\) != NULL");
}
