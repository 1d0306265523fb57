#ifndef VELMORA_PNG_IMAGE_H
#define VELMORA_PNG_IMAGE_H

#include <string>
#include <vector>

// 8-bit RGB pictures read from and written to PNG files, top row first. Needs no engine code, so
// the end-to-end tests use it for the frames the program writes.

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;  // width x height x 3, top row first

    const unsigned char *at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// False when the file cannot be read as a PNG; grey and alpha pictures come out as RGB.
bool readPng(const std::string &path, RgbImage &image);
// Writes an RGB picture (alpha 4 channels when rgba is given); false on failure.
bool writePng(const std::string &path, const RgbImage &image);
bool writePngRgba(const std::string &path, int width, int height, const std::vector<unsigned char> &rgba);

// How two pictures of the same size differ: pixels where some channel differs by more than the
// tolerance, and the largest channel difference.
struct ImageDifference {
    bool sameSize = false;
    long long pixelsOff = 0;
    int largest = 0;
};
ImageDifference compareImages(const RgbImage &expected, const RgbImage &actual, int tolerance);
// A picture of the differences: each channel's difference made 4 times brighter, black where equal.
RgbImage differenceImage(const RgbImage &expected, const RgbImage &actual);

#endif
