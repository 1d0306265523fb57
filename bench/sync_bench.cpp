// The cost of syncGetValue on a track of 10,000 keys from a script, against a call of an empty
// script function with the same argument, and of keys arriving in descending rows. Needs no
// display: ./sync_bench
#include <benchmark/benchmark.h>
#include <duktape.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "system/javascript/javascript.h"
#include "system/mainScript.h"
#include "system/sync/sync.h"
#include "system/sync/syncFiles.h"
#include "system/timer/timer.h"

// Calls per measured batch, so the cost of entering the script is spread thin.
static const int BATCH = 1000;
static const int KEYS = 10000;

static unsigned int ticks = 0;
static unsigned int tickSource() { return ticks; }

static duk_ret_t emptyFunction(duk_context *ctx) {
    duk_to_string(ctx, 0);
    return 0;
}

static const char *const SCRIPT =
    "function syncLoop(n) { for (var i = 0; i < n; i++) { syncGetValue('camera:roll'); } }\n"
    "function emptyLoop(n) { for (var i = 0; i < n; i++) { emptyFunction('camera:roll'); } }\n";

static void runScriptFunction(const char *name) {
    duk_context *ctx = jsGetContext();
    duk_get_global_string(ctx, name);
    duk_push_int(ctx, BATCH);
    if (duk_pcall(ctx, 1) != DUK_EXEC_SUCCESS) {
        fprintf(stderr, "%s failed: %s\n", name, duk_safe_to_string(ctx, -1));
    }
    duk_pop(ctx);
}

static void setPerCallCounters(benchmark::State &state) {
    const double calls = static_cast<double>(state.iterations()) * BATCH;
    state.SetItemsProcessed(static_cast<int64_t>(calls));
    state.counters["time_per_call"] =
        benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Each batch at another moment, so the search does not always land on the same key.
static void moveClock() {
    ticks = (ticks + 7919) % 2500000;
    timerUpdate();
}

static void BM_ScriptSyncGetValue(benchmark::State &state) {
    for (auto _ : state) {
        moveClock();
        runScriptFunction("syncLoop");
    }
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptSyncGetValue);

static void BM_ScriptEmptyFunction(benchmark::State &state) {
    for (auto _ : state) {
        moveClock();
        runScriptFunction("emptyLoop");
    }
    setPerCallCounters(state);
}
BENCHMARK(BM_ScriptEmptyFunction);

// The lookup alone, without the script.
static void BM_NativeSyncGetValue(benchmark::State &state) {
    for (auto _ : state) {
        moveClock();
        for (int i = 0; i < BATCH; i++) {
            benchmark::DoNotOptimize(syncGetValue("camera:roll"));
        }
    }
    setPerCallCounters(state);
}
BENCHMARK(BM_NativeSyncGetValue);

// Keys arriving in descending rows, as from an editor or a file sorted the other way: the cost
// per key must grow with log n, not n.
static void BM_SetKeysDescending(benchmark::State &state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        SyncTrack track = {};
        for (uint32_t row = count; row > 0; row--) {
            syncSetKey(&track, row, 1.0f, SYNC_LINEAR);
        }
        benchmark::DoNotOptimize(track.keys.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SetKeysDescending)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

static void BM_ReadDescendingTrackFile(benchmark::State &state) {
    const long count = static_cast<long>(state.range(0));
    char path[] = "/tmp/velmora-sync-bench-XXXXXX";
    int fd = mkstemp(path);
    FILE *file = fdopen(fd, "w");
    for (long row = count; row > 0; row--) {
        fprintf(file, "%ld %ld linear\n", row, row % 17);
    }
    fclose(file);
    for (auto _ : state) {
        std::vector<SyncKey> keys;
        benchmark::DoNotOptimize(syncReadTrackFile(path, &keys));
    }
    remove(path);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadDescendingTrackFile)->RangeMultiplier(10)->Range(1000, 1000000)->Complexity();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    syncReset();
    timerSetTickSource(tickSource);
    timerStart(-1);
    jsSetFunctionTables(getScriptFunctionTables());
    if (jsInit() != 0) {
        fprintf(stderr, "cannot create the script heap\n");
        return 1;
    }
    duk_context *ctx = jsGetContext();
    duk_push_c_function(ctx, emptyFunction, 1);
    duk_put_global_string(ctx, "emptyFunction");
    if (duk_peval_string(ctx, SCRIPT) != 0) {
        fprintf(stderr, "script: %s\n", duk_safe_to_string(ctx, -1));
        return 1;
    }
    duk_pop(ctx);
    // Keys every 4 rows over about 40 minutes of the default tempo, with every interpolation.
    SyncTrack *track = syncGetTrack("camera:roll");
    for (int i = 0; i < KEYS; i++) {
        syncSetKey(track, static_cast<uint32_t>(i) * 4, static_cast<float>(i % 17), i % SYNC_INTERPOLATION_COUNT);
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    jsDeinit();
    syncReset();
    return 0;
}
