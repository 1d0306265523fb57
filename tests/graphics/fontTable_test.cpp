/*
 * Checks the built-in glyph table on its own, without OpenGL. Two glyphs must match fixed bytes,
 * and every printable character must have a distinct, non-blank shape. Bytes outside the printable
 * range must give the space. The committed table must equal, byte for byte, what its generator
 * script prints.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "support/testSupport.h"
#include "system/graphics/font.h"

// The built-in font table: the two glyphs the engine's documentation shows, a full printable
// set, and the committed table in step with its generator.

static std::string glyphRows(char character) {
    // Copies the glyph's FONT_BUILT_IN_HEIGHT row bytes into a string, so glyphs compare with ==
    // and work as set keys; zero bytes survive because the length is given.
    const unsigned char *rows = getFontBuiltInGlyph(character);
    return std::string(reinterpret_cast<const char *>(rows), FONT_BUILT_IN_HEIGHT);
}

TEST(FontTable, DocumentedGlyphsBottomRowFirst) {
    const unsigned char letterA[] = {0x00, 0x00, 0xC3, 0xC3, 0xC3, 0xC3, 0xFF, 0xC3, 0xC3, 0xC3, 0x66, 0x3C, 0x18};
    const unsigned char exclamation[] = {0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x18,
                                         0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
    EXPECT_EQ(memcmp(getFontBuiltInGlyph('A'), letterA, sizeof(letterA)), 0);
    EXPECT_EQ(memcmp(getFontBuiltInGlyph('!'), exclamation, sizeof(exclamation)), 0);
    EXPECT_EQ(glyphRows(' '), std::string(FONT_BUILT_IN_HEIGHT, '\0'));
}

TEST(FontTable, EveryPrintableCharacterHasItsOwnShape) {
    std::set<std::string> shapes;
    // FONT_FIRST_CHARACTER is left out of both checks, so the set should end up with
    // FONT_GLYPH_COUNT minus one shapes.
    for (int code = FONT_FIRST_CHARACTER + 1; code <= FONT_LAST_CHARACTER; code++) {
        std::string rows = glyphRows(static_cast<char>(code));
        EXPECT_NE(rows, std::string(FONT_BUILT_IN_HEIGHT, '\0')) << "empty glyph for code " << code;
        EXPECT_TRUE(shapes.insert(rows).second) << "glyph for code " << code << " repeats another";
    }
    EXPECT_EQ(shapes.size(), static_cast<size_t>(FONT_GLYPH_COUNT - 1));
}

TEST(FontTable, BytesWithoutGlyphGiveTheSpace) {
    const unsigned char *space = getFontBuiltInGlyph(' ');
    // Codes 128 and up become negative chars where char is signed, so the lookup is checked on
    // both sides of the printable range.
    const int outside[] = {0, 9, 10, 31, 127, 128, 0xC3, 0xE9, 255};
    for (int code : outside) {
        EXPECT_EQ(getFontBuiltInGlyph(static_cast<char>(code)), space) << code;
    }
    EXPECT_NE(getFontBuiltInGlyph('~'), space);
}

TEST(FontTable, CommittedTableMatchesItsGenerator) {
    std::string source = VELMORA_SOURCE_DIR;
    std::string command = "python3 " + source + "/tools/generate_font_table.py 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, count);
    }
    int status = pclose(pipe);
    // A failed run is skipped only when its output mentions "not found"; any other failure of the
    // script fails the test and shows its output.
    if (status != 0 && output.find("not found") != std::string::npos) {
        GTEST_SKIP() << "python3 is not available: " << output;
    }
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, readWholeFile(source + "/src/system/ui/window/builtInFont.inc"));
}
