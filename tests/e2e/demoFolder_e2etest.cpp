#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// The demo folder given on the command line: played from anywhere, refused with one line when it
// is not a demo, and what the user names (captures, screenshots) kept where the program started.
namespace {

const std::vector<std::string> quietRun = {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"};

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The folder's last component, for naming it relative to a sibling folder.
std::string nameOf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// Half a second of an effect that says which demo it is and reads a shader and a text file by
// their data paths; a second effect's file does not parse, which the log names by its path.
void writeNamedDemo(const DemoFolder &demo, const std::string &name) {
    demo.engine("0:00.5",
                "addShaderProgram('tint');\n"
                "addShaderToProgramByName('tint', 'tintFragment', 'data/shaders/tint.fs');\n"
                "addPlayerEffect('Says', 'data/js/Says.js');\n"
                "addPlayerEffect('Broken', 'data/js/broken.js');\n"
                "addPlayerScene(undefined, 'says', 'Says', '0:00', '0:00.5');\n"
                "addPlayerScene(undefined, 'broken', 'Broken', '0:00', '0:00.5');\n");
    demo.effect("Says",
                "this.init = function() { debugPrint('playing ' + readFile('name.txt')); };\n"
                "this.run = function() {};");
    demo.write("data/name.txt", name);
    demo.write("data/shaders/tint.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    demo.write("data/js/broken.js", "function Broken() {\n  this.run = function() {\n}\n");
}

TEST(DemoFolderE2eTest, FolderGivenIsPlayedWhateverTheWorkingDirectoryHolds) {
    REQUIRE_DISPLAY();
    DemoFolder here, there;
    writeNamedDemo(here, "the working directory's demo");
    writeNamedDemo(there, "the demo given");
    // Relative to the working directory.
    std::string argument = "../" + nameOf(there.path());
    std::vector<std::string> arguments = quietRun;
    arguments.insert(arguments.begin(), argument);
    DemoResult result = runDemo(here.path(), arguments);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("\nDemo folder: '" + argument + "'\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("\nplaying the demo given\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("working directory's demo"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Shader 'tintFragment'"), std::string::npos) << result.output;
    // The log (and the error panel, which shows its error lines) names files as the scripts do.
    EXPECT_NE(result.output.find("\nERROR: Error in 'data/js/broken.js': SyntaxError"), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(there.path()), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("WARNING: Couldn't find file"), std::string::npos) << result.output;
}

TEST(DemoFolderE2eTest, FolderThatIsNoDemoIsRefusedWithOneLine) {
    DemoFolder empty;
    mkdir((empty.path() + "/data").c_str(), 0755);
    const struct {
        std::vector<std::string> arguments;
        std::string output;
    } cases[] = {
        {{"nowhere"}, "ERROR: Demo folder 'nowhere' does not exist\n"},
        {{"--noMenu", "data"}, "ERROR: Demo folder 'data' holds no data/js/engine.js\n"},
        {{"."}, "ERROR: Demo folder '.' holds no data/js/engine.js\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        DemoResult result = runDemo(empty.path(), c.arguments);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.output, c.output);
    }
}

// Captures and screenshots named relative go where the program was started, not into the demo.
TEST(DemoFolderE2eTest, CaptureAndScreenshotsGoBelowTheWorkingDirectory) {
    REQUIRE_DISPLAY();
    DemoFolder demo("0:30",
                    "addPlayerEffect('Still', 'data/js/Still.js');\n"
                    "addPlayerScene(undefined, 'still', 'Still', '0:00', '0:30');\n");
    demo.effect("Still", "this.run = function() {};");
    std::string start = makeTempDir();

    DemoResult captured = runDemo(start,
                                  {demo.path(), "--capture", "frames", "--captureLength", "0:00.2", "--captureFps",
                                   "10", "--resolution", "320x180"});
    EXPECT_EQ(captured.exitStatus, 0) << captured.output;
    EXPECT_TRUE(exists(start + "/frames/frame_000001.png")) << captured.output;
    EXPECT_FALSE(exists(demo.path() + "/frames"));

    DemoProcess program(start, {demo.path(), "--tool", "--noMenu", "--muteSound", "--resolution", "320x180"});
    ASSERT_TRUE(program.waitForOutput("Demo started.")) << program.output();
    ASSERT_TRUE(program.sendKeys("F12"));
    ASSERT_TRUE(program.waitForOutput(".png\n")) << program.output();
    ASSERT_TRUE(program.sendKeys("Escape"));
    DemoResult result = program.finish();
    EXPECT_EQ(result.exitStatus, 0);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(result.output, match, std::regex("Screenshot written: ([^\n]*)\n")))
        << result.output;
    EXPECT_EQ(match[1].str().rfind(start + "/screenshots/velmora-", 0), 0u) << match[1].str();
    EXPECT_TRUE(exists(match[1].str()));
    EXPECT_FALSE(exists(demo.path() + "/screenshots"));
}

}  // namespace
