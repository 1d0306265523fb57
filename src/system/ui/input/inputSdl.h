#ifndef VELMORA_INPUT_SDL_H
#define VELMORA_INPUT_SDL_H

// The demo window's keyboard: turns SDL events into the commands they ask for; the main loop
// carries them out. Quitting works in every mode, the authoring keys only in tool mode and,
// but for F1 and F12, with Ctrl held, so that a viewer's stray key press changes nothing.

enum InputCommand {
    INPUT_NONE = 0,         // the queue is empty
    INPUT_QUIT,             // Escape or closing the window
    INPUT_SEEK_BACK,        // Ctrl+1: one second back
    INPUT_SEEK_FORWARD,     // Ctrl+2: one second forward
    INPUT_PAUSE,            // Ctrl+3: pause or resume
    INPUT_REFRESH_SHALLOW,  // Ctrl+5: reload the scripts and shaders
    INPUT_REFRESH_DEEP,     // Shift+Ctrl+5: reload every file
    INPUT_TOGGLE_STATUS,    // F1: the status panel
    INPUT_SCREENSHOT,       // F12: the frame on screen into a file
    INPUT_REDRAW,           // the window's content was lost (uncovered): draw the frame again
};

// Takes events off the SDL queue until one asks for a command and returns it; INPUT_NONE once
// the queue is empty. After INPUT_QUIT the queue is left alone and only INPUT_NONE comes.
InputCommand inputNextCommand();
// 1 once the user asked to quit (sticky).
int isUserExit();
// Forgets the exit request and the held modifier keys. For tests.
void inputReset();

#endif
