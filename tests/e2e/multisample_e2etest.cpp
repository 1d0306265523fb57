#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// Edges smoothed by the window's samples: a white triangle on black, captured as one 320x240
// frame, read along its slanted edge. Samples give the edge pixels levels between black and
// white; without samples every pixel is one or the other.

namespace {

// engineScript: the processDemoScript body besides the length.
std::string writeTriangleDemo(const std::string &engineScript) {
    std::string demo = makeTempDir();
    writeFile(demo + "/data/js/engine.js",
              "function processDemoScript() {\nsetPlaylistLength(\"0:02\");\nsetWindowScreenAreaAspectRatio(4, 3);\n" +
                  engineScript +
                  "\n}\nfunction processPlayer() {\n"
                  "addPlayerEffect(\"Edge\", \"data/js/effects/edge.js\");\n"
                  "addPlayerScene(undefined, \"edge\", \"Edge\", \"0:00\", \"#0:02\");\n}\n");
    writeFile(demo + "/data/js/effects/edge.js",
              "function Edge() {\n"
              "    this.run = function() {\n"
              "        perspective2dBegin(320, 240);\n"
              "        glColor3f(1, 1, 1);\n"
              "        glBegin(GL_TRIANGLES);\n"
              "        glVertex2f(20, 20); glVertex2f(300, 20); glVertex2f(20, 217);\n"
              "        glEnd();\n"
              "        perspective2dEnd();\n"
              "    };\n"
              "}\n");
    return demo;
}

struct EdgeLevels {
    int between = 0;  // pixels neither black nor white along the edge
    int read = 0;
};

// Reads a band of pixels across the slanted edge on every row it crosses.
EdgeLevels edgeLevels(const RgbImage &frame) {
    EdgeLevels levels;
    for (int row = 40; row < 200; row++) {
        // The edge from (300, 20) to (20, 217), in rows counted from the top.
        int fromBottom = frame.height - 1 - row;
        int edgeX = static_cast<int>(300 - (fromBottom - 20) * 280.0 / 197.0);
        for (int x = edgeX - 3; x <= edgeX + 3; x++) {
            int green = frame.at(x, row)[1];
            levels.read++;
            if (green > 8 && green < 247) {
                levels.between++;
            }
        }
    }
    return levels;
}

struct MultisampleCase {
    const char *name;
    std::string engineScript;
    std::vector<std::string> arguments;
    bool sampled;
    std::vector<std::string> logLines;  // the run logs one of these; none to look for when empty
};

class MultisampleTest : public ::testing::TestWithParam<MultisampleCase> {};

TEST_P(MultisampleTest, EdgeHasIntermediateLevelsOnlyWithSamples) {
    REQUIRE_DISPLAY();
    const MultisampleCase &c = GetParam();
    std::string demo = writeTriangleDemo(c.engineScript);
    std::vector<std::string> arguments = {"--verbose", "--resolution",    "320x240",
                                          "--capture", "frames",          "--captureFps",
                                          "1",         "--captureLength", "0:01"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    DemoResult result = runDemo(demo, arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    bool logged = c.logLines.empty();
    for (const std::string &line : c.logLines) {
        logged = logged || result.output.find(line) != std::string::npos;
    }
    EXPECT_TRUE(logged) << result.output;
    if (!c.sampled) {
        EXPECT_EQ(result.output.find("Multisampling"), std::string::npos) << result.output;
    }
    RgbImage frame;
    ASSERT_TRUE(readPng(demo + "/frames/frame_000000.png", frame)) << result.output;
    EdgeLevels levels = edgeLevels(frame);
    if (c.sampled) {
        // Nearly every row the edge crosses has a pixel it partly covers.
        EXPECT_GT(levels.between, 120) << "of " << levels.read;
    } else {
        EXPECT_EQ(levels.between, 0) << "of " << levels.read;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Samples, MultisampleTest,
    ::testing::Values(
        MultisampleCase{"None", "", {}, false, {}},
        MultisampleCase{"FourFromTheCommandLine",
                        "",
                        {"--multisample", "4"},
                        true,
                        {"INFO: Multisampling: 4 samples per pixel"}},
        MultisampleCase{"FourAskedForByTheDemo",
                        "setWindowMultisample(4);",
                        {},
                        true,
                        {"INFO: Multisampling: 4 samples per pixel"}},
        MultisampleCase{"CommandLineOverridesTheDemo", "setWindowMultisample(4);", {"--multisample", "0"}, false, {}},
        // A driver without 8 samples falls back to fewer rather than failing.
        MultisampleCase{"EightOrAFallback",
                        "",
                        {"--multisample", "8"},
                        true,
                        {"WARNING: Multisampling with 8 samples refused by the driver, trying 4",
                         "INFO: Multisampling: 8 samples"}}),
    [](const ::testing::TestParamInfo<MultisampleCase> &info) { return info.param.name; });

TEST(MultisampleSwitchTest, RefusesOtherCounts) {
    std::string demo = writeTriangleDemo("");
    DemoResult result = runDemo(demo, {"--multisample", "3"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.output.find("ERROR: Multisample option '3' is not 0, 2, 4 or 8"), std::string::npos)
        << result.output;
}

}  // namespace
