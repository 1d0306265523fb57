// The cost of one script call of an OpenGL binding (glVertex3f from a script loop) against
// the same call from C++. Run under a display: xvfb-run -a ./openGlCall_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdio>

#include "benchSupport.h"
#include "system/javascript/openGl.h"

// Vertices per measured batch; z far outside the unit cube so the points are clipped and
// the rasteriser does not dominate.
static const int BATCH = 1000;

static duk_context *heap = NULL;

static const char *const SCRIPT =
    "function vertexLoop(n) { for (var i = 0; i < n; i++) { glVertex3f(i, 2, 3000); } }\n"
    "function emptyLoop(n) { for (var i = 0; i < n; i++) { } }\n";

static void runScriptFunction(const char *name) {
    duk_get_global_string(heap, name);
    duk_push_int(heap, BATCH);
    if (duk_pcall(heap, 1) != DUK_EXEC_SUCCESS) {
        fprintf(stderr, "%s failed: %s\n", name, duk_safe_to_string(heap, -1));
    }
    duk_pop(heap);
}

static void setPerCallCounters(benchmark::State &state) {
    const double calls = static_cast<double>(state.iterations()) * BATCH;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

static void BM_ScriptGlVertex3f(benchmark::State &state) {
    for (auto _ : state) {
        glBegin(GL_POINTS);
        runScriptFunction("vertexLoop");
        glEnd();
    }
    glFinish();
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptGlVertex3f);

static void BM_NativeGlVertex3f(benchmark::State &state) {
    for (auto _ : state) {
        glBegin(GL_POINTS);
        for (int i = 0; i < BATCH; i++) {
            glVertex3f(static_cast<GLfloat>(i), 2.0f, 3000.0f);
        }
        glEnd();
    }
    glFinish();
    setPerCallCounters(state);
}
BENCHMARK(BM_NativeGlVertex3f);

// The script loop alone, to tell the interpreter's share from the binding's.
static void BM_ScriptEmptyLoop(benchmark::State &state) {
    for (auto _ : state) {
        runScriptFunction("emptyLoop");
    }
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptEmptyLoop);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!openBenchWindow(64, 64)) {
        return 1;
    }
    heap = duk_create_heap_default();
    if (heap == NULL) {
        fprintf(stderr, "cannot create the script heap\n");
        return 1;
    }
    duk_push_global_object(heap);
    jsRegisterGlFunctions(heap);
    jsRegisterGlConstants(heap);
    duk_pop(heap);
    if (duk_peval_string(heap, SCRIPT) != 0) {
        fprintf(stderr, "script: %s\n", duk_safe_to_string(heap, -1));
        return 1;
    }
    duk_pop(heap);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    duk_destroy_heap(heap);
    SDL_Quit();
    return 0;
}
