/*
 * Sets a pixel store with glPixelStorei the way a script might, then runs one engine transfer
 * under it: a window read for capture, built-in text drawing, or a texture upload from image data.
 * Each result must match the same transfer done under OpenGL's initial store, and each setting
 * must read back unchanged afterwards. SetUp resets the store and maps one unit to one pixel, so
 * drawn points land on known pixels. TearDown resets the store again so the next test starts from
 * the defaults.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "system/capture/capture.h"
#include "system/datatypes/memory.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/ui/window/builtInFont.h"

// Transfers between the engine's memory and OpenGL under whatever pixel store a script left
// with glPixelStorei: the engine's buffers are read and written exactly, and the script's
// settings are there again afterwards.
namespace {

struct StoreSetting {
    GLenum parameter;
    GLint value;
};

struct HostileStore {
    const char *name;
    std::vector<StoreSetting> settings;
};

// Pack settings shape how reads are written to client memory. The skips move the start of a read
// past the frame's own bytes unless the engine overrides them.
const HostileStore packStores[] = {
    {"row length", {{GL_PACK_ROW_LENGTH, 4096}}},
    {"skipped rows", {{GL_PACK_SKIP_ROWS, 50}}},
    {"skipped pixels", {{GL_PACK_SKIP_PIXELS, 100}}},
    {"alignment 8", {{GL_PACK_ALIGNMENT, 8}}},
    {"all of them",
     {{GL_PACK_ROW_LENGTH, 333}, {GL_PACK_SKIP_ROWS, 7}, {GL_PACK_SKIP_PIXELS, 9}, {GL_PACK_ALIGNMENT, 8}}},
};

// Unpack settings shape how glyphs and pictures are read from client memory.
const HostileStore unpackStores[] = {
    {"row length", {{GL_UNPACK_ROW_LENGTH, 4096}}},
    {"skipped rows", {{GL_UNPACK_SKIP_ROWS, 5}}},
    {"skipped pixels", {{GL_UNPACK_SKIP_PIXELS, 3}}},
    {"least significant bit first", {{GL_UNPACK_LSB_FIRST, GL_TRUE}}},
    {"alignment 8", {{GL_UNPACK_ALIGNMENT, 8}}},
};

void apply(const std::vector<StoreSetting> &settings) {
    for (const StoreSetting &setting : settings) {
        glPixelStorei(setting.parameter, setting.value);
    }
}

void expectKept(const std::vector<StoreSetting> &settings) {
    for (const StoreSetting &setting : settings) {
        GLint value = -1;
        glGetIntegerv(setting.parameter, &value);
        EXPECT_EQ(value, setting.value) << "parameter 0x" << std::hex << setting.parameter;
    }
}

// OpenGL's initial pixel store, which the tests start and end with.
void resetStore() {
    // Zero for row lengths, skips and LSB first, and 4 for both alignments, are OpenGL's initial
    // values.
    for (GLenum parameter : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_UNPACK_ROW_LENGTH,
                             GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_LSB_FIRST}) {
        glPixelStorei(parameter, 0);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

class PixelStoreTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        resetStore();
        // One pixel per point wherever the tests before left the drawing state.
        glViewport(0, 0, windowWidth(), windowHeight());
        glUseProgram(0);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_POINT_SMOOTH);
        glPointSize(1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, windowWidth(), 0, windowHeight(), -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override { resetStore(); }
};

const int READ_WIDTH = 64, READ_HEIGHT = 32;
const unsigned char GUARD = 0xAB;

// A picture whose rows and columns all differ, so a shifted read shows.
void drawGradient() {
    glBegin(GL_POINTS);
    // The picture extends 60 rows and 110 columns past the read area, so a skipped read still
    // lands on drawn pixels that differ from the expected ones.
    for (int y = 0; y < READ_HEIGHT + 60; y++) {
        for (int x = 0; x < READ_WIDTH + 110; x++) {
            // Pixel (7, 5), for example, gets red 7 * 3 = 21 and green 5 * 5 = 25, which the first
            // read must find.
            glColor3ub(static_cast<GLubyte>(x * 3), static_cast<GLubyte>(y * 5), static_cast<GLubyte>(x ^ y));
            glVertex2f(x + 0.5f, y + 0.5f);
        }
    }
    glEnd();
}

TEST_F(PixelStoreTest, CaptureReadsTheFrameExactlyWhateverPackingAScriptLeft) {
    glClear(GL_COLOR_BUFFER_BIT);
    drawGradient();
    // Three bytes per pixel gives a 64 x 32 buffer of 6144 bytes.
    const size_t size = static_cast<size_t>(READ_WIDTH) * READ_HEIGHT * 3;
    std::vector<unsigned char> expected(size);
    captureReadWindow(READ_WIDTH, READ_HEIGHT, expected.data());
    // The gradient itself, read without any script's settings.
    ASSERT_EQ(expected[(5 * READ_WIDTH + 7) * 3 + 0], 21);
    ASSERT_EQ(expected[(5 * READ_WIDTH + 7) * 3 + 1], 25);
    for (const HostileStore &store : packStores) {
        SCOPED_TRACE(store.name);
        // Room for all that a read with the script's row length would write, so a stray write
        // shows in the guard instead of in someone else's memory.
        std::vector<unsigned char> pixels(size + 4096 * 3 * (READ_HEIGHT + 60), GUARD);
        apply(store.settings);
        captureReadWindow(READ_WIDTH, READ_HEIGHT, pixels.data());
        expectKept(store.settings);
        // The store is reset before comparing, so a failed check leaves no script settings behind
        // for the next case.
        resetStore();
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.begin())) << "the frame is read shifted";
        size_t touched = 0;
        for (size_t i = size; i < pixels.size(); i++) {
            touched += pixels[i] != GUARD;
        }
        EXPECT_EQ(touched, 0u) << "bytes written past the frame";
    }
}

std::vector<unsigned char> readRegion(int width, int height) {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glReadBuffer(GL_BACK);
    // Alignment 1 makes this reference read independent of whatever pack alignment was set before.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

TEST_F(PixelStoreTest, BuiltInTextDrawsTheSameWhateverUnpackingAScriptLeft) {
    const char *text = "Velmora 0:42 {x}";
    const int width = 9 * 17, height = 20;
    auto drawText = [&] {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        drawBuiltInText(2, 4, text, 64, FONT_BUILT_IN_WIDTH, 2);
    };
    drawText();
    std::vector<unsigned char> expected = readRegion(width, height);
    size_t lit = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        // Counts pixels whose red byte is above 128; more than 100 of them means the text was
        // really drawn.
        lit += expected[i] > 128;
    }
    ASSERT_GT(lit, 100u) << "the text is drawn";
    for (const HostileStore &store : unpackStores) {
        SCOPED_TRACE(store.name);
        apply(store.settings);
        drawText();
        expectKept(store.settings);
        resetStore();
        EXPECT_TRUE(readRegion(width, height) == expected) << "the glyphs are read from the wrong bytes";
    }
}

// A script that filled the client attribute stack takes no push from the engine either.
TEST_F(PixelStoreTest, PictureUploadsWholeWhateverUnpackingAScriptLeft) {
    memoryInit();
    ImageData *image = imageCreateImageData("stripes", 8, 4, 4);
    for (unsigned int i = 0; i < 8 * 4; i++) {
        image->data[i * 4 + 0] = static_cast<unsigned char>(i * 7);
        image->data[i * 4 + 1] = static_cast<unsigned char>(255 - i);
        image->data[i * 4 + 2] = static_cast<unsigned char>(i);
        image->data[i * 4 + 3] = 255;
    }
    GLint stackDepth = 0;
    glGetIntegerv(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH, &stackDepth);
    for (const HostileStore &store : unpackStores) {
        SCOPED_TRACE(store.name);
        // Filling the client attribute stack to its maximum means any push during the upload
        // overflows, and the error check below catches that.
        for (GLint i = 0; i < stackDepth; i++) {
            glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        }
        apply(store.settings);
        // Drains errors left by earlier calls, so the check after the upload sees only the
        // upload's own.
        while (glGetError() != GL_NO_ERROR) {
        }
        Texture *texture = imageCreateTextureByImageData(image);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        expectKept(store.settings);
        for (GLint i = 0; i < stackDepth; i++) {
            glPopClientAttrib();
        }
        resetStore();
        std::vector<unsigned char> uploaded(8 * 4 * 4, 0);
        glBindTexture(GL_TEXTURE_2D, texture->id);
        // Reads the texture back tightly packed, so it can be compared byte for byte with the 8 x
        // 4 RGBA source.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(memcmp(uploaded.data(), image->data, uploaded.size()), 0);
    }
    imageFreeImageData(image);
    memoryDeinit();
}

}  // namespace
