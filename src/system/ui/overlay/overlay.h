#ifndef VELMORA_OVERLAY_H
#define VELMORA_OVERLAY_H

// What an author sees over the frame in tool mode: the log's errors on a panel at the bottom
// of the window, and the demo's state (F1). Drawn in the built-in font after the scenes; every
// OpenGL state it changes is restored, so scripts never see it.

enum {
    OVERLAY_MAX_ERRORS = 8,
    OVERLAY_FRAME_HISTORY = 240
};

struct OverlayError {
    char text[320];  // one line of an error message, printable ASCII, cut to fit
    int count;       // times it was logged since the panel was last cleared
};

// Takes the log's errors onto the panel (every line at the error level, and every line that
// starts with "ERROR" whatever its level), draws over every frame the player draws and empties
// the panel when the player rebuilds the demo.
void overlayInit();

// Keeps each line of an error message, newest message first, its lines in their own order; a
// line logged again moves to the front with its count raised. At most OVERLAY_MAX_ERRORS lines are kept. A paused demo shows them at
// once.
void overlayAddError(const char *message);
// Empties the error panel (a refresh or a reloaded effect gets a fresh start).
void overlayClearErrors();
int overlayGetErrorCount();
// The error line at index 0 (newest) to count - 1; NULL outside.
const OverlayError *overlayGetError(int index);

// Shows or hides the status overlay, also over a paused frame.
void overlayToggleStatus();
int overlayIsStatusShown();

// 0 keeps every overlay off the frame (a capture writes frames without them); 1 by default.
void overlaySetEnabled(int enabled);
int overlayIsEnabled();

// Records the frame's time and, in tool mode while enabled, draws the panels into the current
// frame; call after the scenes and before the swap. An error line longer than the window is
// wide goes on over the next lines, its count "(xN)" at its end; the panel takes at most half
// the window's height, newest errors first.
void overlayDraw();

// Back to the state at program start, no longer taking the log's errors. For tests.
void overlayReset();

#endif
