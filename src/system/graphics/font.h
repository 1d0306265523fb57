#ifndef VELMORA_FONT_H
#define VELMORA_FONT_H

// Bitmap text: 95 glyphs cut from data/font.png (10x10 cells) or made from the built-in 8x13
// font, all in one texture (the atlas; each glyph's record names its part of it), and one module-wide text state
// that scripts fill and then draw in 2D screen pixels or in the current 3D modelview space.

#include "system/ui/window/builtInFont.h"

struct ImageData;
struct Texture;
struct FontFace;

const int FONT_PICTURE_CELLS = 10;  // a font picture is 10 cells wide and 10 cells high
// The registry name of the one texture that holds every glyph.
const char *const FONT_ATLAS_NAME = "Font characters";

struct TextState {
    ImageData *fontImage;  // the decoded font picture, only while fontInit runs
    char *string;          // owned copy, NULL when there is nothing to draw
    int width, height;     // measured size of string in unscaled glyph pixels
    double pivot[3];
    double rotation[3];  // degrees about the x, y and z axes
    int alignment;       // 2D only: 1 centre both ways, 2 horizontally, 3 vertically
    double position[3];
    double sizeX, sizeY;
    FontFace *face;  // the TrueType face text is set in, NULL for the bitmap font
};

// Builds the 95 glyphs from data/font.png, or from the built-in font when that picture is
// missing, undecodable or smaller than 10x10 cells of one pixel. A repeated call keeps the glyphs
// it made while the registry holds them, as a shallow refresh keeps pictures; after a deep
// refresh they are read and made again. Resets the text state.
void fontInit();
// Releases nothing (the registry owns the glyph textures); forgets the cell size, which the
// next measurement or fontInit learns again from the font source.
void fontDeinit();

// Resets everything but the face.
void setTextDefaults();
// Sets the face the text is measured and drawn with from now on, the string set before
// included; NULL, or a face a deep refresh has freed, gives the bitmap font.
void setTextFace(FontFace *face);
// The face text is set in now; NULL for the bitmap font.
FontFace *getTextFace();
// Stores a copy of the text (NULL clears it) and measures it, also before fontInit has built
// the glyphs (an effect's init while the demo loads): the cell size is then read from the source.
void setDrawTextString(const char *text);
void setTextPosition(double x, double y, double z);
void setTextPivot(double x, double y, double z);
void setTextRotation(double x, double y, double z);
void setTextSize(double sizeX, double sizeY);
void alignTextCenter(int mode);
// The measured size times the text size, truncated toward zero (and held to the int range).
int getTextStringWidth();
int getTextStringHeight();
// Draw the string in screen pixels / in glyph units of the current modelview space (a face's
// unit is its line height both ways); nothing without a string, or in the bitmap font before
// the first fontInit.
void drawText2d();
void drawText3d();

// The glyph of a byte: bytes outside 32..126 (a newline included) give the space. NULL
// before the first fontInit and while the registry no longer holds the glyph.
const Texture *getFontGlyph(char character);
const TextState *getTextState();

#endif
