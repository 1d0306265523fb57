#ifndef VELMORA_SCREENSHOT_H
#define VELMORA_SCREENSHOT_H

// Tool mode: writes the frame on screen to screenshots/velmora-M_SS.fff.png in the working
// folder (a further number when that name is taken) and logs the path. 0 or -1 (logged).
int captureScreenshot();

#endif
