#ifndef VELMORA_GL_WINDOW_H
#define VELMORA_GL_WINDOW_H

#include <gtest/gtest.h>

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
};

#endif
