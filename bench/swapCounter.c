/* Preloaded into velmora by capture_fps.sh: counts the buffer swaps after the first
 * VELMORA_SKIP_SWAPS (the loading bar's) and times them from the first of them to the program's
 * exit (so a capture's wait for its writer counts); with VELMORA_STOP_SECONDS it ends the program
 * that many seconds after that first frame. Prints the count, the time and the process's CPU time
 * over the same stretch at exit, and the time from the program's start (this library's load) to
 * that first frame. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long swaps;
static double loaded, first, firstCpu;

static double setting(const char *name) {
    const char *text = getenv(name);
    return text != NULL ? atof(text) : 0;
}

static double clockSeconds(clockid_t clock) {
    struct timespec t;
    clock_gettime(clock, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static double now(void) { return clockSeconds(CLOCK_MONOTONIC); }

void SDL_GL_SwapBuffers(void) {
    static void (*real)(void);
    if (real == NULL) {
        real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_GL_SwapBuffers");
    }
    long skip = (long)setting("VELMORA_SKIP_SWAPS");
    double stop = setting("VELMORA_STOP_SECONDS");
    swaps++;
    if (swaps == skip + 1) {
        first = now();
        firstCpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    }
    real();
    if (stop > 0 && swaps > skip && now() - first >= stop) {
        exit(0);
    }
}

__attribute__((constructor)) static void start(void) {
    loaded = now();
    /* ffmpeg, started by a video capture, would print a count of its own into its error output. */
    unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void report(void) {
    long frames = swaps - (long)setting("VELMORA_SKIP_SWAPS");
    fprintf(stderr, "swaps %ld frames %ld seconds %.3f cpu %.3f start %.3f\n", swaps, frames,
            frames > 0 ? now() - first : 0.0, frames > 0 ? clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - firstCpu : 0.0,
            frames > 0 ? first - loaded : 0.0);
}
