#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/testSupport.h"

// The harness on stand-in programs that end as the real one can, so each ending is certain.
namespace {

const char *const displayErrorLine =
    "ERROR: Cannot open the window: video initialization failed: No available video device\n";

// A program in its own folder that counts its starts and, from the start given on, prints
// "ran" and exits 0; before that it prints the lines and exits with the status.
std::string makeProgram(const std::string &dir, int succeedsAtStart, const std::string &lines, int status) {
    std::string path = dir + "/program.sh";
    writeFile(path,
              "#!/bin/sh\n"
              "starts=$(($(cat starts 2>/dev/null || echo 0) + 1))\n"
              "echo $starts > starts\n"
              "if [ $starts -ge " +
                  std::to_string(succeedsAtStart) +
                  " ]; then echo ran; exit 0; fi\n"
                  "printf '%s' '" +
                  lines + "'\nexit " + std::to_string(status) + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

struct HarnessCase {
    const char *name;
    int succeedsAtStart;  // 99: never
    std::string lines;
    int status;
    int expectedStarts;
    int expectedStatus;
    std::string expectedOutput;
};

void PrintTo(const HarnessCase &c, std::ostream *out) { *out << c.name; }

const HarnessCase harnessCases[] = {
    {"DisplayErrorTwiceThenRuns", 3, displayErrorLine, 1, 3, 0, "ran\n"},
    {"DisplayErrorAfterItsLocationLine", 2,
     std::string("[0:00.000] ../src/system/ui/window/windowSdl.cpp:windowInit():52: \n") + displayErrorLine, 1, 2, 0,
     "ran\n"},
    // A display that never answers still fails, after the third start.
    {"DisplayErrorEveryTime", 99, displayErrorLine, 1, DISPLAY_TRIES, 1, displayErrorLine},
    {"OtherErrorIsNotRetried", 2, "ERROR: Failed to create heap.\n", 1, 1, 1, "ERROR: Failed to create heap.\n"},
    {"DisplayErrorWithAnotherStatusIsNotRetried", 2, displayErrorLine, 2, 1, 2, displayErrorLine},
    {"ErrorAfterTheWindowOpenedIsNotRetried", 2, "Demo started.\nERROR: Assertion failed: x != NULL\n", 1, 1, 1,
     "Demo started.\nERROR: Assertion failed: x != NULL\n"},
};

class DemoRunTest : public ::testing::TestWithParam<HarnessCase> {};

TEST_P(DemoRunTest, StartsAgainOnlyAfterTheDisplayError) {
    const HarnessCase &c = GetParam();
    std::string dir = makeTempDir();
    DemoProcess process(dir, {}, {}, DISPLAY_TRIES, makeProgram(dir, c.succeedsAtStart, c.lines, c.status));
    DemoResult result = process.finish(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.starts, c.expectedStarts);
    EXPECT_EQ(readWholeFile(dir + "/starts"), std::to_string(c.expectedStarts) + "\n");
    EXPECT_EQ(result.exitStatus, c.expectedStatus);
    EXPECT_EQ(result.output, c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(Endings, DemoRunTest, ::testing::ValuesIn(harnessCases),
                         [](const ::testing::TestParamInfo<HarnessCase> &info) { return info.param.name; });

TEST(DemoRunOnce, DisplayErrorIsTheResult) {
    std::string dir = makeTempDir();
    DemoProcess process(dir, {}, {}, 1, makeProgram(dir, 2, displayErrorLine, 1));
    DemoResult result = process.finish(30);
    EXPECT_EQ(result.starts, 1);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, displayErrorLine);
}

// A test waiting for a line sees only the start that opened its window.
TEST(DemoRunWait, WaitingFollowsTheProgramIntoItsNextStart) {
    std::string dir = makeTempDir();
    DemoProcess process(dir, {}, {}, DISPLAY_TRIES, makeProgram(dir, 2, displayErrorLine, 1));
    EXPECT_TRUE(process.waitForOutput("ran", 30)) << process.output();
    DemoResult result = process.finish(30);
    EXPECT_EQ(result.starts, 2);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.output, "ran\n");
}

}  // namespace
