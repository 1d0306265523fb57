#include <GL/gl.h>
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/ui/window/menu.h"

// The menu's frame drawn into a window of the menu's size, read back before any swap.

namespace {

const int BACKGROUND = 204;  // grey 0.8
const int COMPONENT = 153;   // grey 0.6

class MenuFrameTest : public GlWindowTest {
  protected:
    int windowWidth() const override { return MENU_WIDTH; }
    int windowHeight() const override { return MENU_HEIGHT; }
    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        menuReset();
    }
    void TearDown() override { menuReset(); }

    // The whole frame, bottom row first.
    void drawAndRead() {
        menuDrawFrame();
        pixels.assign(MENU_WIDTH * MENU_HEIGHT * 4, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, MENU_WIDTH, MENU_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // The grey level at a pixel, or -1 when the pixel is not grey.
    int grey(int x, int y) const {
        const unsigned char *p = &pixels[(y * MENU_WIDTH + x) * 4];
        return p[0] == p[1] && p[1] == p[2] ? p[0] : -1;
    }
    // Each character cell of the label at (px, py): black where the built-in glyph has a bit, the
    // background elsewhere, 10 pixels per character.
    void expectLabel(const char *label, int px, int py, int background) const {
        for (int i = 0; label[i] != '\0'; i++) {
            const unsigned char *rows = getFontBuiltInGlyph(label[i]);
            for (int r = 0; r < FONT_BUILT_IN_HEIGHT; r++) {
                for (int column = 0; column < 10; column++) {
                    bool set = column < 8 && (rows[r] & (0x80 >> column)) != 0;
                    int x = px + 10 * i + column;
                    int y = py - 2 + r;
                    ASSERT_EQ(grey(x, y), set ? 0 : background)
                        << "'" << label << "' character " << i << " row " << r << " column " << column;
                }
            }
        }
    }
    std::vector<unsigned char> pixels;
};

TEST_F(MenuFrameTest, DrawsBoxesButtonsAndLabelsWhereTheyBelong) {
    drawAndRead();
    EXPECT_EQ(grey(300, 60), BACKGROUND);
    EXPECT_EQ(grey(349, 129), BACKGROUND);
    // Radio 0 empty, radio 1 selected: a black square from 3 to 12 pixels into the box.
    EXPECT_EQ(grey(11, 101), COMPONENT);
    EXPECT_EQ(grey(17, 107), COMPONENT);
    EXPECT_EQ(grey(11, 81), COMPONENT);
    EXPECT_EQ(grey(13, 83), 0);
    EXPECT_EQ(grey(21, 91), 0);
    EXPECT_EQ(grey(23, 93), COMPONENT);
    // The fullscreen box is checked: a cross through its middle, its side midpoints left grey.
    EXPECT_EQ(grey(167, 107), 0);
    EXPECT_EQ(grey(164, 104), 0);
    EXPECT_EQ(grey(170, 104), 0);
    EXPECT_EQ(grey(167, 101), COMPONENT);
    EXPECT_EQ(grey(161, 107), COMPONENT);
    // Buttons fill their rectangles, edges included.
    EXPECT_EQ(grey(10, 10), COMPONENT);
    EXPECT_EQ(grey(69, 34), COMPONENT);
    EXPECT_EQ(grey(70, 22), BACKGROUND);
    EXPECT_EQ(grey(75, 22), BACKGROUND);
    EXPECT_EQ(grey(80, 22), COMPONENT);

    expectLabel("Demo", 20, 18, COMPONENT);
    expectLabel("Die", 95, 18, COMPONENT);
    expectLabel("1024x768", 28, 102, BACKGROUND);
    expectLabel("1280x720", 28, 82, BACKGROUND);
    expectLabel("1920x1080", 28, 42, BACKGROUND);
    expectLabel("fullscreen", 178, 102, BACKGROUND);
    expectLabel("music", 178, 82, BACKGROUND);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MenuFrameTest, FollowsStatesLabelsAndVisibility) {
    activateMenuComponent(getMenuComponent(3));
    activateMenuComponent(getMenuComponent(MENU_MUSIC));
    getMenuComponent(MENU_FULLSCREEN)->visible = 0;
    setMenuComponentLabel(getMenuComponent(0), "640x360");
    drawAndRead();
    EXPECT_EQ(grey(17, 87), COMPONENT);
    EXPECT_EQ(grey(17, 47), 0);
    EXPECT_EQ(grey(167, 87), COMPONENT);
    for (int x = 160; x < 300; x++) {
        for (int y = 98; y < 118; y++) {
            ASSERT_EQ(grey(x, y), BACKGROUND) << x << "," << y;
        }
    }
    expectLabel("640x360", 28, 102, BACKGROUND);
    // A label longer than its button starts at the button's left edge.
    setMenuComponentLabel(getMenuComponent(MENU_DEMO), "Start the demo");
    drawAndRead();
    expectLabel("Start", 10, 18, COMPONENT);
}

TEST_F(MenuFrameTest, LeavesTheDrawingStateAsDescribed) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2, 3, 4);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(5, 6, 7);
    drawAndRead();
    GLfloat projection[16], modelview[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_FLOAT_EQ(projection[0], 2);
    EXPECT_FLOAT_EQ(projection[5], 3);
    EXPECT_FLOAT_EQ(modelview[12], 5);
    EXPECT_FLOAT_EQ(modelview[14], 7);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_DEPTH_TEST);
}

TEST_F(MenuFrameTest, BytesWithoutAGlyphDrawNothing) {
    setMenuComponentLabel(getMenuComponent(0), "A\x01\xc3\xa9");
    drawAndRead();
    expectLabel("A", 28, 102, BACKGROUND);
    for (int x = 38; x < 120; x++) {
        for (int y = 98; y < 115; y++) {
            ASSERT_EQ(grey(x, y), BACKGROUND) << x << "," << y;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// menuDraw opens its own window; SDL is shut down afterwards so the next test opens afresh.
class MenuDrawTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        ASSERT_TRUE(initTestVideo()) << SDL_GetError();
        menuReset();
        setVerbose(0);
    }
    void TearDown() override {
        menuReset();
        setVerbose(0);
        SDL_Quit();
    }
};

void pushKey(SDLKey symbol) {
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = symbol;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

TEST_F(MenuDrawTest, ReturnEndsTheMenuAndASecondRunShowsNoFrame) {
    pushKey(SDLK_RETURN);
    std::string log = logOf([&] { EXPECT_EQ(menuDraw(), 1); });
    EXPECT_TRUE(hasLogLine(log, "SDL menu initialization...")) << log;
    EXPECT_EQ(getMenuComponent(MENU_DEMO)->state, 1);
    EXPECT_EQ(isMenuDone(), 1);
    const SDL_Surface *surface = SDL_GetVideoSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, MENU_WIDTH);
    EXPECT_EQ(surface->h, MENU_HEIGHT);
    EXPECT_STREQ(getenv("SDL_VIDEO_CENTERED"), "1");
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_EQ(color[0] + color[1] + color[2], 3.0f);

    // Done is never cleared: the Escape stays queued and "Die" stays unpressed.
    pushKey(SDLK_ESCAPE);
    menuInit();
    EXPECT_EQ(menuDraw(), 1);
    EXPECT_EQ(getMenuComponent(MENU_DIE)->state, 0);
    SDL_Event event;
    EXPECT_EQ(SDL_PollEvent(&event), 1);
    EXPECT_EQ(event.type, SDL_KEYDOWN);
}

}  // namespace
