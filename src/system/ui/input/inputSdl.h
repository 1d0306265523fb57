#ifndef VELMORA_INPUT_SDL_H
#define VELMORA_INPUT_SDL_H

// The demo window's keyboard: turns SDL events into the commands they ask for; the main loop
// carries them out. Quitting works in every mode, the authoring keys only in tool mode and,
// but for F1, F12 and Tab, with Ctrl held, so that a viewer's stray key press changes nothing.

union SDL_Event;

enum InputCommand {
    INPUT_NONE = 0,         // the queue is empty
    INPUT_QUIT,             // Escape, closing the window, SIGTERM or SIGINT
    INPUT_SEEK_BACK,        // Ctrl+1: one second back
    INPUT_SEEK_FORWARD,     // Ctrl+2: one second forward
    INPUT_PAUSE,            // Ctrl+3: pause or resume
    INPUT_REFRESH_SHALLOW,  // Ctrl+5: reload the scripts and shaders
    INPUT_REFRESH_DEEP,     // Shift+Ctrl+5: reload every file
    INPUT_TOGGLE_STATUS,    // F1: the status panel
    INPUT_SCREENSHOT,       // F12: the frame on screen into a file
    INPUT_REDRAW,           // the window's content was lost (uncovered): draw the frame again
    INPUT_TOGGLE_EDITOR,    // Tab: the time line and track editor
};

// Takes events off the SDL queue until one asks for a command and returns it; INPUT_NONE once
// the queue is empty. A caught signal is INPUT_QUIT before any event. After INPUT_QUIT the queue
// is left alone and only INPUT_NONE comes.
InputCommand inputNextCommand();
// Key and mouse events (Escape and the modifier keys included, Tab not) and closing the window go
// first to the handler (NULL for none); one it takes (returns 1 for) asks for no command, not even
// a quit. The editor takes its keys and clicks, and a quit it must ask about first, this way.
void inputSetEventHandler(int (*handler)(const SDL_Event *event));
// Quits as Escape does (for the handler: a quit it asked about and was answered).
void inputRequestExit();
// From now on SIGTERM and SIGINT end the program as a quit does, at the next command taken (a
// second one ends it at once, as the default does).
void inputCatchSignals();
// 1 once the user asked to quit (sticky).
int isUserExit();
// Forgets the exit request, the held modifier keys and the event handler. For tests.
void inputReset();

#endif
