// The player's cost per frame: 20 active script effects, each making 10 engine calls in its
// run method, against 20 native effects doing the same OpenGL work from C++; and 20 script
// effects whose run is empty against 20 native effects with empty routines, which is the
// player's own cost per effect. The argument is the tool mode (0 off, 1 on: the file watch).
// Run under a display: xvfb-run -a ./player_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "benchSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/mainScript.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

static const int EFFECTS = 20;

static std::string directory;

static unsigned int fixedTicks() { return 5000; }

// Ten engine calls, z far outside the view so the rasteriser does not dominate.
static const char *const RUN_BODY =
    "this.run = function() {"
    " var p = getSceneProgressPercent();"
    " var t = getSceneTimeFromStart();"
    " glColor4f(p, 0.5, t * 0.01, 1.0);"
    " glBegin(GL_POINTS);"
    " glVertex3f(p, 0, 3000); glVertex3f(0, p, 3000); glVertex3f(0, 0, 3000 + p);"
    " glEnd();"
    " glColor4f(1, 1, 1, 1);"
    " glPointSize(1.0);"
    "};";

static void nativeRun(void *argument) {
    (void)argument;
    float p = getSceneProgressPercent();
    float t = getSceneTimeFromStart();
    glColor4f(p, 0.5f, t * 0.01f, 1.0f);
    glBegin(GL_POINTS);
    glVertex3f(p, 0, 3000);
    glVertex3f(0, p, 3000);
    glVertex3f(0, 0, 3000 + p);
    glEnd();
    glColor4f(1, 1, 1, 1);
    glPointSize(1.0f);
}

static const char *const EMPTY_RUN_BODY = "this.run = function() {};";

static void emptyRoutine(void *argument) { (void)argument; }

static void setUpScriptEffects(const char *runBody) {
    playerReset();
    for (int i = 0; i < EFFECTS; i++) {
        std::string name = "BenchEffect" + std::to_string(i);
        std::string path = directory + "/" + name + ".js";
        FILE *file = fopen(path.c_str(), "w");
        if (file == NULL)
            abort();
        fprintf(file, "function %s() { %s }\n", name.c_str(), runBody);
        fclose(file);
        addPlayerEffect(name.c_str(), path.c_str(), NULL, NULL, NULL);
        PlayerScene *scene =
            addPlayerScene(NULL, ("scene" + std::to_string(i)).c_str(), name.c_str(), "0:00", "0:10");
        initEffect(scene->effect, scene);
    }
}

static void setUpNativeEffects(EffectRoutine init, EffectRoutine run, EffectRoutine deinit) {
    playerReset();
    for (int i = 0; i < EFFECTS; i++) {
        std::string name = "NativeEffect" + std::to_string(i);
        addPlayerEffect(name.c_str(), "native_bench", init, run, deinit);
        PlayerScene *scene =
            addPlayerScene(NULL, ("scene" + std::to_string(i)).c_str(), name.c_str(), "0:00", "0:10");
        initEffect(scene->effect, scene);
    }
}

static void setFrameCounters(benchmark::State &state) {
    state.counters["effects_per_frame"] = EFFECTS;
    state.counters["time_per_effect"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * EFFECTS,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs frames of the effects set up, in the tool mode of the benchmark's argument.
static void runFrames(benchmark::State &state) {
    setToolMode(static_cast<int>(state.range(0)));
    setVerbose(0);
    for (auto _ : state) {
        playerRun();
    }
    glFinish();
    setFrameCounters(state);
    playerReset();
}

static void BM_FrameOf20ScriptEffects(benchmark::State &state) {
    setUpScriptEffects(RUN_BODY);
    runFrames(state);
}
BENCHMARK(BM_FrameOf20ScriptEffects)->Arg(0)->Arg(1);

static void BM_FrameOf20NativeEffects(benchmark::State &state) {
    setUpNativeEffects(NULL, nativeRun, NULL);
    runFrames(state);
}
BENCHMARK(BM_FrameOf20NativeEffects)->Arg(0)->Arg(1);

static void BM_FrameOf20EmptyScriptEffects(benchmark::State &state) {
    setUpScriptEffects(EMPTY_RUN_BODY);
    runFrames(state);
}
BENCHMARK(BM_FrameOf20EmptyScriptEffects)->Arg(0)->Arg(1);

static void BM_FrameOf20EmptyNativeEffects(benchmark::State &state) {
    setUpNativeEffects(emptyRoutine, emptyRoutine, emptyRoutine);
    runFrames(state);
}
BENCHMARK(BM_FrameOf20EmptyNativeEffects)->Arg(0)->Arg(1);

// The same calls straight from C++ without the player around them.
static void BM_Frame20TimesTheOpenGlWork(benchmark::State &state) {
    for (auto _ : state) {
        for (int i = 0; i < EFFECTS; i++) {
            glPushMatrix();
            nativeRun(NULL);
            glPopMatrix();
        }
    }
    glFinish();
    setFrameCounters(state);
}
BENCHMARK(BM_Frame20TimesTheOpenGlWork);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!openBenchWindow(64, 64)) {
        return 1;
    }
    directory = makeBenchFolder();
    if (directory.empty()) {
        return 1;
    }
    setVerbose(0);
    setStartPath((directory + "/velmora").c_str());
    memoryInit();
    jsSetFunctionTables(getScriptFunctionTables());
    if (jsInit() != 0) {
        fprintf(stderr, "cannot start the script engine\n");
        return 1;
    }
    timerSetTickSource(fixedTicks);
    timerStart(-1);
    timerUpdate();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    playerReset();
    jsDeinit();
    SDL_Quit();
    for (int i = 0; i < EFFECTS; i++)
        remove((directory + "/BenchEffect" + std::to_string(i) + ".js").c_str());
    remove(directory.c_str());
    return 0;
}
