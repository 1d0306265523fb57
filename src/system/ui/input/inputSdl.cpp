#include "system/ui/input/inputSdl.h"

#include <SDL/SDL.h>
#include <signal.h>

#include "system/debug/debugOpenGl.h"

struct InputState {
    unsigned char exitRequested = 0;
    unsigned char ctrlHeld = 0;
    unsigned char shiftHeld = 0;
    int (*handler)(const SDL_Event *event) = nullptr;
};

static InputState input;

// Set by the signal handler, which may do nothing else; read by the loop.
static volatile sig_atomic_t caughtSignal = 0;

static void catchSignal(int number) { caughtSignal = number; }

static bool isEscapeEvent(const SDL_Event &event) {
    return (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.sym == SDLK_ESCAPE;
}

static InputCommand commandOfKey(SDLKey key) {
    if (!isToolMode()) {
        return INPUT_NONE;
    }
    switch (key) {
    case SDLK_F1:
        return INPUT_TOGGLE_STATUS;
    case SDLK_F12:
        return INPUT_SCREENSHOT;
    case SDLK_TAB:
        return INPUT_TOGGLE_EDITOR;
    default:
        break;
    }
    if (!input.ctrlHeld) {
        return INPUT_NONE;
    }
    switch (key) {
    case SDLK_1:
        return INPUT_SEEK_BACK;
    case SDLK_2:
        return INPUT_SEEK_FORWARD;
    case SDLK_3:
        return INPUT_PAUSE;
    case SDLK_5:
        return input.shiftHeld ? INPUT_REFRESH_DEEP : INPUT_REFRESH_SHALLOW;
    default:
        return INPUT_NONE;
    }
}

// Keeps track of the modifier keys; 1 when the key was one.
static int trackModifier(SDLKey key, unsigned char held) {
    switch (key) {
    case SDLK_RSHIFT:
    case SDLK_LSHIFT:
        input.shiftHeld = held;
        return 1;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        input.ctrlHeld = held;
        return 1;
    default:
        return 0;
    }
}

static bool isHandledEvent(const SDL_Event &event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.keysym.sym != SDLK_TAB;
    case SDL_QUIT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return true;
    default:
        return false;
    }
}

InputCommand inputNextCommand() {
    // Once quitting, the queue is left alone: the loading loop and the main loop both end on it.
    if (input.exitRequested) {
        return INPUT_NONE;
    }
    if (caughtSignal != 0) {
        LOG(LEVEL_PLAIN, "Signal %s received: ending the demo.", caughtSignal == SIGINT ? "SIGINT" : "SIGTERM");
        input.exitRequested = 1;
        return INPUT_QUIT;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        bool pressed = event.type == SDL_KEYDOWN && event.key.state == SDL_PRESSED;
        bool modifier = (pressed && trackModifier(event.key.keysym.sym, 1)) ||
            (event.type == SDL_KEYUP && trackModifier(event.key.keysym.sym, 0));
        // The handler sees the modifier keys too: SDL's own modifier state is that of the last
        // event taken off the display, not of the event at hand.
        bool taken = input.handler != nullptr && isHandledEvent(event) && input.handler(&event);
        if (input.exitRequested) {
            return INPUT_QUIT;
        }
        if (taken || modifier) {
            continue;
        }
        if (event.type == SDL_QUIT || isEscapeEvent(event)) {
            inputRequestExit();
            return INPUT_QUIT;
        }
        if (pressed) {
            InputCommand command = commandOfKey(event.key.keysym.sym);
            if (command != INPUT_NONE) {
                return command;
            }
        } else if (event.type == SDL_VIDEOEXPOSE) {
            return INPUT_REDRAW;
        }
    }
    return INPUT_NONE;
}

void inputSetEventHandler(int (*handler)(const SDL_Event *event)) { input.handler = handler; }

void inputRequestExit() {
    if (!input.exitRequested) {
        LOG(LEVEL_PLAIN, "User requested exit.");
        input.exitRequested = 1;
    }
}

void inputCatchSignals() {
    struct sigaction action = {};
    action.sa_handler = catchSignal;
    sigemptyset(&action.sa_mask);
    // A second signal ends a program that no longer takes commands (a script in an endless loop).
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
}

int isUserExit() { return input.exitRequested; }

void inputReset() {
    input = InputState();
    caughtSignal = 0;
}
