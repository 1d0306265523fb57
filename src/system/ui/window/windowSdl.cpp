#include "system/ui/window/windowSdl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>

#include <cstdio>

#include "system/debug/debugOpenGl.h"
#include "system/ui/window/window.h"

// Room for a full 255-character title, a blank and the clock's suffix.
static const int WINDOW_CAPTION_SIZE = 288;

struct WindowSdl {
    Uint32 videoFlags = 0;
    SDL_Surface *surface = NULL;
    int errorCaptionShown = 0;
    // The last frame rate the clock measured: a seek, a pause or a new length shows it again.
    float framesPerSecond = 0.0f;
    int frameRateMeasured = 0;
    char titleBeforeError[WINDOW_CAPTION_SIZE] = "";
    // The multisampled frame and its colour and depth storage; 0 without samples.
    GLuint frame = 0;
    GLuint frameStorage[2] = {0, 0};
};

static WindowSdl windowSdl;

int windowInit() {
    // Named locals so that a failed check names the dimension.
    int windowWidth = getWindowWidth();
    int windowHeight = getWindowHeight();
    int screenWidth = getScreenWidth();
    int screenHeight = getScreenHeight();
    ASSERT(windowWidth > 0);
    ASSERT(windowHeight > 0);
    ASSERT(screenWidth > 0);
    ASSERT(screenHeight > 0);

    double aspect = getWindowScreenAreaAspectRatio();
    if (aspect < 1.0) {
        LOG(LEVEL_WARNING, "Aspect ratio is funky!");
    }

    ScreenArea area = computeScreenArea(windowWidth, windowHeight, aspect);
    setScreenAreaPosition(area.x, area.y);

    LOG(LEVEL_PLAIN, "Window dimensions: %dx%d", windowWidth, windowHeight);
    LOG(LEVEL_PLAIN, "Screen dimensions: %dx%d", screenWidth, screenHeight);
    LOG(LEVEL_PLAIN, "Screen aspect: %.2f", aspect);
    LOG(LEVEL_PLAIN, "Screen area: x:%d, y:%d, w:%d, h:%d", area.x, area.y, area.width, area.height);

    windowSdl.videoFlags = SDL_OPENGL;
    // A missing display, or one too busy to take the connection, fails here.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        LOG(LEVEL_ERROR, "Cannot open the window: video initialization failed: %s", SDL_GetError());
        return -1;
    }
    if (isWindowFullscreen()) {
        windowSdl.videoFlags |= SDL_FULLSCREEN;
        // Authors in tool mode still need the mouse.
        if (!isToolMode()) {
            SDL_ShowCursor(SDL_DISABLE);
        }
    }
    // Held Ctrl+1/2/3 keep seeking or toggling through the repeats.
    SDL_EnableKeyRepeat(500, 30);
    return 1;
}

// The frame's storage with that many samples; false, with nothing left behind, when the driver
// does not make it complete.
static bool createFrame(int samples) {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES_EXT, &most);
    if (samples > most) {
        return false;
    }
    glGenFramebuffersEXT(1, &windowSdl.frame);
    glGenRenderbuffersEXT(2, windowSdl.frameStorage);
    const GLenum formats[2] = {GL_RGBA8, GL_DEPTH_COMPONENT24};
    const GLenum attachments[2] = {GL_COLOR_ATTACHMENT0_EXT, GL_DEPTH_ATTACHMENT_EXT};
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, windowSdl.frame);
    for (int i = 0; i < 2; i++) {
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, windowSdl.frameStorage[i]);
        glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, formats[i], getWindowWidth(),
                                            getWindowHeight());
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, attachments[i], GL_RENDERBUFFER_EXT,
                                     windowSdl.frameStorage[i]);
    }
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    if (glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        glDeleteFramebuffersEXT(1, &windowSdl.frame);
        glDeleteRenderbuffersEXT(2, windowSdl.frameStorage);
        windowSdl.frame = 0;
        windowSdl.frameStorage[0] = windowSdl.frameStorage[1] = 0;
        return false;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

// Whether the driver took the swap interval asked for: SDL reports -1 where it cannot tell.
static const char *vsyncState() {
    if (!isWindowVsync()) {
        return "off";
    }
    int interval = -1;
    if (SDL_GL_GetAttribute(SDL_GL_SWAP_CONTROL, &interval) != 0 || interval < 0) {
        return "asked for, not known whether the driver offers it";
    }
    return interval == 1 ? "on" : "not offered by the driver";
}

// The samples go to a multisampled frame of the window's size, not to the window's visual: some
// drivers (Mesa's llvmpipe under Xvfb) grant a multisampled visual and still draw its edges
// hard, and a multisampled window cannot take the resolved frame. SDL is told so, as a visual
// with samples may otherwise be picked.
int windowSetVideoMode() {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
    // Read by SDL when the mode is set, not after.
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, isWindowVsync() ? 1 : 0);
    windowSdl.surface = SDL_SetVideoMode(getWindowWidth(), getWindowHeight(), 0, windowSdl.videoFlags);
    if (windowSdl.surface == NULL) {
        LOG(LEVEL_ERROR, "Cannot open the window: no %dx%d %s OpenGL video mode: %s", getWindowWidth(),
            getWindowHeight(), isWindowFullscreen() ? "fullscreen" : "windowed", SDL_GetError());
        return -1;
    }
    // A driver that cannot make the frame with that many samples is asked for fewer, down to
    // none, rather than giving no picture.
    int samples = getWindowMultisample();
    while (samples > 0 && !createFrame(samples)) {
        int fewer = samples / 2 > 1 ? samples / 2 : 0;
        LOG(LEVEL_WARNING, "Multisampling with %d samples refused by the driver, trying %d", samples, fewer);
        samples = fewer;
    }
    if (samples > 0) {
        glEnable(GL_MULTISAMPLE);
        LOG(LEVEL_INFO, "Multisampling: %d samples per pixel", samples);
    }
    LOG(LEVEL_PLAIN, "Vsync: %s", vsyncState());
    return 1;
}

unsigned int windowGetFramebuffer() { return windowSdl.frame; }

void windowResolveFrame() {
    if (windowSdl.frame == 0) {
        return;
    }
    glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, windowSdl.frame);
    glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
    glBlitFramebufferEXT(0, 0, getWindowWidth(), getWindowHeight(), 0, 0, getWindowWidth(), getWindowHeight(),
                         GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

void windowBeginFrame() {
    if (windowSdl.frame != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, windowSdl.frame);
    }
}

// Scripts may set the title before any window exists; the stored title is shown by the
// start-up's own windowSetTitle once video is up.
static void showCaption(const char *text) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_WM_SetCaption(text, NULL);
    }
}

static void setTitle(const char *text) {
    storeWindowTitle(text);
    showCaption(getWindowTitle());
}

void windowSetTitle(const char *text) {
    windowSdl.errorCaptionShown = 0;
    setTitle(text);
}

void windowSetErrorCaption(const char *text) {
    if (!windowSdl.errorCaptionShown) {
        snprintf(windowSdl.titleBeforeError, sizeof(windowSdl.titleBeforeError), "%s", getWindowTitle());
        windowSdl.errorCaptionShown = 1;
    }
    setTitle(text);
}

void windowClearErrorCaption() {
    if (windowSdl.errorCaptionShown) {
        windowSdl.errorCaptionShown = 0;
        setTitle(windowSdl.titleBeforeError);
    }
}

void windowSetTitleSuffix(const char *suffix) {
    char caption[WINDOW_CAPTION_SIZE];
    snprintf(caption, sizeof(caption), "%s %s", getWindowTitle(), suffix != NULL ? suffix : "");
    showCaption(caption);
}

void windowFollowClock(TimerEvent event, float value) {
    if (event == TIMER_FRAME_RATE) {
        windowSdl.framesPerSecond = value;
        windowSdl.frameRateMeasured = 1;
    }
    // Before the first measurement there is no frame rate to show.
    if (!windowSdl.frameRateMeasured || !isVerbose()) {
        return;
    }
    char now[32], length[32], suffix[128];
    timerFormatClock(timerGetTime(), 0, now, sizeof(now));
    timerFormatClock(getPlaylistLength(), 0, length, sizeof(length));
    snprintf(suffix, sizeof(suffix), "- Time: %s/%s FPS: %.f", now, length, windowSdl.framesPerSecond);
    windowSetTitleSuffix(suffix);
}

void windowSetViewport() {
    if (getViewportFbo() != NULL) {
        glViewport(0, 0, getViewportFboWidth(), getViewportFboHeight());
        return;
    }
    glViewport(getScreenAreaX(), getScreenAreaY(), getScreenAreaWidth(), getScreenAreaHeight());
}

void windowDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing window");
    SDL_Quit();
    windowSdl.surface = NULL;
    // The context went with the window, and the frame with it.
    windowSdl.frame = 0;
    windowSdl.frameStorage[0] = windowSdl.frameStorage[1] = 0;
}

int windowIsOpen() { return windowSdl.surface != NULL && SDL_GetVideoSurface() == windowSdl.surface; }
