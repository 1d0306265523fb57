#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/glWindow.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/shader.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"

// What an author is told about shaders, in a real window: failures are errors that reach the
// panel without --verbose, one broken file leaves the other programs working, a uniform the
// program lacks is warned about once, and a saved file is recompiled whether its program is in
// use or not.

namespace {

const char *const FLAT_VERTEX = "void main() { gl_Position = ftransform(); }\n";
const char *const GREEN_FRAGMENT =
    "uniform float level;\nvoid main() { gl_FragColor = vec4(0.0, level, 0.0, 1.0); }\n";

class ShaderErrorsTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped())
            return;
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        playerReset();
        deinitShaders();
        // Paths are relative to the working directory, which each test changes.
        fileWatchDeinit();
        directory = makeTempDir();
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        writeFile(directory + "/data/flat.vs", FLAT_VERTEX);
        writeFile(directory + "/data/green.fs", GREEN_FRAGMENT);
        writeFile(directory + "/data/broken.fs", "void main() { gl_FragColor = vec4(1.0) }\n");
    }
    void TearDown() override {
        deinitShaders();
        glUseProgram(0);
        playerReset();
        setToolMode(0);
        memoryFreeGeneral();
        if (previousDirectory[0] != '\0') {
            EXPECT_EQ(chdir(previousDirectory), 0);
        }
    }
    // Standard output while the action runs, verbose or not as set.
    static std::string outputOf(const std::function<void()> &action) {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }
    std::string directory;
    char previousDirectory[4096] = "";
};

TEST_F(ShaderErrorsTest, BrokenShaderIsAnErrorAndTheOtherProgramsStillLink) {
    scriptValue("addShaderProgram('green');"
                "addShaderToProgramByName('green', 'greenVertex', 'flat.vs');"
                "addShaderToProgramByName('green', 'greenFragment', 'green.fs');"
                "addShaderProgram('broken');"
                "addShaderToProgramByName('broken', 'brokenVertex', 'flat.vs');"
                "addShaderToProgramByName('broken', 'brokenFragment', 'broken.fs');"
                "addShaderProgram('later');"
                "addShaderToProgramByName('later', 'laterFragment', 'green.fs');");
    int result = 1;
    setVerbose(0);
    std::string output = outputOf([&] { result = initShaders(); });
    EXPECT_EQ(result, 0);
    // Printed without the verbose flag, as every error is, with the compiler's words.
    EXPECT_NE(output.find("ERROR: ERROR! Failed to compile shader 'brokenFragment/" + directory +
                          "/data/broken.fs', log: 0:1("),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("ERROR: ERROR! Could not compile all shaders..."), std::string::npos) << output;
    EXPECT_NE(output.find("ERROR: ERROR! Shader program 'broken' is not linked: its shader 'brokenFragment' did not "
                          "compile"),
              std::string::npos)
        << output;
    // One mistake, three lines: no further line about attaching what did not compile.
    EXPECT_EQ(countOccurrences(output, "ERROR: "), 3) << output;
    EXPECT_EQ(getShaderProgram("broken")->id, 0u);
    // The programs before and after the broken one are linked and draw.
    for (const char *name : {"green", "later"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(getShaderProgram(name)->id, 0u);
        scriptValue(std::string("activateShaderProgram('") + name +
                    "');"
                    "setUniformFloat(getUniformLocation('level'), 1);");
        glClear(GL_COLOR_BUFFER_BIT);
        glRectf(-1, -1, 1, 1);
        EXPECT_TRUE(pixelNear(readPixel(320, 240), 0, 255, 0)) << readPixel(320, 240);
        scriptValue("disableShaderProgram()");
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderErrorsTest, MissingUniformIsWarnedOncePerProgramAndNameInToolMode) {
    scriptValue("addShaderProgram('a'); addShaderToProgramByName('a', 'aFragment', 'green.fs');"
                "addShaderProgram('b'); addShaderToProgramByName('b', 'bFragment', 'green.fs');");
    ASSERT_EQ(initShaders(), 1);
    const std::string warning = "WARNING: Shader program 'a' has no uniform 'levle' (not declared, or unused and "
                                "removed by the compiler)";
    setVerbose(1);
    std::string outside = outputOf([] { scriptValue("activateShaderProgram('a'); getUniformLocation('levle');"); });
    EXPECT_EQ(outside.find("has no uniform"), std::string::npos) << outside;

    setToolMode(1);
    std::string log = outputOf([] {
        scriptValue("for (var i = 0; i < 3; i++) { activateShaderProgram('a'); getUniformLocation('levle');"
                    " getUniformLocation('level'); getUniformLocation('other');"
                    " activateShaderProgram('b'); getUniformLocation('levle'); }");
    });
    EXPECT_EQ(countOccurrences(log, warning), 1) << log;
    EXPECT_EQ(countOccurrences(log, "Shader program 'a' has no uniform 'other'"), 1) << log;
    EXPECT_EQ(countOccurrences(log, "Shader program 'b' has no uniform 'levle'"), 1) << log;
    EXPECT_EQ(countOccurrences(log, "has no uniform 'level'"), 0) << log;
    EXPECT_EQ(countOccurrences(log, "has no uniform"), 3) << log;
    scriptValue("disableShaderProgram()");
}

TEST_F(ShaderErrorsTest, SavedShaderIsRecompiledWhateverProgramIsInUse) {
    scriptValue("addShaderProgram('green');"
                "addShaderToProgramByName('green', 'greenVertex', 'flat.vs');"
                "addShaderToProgramByName('green', 'greenFragment', 'green.fs');");
    ASSERT_EQ(initShaders(), 1);
    ASSERT_TRUE(makeFileNewer(directory + "/data/green.fs", 5));
    fileWatchPoll();
    EXPECT_EQ(countOccurrences(outputOf([] { shaderWatchFiles(); }), "has been modified"), 0) << "outside tool mode";

    // No program is in use; both saved files are noticed and the program is linked again.
    setToolMode(1);
    ASSERT_TRUE(makeFileNewer(directory + "/data/flat.vs", 5));
    fileWatchPoll();
    std::string log = outputOf([] { shaderWatchFiles(); });
    EXPECT_EQ(countOccurrences(log, "has been modified, recompiling it and its programs"), 2) << log;
    EXPECT_NE(getShaderProgram("green")->id, 0u);
    // Looked at once: one save, one compile.
    fileWatchPoll();
    EXPECT_EQ(countOccurrences(outputOf([] { shaderWatchFiles(); }), "has been modified"), 0);
}

}  // namespace
