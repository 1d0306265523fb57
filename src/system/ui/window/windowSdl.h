#ifndef VELMORA_WINDOW_SDL_H
#define VELMORA_WINDOW_SDL_H

#include "system/timer/timer.h"

// The SDL side of the window: video mode, caption, viewport.

// Checks the dimensions (stops the program naming a failed one), computes and logs the screen
// area, initialises SDL video, cursor and key repeat. 1 on success; -1 with an error line
// carrying SDL's reason when video cannot be initialised.
int windowInit();
// Opens the OpenGL video mode, swapping in step with the display when vsync is set (logged
// with whether the driver took it): 1 on success; -1 with an error line carrying SDL's reason.
// With samples (setWindowMultisample) the frames are drawn into a multisampled frame of the
// window's size, which windowResolveFrame copies into the window.
int windowSetVideoMode();
// The frame buffer that stands for the window while frames are drawn: the multisampled frame
// when the window has samples, else 0 (the window itself).
unsigned int windowGetFramebuffer();
// Copies the multisampled frame, resolved, into the window and draws into the window from now
// on (the panels over the frame); nothing without samples.
void windowResolveFrame();
// Draws into the multisampled frame again, for the next frame; nothing without samples.
void windowBeginFrame();
// Stores the title (at most 255 characters) and shows it as the caption.
void windowSetTitle(const char *text);
// Shows an error caption ("JS ERROR", "OpenGL ERROR") as the title; the title shown before the
// first of them is kept for windowClearErrorCaption.
void windowSetErrorCaption(const char *text);
// Shows the kept title again when an error caption is shown (the demo was rebuilt); else nothing.
void windowClearErrorCaption();
// Shows "title suffix" as the caption; the stored title is unchanged.
void windowSetTitleSuffix(const char *suffix);
// For timerAddListener: in verbose mode the caption follows the clock with the suffix
// "- Time: M:SS/M:SS FPS: N" (the demo time, its length, the last measured frame rate), from
// the first measurement on; seeks, pauses and a new length show at once.
void windowFollowClock(TimerEvent event, float value);
// glViewport of the viewport FBO, else of the screen area.
void windowSetViewport();
// Logs and shuts SDL down.
void windowDeinit();
// Whether the video mode is open.
int windowIsOpen();

#endif
