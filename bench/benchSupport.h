#ifndef VELMORA_BENCH_SUPPORT_H
#define VELMORA_BENCH_SUPPORT_H

// What the benchmarks share: their OpenGL window and a folder for the files they write.

#include <SDL/SDL.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

// Opens the OpenGL window of that size; false, with SDL's reason printed, when there is none.
inline bool openBenchWindow(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(width, height, 0, SDL_OPENGL) == NULL) {
        fprintf(stderr, "cannot open an OpenGL window: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// A new folder under /tmp; empty, with the reason printed, when none can be made.
inline std::string makeBenchFolder() {
    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(pattern) == NULL) {
        fprintf(stderr, "cannot make a temporary folder\n");
        return "";
    }
    return pattern;
}

#endif
