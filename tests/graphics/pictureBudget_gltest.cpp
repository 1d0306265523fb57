/*
 * Checks that a picture larger than 33554432 pixels is refused before it is decoded, both when
 * loaded directly and as the font picture. Each test writes a small PNG of black one-bit grey
 * pixels into a temporary data folder. The fixture changes into that folder so relative paths such
 * as 'data/font.png' resolve there. It captures standard output with verbose logging on, so the
 * refusal message can be matched word for word.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/io/io.h"

// A picture may have at most 32 Mpixel: a 32 KB file of 16384 x 16384 one-bit pixels would
// otherwise cost gigabytes, as a picture and as the font picture alike.

namespace {

// Four bytes, most significant first, which is how PNG stores its integers.
std::string bigEndian(uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                       static_cast<char>(value)};
}

// Builds one PNG chunk: data length, type, data, then a CRC over the type and data only, not the
// length.
std::string pngChunk(const std::string &type, const std::string &data) {
    std::string body = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), static_cast<uInt>(body.size()));
    return bigEndian(static_cast<uint32_t>(data.size())) + body + bigEndian(static_cast<uint32_t>(crc));
}

// A grey picture of one-bit pixels, all black, deflated row by row so no test holds its pixels.
std::string blackOneBitPng(uint32_t width, uint32_t height) {
    // IHDR fields: width, height, then bit depth 1, colour type 0 (grey), and zero for
    // compression, filter and interlace.
    std::string header = bigEndian(width) + bigEndian(height) + std::string("\x01\x00\x00\x00\x00", 5);
    // A filter byte of 0 plus one bit per pixel, rounded up to whole bytes; width 8193 gives 1 +
    // 1025 = 1026 bytes.
    std::vector<unsigned char> row(1 + (width + 7) / 8, 0);
    z_stream stream = {};
    deflateInit(&stream, 9);
    std::string compressed;
    unsigned char out[65536];
    // The loop runs height + 1 times; the last pass gives no input and asks for Z_FINISH to flush
    // the stream.
    for (uint32_t y = 0; y <= height; y++) {
        bool last = y == height;
        stream.next_in = last ? NULL : row.data();
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // Keeps draining while deflate fills the whole output buffer, since a full buffer means
        // more output may be pending.
        do {
            stream.next_out = out;
            stream.avail_out = sizeof(out);
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<char *>(out), sizeof(out) - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", compressed) +
        pngChunk("IEND", "");
}

class PictureBudgetTest : public GlWindowTest {
  protected:
    std::string directory;
    // Where the test started, restored in TearDown after SetUp moves into the temporary folder.
    char previousDirectory[4096] = {};

    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        directory = makeTempDir();
        ASSERT_EQ(chdir(directory.c_str()), 0);
        mkdir((directory + "/data").c_str(), 0755);
        // Points the start path into the temporary folder as well, so the loaded files come from
        // there.
        setStartPath((directory + "/velmora").c_str());
        memoryDeinit();
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        setVerbose(0);
        setTextDefaults();
        memoryDeinit();
        graphicsResetState();
        EXPECT_EQ(chdir(previousDirectory), 0);
    }
    // Verbose is set to 1 only while the action runs and is reset to 0 afterwards, so the log
    // holds just that action's output.
    template <typename Action>
    std::string logOf(Action action) {
        setVerbose(1);
        testing::internal::CaptureStdout();
        action();
        std::string log = testing::internal::GetCapturedStdout();
        setVerbose(0);
        return log;
    }
};

// 16384x16384 is 268435456 pixels and 8193x4096 is 33558528, both past 33554432; 16384x1 and 64x64
// are far under it.
TEST_F(PictureBudgetTest, PicturesPastThePixelBudgetAreRefusedBeforeTheyAreDecoded) {
    struct Case {
        uint32_t width, height;
        bool refused;
    } cases[] = {
        {16384, 16384, true},
        {8193, 4096, true},
        {16384, 1, false},
        {64, 64, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::string path = directory + "/data/picture.png";
        writeFile(path, blackOneBitPng(c.width, c.height));
        Texture *texture = NULL;
        std::string log = logOf([&] { texture = imageLoadImage(path.c_str()); });
        EXPECT_EQ(texture == NULL, c.refused) << log;
        std::string refusal = "ERROR: Picture '" + path + "' is " + std::to_string(c.width) + "x" +
            std::to_string(c.height) + " pixels, more than the 33554432 a picture may have!";
        EXPECT_EQ(log.find(refusal) != std::string::npos, c.refused) << log;
        // Reset after each case, as TearDown does, so the next load starts afresh.
        memoryDeinit();
    }
}

// A refused font picture must leave the built-in 9x13 font in place, so glyph 'A' still has that
// size.
TEST_F(PictureBudgetTest, AFontPicturePastTheBudgetLeavesTheBuiltInFont) {
    writeFile(directory + "/data/font.png", blackOneBitPng(16384, 16384));
    std::string log = logOf([] { fontInit(); });
    EXPECT_NE(log.find("ERROR: Picture 'data/font.png' is 16384x16384 pixels, more than the 33554432 a picture may "
                       "have!"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Initializing default 9x13 font"), std::string::npos) << log;
    const Texture *glyph = getFontGlyph('A');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->width, 9u);
    EXPECT_EQ(glyph->height, 13u);
}

}  // namespace
