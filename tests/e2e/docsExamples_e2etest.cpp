#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/testSupport.h"

// Every example of the authors' guide (docs/examples/<topic>/) plays to its end without an
// error line, so the guide's code keeps working as the engine changes.

static const std::string EXAMPLES = std::string(VELMORA_SOURCE_DIR) + "/docs/examples";

static std::vector<std::string> exampleNames() {
    std::vector<std::string> names;
    DIR *dir = opendir(EXAMPLES.c_str());
    if (dir == NULL) {
        return names;
    }
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class DocsExampleTest : public ::testing::TestWithParam<std::string> {};

TEST_P(DocsExampleTest, PlaysToItsEndWithoutAnError) {
    REQUIRE_DISPLAY();
    // A copy, so nothing the run writes lands in the source tree.
    std::string dir = makeTempDir();
    ASSERT_EQ(system(("cp -r '" + EXAMPLES + "/" + GetParam() + "/.' '" + dir + "'").c_str()), 0);
    DemoResult result = runDemo(dir, {"--noMenu", "--verbose", "--muteSound", "--resolution", "320x180"}, 60);
    EXPECT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("System deinitialized successfully"), std::string::npos) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Examples, DocsExampleTest, ::testing::ValuesIn(exampleNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

TEST(DocsExamplesTest, ThereAreExamples) { EXPECT_GE(exampleNames().size(), 10u) << EXAMPLES; }
