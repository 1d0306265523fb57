#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/image.h"

// Decoding needs no OpenGL: these tests check the pixels the decoder hands to the upload.

static int openFileCount() {
    int count = 0;
    DIR *directory = opendir("/proc/self/fd");
    if (directory == NULL) {
        return -1;
    }
    while (readdir(directory) != NULL) {
        count++;
    }
    closedir(directory);
    return count;
}

static std::vector<std::string> pngSuiteFiles(bool corrupt) {
    std::vector<std::string> names;
    DIR *directory = opendir(testDataPath("png").c_str());
    if (directory == NULL) {
        return names;
    }
    while (struct dirent *entry = readdir(directory)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0 && (name[0] == 'x') == corrupt) {
            names.push_back(name);
        }
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

// Writes an 8-bit picture with libpng's simplified writer; rows are given top row first.
static void writePng(const std::string &path, png_uint_32 format, int width, int height,
                     const std::vector<unsigned char> &pixels) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.format = format;
    image.width = width;
    image.height = height;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, NULL), 0) << image.message;
}

class ImageDecodeTest : public ::testing::Test {
  protected:
    void SetUp() override { directory = makeTempDir(); }
    void TearDown() override { setVerbose(0); }

    // Decodes with the log captured; the log lands in `log`.
    ImageData *decode(const std::string &path) {
        ImageData *image{};
        log = logOf([&] { image = imageLoadPNG(path.c_str()); });
        return image;
    }
    std::string directory;
    std::string log;
};

// The channel table: each 8-bit kind into bottom-row-first RGBA, alpha 0 where the file has none.
TEST_F(ImageDecodeTest, EightBitKindsFollowTheChannelTable) {
    struct Case {
        const char *name;
        png_uint_32 format;
        std::vector<unsigned char> topFirst;  // 1 x 2 picture: top pixel, bottom pixel
        unsigned int channels;
        std::vector<unsigned char> bottomFirst;  // RGBA, bottom pixel first
    } cases[] = {
        {"grey", PNG_FORMAT_GRAY, {200, 10}, 1, {10, 10, 10, 0, 200, 200, 200, 0}},
        {"grey-alpha", PNG_FORMAT_GA, {200, 77, 10, 255}, 2, {10, 10, 10, 255, 200, 200, 200, 77}},
        {"rgb", PNG_FORMAT_RGB, {255, 0, 0, 0, 0, 255}, 3, {0, 0, 255, 0, 255, 0, 0, 0}},
        {"rgba", PNG_FORMAT_RGBA, {255, 0, 0, 128, 0, 0, 255, 64}, 4, {0, 0, 255, 64, 255, 0, 0, 128}},
    };
    for (const Case &c : cases) {
        std::string path = directory + "/" + c.name + ".png";
        writePng(path, c.format, 1, 2, c.topFirst);
        ImageData *image = decode(path);
        ASSERT_NE(image, nullptr) << c.name << log;
        EXPECT_STREQ(image->name, path.c_str());
        EXPECT_STREQ(image->filename, path.c_str());
        EXPECT_EQ(image->width, 1u);
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(image->channels, c.channels) << c.name;
        EXPECT_EQ(std::vector<unsigned char>(image->data, image->data + 8), c.bottomFirst) << c.name;
        imageFreeImageData(image);
    }
}

TEST_F(ImageDecodeTest, MissingFileIsNoneWithoutAMessage) {
    int before = openFileCount();
    EXPECT_EQ(decode(directory + "/missing.png"), nullptr);
    EXPECT_EQ(log, "");
    EXPECT_EQ(imageLoadPNG(NULL), nullptr);
    EXPECT_EQ(openFileCount(), before);
}

// Files libpng refuses part-way: each is none, says why, and leaves no file open.
TEST_F(ImageDecodeTest, DamagedFilesAreRefusedWithTheReason) {
    std::vector<unsigned char> pixels(16 * 16 * 3, 90);
    std::string whole = directory + "/whole.png";
    writePng(whole, PNG_FORMAT_RGB, 16, 16, pixels);
    std::string bytes = readWholeFile(whole);

    struct Case {
        const char *name;
        std::string contents;
        const char *reason;
    } cases[] = {
        {"truncated", bytes.substr(0, bytes.size() / 2), "file ends before the picture does"},
        {"no signature", "not a picture at all", "PNG error in"},
        {"empty", "", "file ends before the picture does"},
    };
    for (const Case &c : cases) {
        std::string path = directory + "/damaged.png";
        writeFile(path, c.contents);
        int before = openFileCount();
        EXPECT_EQ(decode(path), nullptr) << c.name;
        EXPECT_NE(log.find("WARNING: PNG error in '" + path + "'"), std::string::npos) << c.name << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << c.name << log;
        EXPECT_EQ(openFileCount(), before) << c.name;
    }
}

// No texture can be that wide, so the header alone refuses it before rows are allocated.
TEST_F(ImageDecodeTest, PictureWiderThanAnyTextureIsRefused) {
    std::string path = directory + "/wide.png";
    writePng(path, PNG_FORMAT_GRAY, 16385, 1, std::vector<unsigned char>(16385, 1));
    EXPECT_EQ(decode(path), nullptr);
    EXPECT_NE(log.find("exceeds user limit"), std::string::npos) << log;
    writePng(path, PNG_FORMAT_GRAY, 16384, 1, std::vector<unsigned char>(16384, 1));
    ImageData *image = decode(path);
    ASSERT_NE(image, nullptr) << log;
    imageFreeImageData(image);
}

TEST_F(ImageDecodeTest, CreatedPictureIsBlankAndOwnsItsTexts) {
    std::string name = "Font character 'A'";
    ImageData *image = imageCreateImageData(name.c_str(), 3, 2, 4);
    name[0] = 'X';
    EXPECT_STREQ(image->name, "Font character 'A'");
    EXPECT_STREQ(image->filename, "Font character 'A'");
    EXPECT_EQ(image->channels, 4u);
    EXPECT_TRUE(std::all_of(image->data, image->data + 3 * 2 * 4, [](unsigned char b) { return b == 0; }));
    imageFreeImageData(image);
    imageFreeImageData(NULL);
}

// PngSuite: every valid file decodes, and its pixels match libpng's own simplified reading.
// That reading corrects gamma, so the colour-space chunks are taken out of its copy and both
// readings see the same samples. 16-bit files are compared in its linear 16-bit output, whose
// high bytes are what the decoder keeps; there the colour of a pixel that is not fully opaque
// comes premultiplied and only its alpha is compared.
static std::string withoutColourSpaceChunks(const std::string &file) {
    std::string kept = file.substr(0, 8);
    for (size_t at = 8; at + 12 <= file.size();) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(file.data() + at);
        size_t length = (size_t(p[0]) << 24) | (size_t(p[1]) << 16) | (size_t(p[2]) << 8) | p[3];
        std::string type = file.substr(at + 4, 4);
        size_t total = std::min(file.size() - at, length + 12);
        if (type != "gAMA" && type != "sRGB" && type != "iCCP" && type != "cHRM") {
            kept.append(file, at, total);
        }
        at += total;
    }
    return kept;
}

// libpng's simplified reading of a file, top row first, in 8-bit or linear 16-bit RGBA.
struct ReferencePicture {
    unsigned int width = 0, height = 0, channels = 0;
    bool sixteenBit = false;
    std::vector<unsigned char> rgba8;
    std::vector<png_uint_16> rgba16;
};

static bool readReference(const std::string &path, ReferencePicture &reference) {
    std::string file = withoutColourSpaceChunks(readWholeFile(path));
    png_image simplified = {};
    simplified.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&simplified, file.data(), file.size()) == 0) {
        ADD_FAILURE() << simplified.message;
        return false;
    }
    bool alpha = (simplified.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    reference.width = simplified.width;
    reference.height = simplified.height;
    reference.channels = ((simplified.format & PNG_FORMAT_FLAG_COLOR) ? 3u : 1u) + (alpha ? 1u : 0u);
    reference.sixteenBit = file.size() > 24 && static_cast<unsigned char>(file[24]) == 16;
    void *buffer;
    if (reference.sixteenBit) {
        simplified.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
        reference.rgba16.resize(PNG_IMAGE_SIZE(simplified) / 2);
        buffer = reference.rgba16.data();
    } else {
        simplified.format = PNG_FORMAT_RGBA;
        reference.rgba8.resize(PNG_IMAGE_SIZE(simplified));
        buffer = reference.rgba8.data();
    }
    if (png_image_finish_read(&simplified, NULL, buffer, 0, NULL) == 0) {
        ADD_FAILURE() << simplified.message;
        return false;
    }
    return true;
}

class PngSuiteValidTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValidTest, DecodesLikeLibpngSimplifiedReading) {
    SKIP_WITHOUT_TESTDATA();
    std::string path = testDataPath("png/" + GetParam());
    int before = openFileCount();
    ImageData *image = imageLoadPNG(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(openFileCount(), before);

    ReferencePicture reference;
    ASSERT_TRUE(readReference(path, reference));
    EXPECT_EQ(image->width, reference.width);
    EXPECT_EQ(image->height, reference.height);
    EXPECT_EQ(image->channels, reference.channels);
    bool alpha = reference.channels % 2 == 0;
    int mismatches = 0;
    for (unsigned int row = 0; row < image->height && mismatches < 5; row++) {
        const unsigned char *ours = image->data + (image->height - 1 - row) * image->width * 4;
        size_t first = static_cast<size_t>(row) * image->width * 4;
        for (unsigned int i = 0; i < image->width * 4 && mismatches < 5; i++) {
            bool isAlpha = i % 4 == 3;
            int want;
            if (isAlpha && !alpha) {
                want = 0;
            } else if (!reference.sixteenBit) {
                want = reference.rgba8[first + i];
            } else if (isAlpha || reference.rgba16[first + i - i % 4 + 3] == 65535) {
                want = reference.rgba16[first + i] >> 8;
            } else {
                continue;
            }
            if (ours[i] != want) {
                ADD_FAILURE() << "row " << row << " byte " << i << ": " << int(ours[i]) << " != " << want;
                mismatches++;
            }
        }
    }
    imageFreeImageData(image);
}

// Without the test data there are no cases; EveryValidFileIsThere says why.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PngSuiteValidTest);
INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteValidTest, ::testing::ValuesIn(pngSuiteFiles(false)),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(0, info.param.size() - 4);
                         });

TEST(PngSuiteTest, EveryValidFileIsThere) {
    SKIP_WITHOUT_TESTDATA();
    EXPECT_EQ(pngSuiteFiles(false).size(), 161u);
}

// The corrupt files are refused through libpng's error path, with the reason in the log and
// the file closed.
TEST(PngSuiteTest, EveryCorruptFileIsRefused) {
    SKIP_WITHOUT_TESTDATA();
    std::vector<std::string> corrupt = pngSuiteFiles(true);
    EXPECT_EQ(corrupt.size(), 14u);
    for (const std::string &name : corrupt) {
        std::string path = testDataPath("png/" + name);
        int before = openFileCount();
        ImageData *image{};
        std::string log = logOf([&] { image = imageLoadPNG(path.c_str()); });
        EXPECT_EQ(image, nullptr) << name;
        imageFreeImageData(image);
        EXPECT_NE(log.find("WARNING: PNG error in '" + path + "'"), std::string::npos) << name << log;
        EXPECT_EQ(openFileCount(), before) << name;
    }
}
