/*
 * Keeps the window settings in one file-static WindowSettings that plain getters read and setters
 * write; the setters for size, aspect ratio and sample count check their input, log a refusal and
 * keep the old value. The screen-area size is never stored but derived by computeScreenArea from
 * the current window size and ratio, while its corner is whatever setScreenAreaPosition last
 * stored.
 */
#include "system/ui/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "system/debug/debugOpenGl.h"

static const int WINDOW_TITLE_SIZE = 256;

// Defaults are a 1280x720 window and screen at 16:9 with no fullscreen, multisampling or vsync;
// windowResetSettings restores exactly these.
struct WindowSettings {
    int windowWidth = 1280;
    int windowHeight = 720;
    int screenWidth = 1280;
    int screenHeight = 720;
    double aspectRatio = 16.0 / 9.0;
    int fullscreen = 0;
    int multisample = 0;
    int vsync = 0;
    int screenAreaX = 0;
    int screenAreaY = 0;
    Fbo *viewportFbo = NULL;
    int viewportFboWidth = 0, viewportFboHeight = 0;
    char title[WINDOW_TITLE_SIZE] = "";
    float clearColor[4] = {0, 0, 0, 0};
};

static WindowSettings window;

int getWindowWidth() { return window.windowWidth; }

int getWindowHeight() { return window.windowHeight; }

// A window or canvas without pixels has nothing to draw into or to place on.
static bool isUsableSize(const char *what, int width, int height, int keptWidth, int keptHeight) {
    // Both sides must be positive: 0x720 or 800x-1 is logged and the stored size stays.
    if (width > 0 && height > 0) {
        return true;
    }
    LOG(LEVEL_WARNING, "%s dimensions %dx%d refused: both must be above 0, keeping %dx%d", what, width, height,
        keptWidth, keptHeight);
    return false;
}

void setWindowDimensions(int width, int height) {
    if (!isUsableSize("Window", width, height, window.windowWidth, window.windowHeight)) {
        return;
    }
    window.windowWidth = width;
    window.windowHeight = height;
}

int getScreenWidth() { return window.screenWidth; }

int getScreenHeight() { return window.screenHeight; }

void setScreenDimensions(int width, int height) {
    if (!isUsableSize("Screen", width, height, window.screenWidth, window.screenHeight)) {
        return;
    }
    window.screenWidth = width;
    window.screenHeight = height;
}

double getWindowScreenAreaAspectRatio() { return window.aspectRatio; }

static bool isUsableAspectRatio(double aspect) { return std::isfinite(aspect) && aspect > 0.0; }

void setWindowScreenAreaAspectRatio(double a, double b) {
    // A zero, negative or infinite ratio would give glViewport a zero, negative or undefined
    // size, so such a request keeps the ratio in force.
    double aspect = b != 0.0 ? a / b : NAN;
    // A b of 0 gives NaN, which fails isfinite, so no division by zero reaches the store; 0/9
    // fails the positive test, and 16/9 is stored as about 1.78.
    if (!isUsableAspectRatio(aspect)) {
        LOG(LEVEL_WARNING, "Invalid screen area aspect ratio %g/%g, keeping %.2f", a, b, window.aspectRatio);
        return;
    }
    window.aspectRatio = aspect;
}

void setWindowFullscreen(int fullscreen) { window.fullscreen = fullscreen; }

int isWindowFullscreen() { return window.fullscreen; }

void setWindowMultisample(int samples) {
    // Any other count, 16 or 3 for example, is logged as an error and ignored.
    if (samples != 0 && samples != 2 && samples != 4 && samples != 8) {
        LOG(LEVEL_ERROR, "Multisample count '%d' is not 0, 2, 4 or 8, keeping %d", samples, window.multisample);
        return;
    }
    window.multisample = samples;
}

int getWindowMultisample() { return window.multisample; }

void setWindowVsync(int vsync) { window.vsync = vsync; }

int isWindowVsync() { return window.vsync; }

void setClearColor(float r, float g, float b, float a) {
    window.clearColor[0] = r;
    window.clearColor[1] = g;
    window.clearColor[2] = b;
    window.clearColor[3] = a;
}

void getClearColor(float rgba[4]) {
    for (int i = 0; i < 4; i++) {
        rgba[i] = window.clearColor[i];
    }
}

ScreenArea computeScreenArea(int windowWidth, int windowHeight, double aspect) {
    ScreenArea area = {0, 0, std::max(windowWidth, 0), std::max(windowHeight, 0)};
    // For example a -5x600 window gives the rectangle 0,0 with size 0x600, whatever the ratio.
    if (windowWidth <= 0 || windowHeight <= 0 || !isUsableAspectRatio(aspect)) {
        // Nothing sensible to fit: the whole window (or nothing) rather than a garbage rectangle.
        return area;
    }
    // Both candidates are capped by the window size, so the truncation stays within int.
    area.width = static_cast<int>(std::min(static_cast<double>(windowWidth), windowHeight * aspect));
    area.height = static_cast<int>(std::min(static_cast<double>(windowHeight), windowWidth / aspect));
    // The odd leftover pixel goes to the right or top bar.
    area.x = static_cast<int>(static_cast<float>(windowWidth - area.width) * 0.5f);
    area.y = static_cast<int>(static_cast<float>(windowHeight - area.height) * 0.5f);
    return area;
}

// Computed afresh from the current size and ratio at each call; the corner getters below return
// only what setScreenAreaPosition stored, so after a resize the two can disagree until the corner
// is set again.
int getScreenAreaWidth() {
    return computeScreenArea(window.windowWidth, window.windowHeight, window.aspectRatio).width;
}

int getScreenAreaHeight() {
    return computeScreenArea(window.windowWidth, window.windowHeight, window.aspectRatio).height;
}

int getScreenAreaX() { return window.screenAreaX; }

int getScreenAreaY() { return window.screenAreaY; }

void setScreenAreaPosition(int x, int y) {
    window.screenAreaX = x;
    window.screenAreaY = y;
}

void setViewportFbo(Fbo *fbo, int width, int height) {
    window.viewportFbo = fbo;
    // Without an FBO the stored size is 0x0 whatever was passed.
    window.viewportFboWidth = fbo != NULL ? width : 0;
    window.viewportFboHeight = fbo != NULL ? height : 0;
}

int getViewportFboWidth() { return window.viewportFboWidth; }

int getViewportFboHeight() { return window.viewportFboHeight; }

Fbo *getViewportFbo() { return window.viewportFbo; }

const char *getWindowTitle() { return window.title; }

void storeWindowTitle(const char *text) {
    // NULL stores an empty title.
    snprintf(window.title, sizeof(window.title), "%s", text != NULL ? text : "");
}

void windowResetSettings() { window = WindowSettings(); }
