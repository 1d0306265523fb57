#ifndef VELMORA_GL_WINDOW_H
#define VELMORA_GL_WINDOW_H

#include <gtest/gtest.h>

#include "system/ui/window/window.h"

// A real SDL OpenGL window for drawing tests; pixels are read from the back buffer.

struct Pixel {
    int r, g, b, a;
};

// Initialises SDL video (a no-op when it is up), trying again for about five seconds while the
// display refuses the connection; false with SDL's reason in SDL_GetError.
bool initTestVideo();
// Opens (or reuses) the process's SDL OpenGL window of that size; false when no display.
bool openGlTestWindow(int width, int height);
// The back-buffer pixel at window coordinates (origin lower left).
Pixel readPixel(int x, int y);
// The player swaps the buffers itself: set this as its before-swap hook to copy each frame of
// the whole window from the back buffer just before the swap.
void copyFrameBeforeSwap();
// A pixel of the last copied frame (origin lower left); -1 in every channel when no frame was
// copied since forgetCopiedFrame or the point lies outside it.
Pixel copiedFramePixel(int x, int y);
bool hasCopiedFrame();
void forgetCopiedFrame();
// Whether the pixel matches within tolerance per channel (alpha ignored).
bool pixelNear(const Pixel &pixel, int r, int g, int b, int tolerance = 1);
::std::ostream &operator<<(::std::ostream &out, const Pixel &pixel);

// Fixture: a 640x480 window (override windowWidth/windowHeight), cleared to black, with the
// engine's log quiet and its modules' state reset by the test itself.
class GlWindowTest : public ::testing::Test {
  protected:
    virtual int windowWidth() const { return 640; }
    virtual int windowHeight() const { return 480; }
    void SetUp() override;
    // Whether SetUp ended the test (no display, or the window did not open): fixtures built on
    // this one return from their SetUp then.
    bool setUpEnded() { return IsSkipped() || HasFatalFailure(); }
};

// Fixture: the window of GlWindowTest with the engine's window settings at the window's size, the
// screen area placed where the engine places it for the aspect ratio (the settings' default
// unless screenAreaRatio says otherwise), and the camera and 2D state of the graphics module reset.
// Everything goes back to the initial settings afterwards.
class ScreenAreaGlTest : public GlWindowTest {
  protected:
    // The aspect ratio a / b of the screen area; 0 keeps the settings' default.
    virtual double screenAreaRatio() const { return 0; }
    void SetUp() override;
    void TearDown() override;
    ScreenArea area = {};
};

#endif
