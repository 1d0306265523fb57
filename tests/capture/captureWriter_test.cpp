#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>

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

TEST(CaptureWriterTest, FoldersAreMadeWithTheirParentsAndNeverOverAFile) {
    std::string base = makeTempDir();
    writeFile(base + "/file", "not a folder");
    const struct {
        const char *path;
        int result;
        int error;      // errno after a refusal
    } cases[] = {{"/a/b/c", 0, 0}, {"/a/b", 0, 0}, {"/a/b/c/", 0, 0}, {"/file", -1, ENOTDIR},
                 {"/file/inside", -1, ENOTDIR}};
    for (const auto &c : cases) {
        std::string path = base + c.path;
        errno = 0;
        EXPECT_EQ(captureMakeFolders(path), c.result) << c.path;
        if (c.result == 0) {
            struct stat info;
            EXPECT_TRUE(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) << c.path;
        } else {
            EXPECT_EQ(errno, c.error) << c.path;
        }
    }
}

}  // namespace
