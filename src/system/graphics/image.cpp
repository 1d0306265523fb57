#include "system/graphics/image.h"

#include <GL/gl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/loading/loading.h"
#include "system/ui/window/pixelStore.h"

// Larger pictures cannot become textures anyway; refusing them in the header keeps a forged
// size from asking for gigabytes of rows.
static const png_uint_32 MAX_IMAGE_SIDE = 16384;
// The pixel budget of one picture: 32 Mpixel (8192x4096) decode to 128 MB, and with the upload
// and its mipmaps a picture then costs at most a few hundred MB. A tiny file can claim far more
// (16384x16384 1-bit pixels fit in 32 KB), so the header is checked before anything is allocated.
static const unsigned long long MAX_IMAGE_PIXELS = 32ull << 20;

// Tool mode: the pictures loaded, by resolved path, and their files as last looked at.
struct WatchedPicture {
    std::string path;
    FileStamp stamp;
};

struct ImageState {
    std::vector<WatchedPicture> watched;
};

static ImageState imageState;

// What the libpng callbacks need: the file being read and its path for the log, and what the
// decode has allocated, which an error jumping out of libpng must free.
struct PngSource {
    FILE *file;
    const char *path;
    ImageData *image;
    png_bytepp rows;
};

static void readFromFile(png_structp png, png_bytep data, png_size_t length) {
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (fread(data, 1, length, source->file) != length) {
        png_error(png, ferror(source->file) ? "cannot read the file" : "file ends before the picture does");
    }
}

// libpng's own messages go to the log, not to standard error; an error leaves through the
// jump buffer set in decode().
static void reportPngError(png_structp png, png_const_charp message) {
    PngSource *source = static_cast<PngSource *>(png_get_error_ptr(png));
    LOG(LEVEL_WARNING, "PNG error in '%s': %s", source->path, message);
    png_longjmp(png, 1);
}

static void reportPngWarning(png_structp png, png_const_charp message) {
    PngSource *source = static_cast<PngSource *>(png_get_error_ptr(png));
    LOG(LEVEL_INFO, "PNG warning in '%s': %s", source->path, message);
}

ImageData *imageCreateImageData(const char *name, unsigned int width, unsigned int height, unsigned int channels) {
    ImageData *_imageData = static_cast<ImageData *>(calloc(1, sizeof(ImageData)));
    ASSERT(_imageData);
    _imageData->name = memoryCopyText(name);
    _imageData->filename = memoryCopyText(name);
    _imageData->width = width;
    _imageData->height = height;
    _imageData->channels = channels;
    size_t size = static_cast<size_t>(width) * height * 4;
    _imageData->data = static_cast<unsigned char *>(calloc(size > 0 ? size : 1, 1));
    ASSERT(_imageData->data);
    return _imageData;
}

void imageFreeImageData(ImageData *image) {
    if (image == NULL) {
        return;
    }
    free(image->name);
    free(image->filename);
    free(image->data);
    free(image);
}

// Samples per pixel of the picture with palettes and low bit depths expanded and transparency
// chunks as alpha: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
static unsigned int expandedChannels(png_structp png, png_infop info) {
    unsigned int transparency = png_get_valid(png, info, PNG_INFO_tRNS) ? 1 : 0;
    switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
        return 1 + transparency;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 3 + transparency;
    }
}

// Decodes the open file straight into the picture's RGBA rows, bottom row first, so only one
// copy of the pixels ever exists. Palette and 1/2/4-bit samples are expanded to 8 bits,
// transparency chunks become alpha and 16-bit samples keep their high byte; grey is spread over
// red, green and blue, and a picture without alpha gets an alpha byte of 0, which the
// 3-component upload drops. Nothing with a destructor lives in this frame: libpng leaves it by
// longjmp on a corrupt file.
static ImageData *decode(PngSource *source) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, source, reportPngError, reportPngWarning);
    if (png == NULL) {
        fprintf(stderr, "\t\tError: Unable to read file\n");
        return NULL;
    }
    png_infop info = png_create_info_struct(png);
    if (info == NULL) {
        fprintf(stderr, "\t\tError: Unable to create info\n");
        png_destroy_read_struct(&png, NULL, NULL);
        return NULL;
    }
    png_infop endInfo = png_create_info_struct(png);
    if (endInfo == NULL) {
        fprintf(stderr, "\t\tError: Unable to create end-info\n");
        png_destroy_read_struct(&png, &info, NULL);
        return NULL;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        free(source->rows);
        imageFreeImageData(source->image);
        return NULL;
    }
    png_set_user_limits(png, MAX_IMAGE_SIDE, MAX_IMAGE_SIDE);
    png_set_read_fn(png, source, readFromFile);
    png_read_info(png, info);

    unsigned int width = png_get_image_width(png, info);
    unsigned int height = png_get_image_height(png, info);
    if (static_cast<unsigned long long>(width) * height > MAX_IMAGE_PIXELS) {
        LOG(LEVEL_ERROR, "Picture '%s' is %ux%u pixels, more than the %llu a picture may have!", source->path, width,
            height, MAX_IMAGE_PIXELS);
        png_destroy_read_struct(&png, &info, &endInfo);
        return NULL;
    }
    unsigned int channels = expandedChannels(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    source->image = imageCreateImageData(source->path, width, height, channels);
    source->rows = static_cast<png_bytepp>(malloc(sizeof(png_bytep) * (height > 0 ? height : 1)));
    ASSERT(source->rows != NULL);
    size_t rowSize = static_cast<size_t>(width) * 4;
    for (unsigned int i = 0; i < height; i++) {
        source->rows[i] = source->image->data + (height - 1 - i) * rowSize;
    }
    png_read_image(png, source->rows);
    png_read_end(png, endInfo);

    ImageData *image = source->image;
    free(source->rows);
    source->rows = NULL;
    source->image = NULL;
    png_destroy_read_struct(&png, &info, &endInfo);
    return image;
}

ImageData *imageLoadPNG(const char *path) {
    if (path == NULL) {
        return NULL;
    }
    FILE *file = openRegularFile(path);
    if (file == NULL) {
        return NULL;
    }
    PngSource source = {file, path, NULL, NULL};
    ImageData *image = decode(&source);
    fclose(file);
    return image;
}

// Uploads the picture into the bound texture and gives the record its size and alpha; a size
// the script set stays.
static void uploadPixels(Texture *texture, const ImageData *image) {
    if (image->channels >= 1 && image->channels <= 4) {
        int components = (image->channels % 2 == 0) ? 4 : 3;
        // Rows of width * 4 bytes, one after the other.
        PixelStore scripts = pixelStoreBegin(4);
        glTexImage2D(GL_TEXTURE_2D, 0, components == 4 ? GL_RGBA : GL_RGB, image->width, image->height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, image->data);
        pixelStoreEnd(scripts);
        texture->alpha = components - 3;
    }
    texture->width = image->width;
    texture->height = image->height;
    if (!texture->hasCustomDimension) {
        texture->customWidth = image->width;
        texture->customHeight = image->height;
    }
}

Texture *imageCreateTextureByImageData(const ImageData *image) {
    const ImageData *_imageData = image;
    ASSERT(_imageData->filename && strlen(_imageData->filename) > 0);
    Texture *texture = textureInit();
    texture->name = memoryCopyText(image->filename);

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    uploadPixels(texture, image);
    texture->id = id;
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

Texture *imageCreateEmptyTexture(const char *name, int filter, unsigned int format, int width, int height) {
    Texture *texture = textureInit();
    texture->name = memoryCopyText(name);

    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, format, GL_UNSIGNED_BYTE, NULL);
    if (filter == 1 || filter == 0) {
        GLint glFilter = filter == 1 ? GL_NEAREST : GL_LINEAR;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, glFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, glFilter);
    }
    if (format == GL_DEPTH_COMPONENT) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    }
    texture->width = texture->customWidth = width;
    texture->height = texture->customHeight = height;
    texture->id = id;
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

// An error, so that it reaches the author's panel. A file that is there did not decode (the
// decoder said why); a missing one is named with where it was looked for: the demo's folder (the
// working directory) first, then beside the program.
static void reportMissingImage(const char *name, const char *resolved) {
    struct stat info;
    char folder[2048];
    if (stat(resolved, &info) == 0 || name[0] == '/' || getcwd(folder, sizeof(folder)) == NULL) {
        LOG(LEVEL_ERROR, "Couldn't load image '%s'!", resolved);
        return;
    }
    LOG(LEVEL_ERROR, "Couldn't load image '%s'! Looked for '%s/%s' and '%s'", name, folder, name, resolved);
}

// The first look records the file as it was decoded.
static void watchPicture(const char *path) {
    for (const WatchedPicture &picture : imageState.watched) {
        if (picture.path == path) {
            return;
        }
    }
    imageState.watched.push_back(WatchedPicture{path, FileStamp{}});
    isFileModified(path, &imageState.watched.back().stamp);
}

// The saved picture's pixels go into the same texture, so the handles scripts hold stay valid;
// one that no longer decodes keeps its old pixels. 0 when nothing was reloaded.
static int reloadPicture(Texture *texture, const char *path) {
    ImageData *image = imageLoadPNG(path);
    if (image == NULL) {
        LOG(LEVEL_ERROR, "Picture '%s' was saved but does not decode, it keeps its old pixels", path);
        return 0;
    }
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    uploadPixels(texture, image);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    imageFreeImageData(image);
    LOG(LEVEL_PLAIN, "Picture '%s' reloaded (%ux%u)", path, texture->width, texture->height);
    return 1;
}

int imageWatchFiles() {
    int reloaded = 0;
    for (size_t i = 0; i < imageState.watched.size();) {
        WatchedPicture &picture = imageState.watched[i];
        if (isFileModified(picture.path.c_str(), &picture.stamp) != 1) {
            i++;
            continue;
        }
        // A deep refresh freed it, and nothing has loaded it since.
        Texture *texture = getTextureFromMemory(picture.path.c_str());
        if (texture == NULL) {
            imageState.watched.erase(imageState.watched.begin() + static_cast<long>(i));
            continue;
        }
        reloaded += reloadPicture(texture, picture.path.c_str());
        i++;
    }
    return reloaded;
}

Texture *imageLoadImage(const char *path) {
    const char *resolved = getFilePath(path);
    if (resolved == NULL) {
        return NULL;
    }
    Texture *texture = getTextureFromMemory(resolved);
    if (texture != NULL) {
        return texture;
    }
    ImageData *image = imageLoadPNG(resolved);
    if (image != NULL) {
        texture = imageCreateTextureByImageData(image);
        LOG(LEVEL_PLAIN, "Loaded image '%s' (%dx%d), alpha:%s", resolved, texture->width, texture->height,
            texture->alpha ? "true" : "false");
        imageFreeImageData(image);
        if (isToolMode()) {
            watchPicture(resolved);
        }
    } else {
        reportMissingImage(path, resolved);
    }
    playerResourceLoaded();
    return texture;
}
