#include "support/glWindow.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstdlib>

#include "system/debug/debugOpenGl.h"

struct TestWindow {
    SDL_Surface *surface = NULL;
    int width = 0;
    int height = 0;
};

static TestWindow testWindow;

bool initTestVideo() {
    // A virtual display that was started a moment ago, or a busy one, may refuse a connection.
    static const int TRIES = 5;
    for (int attempt = 1; !SDL_WasInit(SDL_INIT_VIDEO); attempt++) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            break;
        }
        if (attempt == TRIES) {
            return false;
        }
        SDL_Delay(250);
    }
    return true;
}

bool openGlTestWindow(int width, int height) {
    if (testWindow.surface != NULL && testWindow.width == width && testWindow.height == height &&
        SDL_GetVideoSurface() == testWindow.surface) {
        return true;
    }
    if (!initTestVideo()) {
        return false;
    }
    testWindow.surface = SDL_SetVideoMode(width, height, 0, SDL_OPENGL);
    if (testWindow.surface == NULL) {
        return false;
    }
    testWindow.width = width;
    testWindow.height = height;
    return true;
}

Pixel readPixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

bool pixelNear(const Pixel &pixel, int r, int g, int b, int tolerance) {
    return abs(pixel.r - r) <= tolerance && abs(pixel.g - g) <= tolerance && abs(pixel.b - b) <= tolerance;
}

std::ostream &operator<<(std::ostream &out, const Pixel &pixel) {
    return out << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ")";
}

void GlWindowTest::SetUp() {
    if (getenv("DISPLAY") == NULL) {
        GTEST_SKIP() << "no display: run the GL tests under xvfb-run";
    }
    ASSERT_TRUE(openGlTestWindow(windowWidth(), windowHeight())) << SDL_GetError();
    setVerbose(0);
    glViewport(0, 0, windowWidth(), windowHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    while (glGetError() != GL_NO_ERROR) {
    }
}
