/*
 * Keeps glyph bitmaps for bytes 32 to 126 in a static table and draws strings with one glBitmap
 * per drawable byte, between pixelStoreBegin(1) and pixelStoreEnd, so a script's pixel store
 * cannot change how the rows are read.
 */
#include "system/ui/window/builtInFont.h"

#include <GL/gl.h>

#include "system/ui/window/pixelStore.h"

static const unsigned char builtInGlyphs[FONT_GLYPH_COUNT][FONT_BUILT_IN_HEIGHT] = {
#include "system/ui/window/builtInFont.inc"
};

static bool isDrawable(unsigned char code) { return code >= FONT_FIRST_CHARACTER && code <= FONT_LAST_CHARACTER; }

const unsigned char *getFontBuiltInGlyph(char character) {
    unsigned char code = static_cast<unsigned char>(character);
    // Code 65 ('A') reads row 33; any byte below 32 or above 126 reads row 0, the space.
    return builtInGlyphs[isDrawable(code) ? code - FONT_FIRST_CHARACTER : 0];
}

void drawBuiltInText(int x, int y, const char *text, int maxCharacters, int advance, int descent) {
    if (text == nullptr) {
        return;
    }
    // A glyph is 13 rows of one byte each.
    PixelStore scripts = pixelStoreBegin(1);
    glRasterPos2i(x, y);
    for (int i = 0; text[i] != '\0' && i < maxCharacters; i++) {
        unsigned char code = static_cast<unsigned char>(text[i]);
        if (isDrawable(code)) {
            glBitmap(8, FONT_BUILT_IN_HEIGHT, 0, static_cast<float>(descent), static_cast<float>(advance), 0,
                     builtInGlyphs[code - FONT_FIRST_CHARACTER]);
        }
    }
    pixelStoreEnd(scripts);
}
