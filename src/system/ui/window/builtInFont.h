#ifndef VELMORA_BUILT_IN_FONT_H
#define VELMORA_BUILT_IN_FONT_H

// The built-in 8x13 bitmap font: the glyph table, and the one way the start-up menu and the
// tool-mode panels draw text with it before any picture can be loaded.

const int FONT_FIRST_CHARACTER = 32;  // the space
const int FONT_LAST_CHARACTER = 126;  // the tilde
const int FONT_GLYPH_COUNT = FONT_LAST_CHARACTER - FONT_FIRST_CHARACTER + 1;
const int FONT_BUILT_IN_WIDTH = 9;  // 8 pixels of the table and an empty ninth column
const int FONT_BUILT_IN_HEIGHT = 13;

// The built-in glyph's 13 rows, bottom row first, bit 7 the leftmost pixel; bytes outside
// 32..126 give the space.
const unsigned char *getFontBuiltInGlyph(char character);

// Draws at most maxCharacters bytes of the text in the current colour, the first glyph's
// lower-left corner `descent` pixels below (x, y) in the current 2D projection, glyphs
// `advance` pixels apart. Bytes outside 32..126 draw nothing and take no room. The pixel store
// a script set is left as it was.
void drawBuiltInText(int x, int y, const char *text, int maxCharacters, int advance, int descent);

#endif
