/*
 * Reads and writes PNG files through libpng's simplified png_image API and compares RGB pictures
 * channel by channel. readPng asks libpng for 8-bit RGB whatever the file holds, and both writers
 * go through writeFormat, which they call with different format flags.
 */
#include "support/pngImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>

bool readPng(const std::string &path, RgbImage &image) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return false;
    }
    // The format is set after begin_read so that libpng converts the file's own format to RGB
    // while reading.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // With the RGB format this gives width × height × 3 bytes.
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means rows are tightly packed, top row first. On failure, png_image_free
    // releases what begin_read set up.
    if (!png_image_finish_read(&png, NULL, image.pixels.data(), 0, NULL)) {
        png_image_free(&png);
        return false;
    }
    return true;
}

static bool writeFormat(const std::string &path, int width, int height, unsigned int format,
                        const std::vector<unsigned char> &pixels) {
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = height;
    png.format = format;
    // Stride 0 again: pixels must be tightly packed, at width × channels bytes per row.
    return png_image_write_to_file(&png, path.c_str(), 0, pixels.data(), 0, NULL) != 0;
}

bool writePng(const std::string &path, const RgbImage &image) {
    return writeFormat(path, image.width, image.height, PNG_FORMAT_RGB, image.pixels);
}

bool writePngRgba(const std::string &path, int width, int height, const std::vector<unsigned char> &rgba) {
    return writeFormat(path, width, height, PNG_FORMAT_RGBA, rgba);
}

ImageDifference compareImages(const RgbImage &expected, const RgbImage &actual, int tolerance) {
    ImageDifference difference;
    difference.sameSize = expected.width == actual.width && expected.height == actual.height;
    if (!difference.sameSize) {
        return difference;
    }
    // The loop steps over RGB triples, taking each pixel's largest channel difference. For
    // example, expected (10, 20, 30) against actual (12, 25, 30) gives 5, so with tolerance 4 the
    // pixel counts as off.
    for (size_t i = 0; i < expected.pixels.size(); i += 3) {
        int pixelLargest = 0;
        for (int c = 0; c < 3; c++) {
            int d = abs(expected.pixels[i + c] - actual.pixels[i + c]);
            pixelLargest = d > pixelLargest ? d : pixelLargest;
        }
        difference.largest = pixelLargest > difference.largest ? pixelLargest : difference.largest;
        difference.pixelsOff += pixelLargest > tolerance;
    }
    return difference;
}

RgbImage differenceImage(const RgbImage &expected, const RgbImage &actual) {
    RgbImage difference = actual;
    for (size_t i = 0; i < difference.pixels.size() && i < expected.pixels.size(); i++) {
        // The difference is made four times brighter and clamped: a difference of 70 gives 280,
        // stored as 255.
        int d = abs(expected.pixels[i] - actual.pixels[i]) * 4;
        difference.pixels[i] = static_cast<unsigned char>(d > 255 ? 255 : d);
    }
    return difference;
}
