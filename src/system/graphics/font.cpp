#include "system/graphics/font.h"

#include <GL/gl.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/graphics/trueType.h"
#include "system/io/io.h"
#include "system/ui/window/window.h"

static const char *const FONT_PICTURE = "data/font.png";

struct FontState {
    TextState text = {NULL, NULL, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, {0, 0, 0}, 1.0, 1.0, NULL};
    Texture *glyphs[FONT_GLYPH_COUNT] = {};  // registry records, not owned
    int glyphWidth = 0;                      // shared cell size, 0 while not known
    int glyphHeight = 0;
    bool customFont = false;  // the glyphs were cut from the font picture
};

static FontState font;

// Bytes outside the printable range (UTF-8 sequences arrive as negative chars) use the space.
static int glyphIndex(char character) {
    unsigned char code = static_cast<unsigned char>(character);
    if (code < FONT_FIRST_CHARACTER || code > FONT_LAST_CHARACTER) {
        return 0;
    }
    return code - FONT_FIRST_CHARACTER;
}

// Truncation toward zero held to the int range: sizes and positions come from scripts unchecked.
static int truncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The registry name of each glyph, made once: drawing checks every glyph against it.
static const char *glyphName(int index) {
    static char names[FONT_GLYPH_COUNT][sizeof("Font character 'x'")];
    if (names[index][0] == '\0') {
        snprintf(names[index], sizeof(names[index]), "Font character '%c'", FONT_FIRST_CHARACTER + index);
    }
    return names[index];
}

// A glyph record is used only while the registry still holds it under its glyph name: a deep
// refresh frees every texture before the next fontInit makes the glyphs again.
static const Texture *liveGlyph(int index) {
    const Texture *glyph = font.glyphs[index];
    if (glyph == NULL || !memoryIsTexture(glyph) || glyph->name == NULL) {
        return NULL;
    }
    return strcmp(glyph->name, glyphName(index)) == 0 ? glyph : NULL;
}

// Built-in glyphs are opaque white where a bit is set and transparent black elsewhere.
static void fillBuiltInGlyph(ImageData *glyph, int index) {
    uint32_t *pixels = reinterpret_cast<uint32_t *>(glyph->data);
    for (unsigned int row = 0; row < glyph->height; row++) {
        unsigned char bits = getFontBuiltInGlyph(static_cast<char>(FONT_FIRST_CHARACTER + index))[row];
        for (unsigned int column = 0; column < glyph->width; column++) {
            bool set = column < 8 && (bits & (0x80 >> column)) != 0;
            pixels[row * glyph->width + column] = set ? 0xffffffffu : 0;
        }
    }
}

// Cell k of the picture is in column k mod 10 and row k / 10 counted from the top; both the
// picture and the glyph store their rows bottom row first, so the cell keeps its orientation.
static void fillPictureGlyph(ImageData *glyph, const ImageData *picture, int index) {
    const size_t pixelBytes = 4;
    unsigned int cellLeft = (index % FONT_PICTURE_CELLS) * glyph->width;
    unsigned int cellTop = (index / FONT_PICTURE_CELLS) * glyph->height;
    for (unsigned int row = 0; row < glyph->height; row++) {
        unsigned int rowFromTop = cellTop + (glyph->height - 1 - row);
        unsigned int pictureRow = picture->height - 1 - rowFromTop;
        size_t sourcePixel = static_cast<size_t>(pictureRow) * picture->width + cellLeft;
        size_t targetPixel = static_cast<size_t>(row) * glyph->width;
        memcpy(glyph->data + targetPixel * pixelBytes, picture->data + sourcePixel * pixelBytes,
               glyph->width * pixelBytes);
    }
}

// The font picture is optional: it is resolved only where it exists, so its absence is not
// reported as a missing file.
static ImageData *loadFontPicture() {
    struct stat info;
    std::string belowStartPath = std::string(getStartPath()) + FONT_PICTURE;
    if (stat(FONT_PICTURE, &info) != 0 && stat(belowStartPath.c_str(), &info) != 0) {
        return NULL;
    }
    const char *path = getFilePath(FONT_PICTURE);
    ImageData *picture = imageLoadPNG(path);
    if (picture != NULL && (picture->width < FONT_PICTURE_CELLS || picture->height < FONT_PICTURE_CELLS)) {
        LOG(LEVEL_WARNING, "Font picture '%s' (%ux%u) is too small for 10x10 characters, using the default font",
            path, picture->width, picture->height);
        imageFreeImageData(picture);
        picture = NULL;
    }
    return picture;
}

static void logFontSource() {
    if (font.customFont) {
        LOG(LEVEL_PLAIN, "Initializing custom font '%s'", FONT_PICTURE);
    } else {
        LOG(LEVEL_PLAIN, "Initializing default 9x13 font");
    }
}

// A tenth of the font picture each way, or the built-in cell without one.
static void setCellSize(const ImageData *picture) {
    font.glyphWidth = picture != NULL ? static_cast<int>(picture->width / FONT_PICTURE_CELLS) : FONT_BUILT_IN_WIDTH;
    font.glyphHeight = picture != NULL
        ? static_cast<int>(picture->height / FONT_PICTURE_CELLS)
        : FONT_BUILT_IN_HEIGHT;
}

static bool glyphsAreLive() {
    for (int index = 0; index < FONT_GLYPH_COUNT; index++) {
        if (liveGlyph(index) == NULL) {
            return false;
        }
    }
    return true;
}

// Loading initialises the effects before fontInit builds the glyphs, so text measured in an
// effect's init is measured with the cell of the glyphs a shallow refresh kept, else with that
// of the source, read here once.
static void learnCellSize() {
    if (font.glyphWidth != 0) {
        return;
    }
    if (glyphsAreLive()) {
        font.glyphWidth = static_cast<int>(liveGlyph(0)->width);
        font.glyphHeight = static_cast<int>(liveGlyph(0)->height);
        return;
    }
    ImageData *picture = loadFontPicture();
    setCellSize(picture);
    imageFreeImageData(picture);
}

void fontInit() {
    setTextDefaults();
    // The glyphs of an earlier run are kept as a shallow refresh keeps pictures; only when the
    // registry has let them go (a deep refresh) are they read and uploaded again.
    if (glyphsAreLive()) {
        learnCellSize();
        logFontSource();
        return;
    }

    TextState &text = font.text;
    text.fontImage = loadFontPicture();
    font.customFont = text.fontImage != NULL;
    setCellSize(text.fontImage);
    unsigned int channels = font.customFont ? text.fontImage->channels : 4;
    logFontSource();

    for (int index = 0; index < FONT_GLYPH_COUNT; index++) {
        ImageData *glyph = imageCreateImageData(glyphName(index), font.glyphWidth, font.glyphHeight, channels);
        if (font.customFont) {
            fillPictureGlyph(glyph, text.fontImage, index);
        } else {
            fillBuiltInGlyph(glyph, index);
        }
        Texture *texture = imageCreateTextureByImageData(glyph);
        imageFreeImageData(glyph);
        // Scaled glyphs sample across their edges; wrapping would bleed one edge into the other.
        glBindTexture(GL_TEXTURE_2D, texture->id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
        font.glyphs[index] = texture;
    }

    imageFreeImageData(text.fontImage);
    text.fontImage = NULL;
}

// The next start may find another font picture: its size is learnt again.
void fontDeinit() {
    font.glyphWidth = 0;
    font.glyphHeight = 0;
}

void setTextDefaults() {
    TextState &text = font.text;
    free(text.string);
    text.fontImage = NULL;
    text.string = NULL;
    text.width = text.height = 0;
    for (int axis = 0; axis < 3; axis++) {
        text.pivot[axis] = text.rotation[axis] = text.position[axis] = 0.0;
    }
    text.alignment = 0;
    text.sizeX = text.sizeY = 1.0;
}

// The face while the registry holds it: a deep refresh frees faces a script may still have set.
static FontFace *liveFace() {
    FontFace *face = font.text.face;
    return face != NULL && memoryIsFace(face) ? face : NULL;
}

static void measureText() {
    TextState &state = font.text;
    state.width = state.height = 0;
    const char *text = state.string;
    if (text == NULL) {
        return;
    }
    FontFace *face = liveFace();
    if (face != NULL) {
        FaceExtent extent = faceMeasureText(face, text);
        state.width = extent.width;
        state.height = extent.height;
        return;
    }
    learnCellSize();

    // 64-bit sums: a long enough string would overflow int pixel counts.
    long long gw = font.glyphWidth, gh = font.glyphHeight;
    long long width = 0, height = 0, lineStart = 0, lineOffset = 0;
    for (long long i = 0; text[i] != '\0'; i++) {
        if (text[i] == '\n') {
            lineStart = (i + 1) * gw;
            lineOffset += gh;
            continue;
        }
        long long right = gw * i - lineStart + gw;
        if (right > width) {
            width = right;
        }
        if (lineOffset + gh > height) {
            height = lineOffset + gh;
        }
    }
    state.width = width > INT_MAX ? INT_MAX : static_cast<int>(width);
    state.height = height > INT_MAX ? INT_MAX : static_cast<int>(height);
}

void setDrawTextString(const char *text) {
    TextState &state = font.text;
    free(state.string);
    state.string = text != NULL ? memoryCopyText(text) : NULL;
    measureText();
}

void setTextFace(FontFace *face) {
    // Kept out of circulation when freed, so a later face never takes this address.
    memoryMarkHandedOut(face);
    font.text.face = face;
    measureText();
}

FontFace *getTextFace() { return liveFace(); }

void setTextPosition(double x, double y, double z) {
    font.text.position[0] = x;
    font.text.position[1] = y;
    font.text.position[2] = z;
}

void setTextPivot(double x, double y, double z) {
    font.text.pivot[0] = x;
    font.text.pivot[1] = y;
    font.text.pivot[2] = z;
}

void setTextRotation(double x, double y, double z) {
    font.text.rotation[0] = x;
    font.text.rotation[1] = y;
    font.text.rotation[2] = z;
}

void setTextSize(double sizeX, double sizeY) {
    font.text.sizeX = sizeX;
    font.text.sizeY = sizeY;
}

void alignTextCenter(int mode) { font.text.alignment = mode; }

int getTextStringWidth() { return truncateToInt(font.text.width * font.text.sizeX); }

int getTextStringHeight() { return truncateToInt(font.text.height * font.text.sizeY); }

static void drawGlyphQuad(double left, double bottom, double width, double height) {
    glBegin(GL_QUADS);
    glTexCoord2d(1, 1);
    glVertex3d(left + width, bottom + height, 0);
    glTexCoord2d(0, 1);
    glVertex3d(left, bottom + height, 0);
    glTexCoord2d(0, 0);
    glVertex3d(left, bottom, 0);
    glTexCoord2d(1, 0);
    glVertex3d(left + width, bottom, 0);
    glEnd();
}

// The glyph quads of the bitmap font, the first line's lower left corner at the origin.
static void drawBitmapGlyphs(bool is2d) {
    const TextState &text = font.text;
    const double gw = font.glyphWidth;
    const double gh = font.glyphHeight;
    const double quadWidth = is2d ? gw * text.sizeX : text.sizeX;
    const double quadHeight = is2d ? gh * text.sizeY : text.sizeY;
    // 2D lines start on whole pixels. 3D lines keep their fractions: whole units there would
    // stack the lines of text smaller than one unit on top of each other.
    double lineStart = 0, lineOffset = 0;
    for (long long i = 0; text.string[i] != '\0'; i++) {
        if (text.string[i] == '\n') {
            lineStart = (is2d ? gw * (i + 1) : i + 1) * text.sizeX;
            lineOffset -= quadHeight;
            if (is2d) {
                lineStart = truncateToInt(lineStart);
                lineOffset = truncateToInt(lineOffset);
            }
            continue;
        }
        const Texture *glyph = liveGlyph(glyphIndex(text.string[i]));
        if (glyph == NULL) {
            continue;
        }
        glBindTexture(GL_TEXTURE_2D, glyph->id);
        double left = text.sizeX * ((is2d ? gw : 1.0) * i) - lineStart;
        drawGlyphQuad(left, lineOffset, quadWidth, quadHeight);
    }
}

static void drawText(bool is2d) {
    const TextState &text = font.text;
    FontFace *face = liveFace();
    if (text.string == NULL || (face == NULL && (font.glyphWidth == 0 || font.glyphHeight == 0))) {
        return;
    }
    const int screenWidth = getScreenWidth();
    const int screenHeight = getScreenHeight();
    // What one 3D unit is in unscaled pixels: a bitmap glyph's cell, a face's line height.
    const double unitWidth = face != NULL ? face->lineHeight : font.glyphWidth;
    const double unitHeight = face != NULL ? face->lineHeight : font.glyphHeight;
    const double tw = getTextStringWidth();
    const double th = getTextStringHeight();

    if (is2d) {
        perspective2dBegin(screenWidth, screenHeight);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);

    double px = text.position[0], py = text.position[1], pz = text.position[2];
    if (is2d) {
        if (text.alignment == 1 || text.alignment == 2) {
            px += screenWidth * 0.5 - tw * 0.5;
        }
        // Lines run downwards from the first one, so centring adds half the height.
        if (text.alignment == 1 || text.alignment == 3) {
            py += screenHeight * 0.5 + th * 0.5;
        }
    }
    const double extentX = is2d ? tw : tw / unitWidth;
    const double extentY = is2d ? th : th / unitHeight;
    const double bx = text.pivot[0] - extentX / 2, by = text.pivot[1] - extentY / 2, bz = text.pivot[2];
    glTranslated(px - bx, py - by, pz - bz);
    glRotated(text.rotation[0], -1, 0, 0);
    glRotated(text.rotation[1], 0, -1, 0);
    glRotated(text.rotation[2], 0, 0, -1);
    glTranslated(bx, by, bz);

    if (face != NULL) {
        const double pixelsPerUnitX = is2d ? 1.0 : unitWidth, pixelsPerUnitY = is2d ? 1.0 : unitHeight;
        faceDrawText(face, text.string, text.sizeX / pixelsPerUnitX, text.sizeY / pixelsPerUnitY, is2d);
    } else {
        drawBitmapGlyphs(is2d);
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    if (is2d) {
        perspective2dEnd();
    }
}

void drawText2d() { drawText(true); }

void drawText3d() { drawText(false); }

const Texture *getFontGlyph(char character) { return liveGlyph(glyphIndex(character)); }

const TextState *getTextState() { return &font.text; }
