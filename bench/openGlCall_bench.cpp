// The cost of one script call of an OpenGL binding (glVertex3f from a script loop) against
// the same call from C++ plus an empty native call from the same loop, the interpreter's floor;
// prints the ratio (goal: at most 1.3). Run under a display: xvfb-run -a ./openGlCall_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdio>

#include "benchSupport.h"

// Vertices per measured batch; z far outside the unit cube so the points are clipped and
// the rasteriser does not dominate.
static const int BATCH = 1000;

static duk_context *heap = NULL;

static const char *const SCRIPT =
    "function vertexLoop(n) { for (var i = 0; i < n; i++) { glVertex3f(i, 2, 3000); } }\n"
    "function emptyLoop(n) { for (var i = 0; i < n; i++) { } }\n"
    "function emptyNativeLoop(n) { for (var i = 0; i < n; i++) { emptyNative(i, 2, 3000); } }\n"
    "function quadLoop(n) {\n"
    "    for (var i = 0; i < n; i += 4) {\n"
    "        glBegin(GL_QUADS); glVertex3f(i, 2, 3000); glVertex3f(i, 3, 3000);\n"
    "        glVertex3f(i, 4, 3000); glVertex3f(i, 5, 3000); glEnd();\n"
    "    }\n"
    "}\n";

static duk_ret_t emptyNative(duk_context *) { return 0; }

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

// The same loop calling a native function that does nothing with the same arguments.
static void BM_ScriptEmptyNativeCall(benchmark::State &state) {
    for (auto _ : state) {
        runScriptFunction("emptyNativeLoop");
    }
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptEmptyNativeCall);

// Quads of four vertices, each in its own glBegin/glEnd, as scripts draw them (per vertex).
static void BM_ScriptQuads(benchmark::State &state) {
    for (auto _ : state) {
        runScriptFunction("quadLoop");
    }
    glFinish();
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptQuads);

static void BM_NativeQuads(benchmark::State &state) {
    for (auto _ : state) {
        for (int i = 0; i < BATCH; i += 4) {
            glBegin(GL_QUADS);
            for (int k = 0; k < 4; k++) {
                glVertex3f(static_cast<GLfloat>(i), static_cast<GLfloat>(2 + k), 3000.0f);
            }
            glEnd();
        }
    }
    glFinish();
    setPerCallCounters(state);
}
BENCHMARK(BM_NativeQuads);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!openBenchWindow(64, 64)) {
        return 1;
    }
    heap = openBenchGlHeap(SCRIPT);
    if (heap == NULL) {
        return 1;
    }
    // The script's loops find it when they run.
    duk_push_c_function(heap, emptyNative, 3);
    duk_put_global_string(heap, "emptyNative");

    CounterKeeper times("time_per_call");
    benchmark::RunSpecifiedBenchmarks(&times);
    const double script = times.get("BM_ScriptGlVertex3f"), native = times.get("BM_NativeGlVertex3f"),
                 floor = times.get("BM_ScriptEmptyNativeCall");
    if (script > 0 && native > 0 && floor > 0) {
        printf("script glVertex3f %.1f ns / (empty native call %.1f ns + C++ glVertex3f %.1f ns) = %.2f (goal <= 1.3)\n",
               script * 1e9, floor * 1e9, native * 1e9, script / (floor + native));
    }
    const double scriptQuads = times.get("BM_ScriptQuads"), nativeQuads = times.get("BM_NativeQuads");
    if (scriptQuads > 0 && nativeQuads > 0 && floor > 0) {
        // Six calls per four vertices.
        printf("script quads per vertex %.1f ns / (1.5 empty native calls + C++ quads %.1f ns) = %.2f\n",
               scriptQuads * 1e9, nativeQuads * 1e9, scriptQuads / (1.5 * floor + nativeQuads));
    }
    benchmark::Shutdown();
    duk_destroy_heap(heap);
    SDL_Quit();
    return 0;
}
