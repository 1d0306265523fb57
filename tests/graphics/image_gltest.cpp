/*
 * Checks the picture module in a real OpenGL window: where pictures are placed and centred, how
 * they turn, how they blend, how PNG files are loaded and uploaded, empty textures, clean-up, the
 * script bindings and player refreshes. ImageTest gives each test fixed screen dimensions, a
 * temporary data folder, fresh memory and player state, and a counter on the loading bar's redraw
 * hook. Its helpers either build a two-colour texture in memory or write a PNG with libpng's
 * simplified API, and tests then draw with showImage and read window pixels back through
 * screenPixel. ImageScriptTest adds a JavaScript context, and ImageRefreshTest also changes the
 * working directory and starts the timer so the player can run a scene. The static swapCount, the
 * GL state and the working directory are shared between tests, so each set-up resets them and each
 * tear-down puts them back.
 */
#include <GL/gl.h>
#include <duktape.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// Pictures in a real window: the 640 x 480 window shows a 16:9 screen area of 640 x 360 at
// y 60, and the screen dimensions are 1280 x 720, so one window pixel is two screen pixels.
static const int SCREEN_WIDTH = 1280;
static const int SCREEN_HEIGHT = 720;
static const int AREA_Y = 60;

// Halves screen coordinates to reach window pixels and adds the area's offset, e.g. screen (100,
// 140) reads window pixel (50, 130); fractions are truncated, so two neighbouring screen pixels
// read the same window pixel.
static Pixel screenPixel(double x, double y) {
    return readPixel(static_cast<int>(x / 2), AREA_Y + static_cast<int>(y / 2));
}

// Each loaded picture reports to the loading counter, which asks for the bar to be redrawn.
static int swapCount = 0;
// Static so it can be passed as a plain function pointer; SetUp zeroes it because its value would
// otherwise carry over from the previous test.
static void countSwap() { swapCount++; }

class ImageTest : public ScreenAreaGlTest {
  protected:
    // The order matters: screen dimensions and the view are set before any placement is computed,
    // the start path before anything is loaded, and memory before the player reset.
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        // When the base set-up has already ended the test, nothing else is prepared.
        if (setUpEnded()) {
            return;
        }
        // screenPixel adds AREA_Y, so the window's screen area must start exactly there or every
        // probe would be off.
        ASSERT_EQ(area.y, AREA_Y);
        setScreenDimensions(SCREEN_WIDTH, SCREEN_HEIGHT);
        viewReset();
        // With alpha testing off, fragments are not discarded by their alpha, so only the blend
        // factors decide what half-transparent pixels leave behind.
        glDisable(GL_ALPHA_TEST);
        directory = makeTempDir();
        // Data names then resolve to directory + "/data/", which the log and name checks below
        // expect.
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        playerReset();
        swapCount = 0;
        // Every load, including a failed one, ends up calling countSwap through the loading
        // counter, so tests can count redraw requests.
        loadingSetRedraw(countSwap);
    }
    // The player is reset before memory is freed; setVerbose(0) undoes any higher verbosity a test
    // may have left on.
    void TearDown() override {
        playerReset();
        setVerbose(0);
        memoryDeinit();
        ScreenAreaGlTest::TearDown();
    }

    // A picture of the size, left half one colour and right half another, uploaded.
    Texture *twoColourTexture(const char *name, unsigned int width, unsigned int height, const unsigned char left[4],
                              const unsigned char right[4]) {
        // Four channels, so each pixel takes four bytes at offset (y * width + x) * 4.
        ImageData *image = imageCreateImageData(name, width, height, 4);
        for (unsigned int y = 0; y < height; y++) {
            for (unsigned int x = 0; x < width; x++) {
                // Columns below width / 2 take the left colour: for width 200, columns 0..99 are
                // left and 100..199 right; for width 5, columns 0 and 1 are left.
                const unsigned char *colour = x < width / 2 ? left : right;
                std::copy(colour, colour + 4, image->data + (y * width + x) * 4);
            }
        }
        Texture *texture = imageCreateTextureByImageData(image);
        // The pixel data is freed once uploaded; the texture itself stays with the memory module,
        // which memoryDeinit cleans later.
        imageFreeImageData(image);
        return texture;
    }

    void clearScreen() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Writes an 8-bit picture (rows top first) into the data folder; returns its bare name.
    std::string writePicture(const std::string &name, png_uint_32 format, int width, int height,
                             const std::vector<unsigned char> &pixels) {
        // The simplified libpng API needs a zeroed png_image with its version set before any other
        // field is used.
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        image.format = format;
        image.width = width;
        image.height = height;
        std::string path = directory + "/data/" + name;
        // An empty file is written first so the path exists before libpng opens it for writing.
        writeFile(path, "");
        // A zero result means failure, and image.message then holds libpng's reason; a row stride
        // of 0 means rows are packed tightly, width × channels bytes each.
        EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, NULL), 0) << image.message;
        return name;
    }

    // Keeps the log written during the load in the member log, so a test can search it after the
    // call.
    Texture *loadLogged(const std::string &name) {
        Texture *texture{};
        log = logOf([&] { texture = imageLoadImage(name.c_str()); });
        return texture;
    }

    std::string directory;
    std::string log;
};

static const unsigned char RED[4] = {255, 0, 0, 255};
static const unsigned char GREEN[4] = {0, 255, 0, 255};
static const unsigned char ORANGE[4] = {255, 128, 0, 255};
static const unsigned char BLACK[4] = {0, 0, 0, 255};

// The centring examples: a 200 x 100 picture on the 1280 x 720 screen.
TEST_F(ImageTest, CentringPlacesThePicture) {
    // All cases use one 200 x 100 picture, whose centre lands at (640, 360) on the 1280 x 720
    // screen when both axes are centred.
    Texture *texture = twoColourTexture("orange", 200, 100, ORANGE, ORANGE);
    // Mode 1 centres both axes: left = (1280 - 200) / 2 = 540, bottom = (720 - 100) / 2 = 310;
    // scaleX 2 widens it to 400, so 440..840. Mode 2 centres only x and mode 3 only y; modes 0 and
    // 7 keep the corner at the position. With mode 1, position (100, -50) is added to the centred
    // corner, giving 640..840 by 260..360.
    struct Case {
        int mode;
        double scaleX, x, y;
        double left, bottom, right, top;
    } cases[] = {
        {1, 1, 0, 0, 540, 310, 740, 410},     {1, 2, 0, 0, 440, 310, 840, 410},     {2, 1, 0, 0, 540, 0, 740, 100},
        {3, 1, 0, 0, 0, 310, 200, 410},       {0, 1, 0, 0, 0, 0, 200, 100},         {7, 1, 0, 0, 0, 0, 200, 100},
        {1, 1, 100, -50, 640, 260, 840, 360}, {0, 1, 300, 200, 300, 200, 500, 300},
    };
    for (const Case &c : cases) {
        // Reset before each case so the previous case's scale, centring or position does not carry
        // over.
        setTextureDefaults(texture);
        alignTextureCenter(texture, c.mode);
        scaleTexture(texture, c.scaleX, 1);
        setTexturePositionPixel(texture, c.x, c.y);
        clearScreen();
        showImage(texture);
        std::string where = "mode " + std::to_string(c.mode) + " scale " + std::to_string(c.scaleX);
        // Corners 4 screen pixels inside and outside the expected rectangle.
        for (double x : {c.left + 4, c.right - 4}) {
            for (double y : {c.bottom + 4, c.top - 4}) {
                // Probes 4 pixels inside each corner, which is two window pixels, so edge
                // filtering cannot blur the expected orange.
                EXPECT_TRUE(pixelNear(screenPixel(x, y), 255, 128, 0)) << where << " at " << x << "," << y;
            }
        }
        for (double x : {c.left - 4, c.right + 4}) {
            for (double y : {c.bottom + 4, c.top + 4}) {
                // Probes that would fall left of or below the screen are skipped, since
                // screenPixel would read outside the area.
                if (x >= 0 && y >= 0) {
                    EXPECT_TRUE(pixelNear(screenPixel(x, y), 0, 0, 0)) << where << " at " << x << "," << y;
                }
            }
        }
    }
}

// Positive angles turn clockwise: the left (red) half of an upright picture ends up on top.
TEST_F(ImageTest, RotationTurnsClockwiseAboutTheCentreOrThePivot) {
    // The 200 x 100 picture is red on x 0..99 and green on x 100..199, so colour tells which side
    // ended up where after a turn.
    Texture *texture = twoColourTexture("halves", 200, 100, RED, GREEN);
    struct Probe {
        double x, y;
        const unsigned char *colour;  // NULL: background
    };
    struct Case {
        const char *name;
        double x, y, angle, pivotX, pivotY;
        std::vector<Probe> probes;
    } cases[] = {
        // About (100, 50): the picture now spans x 50..150 and y -50..150.
        {"quarter turn about the centre",
         0,
         0,
         90,
         0,
         0,
         {{100, 130, RED}, {100, 20, GREEN}, {20, 50, NULL}, {180, 50, NULL}}},
        // Pivot (50, 25) moves the turning point to (150, 125): the picture spans 0..200 x 50..150.
        {"half turn about a pivot",
         100,
         100,
         180,
         50,
         25,
         {{150, 100, RED}, {50, 100, GREEN}, {250, 150, NULL}, {150, 170, NULL}}},
        {"unturned", 100, 100, 0, 50, 25, {{150, 150, RED}, {250, 150, GREEN}, {50, 100, NULL}}},
    };
    // In the unturned case the picture spans 100..300 x 100..200, with red on 100..200, so (150,
    // 150) is red, (250, 150) green, and (50, 100) lies outside it.
    for (const Case &c : cases) {
        setTextureDefaults(texture);
        setTexturePositionPixel(texture, c.x, c.y);
        setTextureAngle(texture, c.angle);
        // The pivot is set after the position and angle; in the half-turn case (100, 100) + (50,
        // 25) gives the turning point (150, 125), and red x 100..200 maps to 2·150 − 200 .. 2·150
        // − 100 = 100..200 on the right.
        setTexturePivotPixel(texture, c.pivotX, c.pivotY);
        clearScreen();
        showImage(texture);
        for (const Probe &probe : c.probes) {
            Pixel pixel = screenPixel(probe.x, probe.y);
            // A probe without a colour expects the black clear colour.
            const unsigned char *colour = probe.colour ? probe.colour : BLACK;
            EXPECT_TRUE(pixelNear(pixel, colour[0], colour[1], colour[2]))
                << c.name << " at " << probe.x << "," << probe.y << ": " << pixel;
        }
    }
}

// File to screen: the top rows of the file are drawn at the top.
TEST_F(ImageTest, PictureFromAFileIsShownUpright) {
    std::vector<unsigned char> topRedBottomGreen;
    // Four rows of two RGB pixels, written top row first: rows 0 and 1 red, rows 2 and 3 green.
    for (int row = 0; row < 4; row++) {
        for (int column = 0; column < 2; column++) {
            unsigned char red = row < 2 ? 255 : 0;
            topRedBottomGreen.insert(topRedBottomGreen.end(), {red, static_cast<unsigned char>(255 - red), 0});
        }
    }
    writePicture("upright.png", PNG_FORMAT_RGB, 2, 4, topRedBottomGreen);
    Texture *texture = imageLoadImage("upright.png");
    ASSERT_NE(texture, nullptr);
    // At 200 x 200 each of the four texel rows covers 50 screen pixels, so texel centres sit at y
    // 25, 75, 125 and 175 counting from the bottom; y 140 lies between two red centres and y 60
    // between two green ones.
    setCustomDimensionToTexture(texture, 200, 200);
    clearScreen();
    showImage(texture);
    // Probes between texel centres of one colour, away from the filter's blend at the middle
    // and at the edges (the texture repeats).
    EXPECT_TRUE(pixelNear(screenPixel(100, 140), 255, 0, 0, 2)) << screenPixel(100, 140);
    EXPECT_TRUE(pixelNear(screenPixel(100, 60), 0, 255, 0, 2)) << screenPixel(100, 60);
}

TEST_F(ImageTest, ShowImageUsesTheBlendFactorsAndRestoresTheState) {
    // Alpha 128 of 255 makes the blend results easy to work out against the blue clear colour.
    const unsigned char halfRed[4] = {255, 0, 0, 128};
    Texture *texture = twoColourTexture("half red", 64, 64, halfRed, halfRed);
    struct Case {
        GLenum src, dst;
        int r, g, b;
    } cases[] = {
        {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, 128, 0, 127},
        {GL_ONE, GL_ONE, 255, 0, 255},
    };
    // SRC_ALPHA, ONE_MINUS_SRC_ALPHA: red 255 · 128 / 255 = 128, blue 255 · 127 / 255 = 127. ONE,
    // ONE adds both colours in full: 255, 0, 255.
    for (const Case &c : cases) {
        // Only the blend factors change between cases; the placement stays at its defaults, so the
        // picture covers screen 0..64 and (32, 32) lies inside it.
        setTextureBlendFunc(texture, c.src, c.dst);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        showImage(texture);
        EXPECT_TRUE(pixelNear(screenPixel(32, 32), c.r, c.g, c.b, 2)) << screenPixel(32, 32);

        // Whatever factors the texture asks for, drawing must leave blending and texturing off,
        // the default blend function, no bound texture, the modelview matrix selected and the 2D
        // perspective calls balanced.
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        GLint value = -1;
        glGetIntegerv(GL_BLEND_SRC, &value);
        EXPECT_EQ(value, GL_SRC_ALPHA);
        glGetIntegerv(GL_BLEND_DST, &value);
        EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
        EXPECT_EQ(value, 0);
        glGetIntegerv(GL_MATRIX_MODE, &value);
        EXPECT_EQ(value, GL_MODELVIEW);
        EXPECT_EQ(getPerspective2dCount(), 0);
    }
    // A NULL texture must be ignored without raising a GL error.
    showImage(NULL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTest, SettersStoreTheirValues) {
    Texture *texture = twoColourTexture("setters", 200, 100, RED, RED);
    // Percentages are of the screen dimensions: 0.5 · 1280 = 640 and 0.25 · 720 = 180.
    setTexturePositionPercent(texture, 0.5, 0.25);
    EXPECT_EQ(texture->x, 640);
    EXPECT_EQ(texture->y, 180);
    EXPECT_EQ(texture->xPercent, 0.5);
    EXPECT_EQ(texture->yPercent, 0.25);
    // Setting pixels recomputes the percentages the other way round: 320 / 1280 = 0.25 and 360 /
    // 720 = 0.5.
    setTexturePositionPixel(texture, 320, 360);
    EXPECT_EQ(texture->xPercent, 0.25);
    EXPECT_EQ(texture->yPercent, 0.5);

    // A zero width keeps the native 200 while the height becomes 50; with both zero the record
    // goes back to its native size and the custom flag is cleared.
    setCustomDimensionToTexture(texture, 0, 50);
    EXPECT_EQ(texture->customWidth, 200u);
    EXPECT_EQ(texture->customHeight, 50u);
    EXPECT_EQ(texture->hasCustomDimension, 1);
    setCustomDimensionToTexture(texture, 0, 0);
    EXPECT_EQ(texture->customHeight, 100u);
    EXPECT_EQ(texture->hasCustomDimension, 0);
    // Uses the screen dimensions from SetUp, 1280 x 720.
    setTextureSizeToScreenSize(texture);
    EXPECT_EQ(texture->customWidth, 1280u);
    EXPECT_EQ(texture->customHeight, 720u);

    // The GL id is saved to check that setTextureDefaults resets placement, scale, angle, pivot
    // and blending but keeps the name, id and native size.
    unsigned int id = texture->id;
    alignTextureCenter(texture, 3);
    scaleTexture(texture, 2, 3);
    setTextureAngle(texture, 45);
    setTexturePivotPixel(texture, 4, 5);
    setTextureBlendFunc(texture, GL_ONE, GL_ZERO);
    setTextureDefaults(texture);
    EXPECT_STREQ(texture->name, "setters");
    EXPECT_EQ(texture->id, id);
    EXPECT_EQ(texture->width, 200u);
    EXPECT_EQ(texture->height, 100u);
    EXPECT_EQ(texture->customWidth, 200u);
    EXPECT_EQ(texture->customHeight, 100u);
    EXPECT_EQ(texture->hasCustomDimension, 0);
    EXPECT_EQ(texture->centerAlignment, 0);
    EXPECT_EQ(texture->x, 0);
    EXPECT_EQ(texture->xPercent, 0);
    EXPECT_EQ(texture->scaleX, 1);
    EXPECT_EQ(texture->scaleY, 1);
    EXPECT_EQ(texture->angle, 0);
    EXPECT_EQ(texture->pivotX, 0);
    EXPECT_EQ(texture->pivotY, 0);
    EXPECT_EQ(texture->blendSrc, static_cast<GLenum>(GL_SRC_ALPHA));
    EXPECT_EQ(texture->blendDst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA));

    // Without a texture every operation does nothing: the record set last stays as it is, quietly.
    Texture before = *texture;
    // Each setter is called with NULL; the memcmp below checks byte by byte that the last real
    // record was not touched, and the empty log shows nothing was reported.
    std::string log = logOf([] {
        setTextureDefaults(NULL);
        setTexturePositionPixel(NULL, 1, 2);
        setTexturePositionPercent(NULL, 1, 2);
        setCustomDimensionToTexture(NULL, 1, 2);
    });
    EXPECT_EQ(memcmp(&before, texture, sizeof(Texture)), 0);
    EXPECT_EQ(log, "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The first load of a picture logs its path, size and alpha and asks the loading counter for a
// redraw of the bar once; loading it again, by name or by resolved path, gives the same record
// (placement kept) without a log line or a redraw.
TEST_F(ImageTest, PictureIsLoadedOncePerPath) {
    // A 1 x 2 RGB picture: one red and one blue pixel.
    writePicture("once.png", PNG_FORMAT_RGB, 1, 2, {255, 0, 0, 0, 0, 255});
    // Gives the loading counter a total, so each load reports progress and asks for a redraw.
    playerAddResourceCount(10);
    Texture *first = loadLogged("once.png");
    ASSERT_NE(first, nullptr) << log;
    std::string path = directory + "/data/once.png";
    // The log names the resolved path, the size as width x height, and whether the file had an
    // alpha channel.
    EXPECT_NE(log.find("Loaded image '" + path + "' (1x2), alpha:false"), std::string::npos) << log;
    EXPECT_STREQ(first->name, path.c_str());
    EXPECT_EQ(first->width, 1u);
    EXPECT_EQ(first->height, 2u);
    EXPECT_EQ(first->customWidth, 1u);
    EXPECT_EQ(first->customHeight, 2u);
    EXPECT_EQ(first->alpha, 0);
    // Exactly one redraw request for the first load.
    EXPECT_EQ(swapCount, 1);

    // The position set here must survive the second load, which shows that the same record is
    // returned and not reset.
    setTexturePositionPixel(first, 10, 20);
    Texture *again = loadLogged("once.png");
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->x, 10);
    EXPECT_EQ(log.find("Loaded image"), std::string::npos) << log;
    EXPECT_EQ(swapCount, 1);
    // The resolved path names the same record too.
    EXPECT_EQ(imageLoadImage(path.c_str()), first);
}

// Each picture is 2 x 2; the pixel lists hold 4, 8, 12 or 16 bytes for 1, 2, 3 or 4 channels.
TEST_F(ImageTest, UploadTakesComponentsFromTheChannels) {
    struct Case {
        const char *name;
        png_uint_32 format;
        std::vector<unsigned char> pixels;
        GLint internalFormat;
        int alpha;
    } cases[] = {
        {"grey.png", PNG_FORMAT_GRAY, {1, 2, 3, 4}, GL_RGB, 0},
        {"greyalpha.png", PNG_FORMAT_GA, {1, 9, 2, 9, 3, 9, 4, 9}, GL_RGBA, 1},
        {"rgb.png", PNG_FORMAT_RGB, std::vector<unsigned char>(12, 7), GL_RGB, 0},
        {"rgba.png", PNG_FORMAT_RGBA, std::vector<unsigned char>(16, 7), GL_RGBA, 1},
    };
    // Grey is uploaded as RGB and grey with alpha as RGBA; the alpha flag follows whether the file
    // has an alpha channel.
    for (const Case &c : cases) {
        writePicture(c.name, c.format, 2, 2, c.pixels);
        Texture *texture = loadLogged(c.name);
        ASSERT_NE(texture, nullptr) << c.name << log;
        EXPECT_EQ(texture->alpha, c.alpha) << c.name;
        EXPECT_NE(log.find(c.alpha ? "alpha:true" : "alpha:false"), std::string::npos) << c.name << log;
        glBindTexture(GL_TEXTURE_2D, texture->id);
        GLint value = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
        // The driver may report the unsized format or its sized 8-bit form, so either is accepted.
        EXPECT_TRUE(value == c.internalFormat || value == (c.alpha ? GL_RGBA8 : GL_RGB8)) << c.name << " " << value;
        // No mipmaps: only a mipmapped filter asks for them (MipmapsOnlyForAMipmappedFilter).
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &value);
        // A width of 0 at level 1 means no level 1 exists.
        EXPECT_EQ(value, 0) << c.name;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR) << c.name;
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

TEST_F(ImageTest, PictureThatCannotBeLoadedIsNoneAndStillCounted) {
    // A valid PNG signature followed by junk, so the decoder starts and then fails.
    writeFile(directory + "/data/broken.png", "\x89PNG\r\n\x1a\n but nothing after");
    playerAddResourceCount(10);
    struct Case {
        const char *name;
        const char *reason;  // the decoder's line, or where a missing picture was looked for
    } cases[] = {{"missing.png", "! Looked for '"}, {"broken.png", "PNG error in"}};
    // Each failed load still asks for a redraw, so the expected count goes up by one per case.
    int swaps = 0;
    for (const Case &c : cases) {
        EXPECT_EQ(loadLogged(c.name), nullptr);
        // An error, so that it reaches the panel, naming the path beside the program.
        EXPECT_NE(log.find("ERROR: Couldn't load image '"), std::string::npos) << log;
        // The logged path is the resolved one, directory + "/data/" + name, even for a file that
        // does not exist.
        EXPECT_NE(log.find("'" + directory + "/data/" + c.name + "'"), std::string::npos) << log;
        if (c.reason) {
            EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        }
        EXPECT_EQ(swapCount, ++swaps);
    }
    // A NULL name returns NULL.
    EXPECT_EQ(imageLoadImage(NULL), nullptr);
}

// filter 1 picks GL_NEAREST for a colour texture, but the depth case expects GL_LINEAR anyway,
// along with edge clamping and an LEQUAL depth comparison.
TEST_F(ImageTest, EmptyTexturesHaveStorageAndTheirFilters) {
    struct Case {
        const char *name;
        int filter;
        GLenum format;
        GLint minFilter;
    } cases[] = {
        {"blur.color.fbo", 1, GL_RGBA, GL_NEAREST},
        {"soft.color.fbo", 0, GL_RGBA, GL_LINEAR},
        {"blur.depth.fbo", 1, GL_DEPTH_COMPONENT, GL_LINEAR},
    };
    for (const Case &c : cases) {
        Texture *texture = imageCreateEmptyTexture(c.name, c.filter, c.format, 64, 32);
        // Empty textures are registered in memory under their name, so a lookup by that name finds
        // the same record.
        EXPECT_EQ(getTextureFromMemory(c.name), texture);
        EXPECT_EQ(texture->width, 64u);
        EXPECT_EQ(texture->customWidth, 64u);
        EXPECT_EQ(texture->height, 32u);
        EXPECT_EQ(texture->customHeight, 32u);
        EXPECT_EQ(texture->alpha, 0);
        glBindTexture(GL_TEXTURE_2D, texture->id);
        GLint value = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
        EXPECT_EQ(value, 64) << c.name;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, c.minFilter) << c.name;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, c.minFilter) << c.name;
        // Only the depth texture is checked for wrapping and comparison settings.
        if (c.format == GL_DEPTH_COMPONENT) {
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
            EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &value);
            EXPECT_EQ(value, GL_COMPARE_R_TO_TEXTURE);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &value);
            EXPECT_EQ(value, GL_LEQUAL);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ImageTest, DeinitLogsTheNameAndDeletesTheTexture) {
    Texture *texture = twoColourTexture("goodbye", 4, 4, RED, RED);
    GLuint id = texture->id;
    ASSERT_TRUE(glIsTexture(id));
    // memoryDeinit logs the texture's name as it cleans it, and the GL id must no longer name a
    // texture afterwards.
    std::string output = logOf([&] { memoryDeinit(); });
    EXPECT_NE(output.find("Cleaning 'goodbye'"), std::string::npos) << output;
    EXPECT_FALSE(glIsTexture(id));
}

// The script functions convert their arguments and reach the operations.
class ImageScriptTest : public ImageTest {
  protected:
    // The JavaScript context is created only once and then reused by later tests that share the
    // window.
    void SetUp() override {
        ImageTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
    }
};

// Pictures come without mipmaps; a script that sets a mipmapped minification filter gets them,
// built from the picture, and only then.
TEST_F(ImageScriptTest, MipmapsOnlyForAMipmappedFilter) {
    static const unsigned char BLUE[4] = {0, 0, 255, 255};
    const struct {
        const char *call;
        bool mipmapped;
    } cases[] = {
        {"", false},
        {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);", false},
        {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);", false},
        {"glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);", true},
        {"glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // A 4 x 4 picture, red in columns 0..1 and blue in 2..3, is built again for each case, so
        // no mipmaps from an earlier case remain.
        Texture *texture = twoColourTexture("halves", 4, 4, RED, BLUE);
        glBindTexture(GL_TEXTURE_2D, texture->id);
        // An empty call leaves the defaults; a non-mipmapped minification filter or a
        // magnification filter must not build mipmaps, while both the integer and the float setter
        // build them for a mipmapped filter.
        scriptValue(c.call);
        GLint levelOneWidth = -1;
        // Level 1 of a 4 x 4 picture is 2 x 2, so its width is 2 when mipmaps were built and 0
        // when they were not.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOneWidth);
        EXPECT_EQ(levelOneWidth, c.mipmapped ? 2 : 0);
        if (c.mipmapped) {
            // Level 1 halves the picture: its left column red, its right one blue.
            unsigned char level[2 * 2 * 4] = {};
            // Only the first row's 8 bytes are compared: one red texel, then one blue.
            glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level);
            EXPECT_EQ(std::vector<unsigned char>(level, level + 8),
                      std::vector<unsigned char>({255, 0, 0, 255, 0, 0, 255, 255}));
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ImageScriptTest, ScriptsLoadPlaceAndDrawPictures) {
    // An all-white RGBA picture 4 x 2 in size.
    writePicture("logo.png", PNG_FORMAT_RGBA, 4, 2, std::vector<unsigned char>(32, 255));
    std::string path = directory + "/data/logo.png";
    // The returned object carries the handle in ptr plus the resolved name, size, position and GL
    // id.
    EXPECT_EQ(scriptValue("var logo = imageLoadImage('logo.png');"
                          "[typeof logo.ptr, logo.name, logo.w, logo.h, logo.x, logo.y, logo.id > 0].join()"),
              "pointer," + path + ",4,2,0,0,true");
    Texture *texture = getTextureFromMemory(path.c_str());
    ASSERT_NE(texture, nullptr);

    // Each setter receives the handle from the object; the values are then read straight from the
    // C record.
    scriptValue("setTexturePositionPercent(logo.ptr, 0.5, 0.25); alignTextureCenter(logo.ptr, 2);"
                "scaleTexture(logo.ptr, 2, 3); setTextureAngle(logo.ptr, 30); setTexturePivotPixel(logo.ptr, 4, 5);"
                "setTextureBlendFunc(logo.ptr, GL_ONE, GL_ONE);");
    EXPECT_EQ(texture->x, 640);
    EXPECT_EQ(texture->y, 180);
    EXPECT_EQ(texture->centerAlignment, 2);
    EXPECT_EQ(texture->scaleX, 2);
    EXPECT_EQ(texture->scaleY, 3);
    EXPECT_EQ(texture->angle, 30);
    EXPECT_EQ(texture->pivotX, 4);
    EXPECT_EQ(texture->pivotY, 5);
    EXPECT_EQ(texture->blendSrc, static_cast<GLenum>(GL_ONE));
    EXPECT_EQ(texture->blendDst, static_cast<GLenum>(GL_ONE));
    // A fractional, negative position is stored as a double; its percentage is -320.7 / 1280.
    scriptValue("setTexturePositionPixel(logo.ptr, -320.7, 360);");
    EXPECT_EQ(texture->x, -320.7);
    EXPECT_EQ(texture->xPercent, -320.7 / 1280);
    // The object is a snapshot; a new one shows the truncated, wrapped position.
    EXPECT_EQ(scriptValue("logo.x + ',' + imageLoadImage('logo.png').x"), "0,4294966976");

    // After the defaults, scale 50 turns the 4 x 2 picture into 200 x 100, and centring mode 1
    // puts it over (640, 360), so the white pixel read below comes from the picture.
    scriptValue("setTextureDefaults(logo.ptr); alignTextureCenter(logo.ptr, 1); scaleTexture(logo.ptr, 50, 50);");
    EXPECT_EQ(texture->x, 0);
    EXPECT_EQ(texture->centerAlignment, 1);
    clearScreen();
    // showImage returns nothing, so the trailing string shows the script ran past it.
    EXPECT_EQ(scriptValue("showImage(logo.ptr); 'drawn'"), "drawn");
    EXPECT_TRUE(pixelNear(screenPixel(640, 360), 255, 255, 255)) << screenPixel(640, 360);
}

TEST_F(ImageScriptTest, FailedLoadGivesAnObjectWithoutATexture) {
    // A failed load still returns an object: the handle is falsy, the name is empty and the
    // numbers are zero.
    EXPECT_EQ(scriptValue("var missing = imageLoadImage('nowhere.png');"
                          "[!missing.ptr, missing.name === '', missing.w, missing.h, missing.id].join()"),
              "true,true,0,0,0");
    // Passing it on is harmless: the functions do nothing without a texture.
    EXPECT_EQ(scriptValue("showImage(missing.ptr); setTextureAngle(missing.ptr, 3); 'ok'"), "ok");
}

// A deep refresh frees every texture; a handle a script kept across it is refused, not used.
TEST_F(ImageScriptTest, HandleKeptAcrossADeepRefreshIsRefused) {
    writePicture("kept.png", PNG_FORMAT_RGB, 2, 2, std::vector<unsigned char>(12, 200));
    // The handle is kept in a script variable that outlives the memory clean-up below.
    scriptValue("var kept = imageLoadImage('kept.png');");
    ASSERT_NE(getTextureFromMemory((directory + "/data/kept.png").c_str()), nullptr);
    // stdout is captured and thrown away only to keep the clean-up's lines out of the test output.
    testing::internal::CaptureStdout();
    memoryDeinit();
    testing::internal::GetCapturedStdout();

    clearScreen();
    std::string result;
    std::string output =
        logOf([&] { result = scriptValue("showImage(kept.ptr); setTextureAngle(kept.ptr, 9); 'ok'"); });
    EXPECT_EQ(result, "ok");
    // Each of the two calls with the stale handle logs one refusal.
    EXPECT_EQ(countOccurrences(output, "is not a live texture, ignored"), 2) << output;
    // The corner pixel stays black because nothing was drawn.
    EXPECT_TRUE(pixelNear(readPixel(2, AREA_Y + 2), 0, 0, 0));
    setVerbose(0);
    // Loading again after the refresh reads the file anew.
    EXPECT_EQ(scriptValue("var fresh = imageLoadImage('kept.png'); fresh.w"), "2");
}

// The bundled demo's own pictures load with the sizes and alpha they were made with.
TEST_F(ImageTest, BundledDemoPicturesLoad) {
    // Sizes and alpha are checked against the files in the demo's data/gfx folder.
    struct Case {
        const char *name;
        unsigned int width, height;
        int alpha;
    } cases[] = {
        {"logo.png", 512, 128, 1},   {"glow.png", 128, 128, 1},  {"sparkle.png", 128, 128, 1},
        {"nebula.png", 512, 512, 0}, {"tiles.png", 256, 256, 0},
    };
    // Read as the bundled demo reads them: from its own folder.
    WorkingFolder demoFolder;
    // The demo's paths are relative, so the test first enters its source folder.
    ASSERT_TRUE(demoFolder.enter(VELMORA_SOURCE_DIR));
    for (const Case &c : cases) {
        std::string path = std::string("data/gfx/") + c.name;
        Texture *texture = loadLogged(path);
        ASSERT_NE(texture, nullptr) << c.name << log;
        EXPECT_EQ(texture->width, c.width) << c.name;
        EXPECT_EQ(texture->height, c.height) << c.name;
        EXPECT_EQ(texture->alpha, c.alpha) << c.name;
    }
}

// Through the player: a shallow refresh keeps the picture and its placement, a deep refresh
// reads the file again and starts from the default placement.
class ImageRefreshTest : public ImageScriptTest {
  protected:
    void SetUp() override {
        ImageScriptTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        // Data names resolve against the working directory first, as when the program runs.
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        // The working directory is saved beforehand so TearDown can restore it.
        ASSERT_EQ(chdir(directory.c_str()), 0);
        // The timer is reset, started and updated once so it has a current time before the player
        // runs.
        timerSetTickSource(NULL);
        timerReset();
        timerStart(-1);
        timerUpdate();
    }
    void TearDown() override {
        // The base tear-down runs first, then the GL state and tool mode the player turned on are
        // switched off again.
        ImageScriptTest::TearDown();
        // The player's start-up state would change how later tests in this window draw.
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_DEPTH_TEST);
        setToolMode(0);
        timerReset();
        // The directory is restored only if it was saved, that is, if getcwd succeeded.
        if (previousDirectory[0] != '\0') {
            EXPECT_EQ(chdir(previousDirectory), 0);
        }
    }
    // Requests the refresh kind and then performs it, returning everything logged during the
    // refresh.
    std::string refresh(PlayerRefresh kind) {
        playerRequestRefresh(kind);
        std::string output = logOf([&] { playerRefresh(); });
        return output;
    }
    char previousDirectory[4096] = "";
};

TEST_F(ImageRefreshTest, ShallowRefreshKeepsThePictureAndDeepRefreshReadsItAgain) {
    writePicture("pic.png", PNG_FORMAT_RGB, 2, 2, std::vector<unsigned char>(12, 90));
    // The engine script registers a single effect, Pic, and a scene that runs it from 0:00 to
    // 1:00.
    writeFile(directory + "/data/js/engine.js",
              "function processDemoScript() {}\n"
              "function processPlayer() { addPlayerEffect('Pic', 'data/pic.js');"
              " addPlayerScene(undefined, 'pic', 'Pic', '0:00', '1:00'); }\n");
    // The effect loads the picture in init and places it at (100, 50) only while the script global
    // placePicture is true.
    writeFile(directory + "/data/pic.js",
              "function Pic() { this.init = function() { this.t = imageLoadImage('pic.png');"
              " if (placePicture) setTexturePositionPixel(this.t.ptr, 100, 50); };"
              " this.run = function() { showImage(this.t.ptr); }; }");
    std::string path = directory + "/data/pic.png";
    scriptValue("var placePicture = true;");
    // Player initialisation runs the effect's init, which loads the picture exactly once.
    std::string output = logOf([&] { playerInit(); });
    EXPECT_EQ(countOccurrences(output, "Loaded image '" + path + "'"), 1) << output;
    Texture *first = getTextureFromMemory(path.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 100);
    setToolMode(1);

    // From now on the effect leaves the placement alone.
    scriptValue("placePicture = false;");
    // With placePicture false, any position the record has after a refresh comes from the refresh
    // itself, not from the effect.
    setTexturePositionPixel(first, 200, 60);
    // A shallow refresh must neither load nor replace the texture, so the position of 200 set here
    // stays.
    output = refresh(REFRESH_SHALLOW);
    EXPECT_NE(output.find("Doing shallow refresh"), std::string::npos) << output;
    EXPECT_EQ(countOccurrences(output, "Loaded image"), 0) << output;
    EXPECT_EQ(getTextureFromMemory(path.c_str()), first);
    EXPECT_EQ(first->x, 200);

    // A deep refresh cleans the texture and loads the file again; the new record starts at x 0
    // because the effect no longer places it.
    output = refresh(REFRESH_DEEP);
    EXPECT_NE(output.find("Cleaning '" + path + "'"), std::string::npos) << output;
    EXPECT_EQ(countOccurrences(output, "Loaded image '" + path + "'"), 1) << output;
    Texture *again = getTextureFromMemory(path.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->x, 0);
    EXPECT_EQ(getPlayerResourceTotal(), -1);
}
