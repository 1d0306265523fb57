// A frame of 100,000 vertices drawn by a script from a Float32Array (glVertexPointer and
// glDrawArrays, every check included) against the same glDrawArrays from C++; prints the ratio
// (goal: at most 1.2). The buffer object path is measured beside them.
// Run under a display: xvfb-run -a ./glArrays_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "benchSupport.h"
#include "system/main.h"

static const int VERTICES = 100000;

static duk_context *heap = NULL;

// The same points in the script's array and in C++: spread over the window, so they are drawn.
static const char *const SCRIPT =
    "var vertices = new Float32Array(3 * 100000);\n"
    "for (var i = 0; i < 100000; i++) {\n"
    "    vertices[3 * i] = (i % 317) / 158.5 - 1; vertices[3 * i + 1] = (i % 211) / 105.5 - 1;\n"
    "    vertices[3 * i + 2] = 0;\n"
    "}\n"
    "function arrayFrame() {\n"
    "    glVertexPointer(3, GL_FLOAT, 0, vertices); glEnableClientState(GL_VERTEX_ARRAY);\n"
    "    glDrawArrays(GL_POINTS, 0, 100000); glDisableClientState(GL_VERTEX_ARRAY);\n"
    "}\n"
    "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);\n"
    "glBufferData(GL_ARRAY_BUFFER, vertices.byteLength, vertices, GL_STATIC_DRAW);\n"
    "glBindBuffer(GL_ARRAY_BUFFER, 0);\n"
    "function bufferFrame() {\n"
    "    glBindBuffer(GL_ARRAY_BUFFER, names[0]); glVertexPointer(3, GL_FLOAT, 0, 0);\n"
    "    glEnableClientState(GL_VERTEX_ARRAY); glDrawArrays(GL_POINTS, 0, 100000);\n"
    "    glDisableClientState(GL_VERTEX_ARRAY); glBindBuffer(GL_ARRAY_BUFFER, 0);\n"
    "}\n";

static std::vector<GLfloat> nativeVertices() {
    std::vector<GLfloat> vertices(3 * VERTICES);
    for (int i = 0; i < VERTICES; i++) {
        vertices[3 * i] = static_cast<GLfloat>((i % 317) / 158.5 - 1);
        vertices[3 * i + 1] = static_cast<GLfloat>((i % 211) / 105.5 - 1);
        vertices[3 * i + 2] = 0;
    }
    return vertices;
}

static void runScriptFunction(const char *name) {
    duk_get_global_string(heap, name);
    if (duk_pcall(heap, 0) != DUK_EXEC_SUCCESS) {
        fprintf(stderr, "%s failed: %s\n", name, duk_safe_to_string(heap, -1));
    }
    duk_pop(heap);
}

static void setPerFrameCounters(benchmark::State &state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * VERTICES);
    state.counters["time_per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each frame waits for its drawing, done by the rasteriser's threads: real time is compared.
static void scriptFrames(benchmark::State &state, const char *frame) {
    for (auto _ : state) {
        runScriptFunction(frame);
        glFinish();
    }
    setPerFrameCounters(state);
}

static void BM_ScriptFloat32ArrayFrame(benchmark::State &state) { scriptFrames(state, "arrayFrame"); }
BENCHMARK(BM_ScriptFloat32ArrayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ScriptBufferFrame(benchmark::State &state) { scriptFrames(state, "bufferFrame"); }
BENCHMARK(BM_ScriptBufferFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_NativeDrawArraysFrame(benchmark::State &state) {
    const std::vector<GLfloat> vertices = nativeVertices();
    for (auto _ : state) {
        glVertexPointer(3, GL_FLOAT, 0, vertices.data());
        glEnableClientState(GL_VERTEX_ARRAY);
        glDrawArrays(GL_POINTS, 0, VERTICES);
        glDisableClientState(GL_VERTEX_ARRAY);
        glFinish();
    }
    setPerFrameCounters(state);
}
BENCHMARK(BM_NativeDrawArraysFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The program keeps freed memory (systemKeepFreedMemory); VELMORA_BENCH_TRIM=1 measures with
    // glibc's own settings, which fault the rasteriser's per-draw megabytes in again every frame.
    if (getenv("VELMORA_BENCH_TRIM") == NULL) {
        systemKeepFreedMemory();
    }
    if (!openBenchWindow(256, 256)) {
        return 1;
    }
    heap = openBenchGlHeap(SCRIPT);
    if (heap == NULL) {
        return 1;
    }

    // The first frames compile the rasteriser's shaders.
    runScriptFunction("arrayFrame");
    runScriptFunction("bufferFrame");
    glFinish();

    CounterKeeper times("time_per_frame");
    benchmark::RunSpecifiedBenchmarks(&times);
    const double script = times.get("BM_ScriptFloat32ArrayFrame/real_time"),
                 buffer = times.get("BM_ScriptBufferFrame/real_time"),
                 native = times.get("BM_NativeDrawArraysFrame/real_time");
    if (script > 0 && buffer > 0 && native > 0) {
        printf("100,000 vertices per frame: script Float32Array %.3f ms / C++ glDrawArrays %.3f ms = %.2f (goal <= 1.2); "
               "script buffer object %.3f ms = %.2f\n",
               script * 1e3, native * 1e3, script / native, buffer * 1e3, buffer / native);
    }
    benchmark::Shutdown();
    duk_destroy_heap(heap);
    SDL_Quit();
    return 0;
}
