#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    EXPECT_STREQ(error, "the folder '/nonexistent/folder' cannot be opened: No such file or directory");
}

// A link planted where a frame or a screenshot goes, dangling or to a user's file, is not
// written through: the target stays as it was, or is not made.
TEST(CaptureWriterTest, PngIsNotWrittenThroughALink) {
    const unsigned char pixel[] = {1, 2, 3};
    std::string folder = makeTempDir();
    writeFile(folder + "/user.txt", "the user's");
    for (const std::string &target : {folder + "/user.txt", folder + "/made-by-the-link.png"}) {
        SCOPED_TRACE(target);
        std::string frame = folder + "/frame_000000.png";
        unlink(frame.c_str());
        ASSERT_EQ(symlink(target.c_str(), frame.c_str()), 0);
        char error[256] = "";
        EXPECT_EQ(captureWritePng(frame.c_str(), 1, 1, pixel, error, sizeof(error)), -1);
        EXPECT_STREQ(error, "a link stands there, which is not written through");
    }
    EXPECT_EQ(readWholeFile(folder + "/user.txt"), "the user's");
    EXPECT_NE(access((folder + "/made-by-the-link.png").c_str(), F_OK), 0);
}

// Frames small enough to be written faster than they are handed over, and more of them than
// writers and queue places, so that buffers go round the pool several times.
const int FRAMES = 40;
const int WIDTH = 5, HEIGHT = 3;

// Hands over FRAMES frames, frame k filled with the byte k, and ends the writers.
void pushNumberedFrames(const CaptureOutput &output) {
    ASSERT_EQ(captureWriterStart(output), 0);
    for (int k = 0; k < FRAMES; k++) {
        std::vector<unsigned char> pixels = captureWriterBuffer();
        ASSERT_EQ(pixels.size(), static_cast<size_t>(WIDTH * HEIGHT * 3));
        std::fill(pixels.begin(), pixels.end(), static_cast<unsigned char>(k));
        captureWriterPush(k, std::move(pixels));
    }
    captureWriterStop();
    EXPECT_EQ(captureWriterError(), "");
    EXPECT_EQ(captureWriterWritten(), FRAMES);
}

CaptureOutput numberedOutput(const std::string &target, int video) {
    CaptureOutput output;
    output.target = target;
    output.video = video;
    output.framesPerSecond = 30;
    output.frameTotal = FRAMES;
    output.width = WIDTH;
    output.height = HEIGHT;
    return output;
}

class CaptureWritersTest : public ::testing::Test {
  protected:
    void TearDown() override {
        captureWriterReset();
        if (!oldPath.empty()) {
            setenv("PATH", oldPath.c_str(), 1);
        }
    }
    std::string oldPath;
};

TEST_F(CaptureWritersTest, EachFrameFileHoldsItsOwnFrameWhateverWriterTookIt) {
    std::string folder = makeTempDir() + "/frames";
    ASSERT_EQ(captureWriterPrepare(folder, 0), 0);
    pushNumberedFrames(numberedOutput(folder, 0));
    for (int k = 0; k < FRAMES; k++) {
        ImageData *image = imageLoadPNG(captureFramePath(k).c_str());
        ASSERT_NE(image, nullptr) << "frame " << k;
        for (unsigned int i = 0; i < image->width * image->height; i++) {
            ASSERT_EQ(image->data[i * 4], k) << "frame " << k << " pixel " << i;
        }
        imageFreeImageData(image);
    }
}

TEST_F(CaptureWritersTest, AVideoReceivesTheFramesInTheirOrder) {
    // An ffmpeg that keeps what it is given in the file it is asked to make (its last argument).
    std::string bin = makeTempDir();
    std::string fake = bin + "/ffmpeg";
    FILE *script = fopen(fake.c_str(), "w");
    ASSERT_NE(script, nullptr);
    fputs("#!/bin/sh\nfor last; do :; done\nexec cat > \"$last\"\n", script);
    fclose(script);
    chmod(fake.c_str(), 0755);
    oldPath = getenv("PATH");
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    std::string video = makeTempDir() + "/out.mkv";
    ASSERT_EQ(captureWriterPrepare(video, 1), 0);
    pushNumberedFrames(numberedOutput(video, 1));
    ASSERT_EQ(captureWriterEndVideo(), 0);
    std::ifstream file(video, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), static_cast<size_t>(FRAMES * WIDTH * HEIGHT * 3));
    for (size_t i = 0; i < bytes.size(); i++) {
        ASSERT_EQ(bytes[i], i / (WIDTH * HEIGHT * 3)) << "byte " << i;
    }
}

}  // namespace
