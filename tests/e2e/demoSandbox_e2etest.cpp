/*
 * Builds a demo folder whose one effect, in its init, tries to read a user file by absolute path,
 * read the same file through a link inside the folder, read a file of its own and run a user
 * script. It then puts an entry with an odd name and a FIFO in the sync folder and runs the
 * program once. Each refused read must log its own ERROR line and give the script undefined, the
 * odd entries must log warnings, and the run must still end with status 0.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// A downloaded demo played by the real program, as a browser opens a page: it reads nothing of
// the user's, and a file in it that is no file (a FIFO) or names nothing (%00) does not stop it.
namespace {

// Every run here uses no menu, muted sound, a 320x180 window and verbose logging; the checks below
// search the logged lines.
const std::vector<std::string> quietRun = {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"};

TEST(DemoSandboxE2eTest, HostileDemoReadsNothingOutsideAndStillPlays) {
    REQUIRE_DISPLAY();
    DemoFolder demo;
    std::string user = makeTempDir();
    writeFile(user + "/secret.txt", "the user's secret");
    writeFile(user + "/steal.js", "debugPrint('stolen script ran');");
    demo.engine("0:00.5",
                "addPlayerEffect('Reads', 'data/js/Reads.js');\n"
                "addPlayerScene(undefined, 'reads', 'Reads', '0:00', '0:00.5');\n");
    demo.effect("Reads",
                "this.init = function() {\n"
                "  debugPrint('absolute: ' + readFile('" + user + "/secret.txt'));\n"
                "  debugPrint('link: ' + readFile('data/secret.txt'));\n"
                "  debugPrint('own: ' + readFile('data/own.txt'));\n"
                "  evalFile('" + user + "/steal.js');\n"
                "};\n"
                "this.run = function() {};");
    demo.write("data/own.txt", "the demo's own");
    // The link lies inside the folder but points at the user's secret, so a path must be judged by
    // where it resolves; the expected 'link: undefined' depends on that.
    ASSERT_EQ(symlink((user + "/secret.txt").c_str(), (demo.path() + "/data/secret.txt").c_str()), 0);
    demo.write("data/sync/%00.track", "0 1 step\n");
    // A FIFO opened for reading blocks until a writer appears, so reading this one would hang the
    // run; the test expects a warning instead, and no timeout.
    ASSERT_EQ(mkfifo((demo.path() + "/data/sync/pipe.track").c_str(), 0644), 0);

    DemoResult result = runDemo(demo.path(), quietRun);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    for (const std::string &line : std::vector<std::string>{
             "absolute: undefined",
             "link: undefined",
             "own: the demo's own",
             "ERROR: '" + user + "/secret.txt' lies outside the demo folder and is not read!",
             "ERROR: 'data/secret.txt' lies outside the demo folder and is not read!",
             "ERROR: '" + user + "/steal.js' lies outside the demo folder and is not read!",
             "WARNING: Sync folder 'data/sync': '%00.track' is not a track file name and is left alone",
             "WARNING: 'data/sync/pipe.track' is not a regular file and is not read!",
         }) {
        // Each line is searched with a newline on both sides, so it must stand as a whole log
        // line, not as part of a longer one.
        EXPECT_NE(result.output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << result.output;
    }
    EXPECT_EQ(result.output.find("the user's secret"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("stolen script ran"), std::string::npos) << result.output;
}

}  // namespace
