#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// Bitmap text in the real program: a demo that writes text every frame in 2D and 3D.

static const std::vector<std::string> arguments = {"--noMenu", "--verbose", "--muteSound", "--resolution", "640x360"};

// A demo of the length whose one effect writes a title with bytes above 127 and reports its
// width on its first frame.
static std::string textDemo(const std::string &length) {
    DemoFolder demo(length,
                    "addPlayerEffect('Title', 'data/js/Title.js');"
                    "addPlayerScene(undefined, 'title', 'Title', '0:00', '#99:00');");
    demo.effect("Title",
                "  this.run = function() {\n"
                "    setTextDefaults(); setTextSize(2, 2); alignTextCenter(1);\n"
                "    setDrawTextString('Velmora \\u00e9\\nline two');\n"
                "    if (!this.seen) { this.seen = true; debugPrint('title width ' + getTextStringWidth()); }\n"
                "    drawText2d();\n"
                "    setTextRotation(0, 30, 0); setTextPosition(0, 0, -5); drawText3d();\n"
                "  };");
    return demo.path();
}

TEST(FontEndToEnd, TextIsMeasuredAndDrawnWithoutWarnings) {
    REQUIRE_DISPLAY();
    DemoResult result = runDemo(textDemo("0:01"), arguments);
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // "Velmora é" is ten bytes: é counts as two spaces. Nine pixels each, twice the size.
    EXPECT_NE(result.output.find("title width 180\n"), std::string::npos) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Initializing default 9x13 font"), 1) << result.output;
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}

// Waits until the text has appeared the number of times; false on timeout.
static bool waitForCount(DemoProcess &process, const std::string &text, int count) {
    for (int attempt = 0; attempt < 100; attempt++) {
        if (countOccurrences(process.output(), text) >= count) {
            return true;
        }
        process.waitForOutput("never printed", 0.1);
    }
    return false;
}

TEST(FontEndToEnd, ShallowRefreshesKeepOneSetOfGlyphs) {
    REQUIRE_DISPLAY();
    std::vector<std::string> toolArguments = arguments;
    toolArguments.push_back("--tool");
    DemoProcess process(textDemo("N/A"), toolArguments);
    ASSERT_TRUE(process.waitForOutput("title width 180")) << process.output();
    const int shallow = 10;
    for (int refresh = 1; refresh <= shallow; refresh++) {
        ASSERT_TRUE(process.sendKeys("ctrl+5"));
        ASSERT_TRUE(waitForCount(process, "Doing shallow refresh", refresh)) << process.output();
        ASSERT_TRUE(waitForCount(process, "Initializing default 9x13 font", refresh + 1)) << process.output();
    }
    ASSERT_TRUE(process.sendKeys("shift+ctrl+5"));
    ASSERT_TRUE(process.waitForOutput("Doing deep refresh")) << process.output();
    ASSERT_TRUE(waitForCount(process, "Initializing default 9x13 font", shallow + 2)) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    // One set of glyph textures is freed at the deep refresh and one at the end, a line for each
    // set: the shallow refreshes made no more.
    EXPECT_EQ(countOccurrences(result.output, "Cleaning the font's 95 characters"), 2) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "Cleaning 'Font character '"), 0) << result.output;
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
}
