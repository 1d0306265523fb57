#ifndef VELMORA_BENCH_SUPPORT_H
#define VELMORA_BENCH_SUPPORT_H

// What the benchmarks share: their OpenGL window and a folder for the files they write.

#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <duktape.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "system/javascript/openGl.h"

// Opens the OpenGL window of that size; false, with SDL's reason printed, when there is none.
inline bool openBenchWindow(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(width, height, 0, SDL_OPENGL) == NULL) {
        fprintf(stderr, "cannot open an OpenGL window: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// A script heap with the OpenGL functions and constants and the script evaluated in it; NULL,
// with the reason printed, when the heap cannot be made or the script fails.
inline duk_context *openBenchGlHeap(const char *script) {
    duk_context *heap = duk_create_heap_default();
    if (heap == NULL) {
        fprintf(stderr, "cannot create the script heap\n");
        return NULL;
    }
    duk_push_global_object(heap);
    jsRegisterGlFunctions(heap);
    jsRegisterGlConstants(heap);
    duk_pop(heap);
    if (duk_peval_string(heap, script) != 0) {
        fprintf(stderr, "script: %s\n", duk_safe_to_string(heap, -1));
        duk_destroy_heap(heap);
        return NULL;
    }
    duk_pop(heap);
    return heap;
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

// Prints as usual and keeps one counter of every run by benchmark name, for the ratios a
// benchmark prints after its runs.
class CounterKeeper : public benchmark::ConsoleReporter {
  public:
    explicit CounterKeeper(const char *counter) : counter(counter) {}
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            auto found = run.counters.find(counter);
            if (found != run.counters.end()) {
                values[run.benchmark_name()] = found->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The counter of the named run; 0 when it did not run (filtered out).
    double get(const std::string &name) const {
        auto found = values.find(name);
        return found != values.end() ? found->second : 0.0;
    }

  private:
    std::string counter;
    std::map<std::string, double> values;
};

#endif
