/*
 * Keeps one SDL OpenGL window for the whole test process and reads pixels back from its back
 * buffer. openGlTestWindow reuses the window while its size and SDL's current video surface still
 * match; otherwise it sets a new video mode and waits until the drawable reaches the new size.
 * copyFrameBeforeSwap fills one process-wide frame copy laid out by the window's recorded size,
 * and copiedFramePixel indexes it, so the window must be open before a frame is copied.
 * GlWindowTest::SetUp opens the window and puts the shared context back to OpenGL's initial state,
 * and ScreenAreaGlTest adds the engine's window and screen-area settings on top.
 */
#include "support/glWindow.h"

#include <GL/gl.h>
#include <SDL/SDL.h>

#include <cstdlib>
#include <vector>

#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"

// The size is recorded with the surface so that a request for the same size can reuse it, and the
// frame copy is laid out by it.
struct TestWindow {
    SDL_Surface *surface = NULL;
    int width = 0;
    int height = 0;
};

static TestWindow testWindow;

bool initTestVideo() {
    // A virtual display that was started a moment ago, or a busy one, may refuse a connection.
    static const int TRIES = 20;
    // The loop ends at once when video is already up. With 20 tries and 250 ms between them, it
    // gives up after the 20th failed init, having waited 19 × 250 ms, about 4.75 s.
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

// A window that changed its size may keep its old drawable for a moment, which would clip what
// tests draw past the old size: its far corner is cleared and read until it takes the colour.
static bool drawableHasWindowSize(int width, int height) {
    static const int TRIES = 200;
    bool sized = false;
    // The viewport and the disabled scissor make the clear cover the whole new size, so the far
    // corner takes the colour only once the drawable reaches it.
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 1, 1);
    // Each failed read swaps and waits 10 ms, for up to 200 tries: about two seconds of waiting.
    for (int attempt = 0; attempt < TRIES && !sized; attempt++) {
        glClear(GL_COLOR_BUFFER_BIT);
        Pixel corner = readPixel(width - 1, height - 1);
        sized = corner.r == 255 && corner.g == 0 && corner.b == 255;
        if (!sized) {
            SDL_GL_SwapBuffers();
            SDL_Delay(10);
        }
    }
    // Whatever the outcome, the window is left cleared to transparent black.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!sized) {
        // The reason goes into SDL_GetError, where GlWindowTest::SetUp reads it for its failure
        // message.
        SDL_SetError("the window's drawable did not take its new size %dx%d", width, height);
    }
    return sized;
}

bool openGlTestWindow(int width, int height) {
    // Reuse also requires SDL's current surface to be this one: after another SDL_SetVideoMode
    // call the mode is set again.
    if (testWindow.surface != NULL && testWindow.width == width && testWindow.height == height &&
        SDL_GetVideoSurface() == testWindow.surface) {
        return true;
    }
    if (!initTestVideo()) {
        return false;
    }
    // A depth of 0 takes the display's current bits per pixel.
    testWindow.surface = SDL_SetVideoMode(width, height, 0, SDL_OPENGL);
    if (testWindow.surface == NULL) {
        return false;
    }
    testWindow.width = width;
    testWindow.height = height;
    return drawableHasWindowSize(width, height);
}

Pixel readPixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    // Rows are packed with no padding, matching the buffers here, which hold exactly 4 bytes per
    // pixel.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return Pixel{rgba[0], rgba[1], rgba[2], rgba[3]};
}

static std::vector<unsigned char> copiedFrame;

void copyFrameBeforeSwap() {
    // 4 bytes per pixel from the recorded size; for example, 640x480 gives 1,228,800 bytes.
    copiedFrame.assign(static_cast<size_t>(testWindow.width) * testWindow.height * 4, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, testWindow.width, testWindow.height, GL_RGBA, GL_UNSIGNED_BYTE, copiedFrame.data());
}

Pixel copiedFramePixel(int x, int y) {
    if (copiedFrame.empty() || x < 0 || y < 0 || x >= testWindow.width || y >= testWindow.height) {
        // Real reads give channels from 0 to 255, so -1 cannot come from a pixel.
        return Pixel{-1, -1, -1, -1};
    }
    // Rows run bottom first, as glReadPixels gives them. For example, (x=2, y=1) in a 640-wide
    // frame starts at byte (640 + 2) × 4 = 2568.
    const unsigned char *p = &copiedFrame[(static_cast<size_t>(y) * testWindow.width + x) * 4];
    return Pixel{p[0], p[1], p[2], p[3]};
}

bool hasCopiedFrame() { return !copiedFrame.empty(); }

void forgetCopiedFrame() { copiedFrame.clear(); }

bool pixelNear(const Pixel &pixel, int r, int g, int b, int tolerance) {
    return abs(pixel.r - r) <= tolerance && abs(pixel.g - g) <= tolerance && abs(pixel.b - b) <= tolerance;
}

std::ostream &operator<<(std::ostream &out, const Pixel &pixel) {
    return out << "(" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ")";
}

// The window comes first because every GL call below needs its context; the rest resets the state
// that the shared context carries between tests.
void GlWindowTest::SetUp() {
    REQUIRE_DISPLAY();
    ASSERT_TRUE(openGlTestWindow(windowWidth(), windowHeight())) << SDL_GetError();
    setVerbose(0);
    glViewport(0, 0, windowWidth(), windowHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Tests share one context: whatever a test leaves switched on must not reach the next one.
    glUseProgram(0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // Unit 0 goes last so that it stays the active texture unit for the test.
    for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    for (GLenum state : {GL_DEPTH_TEST, GL_BLEND, GL_LIGHTING, GL_CULL_FACE, GL_COLOR_MATERIAL, GL_NORMALIZE,
                         GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST, GL_FOG, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T}) {
        glDisable(state);
    }
    // Lights back to OpenGL's initial values (the modelview is the identity here).
    const GLfloat position[] = {0, 0, 1, 0}, direction[] = {0, 0, -1}, black[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1};
    // Only light 0 gets white diffuse and specular, as in OpenGL's defaults; the position {0, 0,
    // 1, 0} makes each light directional along +z.
    for (int light = 0; light < 8; light++) {
        GLenum id = GL_LIGHT0 + light;
        glDisable(id);
        glLightfv(id, GL_POSITION, position);
        glLightfv(id, GL_SPOT_DIRECTION, direction);
        glLightf(id, GL_SPOT_EXPONENT, 0);
        glLightf(id, GL_SPOT_CUTOFF, 180);
        glLightf(id, GL_CONSTANT_ATTENUATION, 1);
        glLightf(id, GL_LINEAR_ATTENUATION, 0);
        glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
        glLightfv(id, GL_AMBIENT, black);
        glLightfv(id, GL_DIFFUSE, light == 0 ? white : black);
        glLightfv(id, GL_SPECULAR, light == 0 ? white : black);
    }
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY}) {
        glDisableClientState(array);
    }
    // These values match OpenGL's initial front and back material, and 0.2 is also the light
    // model's initial ambient.
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1}, diffuse[] = {0.8f, 0.8f, 0.8f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_ONE, GL_ZERO);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4f(1, 1, 1, 1);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every pending error is drained so that a test's own glGetError check sees only what it
    // caused.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The settings are reset before the dimensions are set, and the ratio is replaced only when
// positive. The area is then computed from whatever ratio the settings hold, and the graphics
// state is reset once the area is placed.
void ScreenAreaGlTest::SetUp() {
    GlWindowTest::SetUp();
    if (setUpEnded()) {
        return;
    }
    windowResetSettings();
    setWindowDimensions(windowWidth(), windowHeight());
    if (screenAreaRatio() > 0) {
        setWindowScreenAreaAspectRatio(screenAreaRatio(), 1);
    }
    area = computeScreenArea(windowWidth(), windowHeight(), getWindowScreenAreaAspectRatio());
    setScreenAreaPosition(area.x, area.y);
    graphicsResetState();
}

void ScreenAreaGlTest::TearDown() {
    setVerbose(0);
    graphicsResetState();
    windowResetSettings();
    // Errors left by the test are drained so they do not reach the next test sharing the context.
    while (glGetError() != GL_NO_ERROR) {
    }
}
