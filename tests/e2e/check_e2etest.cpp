/*
 * End-to-end tests of --check, each run from the parent of a temporary demo folder, so every
 * reported path must start with the folder's name. writeBrokenDemo sets up a script syntax error,
 * an unreadable effect file and a shader compile error next to a good effect and a good shader.
 * The tests compare the error lines, the closing 'Checked' summary and the exit status, with and
 * without a display.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// "--check": every script and shader error of a demo as file:line:column lines, named from where
// the program was started, and the exit status that CI reads.
namespace {

// The folder's last component, for naming it from its parent.
std::string nameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }
// Everything before the last '/'; with nameOf it splits '/tmp/a/demo' into '/tmp/a' and 'demo'.
std::string parentOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

// Runs --check with the parent as working directory and the bare folder name as argument; entries
// such as DISPLAY= reach the child's environment.
DemoResult checkFromParent(const DemoFolder &demo, const std::vector<std::string> &environment = {}) {
    return runDemo(parentOf(demo.path()), {"--check", nameOf(demo.path())}, 30, environment);
}

// One error of each kind the demo's files can hold, beside a good effect and a good shader.
void writeBrokenDemo(const DemoFolder &demo) {
    // Only the Fine scene is scheduled. Broken, Gone and Pass are registered without scenes, yet
    // the test still expects errors from their files.
    demo.engine("0:01",
                "addShaderProgram('good');\n"
                "addShaderToProgramByName('good', 'goodFragment', 'data/shaders/good.fs');\n"
                "addPlayerEffect('Fine', 'data/js/Fine.js');\n"
                "addPlayerEffect('Broken', 'data/js/broken.js');\n"
                "addPlayerEffect('Gone', 'data/js/gone.js');\n"
                "addPlayerEffect('Pass', 'data/shaders/bad.fs');\n"
                "addPlayerScene(undefined, 'fine', 'Fine', '0:00', '0:01');\n");
    demo.effect("Fine", "this.run = function() {};");
    demo.write("data/js/broken.js", "function Broken() {\n  this.run = function() {\n    var s = `t`;\n  };\n}\n");
    demo.write("data/shaders/good.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    demo.write("data/shaders/bad.fs", "void main() {\n    gl_FragColor = vec4(1.0);\n    nothing = 1.0;\n}\n");
}

TEST(CheckE2eTest, EveryErrorOfADemoIsALineWithItsPlaceAndTheStatusIsOne) {
    REQUIRE_DISPLAY();
    DemoFolder demo;
    writeBrokenDemo(demo);
    const std::string name = nameOf(demo.path());
    DemoResult result = checkFromParent(demo);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    // broken.js's error line is followed by the offending source line; the summary is matched only
    // up to the colon, before its error count.
    const std::vector<std::string> expected = {
        name + "/data/js/broken.js:3:13: SyntaxError: invalid token\n        var s = `t`;\n",
        name + "/data/js/gone.js:1:1: effect 'Gone': its file cannot be read\n",
        "Checked 4 scripts and 2 shaders: ",
    };
    for (const std::string &line : expected) {
        EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n---\n" << result.output;
    }
    // The column is the driver's.
    EXPECT_TRUE(std::regex_search(result.output, std::regex("\n" + name + "/data/shaders/bad.fs:3:[0-9]+: error: "
                                                            "`nothing' undeclared\n")))
        << result.output;
    // Good files must yield no file:line lines.
    EXPECT_EQ(result.output.find("good.fs:"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Fine.js:"), std::string::npos) << result.output;
    // Checked, not played: no effect was initialised.
    EXPECT_EQ(result.output.find("Demo started."), std::string::npos) << result.output;
}

TEST(CheckE2eTest, ASyntaxErrorInTheMainScriptIsNamed) {
    DemoFolder demo;
    demo.engine("function processDemoScript() {\n  let length = '0:01';\n}\n");
    DemoResult result = checkFromParent(demo);
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find(nameOf(demo.path()) +
                                 "/data/js/engine.js:2:7: SyntaxError: unterminated statement\n"
                                 "      let length = '0:01';\n"
                                 "          ^\n"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("Checked 1 script and 0 shaders: 1 error\n"), std::string::npos) << result.output;
}

TEST(CheckE2eTest, ACleanDemoPassesWithStatusZero) {
    REQUIRE_DISPLAY();
    DemoFolder demo("0:01",
                    "addShaderProgram('good');\n"
                    "addShaderToProgramByName('good', 'goodFragment', 'data/shaders/good.fs');\n"
                    "addPlayerEffect('Fine', 'data/js/Fine.js');\n"
                    "addPlayerScene(undefined, 'fine', 'Fine', '0:00', '0:01');\n");
    demo.effect("Fine", "this.run = function() {};");
    demo.write("data/shaders/good.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    DemoResult result = checkFromParent(demo);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // Counts take the singular for one ('1 shader') and the plural otherwise, including '0
    // errors'.
    EXPECT_NE(result.output.find("Checked 2 scripts and 1 shader: 0 errors\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

// Without a display the scripts are still checked, and the output says the shaders were not.
TEST(CheckE2eTest, WithoutADisplayTheShadersAreNotCompiled) {
    DemoFolder demo;
    writeBrokenDemo(demo);
    // DISPLAY is set to empty, so no window can be opened; the script errors alone still give
    // status 1.
    DemoResult result = checkFromParent(demo, {"DISPLAY="});
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_NE(result.output.find("/data/js/broken.js:3:13: SyntaxError: invalid token\n"), std::string::npos)
        << result.output;
    // The bad shader's error must be absent, since no shader was compiled.
    EXPECT_EQ(result.output.find("bad.fs:3:5"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Shaders were not compiled: no window could be opened (a display is needed)\n"),
              std::string::npos)
        << result.output;
}

}  // namespace
