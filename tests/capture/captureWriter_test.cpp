#include <gtest/gtest.h>

#include <string>

#include "support/testSupport.h"
#include "system/capture/captureWriter.h"
#include "system/graphics/image.h"

namespace {

TEST(CaptureWriterTest, WrittenPngReadsBackUpright) {
    // 3 x 2 pixels, bottom row first as OpenGL reads them: bottom red, green, blue; top white, grey, black.
    const unsigned char rows[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 128, 128, 128, 0, 0, 0};
    std::string path = makeTempDir() + "/frame.png";
    char error[256] = "";
    ASSERT_EQ(captureWritePng(path.c_str(), 3, 2, rows, error, sizeof(error)), 0) << error;
    // The engine's decoder keeps rows bottom first too, so the bytes come back in the same order.
    ImageData *image = imageLoadPNG(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->channels, 3u);
    for (int i = 0; i < 6; i++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_EQ(image->data[i * 4 + c], rows[i * 3 + c]) << "pixel " << i << " channel " << c;
        }
    }
    imageFreeImageData(image);
}

TEST(CaptureWriterTest, PngThatCannotBeWrittenSaysWhy) {
    const unsigned char pixel[] = {1, 2, 3};
    char error[256] = "";
    EXPECT_EQ(captureWritePng("/nonexistent/folder/frame.png", 1, 1, pixel, error, sizeof(error)), -1);
    EXPECT_STREQ(error, "No such file or directory");
}

}  // namespace
