/*
 * Checks the vector and matrix uniform setters in a real window, each result read as the colour of
 * a rectangle filling it. `SetUp` works in a fresh temporary directory: it writes the two shader
 * files there, compiles the 'showing' program and makes it current. `shown` runs a script's
 * setters, picks one uniform through `show`, draws, and returns the pixel at the window's centre.
 * `TearDown` releases the shaders and returns to the previous working directory.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/glWindow.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/shader.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"

// The vector and matrix uniform setters, each shown as the colour of a window-filling rectangle:
// the fragment shader shows the uniform that "show" picks.
static const char *const FLAT_VERTEX = "void main() { gl_Position = ftransform(); }\n";
// `quad.yzw` drops the first component, so setting 1, 0.2, 0.4, 0.6 must give 51, 102, 153,
// proving the order. Shows 3 and 4 draw the matrix's translation column and its first column.
static const char *const SHOWING_FRAGMENT =
    "uniform vec2 pair;\nuniform vec3 triple;\nuniform vec4 quad;\nuniform mat4 matrix;\nuniform int show;\n"
    "void main() {\n"
    "    if (show == 0) gl_FragColor = vec4(pair, 0.0, 1.0);\n"
    "    else if (show == 1) gl_FragColor = vec4(triple, 1.0);\n"
    "    else if (show == 2) gl_FragColor = vec4(quad.yzw, 1.0);\n"
    "    else if (show == 3) gl_FragColor = vec4((matrix * vec4(0.0, 0.0, 0.0, 1.0)).xyz, 1.0);\n"
    "    else gl_FragColor = vec4((matrix * vec4(1.0, 0.0, 0.0, 0.0)).xyz, 1.0);\n"
    "}\n";

class UniformSetterTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        deinitShaders();
        // The shader files go to `directory/data`, beside the start path `directory/velmora`,
        // where the bare names in the script are looked up.
        std::string directory = makeTempDir();
        // The old working directory is saved so `TearDown` can return to it.
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        writeFile(directory + "/data/flat.vs", FLAT_VERTEX);
        writeFile(directory + "/data/showing.fs", SHOWING_FRAGMENT);
        scriptValue("addShaderProgram('showing');"
                    "addShaderToProgramByName('showing', 'flat', 'flat.vs');"
                    "addShaderToProgramByName('showing', 'showing', 'showing.fs');");
        ASSERT_EQ(initShaders(), 1);
        scriptValue("activateShaderProgram('showing')");
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        deinitShaders();
        glUseProgram(0);
        memoryFreeGeneral();
        EXPECT_EQ(chdir(previousDirectory), 0);
    }
    // Runs the script's setters, then shows the uniform picked by show; returns the colour.
    Pixel shown(int show, const std::string &setters) {
        // The setters run first, then `show` picks which uniform to draw.
        scriptValue(setters + "; setUniformInt(getUniformLocation('show'), " + std::to_string(show) + ");");
        glClear(GL_COLOR_BUFFER_BIT);
        glRectf(-1, -1, 1, 1);
        // `glFinish` makes sure the rectangle is drawn before the pixel is read.
        glFinish();
        return readPixel(320, 240);
    }
    char previousDirectory[4096] = "";
};

TEST_F(UniformSetterTest, VectorsReachTheirUniformsInOrder) {
    EXPECT_TRUE(pixelNear(shown(0, "setUniformVec2(getUniformLocation('pair'), 0.2, 0.8)"), 51, 204, 0));
    EXPECT_TRUE(pixelNear(shown(1, "setUniformVec3(getUniformLocation('triple'), 0.8, 0.4, 0.6)"), 204, 102, 153));
    EXPECT_TRUE(pixelNear(shown(2, "setUniformVec4(getUniformLocation('quad'), 1, 0.2, 0.4, 0.6)"), 51, 102, 153));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Column order: entries 12 to 14 are the translation, 0 to 2 the first column; a Float32Array
// serves as well as an array.
TEST_F(UniformSetterTest, MatrixIsReadInColumnOrder) {
    // Translation 0.8, 0.6, 0.2 gives 204, 153, 51, and the first column 0.2, 0.4, 0.6 gives 51,
    // 102, 153. In the short array, 0.6 and 0.2 give 153, 51, 0.
    const std::string matrix = "[0.2, 0.4, 0.6, 0,  0, 1, 0, 0,  0, 0, 1, 0,  0.8, 0.6, 0.2, 1]";
    const std::string set = "setUniformMat4(getUniformLocation('matrix'), ";
    EXPECT_TRUE(pixelNear(shown(3, set + matrix + ")"), 204, 153, 51)) << shown(3, "");
    EXPECT_TRUE(pixelNear(shown(4, ""), 51, 102, 153)) << shown(4, "");
    EXPECT_TRUE(
        pixelNear(shown(3, set + "new Float32Array([1,0,0,0, 0,1,0,0, 0,0,1,0, 0.4,0.2,1,1]))"), 102, 51, 255))
        << shown(3, "");
    // Entries past the array's end read as 0.
    EXPECT_TRUE(pixelNear(shown(4, set + "[0.6, 0.2])"), 153, 51, 0)) << shown(4, "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Without an array the uniform keeps its value and the log says why.
TEST_F(UniformSetterTest, MatrixWithoutAnArrayIsRefused) {
    const std::string set = "setUniformMat4(getUniformLocation('matrix'), ";
    // A known matrix is set first, so a refused call shows up as this value being kept.
    ASSERT_TRUE(pixelNear(shown(3, set + "[1,0,0,0, 0,1,0,0, 0,0,1,0, 0.2,0.4,0.6,1])"), 51, 102, 153));
    for (const char *value : {"1", "'matrix'", "undefined"}) {
        // Warnings go to stdout, which is captured to prove nothing is printed while not verbose.
        testing::internal::CaptureStdout();
        Pixel pixel = shown(3, set + value + ")");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "warnings show with the verbose log only";
        EXPECT_TRUE(pixelNear(pixel, 51, 102, 153)) << value << ": " << pixel;
    }
    // With verbose output on, the refusal prints its warning.
    setVerbose(1);
    testing::internal::CaptureStdout();
    shown(3, set + "42)");
    std::string log = testing::internal::GetCapturedStdout();
    setVerbose(0);
    EXPECT_NE(log.find("WARNING: setUniformMat4 needs an array of 16 numbers, nothing set\n"), std::string::npos)
        << log;
}
