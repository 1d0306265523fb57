#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/demoRun.h"
#include "support/testSupport.h"

// Shaders and frame buffer objects in the real program: what the window shows, and the
// tool-mode refresh when a shader file is saved.

static const std::vector<std::string> toolArguments = {"--noMenu", "--tool", "--muteSound", "--resolution",
                                                       "320x180"};
static const char *const FRAGMENT = "data/shaders/flat.fs";
static const char *const SHADER_MODIFIED = "Shader 'data/shaders/flat.fs' has been modified, recompiling it and its programs";

// Every source of one colour has the same length, so a rewrite can keep the file's size.
static std::string fragmentSource(const char *colour) {
    return std::string("void main() { gl_FragColor = vec4(") + colour + "); }\n";
}

// A demo whose one effect fills the window through the "flat" program.
static std::string makeFlatDemo(const char *colour) {
    std::string dir = makeTempDir();
    writeFile(dir + "/data/js/engine.js",
              "function processDemoScript() {\n"
              "  setPlaylistLength('0:40');\n"
              "  addShaderProgram('flat');\n"
              "  addShaderToProgramByName('flat', 'flatVertex', 'data/shaders/flat.vs');\n"
              "  addShaderToProgramByName('flat', 'flatFragment', 'data/shaders/flat.fs');\n"
              "}\n"
              "function processPlayer() {\n"
              "  addPlayerEffect('Flat', 'data/js/Flat.js');\n"
              "  addPlayerScene(undefined, 'flat', 'Flat', '0:00', '0:40');\n"
              "}\n");
    writeFile(dir + "/data/js/Flat.js",
              "function Flat() {\n"
              "  this.run = function() {\n"
              "    activateShaderProgram('flat');\n"
              "    setUniformFloat(getUniformLocation('level'), 1.0);\n"
              "    perspective2dBegin(1, 1);\n"
              "    glBegin(GL_QUADS); glVertex2f(0, 0); glVertex2f(1, 0); glVertex2f(1, 1); glVertex2f(0, 1); glEnd();\n"
              "    perspective2dEnd();\n"
              "    disableShaderProgram();\n"
              "  };\n"
              "}\n");
    writeFile(dir + "/data/shaders/flat.vs", "void main() { gl_Position = ftransform(); }\n");
    writeFile(dir + "/" + FRAGMENT, fragmentSource(colour));
    return dir;
}

// Rewrites the file in place with one write and no truncation, as an editor that keeps the
// file's size would: the watch sees exactly one change.
static void rewriteInPlace(const std::string &path, const std::string &text) {
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    close(fd);
}

// Saves by writing a new file beside it and renaming it over the old one.
static void saveByRename(const std::string &path, const std::string &text) {
    writeFile(path + ".new", text);
    ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
}

static bool waitForCount(DemoProcess &process, const std::string &text, int count, double seconds = 20) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        if (countOccurrences(process.output(), text) >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until the window's centre shows the colour; the last colour seen goes to seen.
static bool waitForColour(DemoProcess &process, Colour want, Colour &seen, double seconds = 20) {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        int rgb[3] = {-1, -1, -1};
        if (process.windowPixel(160, 90, rgb)) {
            seen = Colour{rgb[0], rgb[1], rgb[2]};
            if (abs(rgb[0] - want.r) <= 2 && abs(rgb[1] - want.g) <= 2 && abs(rgb[2] - want.b) <= 2) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(ShaderEndToEnd, EachSavedShaderIsRecompiledAloneAndTheNewColourShows) {
    REQUIRE_DISPLAY();
    std::string dir = makeFlatDemo("1.0, 0.0, 0.0, 1.0");
    std::string fragment = dir + "/" + FRAGMENT;
    DemoProcess process(dir, toolArguments);
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    Colour seen = {};
    ASSERT_TRUE(waitForColour(process, {255, 0, 0}, seen)) << seen << process.output();

    rewriteInPlace(fragment, fragmentSource("0.0, 1.0, 0.0, 1.0"));
    EXPECT_TRUE(waitForColour(process, {0, 255, 0}, seen)) << seen << process.output();
    // At once, well within the second of the first save, with the same size.
    rewriteInPlace(fragment, fragmentSource("0.0, 0.0, 1.0, 1.0"));
    EXPECT_TRUE(waitForColour(process, {0, 0, 255}, seen)) << seen << process.output();
    saveByRename(fragment, fragmentSource("1.0, 1.0, 0.0, 1.0"));
    EXPECT_TRUE(waitForColour(process, {255, 255, 0}, seen)) << seen << process.output();

    // Nothing more is requested once the saves are seen.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, SHADER_MODIFIED), 3) << result.output;
    // Only the saved shader and its program: the effect keeps its instance, the other shader its object.
    EXPECT_EQ(countOccurrences(result.output, "Doing shallow refresh"), 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Shader 'flatFragment' ("), 4) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Shader 'flatVertex' ("), 1) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Initializing effect 'Flat'"), 1) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

TEST(ShaderEndToEnd, BrokenShaderFallsBackAndItsRepairShowsWithoutARestart) {
    REQUIRE_DISPLAY();
    std::string dir = makeFlatDemo("1.0, 0.0, 0.0, 1.0");
    std::string fragment = dir + "/" + FRAGMENT;
    DemoProcess process(dir, toolArguments);
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    Colour seen = {};
    ASSERT_TRUE(waitForColour(process, {255, 0, 0}, seen)) << seen << process.output();

    saveByRename(fragment, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0) }\n");
    ASSERT_TRUE(process.waitForOutput("ERROR! Failed to compile shader 'flatFragment/data/shaders/flat.fs', log: "))
        << process.output();
    EXPECT_TRUE(process.waitForOutput("ERROR! Shader program 'flat' is not linked: its shader 'flatFragment' did not compile"))
        << process.output();
    // Without a program the quad is drawn by the fixed-function pipeline in the current colour.
    EXPECT_TRUE(waitForColour(process, {255, 255, 255}, seen)) << seen << process.output();

    saveByRename(fragment, fragmentSource("0.0, 1.0, 0.0, 1.0"));
    EXPECT_TRUE(waitForColour(process, {0, 255, 0}, seen)) << seen << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(countOccurrences(result.output, SHADER_MODIFIED), 2) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Doing shallow refresh"), 0) << result.output;
    EXPECT_EQ(result.output.find("OpenGL ERROR"), std::string::npos) << result.output;
}

TEST(ShaderEndToEnd, OutsideToolModeASavedShaderChangesNothing) {
    REQUIRE_DISPLAY();
    std::string dir = makeFlatDemo("1.0, 0.0, 0.0, 1.0");
    DemoProcess process(dir, {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"});
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    Colour seen = {};
    ASSERT_TRUE(waitForColour(process, {255, 0, 0}, seen)) << seen << process.output();
    saveByRename(dir + "/" + FRAGMENT, fragmentSource("0.0, 1.0, 0.0, 1.0"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_TRUE(waitForColour(process, {255, 0, 0}, seen, 1)) << seen;
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("has been modified"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("refresh"), std::string::npos) << result.output;
}

// A post-processing pass: the scene goes into an FBO, which is drawn full screen through a
// shader that inverts it. The effect leaves the FBO as the viewport's at the end of each
// frame, so a deep refresh frees it while the window still refers to it.
TEST(ShaderEndToEnd, PostProcessingPassThroughAnFboSurvivesADeepRefresh) {
    REQUIRE_DISPLAY();
    std::string dir = makeTempDir();
    writeFile(dir + "/data/js/engine.js",
              "function processDemoScript() {\n"
              "  setPlaylistLength('0:40');\n"
              "  addShaderProgram('invert');\n"
              "  addShaderToProgramByName('invert', 'invertVertex', 'data/shaders/invert.vs');\n"
              "  addShaderToProgramByName('invert', 'invertFragment', 'data/shaders/invert.fs');\n"
              "}\n"
              "function processPlayer() {\n"
              "  addPlayerEffect('Post', 'data/js/Post.js');\n"
              "  addPlayerScene(undefined, 'post', 'Post', '0:00', '0:40');\n"
              "}\n");
    writeFile(dir + "/data/shaders/invert.vs",
              "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n");
    writeFile(dir + "/data/shaders/invert.fs",
              "uniform sampler2D scene;\n"
              "void main() { gl_FragColor = vec4(1.0 - texture2D(scene, gl_TexCoord[0].st).rgb, 1.0); }\n");
    writeFile(dir + "/data/js/Post.js",
              "function Post() {\n"
              "  this.init = function() { this.fbo = fboInit('post'); };\n"
              "  this.run = function() {\n"
              "    fboBind(this.fbo.ptr);\n"
              "    fboUpdateViewport(this.fbo.ptr);\n"
              "    perspective2dBegin(2, 1);\n"
              "    glColor4f(1, 0, 0, 1);\n"
              "    glBegin(GL_QUADS); glVertex2f(0, 0); glVertex2f(1, 0); glVertex2f(1, 1); glVertex2f(0, 1); glEnd();\n"
              "    glColor4f(1, 1, 1, 1);\n"
              "    perspective2dEnd();\n"
              "    fboBind();\n"
              "    fboUpdateViewport();\n"
              "    activateShaderProgram('invert');\n"
              "    setUniformInt(getUniformLocation('scene'), 0);\n"
              "    fboBindTextures(this.fbo.ptr);\n"
              "    fboDrawFullScreen(this.fbo.ptr);\n"
              "    fboBindTextures();\n"
              "    disableShaderProgram();\n"
              "    fboBind(this.fbo.ptr);\n"
              "    fboUpdateViewport(this.fbo.ptr);\n"
              "    fboBind();\n"
              "  };\n"
              "}\n");
    DemoProcess process(dir, toolArguments);
    ASSERT_TRUE(process.waitForOutput("Demo started.")) << process.output();
    Colour seen = {};
    // The left half of the scene is red, so the inverted picture is cyan there and white on the right.
    ASSERT_TRUE(waitForColour(process, {255, 255, 255}, seen)) << seen << process.output();
    int left[3] = {-1, -1, -1};
    ASSERT_TRUE(process.windowPixel(80, 90, left));
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[2], 255);

    ASSERT_TRUE(process.sendKeys("shift+ctrl+5"));
    ASSERT_TRUE(process.waitForOutput("Doing deep refresh")) << process.output();
    ASSERT_TRUE(waitForCount(process, "Initializing FBO 'post'", 2)) << process.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(process.windowPixel(80, 90, left));
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[2], 255);
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("Deinitializing FBO 'post'"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}
