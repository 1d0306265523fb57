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
    Texture *atlas = NULL;                   // registry record holding every glyph, not owned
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

// The atlas record while the registry holds it under its name: a deep refresh frees every
// texture before the next fontInit makes the glyphs again.
static const Texture *liveAtlas() {
    const Texture *atlas = font.atlas;
    if (atlas == NULL || !memoryIsTexture(atlas) || atlas->name == NULL) {
        return NULL;
    }
    return strcmp(atlas->name, FONT_ATLAS_NAME) == 0 ? atlas : NULL;
}

// A glyph record is used only while the registry still holds it under its glyph name and it
// still names a part of the live atlas.
static const Texture *liveGlyph(int index) {
    const Texture *glyph = font.glyphs[index];
    const Texture *atlas = liveAtlas();
    if (glyph == NULL || atlas == NULL || !memoryIsTexture(glyph) || glyph->name == NULL || glyph->id != atlas->id) {
        return NULL;
    }
    return strcmp(glyph->name, glyphName(index)) == 0 ? glyph : NULL;
}

// Built-in glyphs are opaque white where a bit is set and transparent black elsewhere; rows
// count from the bottom, as stored.
static uint32_t builtInGlyphPixel(int index, unsigned int column, unsigned int row) {
    unsigned char bits = getFontBuiltInGlyph(static_cast<char>(FONT_FIRST_CHARACTER + index))[row];
    return column < 8 && (bits & (0x80 >> column)) != 0 ? 0xffffffffu : 0;
}

// Cell k of the picture is in column k mod 10 and row k / 10 counted from the top; the picture
// stores its rows bottom row first, as the atlas does, so the cell keeps its orientation.
static uint32_t pictureGlyphPixel(const ImageData *picture, int index, unsigned int column, unsigned int row) {
    unsigned int cellLeft = (index % FONT_PICTURE_CELLS) * font.glyphWidth;
    unsigned int cellTop = (index / FONT_PICTURE_CELLS) * font.glyphHeight;
    unsigned int rowFromTop = cellTop + (font.glyphHeight - 1 - row);
    size_t pixel = static_cast<size_t>(picture->height - 1 - rowFromTop) * picture->width + cellLeft + column;
    uint32_t value;
    memcpy(&value, picture->data + pixel * 4, sizeof(value));
    return value;
}

// Each glyph sits in a cell of the atlas with a border of one pixel that repeats its edge pixels,
// so that a scaled glyph filtered across its edge samples what clamping at the edge of a texture
// of its own would, and never its neighbour.
static unsigned int atlasCellWidth() { return font.glyphWidth + 2; }
static unsigned int atlasCellHeight() { return font.glyphHeight + 2; }

// The glyph's lower left pixel in the atlas: cells run left to right from the top row down.
static void atlasCellOrigin(const ImageData *atlas, int index, unsigned int *left, unsigned int *bottom) {
    *left = (index % FONT_PICTURE_CELLS) * atlasCellWidth() + 1;
    *bottom = atlas->height - (index / FONT_PICTURE_CELLS + 1) * atlasCellHeight() + 1;
}

static void fillAtlasCell(ImageData *atlas, const ImageData *picture, int index) {
    unsigned int left, bottom;
    atlasCellOrigin(atlas, index, &left, &bottom);
    const int width = font.glyphWidth, height = font.glyphHeight;
    for (int row = -1; row <= height; row++) {
        for (int column = -1; column <= width; column++) {
            unsigned int glyphColumn = static_cast<unsigned int>(
                column < 0            ? 0
                    : column >= width ? width - 1
                                      : column);
            unsigned int glyphRow = static_cast<unsigned int>(row < 0 ? 0 : row >= height ? height - 1 : row);
            uint32_t value = picture != NULL
                ? pictureGlyphPixel(picture, index, glyphColumn, glyphRow)
                : builtInGlyphPixel(index, glyphColumn, glyphRow);
            size_t pixel = static_cast<size_t>(bottom + row) * atlas->width + left + column;
            memcpy(atlas->data + pixel * 4, &value, sizeof(value));
        }
    }
}

// A registry record per glyph, as the bitmap font has always had, naming its part of the atlas.
static Texture *makeGlyphRecord(const Texture *atlasTexture, const ImageData *atlas, int index) {
    Texture *glyph = textureInit();
    glyph->name = memoryCopyText(glyphName(index));
    glyph->id = atlasTexture->id;
    glyph->isAtlasPart = 1;
    glyph->alpha = atlasTexture->alpha;
    glyph->width = glyph->customWidth = font.glyphWidth;
    glyph->height = glyph->customHeight = font.glyphHeight;
    unsigned int left, bottom;
    atlasCellOrigin(atlas, index, &left, &bottom);
    glyph->region[0] = static_cast<double>(left) / atlas->width;
    glyph->region[1] = static_cast<double>(bottom) / atlas->height;
    glyph->region[2] = static_cast<double>(left + font.glyphWidth) / atlas->width;
    glyph->region[3] = static_cast<double>(bottom + font.glyphHeight) / atlas->height;
    return glyph;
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
    // The atlas adds a border of one pixel around each of the ten cells a side.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (picture != NULL && largest > 0 &&
        ((picture->width / FONT_PICTURE_CELLS + 2) * FONT_PICTURE_CELLS > static_cast<unsigned int>(largest) ||
         (picture->height / FONT_PICTURE_CELLS + 2) * FONT_PICTURE_CELLS > static_cast<unsigned int>(largest))) {
        LOG(LEVEL_WARNING,
            "Font picture '%s' (%ux%u) is too large for a texture of its characters, using the default font", path,
            picture->width, picture->height);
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
    if (liveAtlas() == NULL) {
        return false;
    }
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

    ImageData *atlas = imageCreateImageData(FONT_ATLAS_NAME, FONT_PICTURE_CELLS * atlasCellWidth(),
                                            FONT_PICTURE_CELLS * atlasCellHeight(), channels);
    for (int index = 0; index < FONT_GLYPH_COUNT; index++) {
        fillAtlasCell(atlas, text.fontImage, index);
    }
    Texture *atlasTexture = imageCreateTextureByImageData(atlas);
    for (int index = 0; index < FONT_GLYPH_COUNT; index++) {
        font.glyphs[index] = makeGlyphRecord(atlasTexture, atlas, index);
    }
    font.atlas = atlasTexture;
    imageFreeImageData(atlas);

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

static void drawGlyphQuad(const Texture *glyph, double left, double bottom, double width, double height) {
    const double *region = glyph->region;
    glTexCoord2d(region[2], region[3]);
    glVertex3d(left + width, bottom + height, 0);
    glTexCoord2d(region[0], region[3]);
    glVertex3d(left, bottom + height, 0);
    glTexCoord2d(region[0], region[1]);
    glVertex3d(left, bottom, 0);
    glTexCoord2d(region[2], region[1]);
    glVertex3d(left + width, bottom, 0);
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
    const Texture *atlas = liveAtlas();
    if (atlas == NULL) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D, atlas->id);
    glBegin(GL_QUADS);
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
        double left = text.sizeX * ((is2d ? gw : 1.0) * i) - lineStart;
        drawGlyphQuad(glyph, left, lineOffset, quadWidth, quadHeight);
    }
    glEnd();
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
