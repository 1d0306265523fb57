#ifndef VELMORA_WINDOW_H
#define VELMORA_WINDOW_H

// Window settings: window size, screen dimensions, aspect ratio, fullscreen, vsync, clear colour,
// and the screen area (the centred rectangle of the aspect ratio that frames are drawn into).

struct Fbo;

struct ScreenArea {
    int x, y, width, height;
};

int getWindowWidth();
int getWindowHeight();
// Both setters refuse (with a log line, keeping the old size) a width or height below 1.
void setWindowDimensions(int width, int height);
int getScreenWidth();
int getScreenHeight();
void setScreenDimensions(int width, int height);
double getWindowScreenAreaAspectRatio();
// Stores a / b.
void setWindowScreenAreaAspectRatio(double a, double b);
void setWindowFullscreen(int fullscreen);
int isWindowFullscreen();
// Samples per pixel the window asks the driver for: 0 (none), 2, 4 or 8; other counts are
// refused with a log line, keeping the count in force.
void setWindowMultisample(int samples);
int getWindowMultisample();
// Whether the video mode asks the driver to swap in step with the display (off by default).
void setWindowVsync(int vsync);
int isWindowVsync();
void setClearColor(float r, float g, float b, float a);
// Writes the four stored components to rgba.
void getClearColor(float rgba[4]);

// The screen area of a window for an aspect ratio; pure, for the window and its tests.
ScreenArea computeScreenArea(int windowWidth, int windowHeight, double aspect);
// The size of the screen area now (window size and aspect ratio of this moment).
int getScreenAreaWidth();
int getScreenAreaHeight();
// The corner stored by windowInit.
int getScreenAreaX();
int getScreenAreaY();
void setScreenAreaPosition(int x, int y);

// The viewport covers this FBO, of that size in pixels, instead of the screen area while set
// (NULL clears it).
void setViewportFbo(Fbo *fbo, int width, int height);
Fbo *getViewportFbo();
int getViewportFboWidth();
int getViewportFboHeight();

// The caption text last set, at most 255 characters.
const char *getWindowTitle();
void storeWindowTitle(const char *text);

// Returns every setting to its initial value. For tests.
void windowResetSettings();

#endif
