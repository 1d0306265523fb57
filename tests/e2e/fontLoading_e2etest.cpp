#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// Text measured in an effect's init, while the demo loads: the sizes are those measured in run.

static const std::vector<std::string> arguments = {"--noMenu", "--verbose", "--muteSound", "--resolution", "640x360"};

// A demo whose effect measures two letters, a newline and one more at size (2, 1.5) in init and
// on its first frame.
static std::string measuringDemo(const std::string &length) {
    std::string path = makeTempDir();
    writeFile(path + "/data/js/engine.js",
              "function processDemoScript() { setPlaylistLength('" + length +
                  "'); }\n"
                  "function processPlayer() {\n"
                  "  addPlayerEffect('Title', 'data/js/title.js');\n"
                  "  addPlayerScene(undefined, 'title', 'Title', '0:00', '#99:00');\n"
                  "}\n");
    writeFile(path + "/data/js/title.js",
              "function measure(when) {\n"
              "  setTextDefaults(); setTextSize(2, 1.5); setDrawTextString('ab\\nc');\n"
              "  debugPrint(when + ' ' + getTextStringWidth() + 'x' + getTextStringHeight());\n"
              "}\n"
              "function Title() {\n"
              "  this.init = function() { measure('init'); };\n"
              "  this.run = function() { if (!this.seen) { this.seen = true; measure('run'); } };\n"
              "}\n");
    return path;
}

// The built-in cell is 9 x 13; a 100 x 130 font picture has cells of 10 x 13.
TEST(FontLoadingEndToEnd, TextMeasuredInInitHasTheSizeOfRun) {
    REQUIRE_DISPLAY();
    struct Case {
        bool fontPicture;
        const char *size;
    } cases[] = {{false, "36x39"}, {true, "40x39"}};
    for (const Case &c : cases) {
        std::string demo = measuringDemo("0:01");
        if (c.fontPicture) {
            RgbImage picture;
            picture.width = 100;
            picture.height = 130;
            picture.pixels.assign(100 * 130 * 3, 255);
            ASSERT_TRUE(writePng(demo + "/data/font.png", picture));
        }
        DemoResult result = runDemo(demo, arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_NE(result.output.find(std::string("\ninit ") + c.size + "\n"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(std::string("\nrun ") + c.size + "\n"), std::string::npos) << result.output;
    }
}

// Every start of the player measures its init with the font it draws with: a shallow refresh
// keeps the glyphs (a font picture saved meanwhile is not read yet), a deep one reads it.
TEST(FontLoadingEndToEnd, RefreshesMeasureInitWithTheFontTheyDrawWith) {
    REQUIRE_DISPLAY();
    std::vector<std::string> toolArguments = arguments;
    toolArguments.push_back("--tool");
    std::string demo = measuringDemo("N/A");
    DemoProcess process(demo, toolArguments);
    ASSERT_TRUE(process.waitForOutput("\nrun 36x39")) << process.output();
    RgbImage picture;
    picture.width = 100;
    picture.height = 130;
    picture.pixels.assign(100 * 130 * 3, 255);
    ASSERT_TRUE(writePng(demo + "/data/font.png", picture));
    ASSERT_TRUE(process.sendKeys("ctrl+5"));
    ASSERT_TRUE(process.waitUntil([](const std::string &out) { return countOccurrences(out, "\ninit 36x39") == 2; }))
        << process.output();
    ASSERT_TRUE(process.sendKeys("shift+ctrl+5"));
    ASSERT_TRUE(process.waitForOutput("\ninit 40x39")) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    DemoResult result = process.finish();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.output.find("\ninit 0x0"), std::string::npos) << result.output;
}
