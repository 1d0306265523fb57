#include "system/graphics/trueType.h"

#include <GL/gl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/ui/window/pixelStore.h"

// Where a glyph lies in the atlas and how it sits on the pen, in face pixels.
struct FaceGlyph {
    int x, y;  // atlas position of the glyph's top left pixel
    int width, height;
    int left, top;  // from the pen on the baseline to the bitmap's left edge and top row
    int advance;
};

// A font file's bytes, read once for every size of it: a large font at many sizes would
// otherwise hold as many copies.
struct FontFile {
    char *bytes = NULL;
    size_t size = 0;
    ~FontFile() { free(bytes); }
};

struct FaceGlyphs {
    FT_Face face = NULL;
    std::shared_ptr<FontFile> file;  // FreeType reads the face from these while it lives
    std::string path;                // the file's resolved path
    int index = 0;                   // the face's index in the file
    std::unordered_map<unsigned int, FaceGlyph> byIndex;
    std::vector<unsigned char> pixels;  // luminance and alpha per pixel, top row first
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool changed = false;  // pixels the texture does not have yet
    bool fullLogged = false;
};

struct TrueTypeState {
    FT_Library library = NULL;
    // By resolved path: the files some face still reads.
    std::unordered_map<std::string, std::weak_ptr<FontFile>> files;
    // Tool mode: the font files of the data folder, as last looked at, and the faces read from them.
    std::vector<std::pair<std::string, FileStamp>> watched;
    std::vector<FontFace *> watchedFaces;
};

static TrueTypeState trueType;

static const char *const FONT_FILE_EXTENSIONS[] = {".ttf", ".otf", ".ttc", ".otc", ".pfb", ".woff"};
// Fonts of a few megabytes are common; nothing a demo bundles comes near this.
static const size_t FONT_FILE_LIMIT = 64u << 20;
static const int ATLAS_FIRST_SIDE = 256;
// The texture size every OpenGL 2 card takes.
static const int ATLAS_MAX_SIDE = 4096;
// An empty texel between glyphs keeps filtering of scaled text from reaching a neighbour.
static const int ATLAS_PADDING = 1;
static const unsigned int REPLACEMENT_CHARACTER = 0xFFFD;

static int roundedPixels(FT_Pos value) { return static_cast<int>((value + 32) >> 6); }

static const char *faceName(const void *record) { return static_cast<const FontFace *>(record)->name; }

static void releaseFace(void *record) {
    FontFace *face = static_cast<FontFace *>(record);
    LOG(LEVEL_PLAIN, "Deinitializing font face '%s'", face->name);
    std::vector<FontFace *> &faces = trueType.watchedFaces;
    faces.erase(std::remove(faces.begin(), faces.end(), face), faces.end());
    free(face->name);
    face->name = NULL;
    if (face->atlasId != 0) {
        glDeleteTextures(1, &face->atlasId);
        face->atlasId = 0;
    }
    if (face->glyphs != NULL) {
        FT_Done_Face(face->glyphs->face);
        delete face->glyphs;
        face->glyphs = NULL;
    }
}

void faceRegisterMemoryKind() {
    if (!memoryHasKind(MEMORY_FACE)) {
        memorySetKind(MEMORY_FACE, MemoryKindRules{sizeof(FontFace), faceName, releaseFace});
    }
}

static bool isFontFileName(const char *source) {
    for (const char *extension : FONT_FILE_EXTENSIONS) {
        if (hasFileExtension(source, extension)) {
            return true;
        }
    }
    return false;
}

// The font file and face index fontconfig picks for the pattern; a family it does not have is
// replaced by its nearest, which the author is told about.
static bool matchPattern(const char *pattern, std::string *file, int *index) {
    FcPattern *request = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
    if (request == NULL) {
        LOG(LEVEL_ERROR, "Font pattern '%s' is no fontconfig pattern, text uses the built-in font", pattern);
        return false;
    }
    FcChar8 *asked = NULL;
    std::string wanted = FcPatternGetString(request, FC_FAMILY, 0, &asked) == FcResultMatch
        ? reinterpret_cast<const char *>(asked)
        : "";
    FcConfigSubstitute(NULL, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    FcResult result = FcResultNoMatch;
    FcPattern *match = FcFontMatch(NULL, request, &result);
    FcPatternDestroy(request);
    FcChar8 *path = NULL;
    if (match == NULL || FcPatternGetString(match, FC_FILE, 0, &path) != FcResultMatch) {
        LOG(LEVEL_ERROR, "No font matches the pattern '%s', text uses the built-in font", pattern);
        if (match != NULL) {
            FcPatternDestroy(match);
        }
        return false;
    }
    *file = reinterpret_cast<const char *>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch) {
        *index = 0;
    }
    bool sameFamily = wanted.empty();
    FcChar8 *family = NULL;
    for (int i = 0; !sameFamily && FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; i++) {
        sameFamily = FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8 *>(wanted.c_str())) == 0;
    }
    if (!sameFamily) {
        LOG(LEVEL_WARNING, "Font pattern '%s': no family '%s' here, using '%s'", pattern, wanted.c_str(),
            file->c_str());
    }
    FcPatternDestroy(match);
    return true;
}

// The bytes of the file at the path, shared with the faces that read it already; NULL (logged)
// when it cannot be read.
static std::shared_ptr<FontFile> readFontFile(const char *path) {
    std::weak_ptr<FontFile> &known = trueType.files[path];
    std::shared_ptr<FontFile> file = known.lock();
    if (file != NULL) {
        return file;
    }
    file = std::make_shared<FontFile>();
    file->bytes = readFileBytes(path, FONT_FILE_LIMIT, &file->size);
    if (file->bytes == NULL) {
        trueType.files.erase(path);
        LOG(LEVEL_ERROR, "Font file '%s' is missing or cannot be read, text uses the built-in font", path);
        return NULL;
    }
    known = file;
    return file;
}

// The face from the file's bytes, read through the data file reader like every data file.
static FaceGlyphs *openFace(const char *source, const char *path, int index) {
    if (trueType.library == NULL && FT_Init_FreeType(&trueType.library) != 0) {
        LOG(LEVEL_ERROR, "FreeType did not start, font '%s' cannot be read, text uses the built-in font", source);
        trueType.library = NULL;
        return NULL;
    }
    std::shared_ptr<FontFile> file = readFontFile(path);
    if (file == NULL) {
        return NULL;
    }
    FT_Face face = NULL;
    FT_Error error = FT_New_Memory_Face(trueType.library, reinterpret_cast<const FT_Byte *>(file->bytes),
                                        static_cast<FT_Long>(file->size), index, &face);
    if (error != 0) {
        LOG(LEVEL_ERROR, "Font file '%s' is no font FreeType reads (error %d), text uses the built-in font", path,
            error);
        return NULL;
    }
    FaceGlyphs *glyphs = new FaceGlyphs();
    glyphs->face = face;
    glyphs->file = file;
    glyphs->path = path;
    glyphs->index = index;
    return glyphs;
}

// The face opened and set to the pixel size; NULL (logged) when it cannot be.
static FaceGlyphs *openFaceAtSize(const char *source, const char *path, int index, int pixelSize) {
    FaceGlyphs *glyphs = openFace(source, path, index);
    if (glyphs == NULL) {
        return NULL;
    }
    if (FT_Set_Pixel_Sizes(glyphs->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        LOG(LEVEL_ERROR, "Font '%s' has no %d pixel size, text uses the built-in font", source, pixelSize);
        FT_Done_Face(glyphs->face);
        delete glyphs;
        return NULL;
    }
    return glyphs;
}

// Gives the face its glyphs and their metrics, with an empty atlas that is uploaded whole at the
// next draw.
static void setFaceGlyphs(FontFace *face, FaceGlyphs *glyphs) {
    const FT_Size_Metrics &metrics = glyphs->face->size->metrics;
    face->lineHeight = std::max(1, roundedPixels(metrics.height));
    face->descender = std::max(0, roundedPixels(-metrics.descender));
    face->atlasWidth = face->atlasHeight = ATLAS_FIRST_SIDE;
    glyphs->pixels.assign(static_cast<size_t>(ATLAS_FIRST_SIDE) * ATLAS_FIRST_SIDE * 2, 0);
    glyphs->changed = true;
    face->glyphs = glyphs;
}

// The first look records the file as it was read.
static void watchFontFile(FontFace *face) {
    trueType.watchedFaces.push_back(face);
    const std::string &path = face->glyphs->path;
    for (const auto &file : trueType.watched) {
        if (file.first == path) {
            return;
        }
    }
    trueType.watched.emplace_back(path, FileStamp{});
    isFileModified(path.c_str(), &trueType.watched.back().second);
}

// Every face of the saved file is read anew from its new bytes and its glyphs dropped; a file
// that is no font now leaves the faces as they were. 1 when they were rebuilt.
static int reloadFontFile(const std::string &path) {
    const std::vector<FontFace *> &faces = trueType.watchedFaces;
    // A deep refresh freed them, and nothing has loaded the file since.
    if (std::none_of(faces.begin(), faces.end(), [&](const FontFace *face) { return face->glyphs->path == path; })) {
        return 0;
    }
    std::weak_ptr<FontFile> old = trueType.files[path];
    // Read anew, not shared with the faces that still hold the old bytes.
    trueType.files.erase(path);
    std::vector<std::pair<FontFace *, FaceGlyphs *>> rebuilt;
    for (FontFace *face : trueType.watchedFaces) {
        if (face->glyphs->path != path) {
            continue;
        }
        FaceGlyphs *glyphs = openFaceAtSize(face->name, path.c_str(), face->glyphs->index, face->pixelSize);
        if (glyphs == NULL) {
            for (const auto &done : rebuilt) {
                FT_Done_Face(done.second->face);
                delete done.second;
            }
            trueType.files[path] = old;
            LOG(LEVEL_ERROR, "Font file '%s' was saved but cannot be read as a font, its faces stay as they were",
                path.c_str());
            return 0;
        }
        rebuilt.emplace_back(face, glyphs);
    }
    for (const auto &done : rebuilt) {
        FT_Done_Face(done.first->glyphs->face);
        delete done.first->glyphs;
        setFaceGlyphs(done.first, done.second);
    }
    LOG(LEVEL_PLAIN, "Font file '%s' reloaded, faces rebuilt: %zu", path.c_str(), rebuilt.size());
    return 1;
}

int trueTypeWatchFiles() {
    int reloaded = 0;
    for (auto &file : trueType.watched) {
        if (isFileModified(file.first.c_str(), &file.second) == 1) {
            reloaded += reloadFontFile(file.first);
        }
    }
    return reloaded;
}

size_t trueTypeGetFileBytes() {
    size_t total = 0;
    for (const auto &entry : trueType.files) {
        std::shared_ptr<FontFile> file = entry.second.lock();
        total += file != NULL ? file->size : 0;
    }
    return total;
}

FontFace *loadFontFace(const char *source, int pixelSize) {
    if (source == NULL) {
        source = "";
    }
    if (pixelSize < FACE_MIN_PIXEL_SIZE || pixelSize > FACE_MAX_PIXEL_SIZE) {
        LOG(LEVEL_ERROR, "Font '%s' at %d pixels refused: the size must be %d to %d, text uses the built-in font",
            source, pixelSize, FACE_MIN_PIXEL_SIZE, FACE_MAX_PIXEL_SIZE);
        return NULL;
    }
    std::string name = std::string(source) + "@" + std::to_string(pixelSize);
    FontFace *known = getFaceFromMemory(name.c_str());
    if (known != NULL) {
        return known;
    }

    std::string path;
    int index = 0;
    if (isFontFileName(source)) {
        path = getFilePath(source);
    } else if (!matchPattern(source, &path, &index)) {
        return NULL;
    }
    FaceGlyphs *glyphs = openFaceAtSize(source, path.c_str(), index, pixelSize);
    if (glyphs == NULL) {
        return NULL;
    }

    faceRegisterMemoryKind();
    FontFace *face = memoryAddFace(NULL);
    face->name = memoryCopyText(name.c_str());
    face->pixelSize = pixelSize;
    setFaceGlyphs(face, glyphs);
    if (isToolMode() && isFontFileName(source)) {
        watchFontFile(face);
    }
    LOG(LEVEL_PLAIN, "Initializing font face '%s' from '%s'", face->name, path.c_str());
    return face;
}

// Doubles the atlas the way the glyph needs, keeping every placed glyph where it is.
static bool growAtlas(FontFace *face, bool wider) {
    int width = face->atlasWidth * (wider ? 2 : 1);
    int height = face->atlasHeight * (wider ? 1 : 2);
    if (width > ATLAS_MAX_SIDE || height > ATLAS_MAX_SIDE) {
        return false;
    }
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 2, 0);
    const std::vector<unsigned char> &old = face->glyphs->pixels;
    const size_t oldRow = static_cast<size_t>(face->atlasWidth) * 2;
    for (int row = 0; row < face->atlasHeight; row++) {
        std::copy(old.begin() + row * oldRow, old.begin() + (row + 1) * oldRow,
                  pixels.begin() + static_cast<size_t>(row) * width * 2);
    }
    face->glyphs->pixels.swap(pixels);
    face->atlasWidth = width;
    face->atlasHeight = height;
    return true;
}

// Shelf packing: glyphs left to right in rows as high as their tallest.
static bool placeInAtlas(FontFace *face, int width, int height, int *x, int *y) {
    FaceGlyphs &glyphs = *face->glyphs;
    const int paddedWidth = width + ATLAS_PADDING, paddedHeight = height + ATLAS_PADDING;
    for (;;) {
        if (glyphs.shelfX + paddedWidth > face->atlasWidth && paddedWidth <= face->atlasWidth) {
            glyphs.shelfY += glyphs.shelfHeight;
            glyphs.shelfX = 0;
            glyphs.shelfHeight = 0;
        }
        if (glyphs.shelfX + paddedWidth <= face->atlasWidth && glyphs.shelfY + paddedHeight <= face->atlasHeight) {
            *x = glyphs.shelfX;
            *y = glyphs.shelfY;
            glyphs.shelfX += paddedWidth;
            glyphs.shelfHeight = std::max(glyphs.shelfHeight, paddedHeight);
            return true;
        }
        if (!growAtlas(face, paddedWidth > face->atlasWidth)) {
            return false;
        }
    }
}

// Copies FreeType's grey (or one-bit) bitmap into the atlas as white with coverage as alpha, so
// the glyphs take the current colour as the bitmap font's white glyphs do.
static void copyBitmap(FontFace *face, const FT_Bitmap &bitmap, int x, int y) {
    std::vector<unsigned char> &pixels = face->glyphs->pixels;
    for (unsigned int row = 0; row < bitmap.rows; row++) {
        const unsigned char *source = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        unsigned char *target = &pixels[(static_cast<size_t>(y + row) * face->atlasWidth + x) * 2];
        for (unsigned int column = 0; column < bitmap.width; column++) {
            unsigned char coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                ? ((source[column / 8] & (0x80 >> (column % 8))) ? 255 : 0)
                : source[column];
            target[column * 2] = 255;
            target[column * 2 + 1] = coverage;
        }
    }
}

// The glyph of the index, rasterised into the atlas the first time it is asked for. A glyph that
// FreeType cannot render, or that no longer fits the atlas, keeps its advance and draws nothing.
static const FaceGlyph &getGlyph(FontFace *face, unsigned int index) {
    FaceGlyphs &glyphs = *face->glyphs;
    auto found = glyphs.byIndex.find(index);
    if (found != glyphs.byIndex.end()) {
        return found->second;
    }
    FaceGlyph glyph = {};
    FT_GlyphSlot slot = glyphs.face->glyph;
    if (FT_Load_Glyph(glyphs.face, index, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap &bitmap = slot->bitmap;
        glyph.advance = roundedPixels(slot->advance.x);
        bool drawable = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY || bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
        if (drawable && bitmap.width > 0 && bitmap.rows > 0) {
            int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
            if (placeInAtlas(face, width, height, &glyph.x, &glyph.y)) {
                copyBitmap(face, bitmap, glyph.x, glyph.y);
                glyph.width = width;
                glyph.height = height;
                glyph.left = slot->bitmap_left;
                glyph.top = slot->bitmap_top;
                glyphs.changed = true;
            } else if (!glyphs.fullLogged) {
                LOG(LEVEL_ERROR, "Font face '%s': the %dx%d atlas is full, new characters are left out", face->name,
                    ATLAS_MAX_SIDE, ATLAS_MAX_SIDE);
                glyphs.fullLogged = true;
            }
        }
    }
    return glyphs.byIndex.emplace(index, glyph).first->second;
}

// The next character of UTF-8 text. Script strings carry characters past U+FFFF as two encoded
// surrogates, which are joined. A malformed lead byte, and each stray byte after it, is U+FFFD.
static unsigned int nextCharacter(const unsigned char *&text) {
    unsigned int lead = *text++;
    if (lead < 0x80) {
        return lead;
    }
    int needed = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead <= 0xDF ? 1 : -1;
    if (lead > 0xF4 || needed < 0) {
        return REPLACEMENT_CHARACTER;
    }
    unsigned int code = lead & (0x3F >> needed);
    for (int k = 0; k < needed; k++) {
        if ((text[k] & 0xC0) != 0x80) {
            return REPLACEMENT_CHARACTER;
        }
        code = (code << 6) | (text[k] & 0x3F);
    }
    text += needed;
    if (code >= 0xD800 && code <= 0xDBFF && text[0] == 0xED && (text[1] & 0xF0) == 0xB0 && (text[2] & 0xC0) == 0x80) {
        unsigned int low = 0xD000 | ((text[1] & 0x3F) << 6) | (text[2] & 0x3F);
        text += 3;
        return 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    bool overlong = (needed == 2 && code < 0x800) || (needed == 3 && code < 0x10000);
    bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? REPLACEMENT_CHARACTER : code;
}

// Lays the text out, calling place(glyph, penX, line) for each glyph; returns the extent.
template <typename Place>
static FaceExtent layOut(FontFace *face, const char *text, Place place) {
    FaceExtent extent = {0, 0};
    if (face == NULL || face->glyphs == NULL || text == NULL) {
        return extent;
    }
    FT_Face ftFace = face->glyphs->face;
    const bool kerning = FT_HAS_KERNING(ftFace);
    long long penX = 0, widest = 0;
    int line = 0, lastLine = -1;
    unsigned int previous = 0;
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(text);
    while (*cursor != '\0') {
        unsigned int code = nextCharacter(cursor);
        if (code == '\n') {
            penX = 0;
            previous = 0;
            line++;
            continue;
        }
        if (code < 0x20 || code == 0x7F) {
            continue;
        }
        unsigned int index = FT_Get_Char_Index(ftFace, code);
        if (kerning && previous != 0 && index != 0) {
            FT_Vector delta;
            if (FT_Get_Kerning(ftFace, previous, index, FT_KERNING_DEFAULT, &delta) == 0) {
                penX += roundedPixels(delta.x);
            }
        }
        const FaceGlyph &glyph = getGlyph(face, index);
        place(glyph, static_cast<double>(penX), line);
        penX += glyph.advance;
        widest = std::max(widest, penX);
        lastLine = line;
        previous = index;
    }
    extent.width = static_cast<int>(std::min<long long>(widest, 0x7FFFFFFF));
    extent.height =
        static_cast<int>(std::min<long long>(static_cast<long long>(lastLine + 1) * face->lineHeight, 0x7FFFFFFF));
    return extent;
}

FaceExtent faceMeasureText(FontFace *face, const char *text) {
    return layOut(face, text, [](const FaceGlyph &, double, int) {});
}

// Gives the texture what the atlas gained since the last draw.
static void uploadAtlas(FontFace *face) {
    if (face->atlasId == 0) {
        glGenTextures(1, &face->atlasId);
        face->glyphs->changed = true;
    }
    glBindTexture(GL_TEXTURE_2D, face->atlasId);
    if (!face->glyphs->changed) {
        return;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    PixelStore saved = pixelStoreBegin(1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, face->atlasWidth, face->atlasHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, face->glyphs->pixels.data());
    pixelStoreEnd(saved);
    face->glyphs->changed = false;
}

void faceDrawText(FontFace *face, const char *text, double scaleX, double scaleY, bool wholeLines) {
    if (face == NULL || face->glyphs == NULL || text == NULL) {
        return;
    }
    // Rasterised first, so the upload carries every glyph of the text.
    faceMeasureText(face, text);
    uploadAtlas(face);
    const double atlasWidth = face->atlasWidth, atlasHeight = face->atlasHeight;
    int lineOfOffset = 0;
    double lineOffset = 0;
    glBegin(GL_QUADS);
    layOut(face, text, [&](const FaceGlyph &glyph, double penX, int line) {
        // Each line steps down from the last, truncated like the bitmap text's lines.
        while (lineOfOffset < line) {
            lineOffset -= face->lineHeight * scaleY;
            if (wholeLines) {
                lineOffset = static_cast<double>(static_cast<long long>(lineOffset));
            }
            lineOfOffset++;
        }
        if (glyph.width == 0) {
            return;
        }
        double left = (penX + glyph.left) * scaleX;
        double bottom = lineOffset + (face->descender + glyph.top - glyph.height) * scaleY;
        double right = left + glyph.width * scaleX, top = bottom + glyph.height * scaleY;
        // Atlas rows run top row first from texture coordinate 0.
        double u0 = glyph.x / atlasWidth, u1 = (glyph.x + glyph.width) / atlasWidth;
        double v0 = glyph.y / atlasHeight, v1 = (glyph.y + glyph.height) / atlasHeight;
        glTexCoord2d(u1, v0);
        glVertex3d(right, top, 0);
        glTexCoord2d(u0, v0);
        glVertex3d(left, top, 0);
        glTexCoord2d(u0, v1);
        glVertex3d(left, bottom, 0);
        glTexCoord2d(u1, v1);
        glVertex3d(right, bottom, 0);
    });
    glEnd();
}
