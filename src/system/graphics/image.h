#ifndef VELMORA_IMAGE_H
#define VELMORA_IMAGE_H

// PNG pictures: decoding into RGBA pixels and uploading them as registered textures.

struct Texture;

// A decoded picture. Pixels are 32 bits each (bytes red, green, blue, alpha), rows stored
// bottom row first, so a texture made from them shows the picture upright.
struct ImageData {
    char *name;      // owned; a copy of the path that was opened
    char *filename;  // owned; a copy of the path that was opened
    unsigned int width, height;
    unsigned int channels;  // samples per pixel of the decoded rows, 1 to 4
    unsigned char *data;    // width x height x 4 bytes
};

// The texture of the picture at the path (resolved with getFilePath): the registered one of
// that path when there is one, else decoded and uploaded now and reported to the loading bar.
// NULL (with a warning) when the file cannot be opened or decoded.
Texture *imageLoadImage(const char *path);
// Tool mode: the pictures imageLoadImage loaded whose files were saved since the last look are
// decoded again into their same textures (same id and record, the size may change); one that
// no longer decodes keeps its pixels, with an error line. Returns how many were reloaded.
int imageWatchFiles();
// Decodes the PNG file at the path, opened as given. Palette, 1/2/4-bit and 16-bit pictures come
// out as 8-bit samples and transparency chunks as alpha. NULL when the file cannot be opened
// or libpng refuses it (logged); the caller frees the result with imageFreeImageData.
ImageData *imageLoadPNG(const char *path);
// A new picture of the size with every pixel zero; name and filename are copies of the name.
ImageData *imageCreateImageData(const char *name, unsigned int width, unsigned int height, unsigned int channels);
// Frees the picture, its texts and its pixels; NULL is ignored.
void imageFreeImageData(ImageData *image);
// Uploads the picture, linearly filtered and without mipmaps (a script that sets a mipmapped
// minification filter gets them then), into a new registered texture named after its filename:
// 4 components (alpha 1) for 2 or 4 channels, 3 for 1 or 3.
Texture *imageCreateTextureByImageData(const ImageData *image);
// A new registered texture with storage of the size but no pixels, the format (GL_RGBA or
// GL_DEPTH_COMPONENT) used as internal and external format. filter 1 nearest, 0 linear,
// anything else leaves the filters alone; depth textures are linear, clamped and comparing.
Texture *imageCreateEmptyTexture(const char *name, int filter, unsigned int format, int width, int height);

#endif
