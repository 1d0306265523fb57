/*
 * Writes a one-second demo that draws a full-window rectangle through a fragment shader. It feeds
 * the demo shaders built to be too large or to expand too far, and checks the exit status and the
 * error line the log gives for each. A second test checks that the oversized file is reported with
 * its byte count. A third lets one effect leave client arrays enabled before another draws a
 * loaded model.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// Hostile shaders and the client arrays a script leaves enabled, in the real program: the demo
// plays to its end with the reason in the log, where the driver's compiler or the engine's own
// drawing used to end the program.

namespace {

// There is no --verbose here, yet the error lines are still expected in the output.
const std::vector<std::string> ARGUMENTS = {"--noMenu", "--muteSound", "--resolution", "320x180"};

// Concatenates count copies of text; a count of 0 or less gives an empty string.
std::string repeat(const std::string &text, int count) {
    std::string result;
    for (int i = 0; i < count; i++) {
        result += text;
    }
    return result;
}

// A one-second demo whose effect fills the window through the program of the fragment shader.
void writeShaderDemo(const DemoFolder &demo, const std::string &fragment) {
    // The shader program is built in processDemoScript, before the effect that activates it is
    // loaded.
    demo.engine("function processDemoScript() {\n"
                "  setPlaylistLength('0:01');\n"
                "  addShaderProgram('flat');\n"
                "  addShaderToProgramByName('flat', 'flatFragment', 'data/shaders/flat.fs');\n"
                "}\n"
                "function processPlayer() {\n"
                "  addPlayerEffect('Flat', 'data/js/Flat.js');\n"
                "  addPlayerScene(undefined, 'flat', 'Flat', '0:00', '0:01');\n"
                "}\n");
    demo.effect("Flat", "this.run = function() {\n"
                        "  activateShaderProgram('flat');\n"
                        "  glRectf(-1, -1, 1, 1);\n"
                        "  disableShaderProgram();\n"
                        "};\n");
    demo.write("data/shaders/flat.fs", fragment);
}

// The body has to declare float x, since main ends by writing vec4(x) to gl_FragColor.
std::string fragment(const std::string &body) { return "void main() {\n" + body + "\ngl_FragColor = vec4(x);\n}\n"; }

struct HostileShader {
    const char *name;
    std::string text;
    const char *log;  // what the error's log says
};

TEST(ShaderSafetyEndToEnd, ShadersTheDriverCannotTakeAreRefusedAndTheDemoPlaysOn) {
    // Each A(i) is A(i-1) * A(i-1), so A30 expands to 2^30 copies of x while the text stays small.
    std::string doubling = "#define A0 x\n";
    for (int i = 1; i <= 30; i++) {
        doubling += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " * A" + std::to_string(i - 1) + "\n";
    }
    // The first case's 92000 copies of " + 1.0" make 552000 bytes, more than the 262144 that are
    // read, and its expected log is empty. The second case's 25000 "+1.0" make 100000 bytes, under
    // that size, but about 50000 tokens.
    const HostileShader cases[] = {
        // Mesa overflows its stack on it; it is larger than any shader file that is read.
        {"550 KB expression chain", fragment("float x = 1.0" + repeat(" + 1.0", 92000) + ";"), ""},
        {"100 KB expression chain", fragment("float x = 1.0" + repeat("+1.0", 25000) + ";"),
         "refused before the driver saw it: it has an expression longer than 4096 tokens (macros included)"},
        // Mesa's preprocessor would ask for more than 8 GB.
        {"doubling #define", doubling + fragment("float x = 0.5; x = A30;"),
         "refused before the driver saw it: it expands to more than 16384 tokens (macros included)"},
    };
    for (const HostileShader &hostile : cases) {
        SCOPED_TRACE(hostile.name);
        DemoFolder demo;
        writeShaderDemo(demo, hostile.text);
        DemoResult result = runDemo(demo.path(), ARGUMENTS, 60);
        // Only the first 2000 characters are shown on failure, since the log can be long.
        EXPECT_EQ(result.exitStatus, 0) << result.output.substr(0, 2000);
        // The log text must be followed by a newline, so an empty log matches "log: " at the end
        // of a line.
        EXPECT_NE(result.output.find(std::string("ERROR: ERROR! Failed to compile shader "
                                                 "'flatFragment/data/shaders/flat.fs', log: ") +
                                     hostile.log + "\n"),
                  std::string::npos)
            << result.output.substr(0, 2000);
    }
}

TEST(ShaderSafetyEndToEnd, TooLargeShaderFileIsNamedWithItsSize) {
    DemoFolder demo;
    // The expected message uses text.size(), the exact byte count including the main wrapper, not
    // just the 552000 bytes of the chain.
    std::string text = fragment("float x = 1.0" + repeat(" + 1.0", 92000) + ";");
    writeShaderDemo(demo, text);
    DemoResult result = runDemo(demo.path(), {"--noMenu", "--muteSound", "--resolution", "320x180", "--verbose"}, 60);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.output.find("ERROR: 'data/shaders/flat.fs' has " + std::to_string(text.size()) +
                                 " bytes, more than the 262144 that are read!"),
              std::string::npos)
        << result.output.substr(0, 2000);
}

TEST(ShaderSafetyEndToEnd, ClientArraysAScriptLeavesEnabledDoNotReachTheEngineDrawing) {
    // Both scenes span the whole second and Leaver is registered first, so in each frame its
    // arrays are left enabled before Model draws.
    DemoFolder demo("0:01", "addPlayerEffect('Leaver', 'data/js/Leaver.js');"
                            "addPlayerEffect('Model', 'data/js/Model.js');"
                            "addPlayerScene(undefined, 'leaver', 'Leaver', '0:00', '0:01');"
                            "addPlayerScene(undefined, 'model', 'Model', '0:00', '0:01');");
    // Enabled with nothing to point at, and pointed past a small array.
    demo.effect("Leaver", "this.run = function() {\n"
                          "  glEnableClientState(GL_COLOR_ARRAY);\n"
                          "  glColorPointer(4, GL_FLOAT, 256, new Float32Array(4));\n"
                          "  glEnableClientState(GL_EDGE_FLAG_ARRAY);\n"
                          "  glEnableClientState(GL_INDEX_ARRAY);\n"
                          "};\n");
    // loadObject runs in init, so the model is loaded once and then drawn each frame through its
    // ptr.
    demo.effect("Model", "this.init = function() { this.model = loadObject('data/models/sculpture.3ds'); };\n"
                         "this.run = function() {\n"
                         "  displayObject(this.model.ptr, 'Camera01', 0, 1);\n"
                         "  debugPrint('model drawn');\n"
                         "};\n");
    // The model file is copied from the source tree's data into the temporary folder.
    demo.write("data/models/sculpture.3ds", readWholeFile(std::string(VELMORA_SOURCE_DIR) + "/data/models/sculpture.3ds"));
    DemoResult result = runDemo(demo.path(), {"--noMenu", "--muteSound", "--resolution", "320x180", "--verbose"}, 60);
    EXPECT_EQ(result.exitStatus, 0) << result.output.substr(0, 2000);
    EXPECT_NE(result.output.find("model drawn"), std::string::npos) << result.output.substr(0, 2000);
    // Any "OpenGL Error" line in the log fails the test.
    EXPECT_EQ(result.output.find("OpenGL Error"), std::string::npos) << result.output.substr(0, 2000);
}

}  // namespace
