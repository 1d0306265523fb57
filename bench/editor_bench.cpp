// The tool-mode editor's main-thread CPU per frame while shown at 1280x720, with 20 sync tracks of
// 200 keys each and a time line of scenes with children (goal: at most 1 ms; the CPU column).
// Each frame is finished (glFinish), so no drawing is left queued for the next one. Needs a
// display: xvfb-run -a ./editor_bench
#include <GL/gl.h>

#include <cstdio>
#include <string>

#include "benchSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editor.h"
#include "system/ui/editor/editorDraw.h"
#include "system/ui/window/window.h"

static const int WIDTH = 1280;
static const int HEIGHT = 720;
static const int TRACKS = 20;
static const int KEYS = 200;
static const int SCENES = 12;

static unsigned int ticks = 100000;
static unsigned int tickSource() { return ticks; }

static void makeDemo() {
    timerSetTickSource(tickSource);
    timerStart(180.0f);
    timerUpdate();
    addPlayerEffect("Bench", "native_bench", NULL, NULL, NULL);
    char name[32], start[16], end[16];
    for (int i = 0; i < SCENES; i++) {
        snprintf(name, sizeof(name), "scene%d", i);
        snprintf(start, sizeof(start), "0:%02d", i * 15 / 2);
        snprintf(end, sizeof(end), "0:%02d", 20);
        PlayerScene *scene = addPlayerScene(NULL, name, "Bench", start, end);
        snprintf(name, sizeof(name), "child%d", i);
        addPlayerScene(scene, name, "Bench", "0:02", "0:05");
    }
    for (int t = 0; t < TRACKS; t++) {
        snprintf(name, sizeof(name), "group:track%02d", t);
        SyncTrack *track = syncGetTrack(name);
        // Keys every 8 rows: a lane of 128 rows shows 16 of them.
        for (int k = 0; k < KEYS; k++) {
            syncSetKey(track, static_cast<uint32_t>(k * 8), static_cast<float>((k * 37 + t) % 11), k % 4);
        }
    }
}

static void BM_EditorFrameShown(benchmark::State &state) {
    for (auto _ : state) {
        // A new time each frame: the lanes' rows and the playhead move.
        ticks += 16;
        timerUpdate();
        editorDraw();
        glFinish();
    }
}
BENCHMARK(BM_EditorFrameShown)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // As the program does: the rasteriser's freed buffers are kept, not faulted in again.
    systemKeepFreedMemory();
    if (!openBenchWindow(WIDTH, HEIGHT)) {
        return 1;
    }
    setWindowDimensions(WIDTH, HEIGHT);
    setToolMode(1);
    setVerbose(0);
    makeDemo();
    editorInit();
    editorToggle();
    benchmark::RunSpecifiedBenchmarks();
    editorDeinit();
    SDL_Quit();
    return 0;
}
