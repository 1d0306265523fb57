#include "system/ui/input/inputSdl.h"

#include <SDL/SDL.h>

#include "system/capture/capture.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"

struct InputState {
    unsigned char exitRequested = 0;
    unsigned char ctrlHeld = 0;
    unsigned char shiftHeld = 0;
};

static InputState input;

static bool isEscapeEvent(const SDL_Event &event) {
    return (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && event.key.keysym.sym == SDLK_ESCAPE;
}

static void handleKeyPress(SDLKey key) {
    // The authoring keys need Ctrl so that a viewer's stray key press changes nothing.
    bool authorKey = input.ctrlHeld && isToolMode();
    switch (key) {
    case SDLK_1:
        if (authorKey) {
            timerSeek(-1);
        }
        break;
    case SDLK_2:
        if (authorKey) {
            timerSeek(1);
        }
        break;
    case SDLK_3:
        if (authorKey) {
            timerPause();
        }
        break;
    case SDLK_5:
        if (authorKey) {
            playerRequestRefresh(input.shiftHeld ? 1 : 0);
        }
        break;
    case SDLK_F1:
        if (isToolMode()) {
            overlayToggleStatus();
        }
        break;
    case SDLK_F12:
        if (isToolMode()) {
            captureScreenshot();
        }
        break;
    case SDLK_RSHIFT:
    case SDLK_LSHIFT:
        input.shiftHeld = 1;
        break;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        input.ctrlHeld = 1;
        break;
    default:
        break;
    }
}

static void handleKeyRelease(SDLKey key) {
    switch (key) {
    case SDLK_RSHIFT:
    case SDLK_LSHIFT:
        input.shiftHeld = 0;
        break;
    case SDLK_RCTRL:
    case SDLK_LCTRL:
        input.ctrlHeld = 0;
        break;
    default:
        break;
    }
}

int isUserExit() {
    // Once quitting, the queue is left alone: the loading loop and the main loop both end on it.
    if (input.exitRequested) {
        return 1;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT || isEscapeEvent(event)) {
            LOG(LEVEL_PLAIN, "User requested exit.");
            input.exitRequested = 1;
            return 1;
        }
        if (event.type == SDL_KEYDOWN && event.key.state == SDL_PRESSED) {
            handleKeyPress(event.key.keysym.sym);
        } else if (event.type == SDL_KEYUP) {
            handleKeyRelease(event.key.keysym.sym);
        }
    }
    return 0;
}

void inputReset() { input = InputState(); }
