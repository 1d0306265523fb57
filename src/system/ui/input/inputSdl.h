#ifndef VELMORA_INPUT_SDL_H
#define VELMORA_INPUT_SDL_H

// Drains the SDL event queue, carries out the tool-mode keys (Ctrl+1/2 seek, Ctrl+3 pause,
// Ctrl+5 and Shift+Ctrl+5 refresh) and returns 1 once the user asked to quit (sticky).
int isUserExit();
// Forgets the exit request and the held modifier keys. For tests.
void inputReset();

#endif
