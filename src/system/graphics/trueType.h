#ifndef VELMORA_TRUE_TYPE_H
#define VELMORA_TRUE_TYPE_H

// Font faces read by FreeType (TrueType, OpenType) at one pixel size. Each glyph is rasterised
// once, when text first asks for it, into the face's atlas: one texture that grows as new
// characters come. Faces are registry records, kept by a shallow refresh and freed by a deep one.

#include <cstddef>

struct FaceGlyphs;

struct FontFace {
    char *name;  // registry key "<source>@<pixel size>", owned
    int pixelSize;
    int lineHeight;        // pixels from one line's box to the next
    int descender;         // pixels from the bottom of a line's box up to its baseline
    unsigned int atlasId;  // OpenGL texture of the atlas, 0 until the first draw
    int atlasWidth, atlasHeight;
    FaceGlyphs *glyphs;  // the FreeType face, the glyph table and the atlas pixels, owned
};

// Text laid out in a face's unscaled pixels.
struct FaceExtent {
    int width;   // the widest line's advances, kerning included
    int height;  // line height times the lines up to the last one with a character
};

const int FACE_MIN_PIXEL_SIZE = 1;
const int FACE_MAX_PIXEL_SIZE = 1024;

// The face of the source at the pixel size, the registered one when it was loaded before. A
// source ending in a font file's extension (.ttf, .otf, .ttc, .otc, .pfb, .woff) is a data file,
// resolved like every data path; anything else is a fontconfig pattern ("DejaVu Sans:bold").
// NULL with an error line when the file is missing or no font, nothing matches the pattern or
// the size lies outside FACE_MIN_PIXEL_SIZE..FACE_MAX_PIXEL_SIZE.
FontFace *loadFontFace(const char *source, int pixelSize);

// Measures UTF-8 text (malformed bytes count as U+FFFD); a newline starts a line and other
// control characters take no room. Glyphs met for the first time are rasterised.
FaceExtent faceMeasureText(FontFace *face, const char *text);
// Draws the text as one textured quad per glyph in the current modelview space, the first
// line's box with its lower left corner at the origin and further lines below it, each face
// pixel scaleX by scaleY units. wholeLines truncates each line's offset toward zero, as 2D
// bitmap text does. Binds the atlas (uploading what is new) and leaves it bound; the caller
// sets blending and enables texturing.
void faceDrawText(FontFace *face, const char *text, double scaleX, double scaleY, bool wholeLines);

// Tool mode: every face read from a font file of the data folder that was saved since the last
// look is read anew from the new bytes, its glyphs dropped; a file that is no font now leaves
// its faces as they were, with an error line. Returns how many files were reloaded.
int trueTypeWatchFiles();

// The bytes of the font files that faces hold, each file counted once however many sizes of
// it are loaded.
size_t trueTypeGetFileBytes();

// Tells the registry how to make, name and free face records; loadFontFace does it.
void faceRegisterMemoryKind();

#endif
