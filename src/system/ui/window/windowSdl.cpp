#include "system/ui/window/windowSdl.h"

#include <GL/gl.h>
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

// Asks for the samples before the mode is set, as SDL picks the visual there.
static SDL_Surface *setVideoMode(int samples) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    return SDL_SetVideoMode(getWindowWidth(), getWindowHeight(), 0, windowSdl.videoFlags);
}

int windowSetVideoMode() {
    int samples = getWindowMultisample();
    windowSdl.surface = setVideoMode(samples);
    // A driver without visuals of that many samples refuses the mode: fewer samples, down to
    // none, rather than no window.
    while (windowSdl.surface == NULL && samples > 0) {
        int fewer = samples / 2 > 1 ? samples / 2 : 0;
        LOG(LEVEL_WARNING, "Multisampling with %d samples refused (%s), trying %d", samples, SDL_GetError(), fewer);
        samples = fewer;
        windowSdl.surface = setVideoMode(samples);
    }
    if (windowSdl.surface == NULL) {
        LOG(LEVEL_ERROR, "Cannot open the window: no %dx%d %s OpenGL video mode: %s", getWindowWidth(),
            getWindowHeight(), isWindowFullscreen() ? "fullscreen" : "windowed", SDL_GetError());
        return -1;
    }
    if (samples > 0) {
        // The driver may give more samples than asked (a visual of 4 for 2).
        int granted = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &granted);
        glEnable(GL_MULTISAMPLE);
        LOG(LEVEL_INFO, "Multisampling: %d samples per pixel", granted);
    }
    return 1;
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
}

int windowIsOpen() { return windowSdl.surface != NULL && SDL_GetVideoSurface() == windowSdl.surface; }
