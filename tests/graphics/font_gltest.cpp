/*
 * Checks text drawing against pixels read back from an OpenGL window, covering three kinds of
 * font: the built-in 9x13 font, fonts cut from a data/font.png picture, and faces loaded through
 * FreeType. FontTest gives every test a fresh registry and a freshly initialised built-in font in
 * an empty folder. Picture and face tests build on it by writing files into that folder before
 * calling fontInit or loadFontFace. Placement is checked through feedback-mode vertices, and
 * appearance through readPixel against the glyph bits or FreeType's own rendering. The script
 * bindings are checked on a separate Duktape heap.
 */
#include <GL/gl.h>
#include <duktape.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/demoFolder.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/graphics.h"
#include "system/graphics/trueType.h"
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
    // Setup stops early once setUpEnded reports that the base setup ended the test. Otherwise it
    // enters the empty temporary folder, clears the registry and makes the built-in font anew,
    // since no data/font.png exists there yet.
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
    // The shared text state is reset before the registry is freed, so no later test starts with
    // this test's string or settings.
    void TearDown() override {
        setTextDefaults();
        memoryDeinit();
        ScreenAreaGlTest::TearDown();
    }
    DemoFolder demo;
};

// Each row is one byte with column 0 in its high bit, so column 2 tests 0x20. Column 8, the ninth
// column of the 9-wide cell, is never set. Rows are indexed from the bottom.
static bool builtInPixelSet(char character, int column, int row) {
    return column < 8 && (getFontBuiltInGlyph(character)[row] & (0x80 >> column)) != 0;
}

// Compares the 9x13 cell at (x, y) with the built-in glyph drawn in the colour.
static void expectBuiltInCell(char character, int x, int y, int r, int g, int b) {
    // Row 0 is read at y, the cell's bottom line, matching the bottom-first glyph rows; pixels
    // whose bit is clear must stay black.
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
    // '!' starts one 9-pixel advance after 'A', at 109.
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
    expectBuiltInCell('!', 109, 200, 255, 255, 255);
    // Rows 199 and 213 lie just outside rows 200..212, and x 98..119 reaches two pixels past each
    // end of the 18-pixel run.
    for (int x = 98; x <= 119; x++) {
        EXPECT_TRUE(pixelNear(readPixel(x, 199), 0, 0, 0)) << "below, x " << x;
        EXPECT_TRUE(pixelNear(readPixel(x, 213), 0, 0, 0)) << "above, x " << x;
    }
    // x 99 and x 118 are the columns just left of the first glyph and just right of the second,
    // taken at mid height.
    EXPECT_TRUE(pixelNear(readPixel(99, 206), 0, 0, 0));
    EXPECT_TRUE(pixelNear(readPixel(118, 206), 0, 0, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FontTest, WhiteGlyphsTakeTheCurrentColour) {
    // Glyph texels are white, so the set pixels take the current colour, here red.
    glColor4f(1, 0, 0, 1);
    setTextPosition(300, 300, 0);
    setDrawTextString("A");
    drawText2d();
    glColor4f(1, 1, 1, 1);
    expectBuiltInCell('A', 300, 300, 255, 0, 0);
}

// A translated modelview matrix must come back unchanged from drawText3d. After drawText2d the
// test expects blending and texturing off, depth testing on, no texture bound and the 2D
// perspective count back at 0.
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

TEST_F(FontTest, BuiltInGlyphsAreRegisteredPartsOfOneAtlas) {
    // All glyphs share the one atlas's texture id, while each glyph is a Texture record of its
    // own, registered under "Font character 'c'".
    const Texture *atlas = getTextureFromMemory("Font characters");
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(glIsTexture(atlas->id));
    std::set<std::pair<double, double>> corners;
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
        EXPECT_EQ(glyph->id, atlas->id) << code;
        // One cell of the atlas: 9 x 13 of its pixels.
        EXPECT_NEAR((glyph->region[2] - glyph->region[0]) * atlas->width, 9.0, 1e-9) << code;
        EXPECT_NEAR((glyph->region[3] - glyph->region[1]) * atlas->height, 13.0, 1e-9) << code;
        // Distinct lower-left corners show that no two glyphs share a cell.
        corners.insert({glyph->region[0], glyph->region[1]});
    }
    EXPECT_EQ(corners.size(), static_cast<size_t>(FONT_GLYPH_COUNT)) << "every glyph has a cell of its own";
}

TEST_F(FontTest, InitLogsTheBuiltInFontAndResetsTheTextState) {
    // Every field is first set away from its default, so the checks below show fontInit resetting
    // it rather than merely leaving it alone.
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

// One measuring case: the string, the text size, and the width and height that getTextStringWidth
// and getTextStringHeight must give.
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

// Width is the longest line's bytes times 9 times sizeX, and height is the lines times 13 times
// sizeY, both truncated to int. For example, ab\nc at 2, 1.5 gives 2*9*2 = 36 and 2*13*1.5 = 39,
// while abc at 0.33 gives 8.91, truncated to 8. A trailing newline adds no line, but an empty line
// between two others counts.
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
    // The glyph records went with the registry, so lookups give null even though the width still
    // counts 9 per byte.
    EXPECT_EQ(getFontGlyph('a'), nullptr);
}

// Window coordinates of every polygon vertex the draw produces, through feedback mode.
struct Bounds {
    double minX, maxX, minY, maxY;
};

// Feedback mode draws nothing to the frame buffer. Instead it fills the buffer with tokens, each
// followed by its data; with GL_2D each vertex is two floats of window coordinates.
static std::vector<std::pair<double, double>> feedbackVertices(const std::function<void()> &draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns how many floats were written; a negative count after an
    // overflow skips the loop.
    GLint count = glRenderMode(GL_RENDER);
    std::vector<std::pair<double, double>> vertices;
    for (GLint i = 0; i < count;) {
        GLint token = static_cast<GLint>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            // A polygon token is followed by its vertex count and then two floats per vertex.
            GLint n = static_cast<GLint>(buffer[i++]);
            for (GLint v = 0; v < n; v++, i += 2) {
                vertices.push_back({buffer[i], buffer[i + 1]});
            }
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            // A pass-through token carries one value. Line tokens carry two vertices, four floats,
            // and the remaining tokens carry one vertex, two floats.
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
    // The start values lie beyond any window coordinate, so an empty list gives min above max;
    // callers check for vertices first.
    Bounds bounds = {1e9, -1e9, 1e9, -1e9};
    for (const auto &vertex : vertices) {
        bounds.minX = std::min(bounds.minX, vertex.first);
        bounds.maxX = std::max(bounds.maxX, vertex.first);
        bounds.minY = std::min(bounds.minY, vertex.second);
        bounds.maxY = std::max(bounds.maxY, vertex.second);
    }
    return bounds;
}

// The cases use alignment as follows: 0 for none, 1 for both ways, 2 for horizontal, 3 for
// vertical, and any other value acts like 0. 2D positions are pixels; 3D ones are units of the
// orthographic space the test sets up.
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
    // The viewport and both matrices are reset before each draw, so the 3D cases don't depend on
    // what earlier drawing left in them.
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

// "AB" at (10, 20) spans x 10..28 and y 20..33; at size 2, 3 it spans 36 by 39. Centred both ways
// and moved by (5, -6), it starts at 636, 360.5. The pivot is taken off the centre, so a pivot of
// (4.5, 6.5) turns "A" about (100, 100), and its 9 by 13 box becomes x 100..113, y 91..100. In 3D
// a glyph is one unit square. "Hi" at (3, 3) has its centre at (4, 3.5) and, once turned, spans
// 3.5..4.5 by 2.5..4.5 units. At size 0.5 the second line lies at 2.5..3 units.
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
    // Only the y values are collected, so the set holds each line's bottom and top.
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
    // Four bytes of 9 pixels each give 36, with '!' at 40 + 3 * 9 = 67.
    EXPECT_EQ(getTextStringWidth(), 36);
    drawText2d();
    expectBuiltInCell('h', 40, 40, 255, 255, 255);
    expectBuiltInCell(' ', 49, 40, 255, 255, 255);
    expectBuiltInCell(' ', 58, 40, 255, 255, 255);
    expectBuiltInCell('!', 67, 40, 255, 255, 255);

    std::string high;
    // All 128 high bytes share the space's glyph record and measure 128 * 9 = 1152 pixels.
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
    // With no string set, neither draw emits a vertex.
    auto vertices = feedbackVertices([] {
        drawText2d();
        drawText3d();
    });
    EXPECT_TRUE(vertices.empty());
    setDrawTextString("A");
    // setTextDefaults drops the string set just before it, so the draw after it is empty too.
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
    // The pointer, texture id and live texture count are captured before a hundred inits and must
    // all be unchanged after them.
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
    // After memoryDeinit the glyphs are gone, so the draw must create no texture and must leave
    // A's cell black at (100, 202).
    int live = liveTextureCount();
    setTextPosition(100, 200, 0);
    setDrawTextString("A");
    drawText2d();
    // A deleted name bound again would come back to life as a new texture.
    EXPECT_EQ(liveTextureCount(), live);
    EXPECT_TRUE(pixelNear(readPixel(100, 202), 0, 0, 0));
    // fontInit registers the glyphs again, and the same draw then shows the letter.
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
        // The heap is a fresh one, with only the entries of textScriptFunctions defined as
        // globals, each under its name and with its declared arity.
        ctx = duk_create_heap_default();
        ASSERT_NE(ctx, nullptr);
        for (int i = 0; i < textScriptFunctions.count; i++) {
            const JsFunction &function = textScriptFunctions.functions[i];
            duk_push_c_function(ctx, function.function, function.arity);
            duk_put_global_string(ctx, function.name);
        }
    }
    void TearDown() override {
        // The heap is destroyed before the base teardown frees the registry.
        if (ctx != NULL) {
            duk_destroy_heap(ctx);
        }
        FontTest::TearDown();
    }
    std::string eval(const char *text) {
        // On an error, duk_peval_string leaves the error value on the stack. Both branches pop
        // exactly one value, so the stack stays balanced across calls, and a statement list with
        // no value gives "undefined".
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

// alignTextCenter(3.9) is stored as 3. ab\nc at size 2, 1.5 then measures 2 * 9 * 2 = 36 by 2 * 13
// * 1.5 = 39.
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
    // Those are 9 bytes at 9 pixels each: 81.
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
    // Creates data/ first, ignoring the error if it already exists. A row stride of 0 makes
    // png_image_write_to_file take rows packed at width times the format's bytes per pixel.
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
    // Each cell is a tenth of the picture each way, numbered row by row from the top. Cell k holds
    // the glyph for character 32 + k as the tests use it, so 'A' is cell 33, row 3, column 3.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    int cellWidth = width / 10, cellHeight = height / 10;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned char *p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            int cell = (y / cellHeight) * 10 + x / cellWidth;
            // Pixels right of or below the ten full cells, such as x 100..103 of a 104-wide
            // picture, get red 255, a value no cell uses.
            p[0] = static_cast<unsigned char>(x < cellWidth * 10 && y < cellHeight * 10 ? cell : 255);
            p[1] = static_cast<unsigned char>(x % cellWidth);
            p[2] = static_cast<unsigned char>(y % cellHeight);
            p[3] = 255;
        }
    }
    return pixels;
}

// The glyph texture's pixels, bottom row first.
// The glyph's part of the atlas, rows bottom row first.
static std::vector<unsigned char> glyphPixels(const Texture *glyph) {
    GLint atlasWidth = 0, atlasHeight = 0;
    glBindTexture(GL_TEXTURE_2D, glyph->id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &atlasWidth);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &atlasHeight);
    std::vector<unsigned char> atlas(static_cast<size_t>(atlasWidth) * atlasHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // The region's fractions times the atlas size are pixel edges up to rounding, so lround
    // recovers them.
    const size_t left = static_cast<size_t>(std::lround(glyph->region[0] * atlasWidth));
    const size_t bottom = static_cast<size_t>(std::lround(glyph->region[1] * atlasHeight));
    std::vector<unsigned char> pixels;
    for (size_t row = 0; row < glyph->height; row++) {
        // Atlas rows are copied from the region's bottom upward, each glyph->width pixels of 4
        // bytes.
        const unsigned char *start = &atlas[((bottom + row) * atlasWidth + left) * 4];
        pixels.insert(pixels.end(), start, start + glyph->width * 4);
    }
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
    // The custom picture is announced by its path, and because its cells are whole there is no
    // warning.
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
        // Cells are numbered from character 32: ' ' is cell 0 and '~' is cell 94.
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
    // Measuring follows the picture's cell size: 2 * 10 = 20 wide and 2 * 13 = 26 high.
    setDrawTextString("ab\nc");
    EXPECT_EQ(getTextStringWidth(), 20);
    EXPECT_EQ(getTextStringHeight(), 26);
}

// Glyphs share one texture: a glyph scaled up and filtered across its edges must show its own
// edge pixels there (green is the column in the cell, blue the row from the top), never its neighbours'.
TEST_F(FontTest, ScaledGlyphsNeverSampleTheirNeighbours) {
    writeFontPicture(demo.path(), 104, 133, PNG_FORMAT_RGBA, numberedCells(104, 133));
    memoryDeinit();
    fontInitLog();
    // 'A', 'Z' and '!' lie in different rows and columns of cells, so both horizontal and vertical
    // neighbours are exercised.
    for (char character : {'A', 'Z', '!'}) {
        glClear(GL_COLOR_BUFFER_BIT);
        setDrawTextString(std::string(1, character).c_str());
        setTextSize(10, 10);
        setTextPosition(100, 200, 0);
        drawText2d();
        // The quad covers x 100..199 and y 200..329 in window pixels.
        const struct {
            int x, y, green, blue;
            const char *edge;
        } edges[] = {{100, 265, 0, -1, "left"},
                     {199, 265, 9, -1, "right"},
                     {150, 200, -1, 12, "bottom"},
                     {150, 329, -1, 0, "top"}};
        // Red must be the glyph's own cell index at every edge; a -1 for green or blue in the
        // table skips that channel.
        for (const auto &edge : edges) {
            Pixel pixel = readPixel(edge.x, edge.y);
            EXPECT_EQ(pixel.r, character - 32) << character << " " << edge.edge;
            if (edge.green >= 0) {
                EXPECT_EQ(pixel.g, edge.green) << character << " " << edge.edge;
            }
            if (edge.blue >= 0) {
                EXPECT_EQ(pixel.b, edge.blue) << character << " " << edge.edge;
            }
        }
    }
}

TEST_F(FontTest, FontPictureWithoutAlphaGivesOpaqueGlyphs) {
    // The RGBA cells are repacked as RGB by dropping every fourth byte, the alpha.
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
    // Without alpha in the picture, the glyph is flagged alpha 0 and its texture has no alpha
    // bits.
    EXPECT_EQ(glyph->alpha, 0);
    GLint alphaBits = -1;
    glBindTexture(GL_TEXTURE_2D, glyph->id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(alphaBits, 0);
}

// A picture needs ten cells each way of at least one pixel. Cells are the picture size divided by
// 10, so 29 by 39 gives 2 by 3 glyphs, and a width of 9 gives none.
struct SmallPictureCase {
    const char *name;
    int width, height;
    bool custom;
    unsigned int glyphWidth, glyphHeight;
};

class FontPictureSizeTest : public FontTest, public ::testing::WithParamInterface<SmallPictureCase> {};

TEST_P(FontPictureSizeTest, TooSmallPicturesFallBackToTheBuiltInFont) {
    const SmallPictureCase &c = GetParam();
    // The picture is grey and alpha, two bytes per pixel, all set to 200.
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

// Without a picture the built-in font is the normal case, so the log must not mention font.png at
// all.
TEST_F(FontTest, MissingFontPictureIsNotReported) {
    memoryDeinit();
    std::string log = fontInitLog();
    EXPECT_EQ(log.find("font.png"), std::string::npos) << log;
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
    EXPECT_NE(log.find("Initializing default 9x13 font"), std::string::npos) << log;
}

TEST_F(FontTest, RepeatedInitKeepsTheCustomGlyphsAndSaysSo) {
    // The second fontInit, after the custom glyphs exist, must reuse them. That means the same
    // record for 'A', the same number of live textures, and a width of 2 * 10 = 20 for ab.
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

// Font faces, through FreeType and fontconfig. The reference pictures come from FreeType
// itself: drawn at size 1 in 2D, a face's glyph must show exactly the coverage FreeType gives.

static const char *const DEJAVU_SANS_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class FaceTest : public FontTest {
  protected:
    // The system copy of the font is written into data/fonts, so the same file can also be loaded
    // by path.
    void SetUp() override {
        FontTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        demo.write("data/fonts/DejaVuSans.ttf", readWholeFile(DEJAVU_SANS_FILE));
    }
    void TearDown() override {
        // The face is cleared before the base teardown frees the registry.
        setTextFace(NULL);
        FontTest::TearDown();
    }
    // Sets the text in the face and returns its measured width.
    int widthOf(FontFace *face, const char *text) {
        setTextFace(face);
        setDrawTextString(text);
        return getTextStringWidth();
    }
};

// FreeType's coverage of one character of DejaVu Sans at the pixel size.
struct ReferenceGlyph {
    int left, top, width, rows;
    std::vector<unsigned char> coverage;  // top row first
};

// Renders one character with FreeType directly; a width of 0 in FT_Set_Pixel_Sizes makes the width
// follow the height. Rows are copied top row first, without the pitch padding. Any failure returns
// a glyph of width 0, which the caller rejects.
static ReferenceGlyph referenceGlyph(unsigned long code, int pixelSize) {
    ReferenceGlyph glyph = {};
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) {
        return glyph;
    }
    if (FT_New_Face(library, DEJAVU_SANS_FILE, 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, pixelSize);
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
            const FT_Bitmap &bitmap = face->glyph->bitmap;
            // bitmap_left is the bitmap's offset right of the pen, and bitmap_top is how far its
            // top row lies above the baseline.
            glyph = {face->glyph->bitmap_left,
                     face->glyph->bitmap_top,
                     static_cast<int>(bitmap.width),
                     static_cast<int>(bitmap.rows),
                     {}};
            for (unsigned int row = 0; row < bitmap.rows; row++) {
                glyph.coverage.insert(glyph.coverage.end(), bitmap.buffer + row * bitmap.pitch,
                                      bitmap.buffer + row * bitmap.pitch + bitmap.width);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return glyph;
}

struct KnownGlyphCase {
    const char *name;
    const char *source;
    const char *text;  // one character, UTF-8
    unsigned long code;
};

class FaceGlyphTest : public FaceTest, public ::testing::WithParamInterface<KnownGlyphCase> {};

TEST_P(FaceGlyphTest, GlyphLandsOnTheAnchorAsFreeTypeDrawsIt) {
    const KnownGlyphCase &c = GetParam();
    FontFace *face = loadFontFace(c.source, 32);
    ASSERT_NE(face, nullptr);
    setTextFace(face);
    setTextPosition(100, 200, 0);
    setDrawTextString(c.text);
    drawText2d();
    ReferenceGlyph glyph = referenceGlyph(c.code, 32);
    ASSERT_GT(glyph.width, 0);
    // The baseline lies the descender above the anchor; the bitmap's top row `top` above it.
    const int baseline = 200 + face->descender;
    // The loop also covers a one-pixel ring around the bitmap, which must stay black. Row r of the
    // top-first coverage lands at y baseline + top - 1 - r, so with top 23, row 0 is 22 above the
    // baseline.
    for (int row = -1; row <= glyph.rows; row++) {
        for (int column = -1; column <= glyph.width; column++) {
            bool inside = row >= 0 && row < glyph.rows && column >= 0 && column < glyph.width;
            int expected = inside ? glyph.coverage[static_cast<size_t>(row) * glyph.width + column] : 0;
            Pixel pixel = readPixel(100 + glyph.left + column, baseline + glyph.top - 1 - row);
            // Coverage drawn in white appears as equal red, green and blue.
            ASSERT_TRUE(pixelNear(pixel, expected, expected, expected))
                << c.name << " row " << row << " column " << column << ": " << pixel << ", expected " << expected;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A source is either a family name or a file path inside the data folder. The last two cases give
// two- and three-byte UTF-8 sequences that must be read as the single code points 0xE9 and 0x20AC.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, FaceGlyphTest,
    ::testing::Values(KnownGlyphCase{"LetterByPattern", "DejaVu Sans", "A", 'A'},
                      KnownGlyphCase{"LetterFromTheDataFolder", "data/fonts/DejaVuSans.ttf", "g", 'g'},
                      KnownGlyphCase{"TwoByteCharacter", "DejaVu Sans", "\xC3\xA9", 0xE9},
                      KnownGlyphCase{"ThreeByteCharacter", "DejaVu Sans", "\xE2\x82\xAC", 0x20AC}),
    [](const ::testing::TestParamInfo<KnownGlyphCase> &info) { return info.param.name; });

struct InkBox {
    // The box starts inverted, so when nothing is lit minX stays above maxX.
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
};

// The lit pixels of the window's lower 600 rows.
static InkBox inkBox() {
    std::vector<unsigned char> pixels(1280 * 600 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 1280, 600, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    InkBox box;
    for (int y = 0; y < 600; y++) {
        for (int x = 0; x < 1280; x++) {
            // A pixel counts as ink when its red byte exceeds 1.
            if (pixels[(static_cast<size_t>(y) * 1280 + x) * 3] > 1) {
                box.minX = std::min(box.minX, x);
                box.maxX = std::max(box.maxX, x);
                box.minY = std::min(box.minY, y);
                box.maxY = std::max(box.maxY, y);
            }
        }
    }
    return box;
}

class FaceMeasureTest : public FaceTest, public ::testing::WithParamInterface<const char *> {};

// The ink lies inside the measured box (lines run down from the first line's box at the
// anchor) and reaches across it.
TEST_P(FaceMeasureTest, MeasurementAgreesWithTheInk) {
    FontFace *face = loadFontFace("DejaVu Sans", 40);
    ASSERT_NE(face, nullptr);
    setTextFace(face);
    setTextPosition(100, 400, 0);
    setDrawTextString(GetParam());
    const int width = getTextStringWidth(), height = getTextStringHeight();
    drawText2d();
    InkBox ink = inkBox();
    ASSERT_LE(ink.minX, ink.maxX) << "nothing drawn";
    // Horizontal ink must stay within one pixel of the measured span and reach within 6 pixels of
    // its right end.
    EXPECT_GE(ink.minX, 100 - 1);
    EXPECT_LT(ink.maxX, 100 + width + 1);
    EXPECT_GE(ink.maxX, 100 + width - 6);
    // With n lines, the box runs from 400 + lineHeight - n * lineHeight up to 400 + lineHeight,
    // and the lowest ink must lie in its bottom half line. For example, two lines of 47 give
    // 353..447.
    EXPECT_LT(ink.maxY, 400 + face->lineHeight);
    EXPECT_GE(ink.minY, 400 + face->lineHeight - height);
    EXPECT_LT(ink.minY, 400 + face->lineHeight - height + face->lineHeight / 2);
    EXPECT_EQ(height % face->lineHeight, 0);

    // Centred, the ink's middle is the screen's.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    setTextPosition(0, 100, 0);
    alignTextCenter(2);
    drawText2d();
    ink = inkBox();
    // Alignment 2 centres horizontally only. (minX + maxX + 1) / 2 is the midpoint of the lit
    // pixel run, and it may be up to 4 pixels from 640.
    EXPECT_NEAR((ink.minX + ink.maxX + 1) / 2.0, 640, 4) << ink.minX << " " << ink.maxX << " " << width;
}

INSTANTIATE_TEST_SUITE_P(Texts, FaceMeasureTest,
                         ::testing::Values("Velmora", "AVATAR", "h\xC3\xA9llo w\xC3\xB6rld", "two\nlines",
                                           "first\n\nthird and longest"));

TEST_F(FaceTest, KerningAndUtf8ShapeTheMeasure) {
    FontFace *face = loadFontFace("DejaVu Sans", 32);
    ASSERT_NE(face, nullptr);
    // DejaVu Sans kerns A and V together.
    EXPECT_LT(widthOf(face, "AV"), widthOf(face, "A") + widthOf(face, "V"));
    // One character, not two bytes: é advances as far as e.
    EXPECT_EQ(widthOf(face, "\xC3\xA9"), widthOf(face, "e"));
    // A malformed byte is one replacement character.
    EXPECT_EQ(widthOf(face,
                      "a\xFF"
                      "b"),
              widthOf(face,
                      "a\xEF\xBF\xBD"
                      "b"));
    EXPECT_GT(widthOf(face, "\xFF"), 0);
    // Height scales by sizeY only: two lines times lineHeight times 3.
    setTextSize(2, 3);
    setDrawTextString("ab\ncd");
    EXPECT_EQ(getTextStringHeight(), 2 * face->lineHeight * 3);
}

// error is matched as a substring of the logged line; sizes outside 1..1024 fail in the same way
// as unreadable files.
struct BrokenFaceCase {
    const char *name;
    const char *source;
    int pixelSize;
    const char *error;  // a part of the error line
};

class FaceFallbackTest : public FaceTest, public ::testing::WithParamInterface<BrokenFaceCase> {};

TEST_P(FaceFallbackTest, BrokenFontIsAnErrorAndTextFallsBack) {
    const BrokenFaceCase &c = GetParam();
    demo.write("data/fonts/broken.ttf", "not a font at all");
    // Starts as a non-null value, so the check below sees the null that loadFontFace returned
    // rather than an initial one.
    FontFace *face = reinterpret_cast<FontFace *>(1);
    std::string log = logOf([&] { face = loadFontFace(c.source, c.pixelSize); });
    EXPECT_EQ(face, nullptr);
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
    EXPECT_NE(log.find(c.error), std::string::npos) << log;
    EXPECT_NE(log.find("text uses the built-in font"), std::string::npos) << log;
    // The null face must select the built-in font, so 'A' measures 9 and draws its bitmap.
    setTextFace(face);
    setTextPosition(100, 200, 0);
    setDrawTextString("A");
    EXPECT_EQ(getTextStringWidth(), 9);
    drawText2d();
    expectBuiltInCell('A', 100, 200, 255, 255, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, FaceFallbackTest,
    ::testing::Values(BrokenFaceCase{"MissingFile", "data/fonts/missing.ttf", 32, "is missing or cannot be read"},
                      BrokenFaceCase{"NoFont", "data/fonts/broken.ttf", 32, "is no font FreeType reads"},
                      BrokenFaceCase{"SizeZero", "DejaVu Sans", 0, "the size must be 1 to 1024"},
                      BrokenFaceCase{"SizeTooLarge", "DejaVu Sans", 5000, "the size must be 1 to 1024"}),
    [](const ::testing::TestParamInfo<BrokenFaceCase> &info) { return info.param.name; });

TEST_F(FaceTest, SameSourceAndSizeIsOneFace) {
    FontFace *face = loadFontFace("DejaVu Sans", 32);
    ASSERT_NE(face, nullptr);
    // Faces are keyed by source and pixel size joined with '@'. The same pair returns the
    // registered face, and another size returns a new one.
    EXPECT_STREQ(face->name, "DejaVu Sans@32");
    EXPECT_EQ(loadFontFace("DejaVu Sans", 32), face);
    EXPECT_NE(loadFontFace("DejaVu Sans", 33), face);
    EXPECT_EQ(getFaceFromMemory("DejaVu Sans@32"), face);
}

TEST_F(FaceTest, DeepRefreshFreesTheFaceAndTextFallsBack) {
    FontFace *face = loadFontFace("DejaVu Sans", 32);
    ASSERT_NE(face, nullptr);
    setTextFace(face);
    setDrawTextString("A");
    drawText2d();
    // The atlas id is kept to check that memoryDeinit deletes the texture and also clears the
    // current face.
    unsigned int atlas = face->atlasId;
    ASSERT_TRUE(glIsTexture(atlas));
    memoryDeinit();
    EXPECT_FALSE(glIsTexture(atlas));
    EXPECT_EQ(getTextFace(), nullptr);
    fontInit();
    setDrawTextString("A");
    // After fontInit, with the face cleared, text uses the built-in font, so 'A' is 9 wide.
    EXPECT_EQ(getTextStringWidth(), 9);
}

TEST_F(FaceTest, AtlasGrowsAndKeepsTheGlyphsPlacedBefore) {
    FontFace *face = loadFontFace("DejaVu Sans", 96);
    ASSERT_NE(face, nullptr);
    setTextFace(face);
    setTextPosition(100, 300, 0);
    setDrawTextString("Ag");
    drawText2d();
    // The first line's pixels of "Ag" are saved, to be compared after the atlas has grown.
    std::vector<Pixel> before;
    for (int y = 300; y < 300 + face->lineHeight; y++) {
        for (int x = 100; x < 100 + getTextStringWidth(); x++) {
            before.push_back(readPixel(x, y));
        }
    }
    int firstArea = face->atlasWidth * face->atlasHeight;
    std::string many;
    for (unsigned int code = 0x21; code < 0x180; code++) {
        // Code points from 0x80 up are encoded as two UTF-8 bytes. For example, 0xE9 gives 0xC0 |
        // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
        many += code < 0x80
            ? std::string(1, static_cast<char>(code))
            : std::string{static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    // Merely setting the string, without drawing it, is expected to make the atlas larger.
    setDrawTextString(many.c_str());
    EXPECT_GT(face->atlasWidth * face->atlasHeight, firstArea);
    glClear(GL_COLOR_BUFFER_BIT);
    setDrawTextString("Ag");
    drawText2d();
    size_t i = 0;
    for (int y = 300; y < 300 + face->lineHeight; y++) {
        for (int x = 100; x < 100 + getTextStringWidth(); x++, i++) {
            Pixel pixel = readPixel(x, y);
            // Each pixel must match the one drawn before the atlas grew, which shows the earlier
            // glyphs kept their image.
            ASSERT_TRUE(pixelNear(pixel, before[i].r, before[i].g, before[i].b)) << x << ", " << y;
        }
    }
}

// One 3D unit is the face's line height: the 3D quads are the 2D ones in line heights.
TEST_F(FaceTest, EverySizeOfAFontFileSharesOneCopyOfItsBytes) {
    size_t fileSize = readWholeFile(DEJAVU_SANS_FILE).size();
    // Thirty-three sizes of one file loaded by path must hold its bytes only once. The total
    // equals the file size, and memoryDeinit releases it to 0.
    for (int size = 8; size <= 40; size++) {
        ASSERT_NE(loadFontFace("data/fonts/DejaVuSans.ttf", size), nullptr) << size;
    }
    EXPECT_EQ(trueTypeGetFileBytes(), fileSize);
    memoryDeinit();
    EXPECT_EQ(trueTypeGetFileBytes(), 0u);
}

TEST_F(FaceTest, ThreeDimensionalTextIsMeasuredInLineHeights) {
    FontFace *face = loadFontFace("DejaVu Sans", 50);
    ASSERT_NE(face, nullptr);
    setTextFace(face);
    setDrawTextString("Hi\nyou");
    glViewport(0, 0, 1280, 720);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 12.8, 0, 7.2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Bounds flat = boundsOf(feedbackVertices([] { drawText2d(); }));
    // perspective2dEnd went back to the engine's view.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 12.8, 0, 7.2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    Bounds deep = boundsOf(feedbackVertices([] { drawText3d(); }));
    // The orthographic space has 100 pixels per unit and a 3D unit is one line height, so each 3D
    // coordinate is the 2D one times 100 / lineHeight. With lineHeight 50, a 2D x of 50 becomes
    // 100.
    const double scale = 100.0 / face->lineHeight;
    EXPECT_NEAR(deep.minX, flat.minX * scale, 1e-3);
    EXPECT_NEAR(deep.maxX, flat.maxX * scale, 1e-3);
    EXPECT_NEAR(deep.maxY, flat.maxY * scale, 1e-3);
    EXPECT_NEAR(deep.minY, flat.minY * scale, 1e-3);
}

TEST_F(FontScriptTest, ScriptsLoadAndPickFaces) {
    // loadFontFace returns an object whose ptr goes to setTextFace. A pattern with a style keeps
    // the style in the face name, and a width above 9 shows the face is in use.
    EXPECT_EQ(eval(
                  "var face = loadFontFace('DejaVu Sans:bold', 32); setTextFace(face.ptr);"
                  "setDrawTextString('A'); [face.name, face.size, face.lineHeight > 0, getTextStringWidth() > 9].join()"),
              "DejaVu Sans:bold@32,32,true,true");
    EXPECT_EQ(eval("setTextFace(); getTextStringWidth()"), "9");
    // A missing file gives a falsy ptr, and passing it selects the built-in font.
    EXPECT_EQ(eval("var missing = loadFontFace('data/none.ttf', 32); setTextFace(missing.ptr);"
                   "[!missing.ptr, getTextStringWidth()].join()"),
              "true,9");
    // FontScriptTest's teardown, unlike FaceTest's, does not clear the face, so the test clears it
    // here.
    setTextFace(NULL);
}
