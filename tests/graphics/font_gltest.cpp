#include <GL/gl.h>
#include <duktape.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/graphics.h"
#include "system/io/io.h"
#include "system/javascript/jsFont.h"
#include "system/ui/window/window.h"

// Bitmap text in a 1280x720 window whose screen dimensions and screen area are the whole
// window, so 2D text units are pixels. The working directory is an empty temporary folder, so
// data/font.png is absent unless a test writes one.
class FontTest : public ScreenAreaGlTest {
  protected:
    int windowWidth() const override { return 1280; }
    int windowHeight() const override { return 720; }
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        ASSERT_EQ(area.y, 0);
        ASSERT_TRUE(demo.enter());
        memoryDeinit();
        fontInit();
    }
    void TearDown() override {
        setTextDefaults();
        memoryDeinit();
        ScreenAreaGlTest::TearDown();
    }
    DemoFolder demo;
};

static bool builtInPixelSet(char character, int column, int row) {
    return column < 8 && (getFontBuiltInGlyph(character)[row] & (0x80 >> column)) != 0;
}

// Compares the 9x13 cell at (x, y) with the built-in glyph drawn in the colour.
static void expectBuiltInCell(char character, int x, int y, int r, int g, int b) {
    for (int row = 0; row < FONT_BUILT_IN_HEIGHT; row++) {
        for (int column = 0; column < FONT_BUILT_IN_WIDTH; column++) {
            Pixel pixel = readPixel(x + column, y + row);
            bool set = builtInPixelSet(character, column, row);
            EXPECT_TRUE(set ? pixelNear(pixel, r, g, b) : pixelNear(pixel, 0, 0, 0))
                << "'" << character << "' column " << column << " row " << row << ": " << pixel;
        }
    }
}

TEST_F(FontTest, BuiltInTextLandsOnTheAnchorPixelForPixel) {
    setTextPosition(100, 200, 0);
    setDrawTextString("A!");
    drawText2d();
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
    expectBuiltInCell('!', 109, 200, 255, 255, 255);
    for (int x = 98; x <= 119; x++) {
        EXPECT_TRUE(pixelNear(readPixel(x, 199), 0, 0, 0)) << "below, x " << x;
        EXPECT_TRUE(pixelNear(readPixel(x, 213), 0, 0, 0)) << "above, x " << x;
    }
    EXPECT_TRUE(pixelNear(readPixel(99, 206), 0, 0, 0));
    EXPECT_TRUE(pixelNear(readPixel(118, 206), 0, 0, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontTest, WhiteGlyphsTakeTheCurrentColour) {
    glColor4f(1, 0, 0, 1);
    setTextPosition(300, 300, 0);
    setDrawTextString("A");
    drawText2d();
    glColor4f(1, 1, 1, 1);
    expectBuiltInCell('A', 300, 300, 255, 0, 0);
}

TEST_F(FontTest, DrawingRestoresTheStateItChanges) {
    GLdouble before[16], after[16];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(1, 2, 3);
    glGetDoublev(GL_MODELVIEW_MATRIX, before);
    setDrawTextString("Hi");
    drawText3d();
    glGetDoublev(GL_MODELVIEW_MATRIX, after);
    EXPECT_TRUE(std::equal(before, before + 16, after));
    drawText2d();
    EXPECT_EQ(getPerspective2dCount(), 0);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontTest, BuiltInGlyphsAreRegisteredTexturesOfOneCell) {
    std::set<unsigned int> ids;
    for (int code = FONT_FIRST_CHARACTER; code <= FONT_LAST_CHARACTER; code++) {
        const Texture *glyph = getFontGlyph(static_cast<char>(code));
        ASSERT_NE(glyph, nullptr) << code;
        char name[32];
        snprintf(name, sizeof(name), "Font character '%c'", code);
        EXPECT_STREQ(glyph->name, name);
        EXPECT_EQ(getTextureFromMemory(name), glyph);
        EXPECT_EQ(glyph->width, 9u);
        EXPECT_EQ(glyph->height, 13u);
        EXPECT_EQ(glyph->alpha, 1) << "the built-in font has 4 components";
        EXPECT_TRUE(glIsTexture(glyph->id));
        ids.insert(glyph->id);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(FONT_GLYPH_COUNT));
}

TEST_F(FontTest, InitLogsTheBuiltInFontAndResetsTheTextState) {
    setTextPosition(1, 2, 3);
    setTextSize(4, 5);
    alignTextCenter(1);
    setDrawTextString("stale");
    std::string log = logOf([&] { fontInit(); });
    EXPECT_TRUE(hasLogLine(log, "Initializing default 9x13 font")) << log;
    const TextState *text = getTextState();
    EXPECT_EQ(text->string, nullptr);
    EXPECT_EQ(text->position[0], 0.0);
    EXPECT_EQ(text->sizeX, 1.0);
    EXPECT_EQ(text->sizeY, 1.0);
    EXPECT_EQ(text->alignment, 0);
    EXPECT_EQ(getTextStringWidth(), 0);
}

struct MeasureCase {
    const char *name;
    const char *text;
    double sizeX, sizeY;
    int width, height;
};

class FontMeasureTest : public FontTest, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(FontMeasureTest, MeasuresLinesAndSize) {
    const MeasureCase &c = GetParam();
    setTextSize(c.sizeX, c.sizeY);
    setDrawTextString(c.text);
    EXPECT_EQ(getTextStringWidth(), c.width);
    EXPECT_EQ(getTextStringHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, FontMeasureTest,
    ::testing::Values(
        MeasureCase{"TwoLines", "ab\nc", 1, 1, 18, 26}, MeasureCase{"TwoLinesScaled", "ab\nc", 2, 1.5, 36, 39},
        MeasureCase{"TrailingNewline", "ab\n", 1, 1, 18, 13}, MeasureCase{"LoneNewline", "\n", 1, 1, 0, 0},
        MeasureCase{"NewlinesOnly", "\n\n\n", 1, 1, 0, 0}, MeasureCase{"Empty", "", 1, 1, 0, 0},
        MeasureCase{"LongestLineCounts", "a\nbcd\nef", 1, 1, 27, 39},
        MeasureCase{"EmptyLineInside", "ab\n\nc", 1, 1, 18, 39},
        MeasureCase{"ScaleTruncatesTowardZero", "abc", 0.33, 0.5, 8, 6},
        MeasureCase{"NegativeScaleTruncatesTowardZero", "abc", -0.33, 1, -8, 13},
        // Bytes without a glyph measure as spaces: é is two bytes, the tab and DEL one each.
        MeasureCase{"Utf8BytesAsSpaces", "h\xC3\xA9llo", 1, 1, 54, 13},
        MeasureCase{"ControlBytesAsSpaces", "\t\x7F\x01", 1, 1, 27, 13},
        // Sizes from scripts are unchecked: NaN gives 0, huge values stop at the int range.
        MeasureCase{"NanSize", "ab", NAN, NAN, 0, 0}, MeasureCase{"HugeSize", "ab", 1e300, -1e300, INT_MAX, INT_MIN}),
    [](const ::testing::TestParamInfo<MeasureCase> &info) { return info.param.name; });

TEST_F(FontTest, MeasuringBeforeAnyFontGivesNothing) {
    memoryDeinit();
    // The cell size of the last font stays, so layout in an effect's init keeps working.
    setDrawTextString("ab");
    EXPECT_EQ(getTextStringWidth(), 18);
    EXPECT_EQ(getFontGlyph('a'), nullptr);
}

// Window coordinates of every polygon vertex the draw produces, through feedback mode.
struct Bounds {
    double minX, maxX, minY, maxY;
};

static std::vector<std::pair<double, double>> feedbackVertices(const std::function<void()> &draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    GLint count = glRenderMode(GL_RENDER);
    std::vector<std::pair<double, double>> vertices;
    for (GLint i = 0; i < count;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            GLint n = static_cast<GLint>(buffer[i++]);
            for (GLint v = 0; v < n; v++, i += 2) {
                vertices.push_back({buffer[i], buffer[i + 1]});
            }
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 4;
        } else {
            i += 2;
        }
    }
    return vertices;
}

static Bounds boundsOf(const std::vector<std::pair<double, double>> &vertices) {
    Bounds bounds = {1e9, -1e9, 1e9, -1e9};
    for (const auto &vertex : vertices) {
        bounds.minX = std::min(bounds.minX, vertex.first);
        bounds.maxX = std::max(bounds.maxX, vertex.first);
        bounds.minY = std::min(bounds.minY, vertex.second);
        bounds.maxY = std::max(bounds.maxY, vertex.second);
    }
    return bounds;
}

struct PlacementCase {
    const char *name;
    const char *text;
    bool is2d;
    int alignment;
    double position[3];
    double pivot[3];
    double rotation[3];
    double sizeX, sizeY;
    Bounds expected;  // window pixels
};

class FontPlacementTest : public FontTest, public ::testing::WithParamInterface<PlacementCase> {};

// 3D cases draw in an orthographic space of 100 pixels per unit.
TEST_P(FontPlacementTest, QuadsCoverTheExpectedArea) {
    const PlacementCase &c = GetParam();
    setTextPosition(c.position[0], c.position[1], c.position[2]);
    setTextPivot(c.pivot[0], c.pivot[1], c.pivot[2]);
    setTextRotation(c.rotation[0], c.rotation[1], c.rotation[2]);
    setTextSize(c.sizeX, c.sizeY);
    alignTextCenter(c.alignment);
    setDrawTextString(c.text);
    glViewport(0, 0, 1280, 720);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 12.8, 0, 7.2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    auto vertices = feedbackVertices([&] { c.is2d ? drawText2d() : drawText3d(); });
    ASSERT_FALSE(vertices.empty());
    Bounds bounds = boundsOf(vertices);
    EXPECT_NEAR(bounds.minX, c.expected.minX, 1e-3);
    EXPECT_NEAR(bounds.maxX, c.expected.maxX, 1e-3);
    EXPECT_NEAR(bounds.minY, c.expected.minY, 1e-3);
    EXPECT_NEAR(bounds.maxY, c.expected.maxY, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FontPlacementTest,
    ::testing::Values(
        PlacementCase{"AnchorIsTheLowerLeftCorner", "AB", true, 0, {10, 20, 0}, {}, {}, 1, 1, {10, 28, 20, 33}},
        PlacementCase{"SizeScalesEachGlyph", "AB", true, 0, {10, 20, 0}, {}, {}, 2, 3, {10, 46, 20, 59}},
        // 1280 / 2 - 18 / 2 = 631.
        PlacementCase{"CentredHorizontally", "AB", true, 2, {0, 0, 0}, {}, {}, 1, 1, {631, 649, 0, 13}},
        // 720 / 2 + 13 / 2 = 366.5: the first line's bottom.
        PlacementCase{"CentredVertically", "AB", true, 3, {0, 0, 0}, {}, {}, 1, 1, {0, 18, 366.5, 379.5}},
        PlacementCase{"CentredBothWaysPlusPosition", "AB", true, 1, {5, -6, 0}, {}, {}, 1, 1, {636, 654, 360.5, 373.5}},
        PlacementCase{"UnknownAlignmentActsAsNone", "AB", true, 7, {10, 20, 0}, {}, {}, 1, 1, {10, 28, 20, 33}},
        // Clockwise a quarter turn about the text's centre (104.5, 106.5).
        PlacementCase{"RotatesClockwiseAboutTheCentre",
                      "A",
                      true,
                      0,
                      {100, 100, 0},
                      {},
                      {0, 0, 90},
                      1,
                      1,
                      {98, 111, 102, 111}},
        // A pivot of half the extent turns the text about its anchor.
        PlacementCase{"PivotMovesTheTurningPoint",
                      "A",
                      true,
                      0,
                      {100, 100, 0},
                      {4.5, 6.5, 0},
                      {0, 0, 90},
                      1,
                      1,
                      {100, 113, 91, 100}},
        PlacementCase{"ThreeDimensionalGlyphIsOneUnit", "Hi", false, 0, {0, 0, 0}, {}, {}, 1, 1, {0, 200, 0, 100}},
        PlacementCase{"ThreeDimensionalAlignmentIsIgnored", "Hi", false, 1, {1, 2, 0}, {}, {}, 1, 1, {100, 300, 200, 300}},
        PlacementCase{"ThreeDimensionalTurnsAboutTheCentre",
                      "Hi",
                      false,
                      0,
                      {3, 3, 0},
                      {},
                      {0, 0, 90},
                      1,
                      1,
                      {350, 450, 250, 450}},
        PlacementCase{"ThreeDimensionalLinesGoDown",
                      "Hi\nH",
                      false,
                      0,
                      {3, 3, 0},
                      {},
                      {},
                      0.5,
                      0.5,
                      {300, 400, 250, 350}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return info.param.name; });

TEST_F(FontTest, LineStepsAreTruncatedTowardZero) {
    setTextPosition(0, 100, 0);
    setTextSize(1, 1.5);
    setDrawTextString("a\nb\nc");
    auto vertices = feedbackVertices([] { drawText2d(); });
    std::set<double> ys;
    for (const auto &vertex : vertices) {
        ys.insert(vertex.second);
    }
    // Lines of 19.5 pixels start 19 and 38 pixels below the first.
    EXPECT_EQ(ys, (std::set<double>{62, 81.5, 81, 100.5, 100, 119.5}));
}

TEST_F(FontTest, BytesAbove127DrawAsSpaces) {
    setTextPosition(40, 40, 0);
    // "h", the two bytes of é, then "!".
    setDrawTextString("h\xC3\xA9!");
    EXPECT_EQ(getTextStringWidth(), 36);
    drawText2d();
    expectBuiltInCell('h', 40, 40, 255, 255, 255);
    expectBuiltInCell(' ', 49, 40, 255, 255, 255);
    expectBuiltInCell(' ', 58, 40, 255, 255, 255);
    expectBuiltInCell('!', 67, 40, 255, 255, 255);

    std::string high;
    for (int code = 128; code <= 255; code++) {
        high += static_cast<char>(code);
        EXPECT_EQ(getFontGlyph(static_cast<char>(code)), getFontGlyph(' ')) << code;
    }
    setDrawTextString(high.c_str());
    EXPECT_EQ(getTextStringWidth(), 128 * 9);
    drawText2d();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontTest, NoStringDrawsNothing) {
    auto vertices = feedbackVertices([] {
        drawText2d();
        drawText3d();
    });
    EXPECT_TRUE(vertices.empty());
    setDrawTextString("A");
    setTextDefaults();
    vertices = feedbackVertices([] { drawText2d(); });
    EXPECT_TRUE(vertices.empty());
    EXPECT_EQ(getPerspective2dCount(), 0);
}

// Texture names are small integers: counting the live ones in a generous range finds leaks.
static int liveTextureCount() {
    int count = 0;
    for (GLuint id = 1; id < 20000; id++) {
        if (glIsTexture(id)) {
            count++;
        }
    }
    return count;
}

TEST_F(FontTest, RepeatedInitReusesTheGlyphTextures) {
    const Texture *glyphA = getFontGlyph('A');
    ASSERT_NE(glyphA, nullptr);
    unsigned int idA = glyphA->id;
    int before = liveTextureCount();
    for (int refresh = 0; refresh < 100; refresh++) {
        fontInit();
    }
    EXPECT_EQ(liveTextureCount(), before);
    EXPECT_EQ(getFontGlyph('A'), glyphA);
    EXPECT_EQ(getFontGlyph('A')->id, idA);
    setTextPosition(100, 200, 0);
    setDrawTextString("A");
    drawText2d();
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
}

TEST_F(FontTest, FreedGlyphsAreNeverBoundAndInitMakesThemAgain) {
    memoryDeinit();
    int live = liveTextureCount();
    setTextPosition(100, 200, 0);
    setDrawTextString("A");
    drawText2d();
    // A deleted name bound again would come back to life as a new texture.
    EXPECT_EQ(liveTextureCount(), live);
    EXPECT_TRUE(pixelNear(readPixel(100, 202), 0, 0, 0));
    fontInit();
    ASSERT_NE(getFontGlyph('A'), nullptr);
    setDrawTextString("A");
    setTextPosition(100, 200, 0);
    drawText2d();
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
}

// The script functions on a context of their own.
class FontScriptTest : public FontTest {
  protected:
    void SetUp() override {
        FontTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        ctx = duk_create_heap_default();
        ASSERT_NE(ctx, nullptr);
        for (int i = 0; i < textScriptFunctions.count; i++) {
            const JsFunction &function = textScriptFunctions.functions[i];
            duk_push_c_function(ctx, function.function, function.arity);
            duk_put_global_string(ctx, function.name);
        }
    }
    void TearDown() override {
        if (ctx != NULL) {
            duk_destroy_heap(ctx);
        }
        FontTest::TearDown();
    }
    std::string eval(const char *text) {
        if (duk_peval_string(ctx, text) != 0) {
            std::string error = std::string("error: ") + duk_safe_to_string(ctx, -1);
            duk_pop(ctx);
            return error;
        }
        std::string result = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        return result;
    }
    duk_context *ctx = NULL;
};

TEST_F(FontScriptTest, SettersStoreTheirArgumentsInOrder) {
    EXPECT_EQ(eval("setTextPosition(1, 2, 3); setTextPivot(4, 5, 6); setTextRotation(7, 8, 9);"
                   "setTextSize(2, 1.5); alignTextCenter(3.9);"),
              "undefined");
    const TextState *text = getTextState();
    EXPECT_EQ(text->position[0], 1.0);
    EXPECT_EQ(text->position[2], 3.0);
    EXPECT_EQ(text->pivot[0], 4.0);
    EXPECT_EQ(text->pivot[2], 6.0);
    EXPECT_EQ(text->rotation[0], 7.0);
    EXPECT_EQ(text->rotation[2], 9.0);
    EXPECT_EQ(text->sizeX, 2.0);
    EXPECT_EQ(text->sizeY, 1.5);
    EXPECT_EQ(text->alignment, 3);
    EXPECT_EQ(eval("setDrawTextString('ab\\nc'); [getTextStringWidth(), getTextStringHeight()].join()"), "36,39");
    EXPECT_EQ(eval("setTextDefaults(); getTextStringWidth()"), "0");
}

TEST_F(FontScriptTest, ScriptStringsArriveAsUtf8Bytes) {
    // é is two bytes in the engine's strings; each measures as a space.
    EXPECT_EQ(eval("setDrawTextString('h\\u00e9'); getTextStringWidth()"), "27");
    EXPECT_EQ(eval("setDrawTextString(); getTextStringWidth()"), "81");  // "undefined"
    EXPECT_EQ(eval("setDrawTextString('ab'); setTextSize(); getTextStringWidth()"), "0");
    EXPECT_EQ(eval("setTextDefaults(); setDrawTextString('A'); setTextPosition(100, 200, 0); drawText2d();"
                   " drawText3d();"),
              "undefined");
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
}

// Font pictures. Pixels are given top row first, as PNG files store them; bytes per pixel follow
// the format.
static void writeFontPicture(const std::string &directory, int width, int height, png_uint_32 format,
                             const std::vector<unsigned char> &pixels) {
    mkdir((directory + "/data").c_str(), 0755);
    png_image image;
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    std::string path = directory + "/data/font.png";
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, NULL), 0) << image.message;
}

// Every pixel of cell k tells its cell and its place in it: red k, green the column, blue the
// row counted from the cell's top, alpha opaque.
static std::vector<unsigned char> numberedCells(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    int cellWidth = width / 10, cellHeight = height / 10;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char *p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            int cell = (y / cellHeight) * 10 + x / cellWidth;
            p[0] = static_cast<unsigned char>(x < cellWidth * 10 && y < cellHeight * 10 ? cell : 255);
            p[1] = static_cast<unsigned char>(x % cellWidth);
            p[2] = static_cast<unsigned char>(y % cellHeight);
            p[3] = 255;
        }
    }
    return pixels;
}

// The glyph texture's pixels, bottom row first.
static std::vector<unsigned char> glyphPixels(const Texture *glyph) {
    std::vector<unsigned char> pixels(static_cast<size_t>(glyph->width) * glyph->height * 4);
    glBindTexture(GL_TEXTURE_2D, glyph->id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

static std::string fontInitLog() {
    std::string log = logOf([&] { fontInit(); });
    return log;
}

TEST_F(FontTest, FontPictureCellsBecomeUprightGlyphs) {
    // 104 x 133: ten cells of 10 x 13, the pixels beyond them unused.
    writeFontPicture(demo.path(), 104, 133, PNG_FORMAT_RGBA, numberedCells(104, 133));
    memoryDeinit();
    std::string log = fontInitLog();
    EXPECT_TRUE(hasLogLine(log, "Initializing custom font 'data/font.png'")) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    const char samples[] = {' ', '!', '+', 'A', 'z', '~'};
    for (char character : samples) {
        const Texture *glyph = getFontGlyph(character);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->width, 10u);
        EXPECT_EQ(glyph->height, 13u);
        EXPECT_EQ(glyph->alpha, 1);
        std::vector<unsigned char> pixels = glyphPixels(glyph);
        int cell = character - 32;
        for (int row = 0; row < 13; row++) {
            for (int column = 0; column < 10; column++) {
                const unsigned char *p = &pixels[(static_cast<size_t>(row) * 10 + column) * 4];
                // Glyph rows are stored bottom row first: the last one is the cell's top row.
                EXPECT_EQ(p[0], cell) << character << " row " << row << " column " << column;
                EXPECT_EQ(p[1], column) << character << " row " << row;
                EXPECT_EQ(p[2], 12 - row) << character << " row " << row << " column " << column;
            }
        }
    }
    setDrawTextString("ab\nc");
    EXPECT_EQ(getTextStringWidth(), 20);
    EXPECT_EQ(getTextStringHeight(), 26);
}

TEST_F(FontTest, FontPictureWithoutAlphaGivesOpaqueGlyphs) {
    std::vector<unsigned char> rgba = numberedCells(100, 130);
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);
    }
    writeFontPicture(demo.path(), 100, 130, PNG_FORMAT_RGB, rgb);
    memoryDeinit();
    fontInit();
    const Texture *glyph = getFontGlyph('A');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->alpha, 0);
    GLint alphaBits = -1;
    glBindTexture(GL_TEXTURE_2D, glyph->id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(alphaBits, 0);
}

struct SmallPictureCase {
    const char *name;
    int width, height;
    bool custom;
    unsigned int glyphWidth, glyphHeight;
};

class FontPictureSizeTest : public FontTest, public ::testing::WithParamInterface<SmallPictureCase> {};

TEST_P(FontPictureSizeTest, TooSmallPicturesFallBackToTheBuiltInFont) {
    const SmallPictureCase &c = GetParam();
    writeFontPicture(demo.path(), c.width, c.height, PNG_FORMAT_GA,
                     std::vector<unsigned char>(static_cast<size_t>(c.width) * c.height * 2, 200));
    memoryDeinit();
    std::string log = fontInitLog();
    const Texture *glyph = getFontGlyph('A');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width, c.glyphWidth);
    EXPECT_EQ(glyph->height, c.glyphHeight);
    if (c.custom) {
        EXPECT_NE(log.find("Initializing custom font 'data/font.png'"), std::string::npos) << log;
        EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    } else {
        // The picture is in the working directory, so its path stays as written.
        char warning[200];
        snprintf(warning, sizeof(warning),
                 "WARNING: Font picture 'data/font.png' (%dx%d) is too small for 10x10 characters, "
                 "using the default font\n",
                 c.width, c.height);
        EXPECT_NE(log.find(warning), std::string::npos) << log;
        EXPECT_NE(log.find("Initializing default 9x13 font"), std::string::npos) << log;
        setTextPosition(100, 200, 0);
        setDrawTextString("A");
        drawText2d();
        expectBuiltInCell('A', 100, 200, 255, 255, 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FontPictureSizeTest,
                         ::testing::Values(SmallPictureCase{"OnePixel", 1, 1, false, 9, 13},
                                           SmallPictureCase{"NarrowerThanTenCells", 9, 200, false, 9, 13},
                                           SmallPictureCase{"LowerThanTenCells", 200, 9, false, 9, 13},
                                           SmallPictureCase{"TenCellsOfOnePixel", 10, 10, true, 1, 1},
                                           SmallPictureCase{"CellsOfTwoByThree", 29, 39, true, 2, 3}),
                         [](const ::testing::TestParamInfo<SmallPictureCase> &info) { return info.param.name; });

TEST_F(FontTest, UndecodableFontPictureGivesTheBuiltInFont) {
    writeFile(demo.path() + "/data/font.png", "not a picture at all");
    memoryDeinit();
    std::string log = fontInitLog();
    EXPECT_NE(log.find("Initializing default 9x13 font"), std::string::npos) << log;
    ASSERT_NE(getFontGlyph('A'), nullptr);
    EXPECT_EQ(getFontGlyph('A')->width, 9u);
}

TEST_F(FontTest, MissingFontPictureIsNotReported) {
    memoryDeinit();
    std::string log = fontInitLog();
    EXPECT_EQ(log.find("font.png"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Initializing default 9x13 font"), std::string::npos) << log;
}

TEST_F(FontTest, RepeatedInitKeepsTheCustomGlyphsAndSaysSo) {
    writeFontPicture(demo.path(), 100, 130, PNG_FORMAT_RGBA, numberedCells(100, 130));
    memoryDeinit();
    fontInit();
    const Texture *glyph = getFontGlyph('A');
    int live = liveTextureCount();
    std::string log = fontInitLog();
    EXPECT_NE(log.find("Initializing custom font 'data/font.png'"), std::string::npos) << log;
    EXPECT_EQ(getFontGlyph('A'), glyph);
    EXPECT_EQ(liveTextureCount(), live);
    setDrawTextString("ab");
    EXPECT_EQ(getTextStringWidth(), 20);
}
