// The soundtrack analysis: soundGetSpectrum(64) per call at 44.1 kHz, and decoding a 3-minute
// Ogg Vorbis song against sox decoding the same file, in the same run. Needs sox; no display.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "system/audio/analysis.h"
#include "system/debug/debugOpenGl.h"

static std::string songPath;

// A 3-minute stereo song of pink noise under two tones, so every band has something in it.
static bool makeSong() {
    if (!songPath.empty())
        return true;
    char directory[] = "/tmp/velmora-bench-XXXXXX";
    if (mkdtemp(directory) == NULL)
        return false;
    std::string path = std::string(directory) + "/song.ogg";
    std::string command = "sox -n -r 44100 -c 2 " + path +
        " synth 180 pinknoise synth 180 sine mix 440 synth 180 sine mix 2000 vol 0.5 2>/dev/null";
    if (system(command.c_str()) != 0)
        return false;
    songPath = path;
    return true;
}

static double secondsOf(void (*work)()) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void decodeWithEngine() {
    analysisFreeSong();
    analysisLoadSong(songPath.c_str());
}

static void decodeWithSox() {
    std::string command = "sox '" + songPath + "' -t raw /dev/null 2>/dev/null";
    if (system(command.c_str()) != 0)
        fprintf(stderr, "sox failed\n");
}

// One call per frame at 60 frames per second, so no call reuses the previous window.
static void BM_SpectrumOf64Bands(benchmark::State &state) {
    if (!makeSong()) {
        state.SkipWithError("sox could not make the song");
        return;
    }
    if (analysisGetSongLength() < 1.0)
        decodeWithEngine();
    float magnitudes[ANALYSIS_MAX_BANDS];
    double t = 1.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(analysisGetSpectrumAt(t, 64, magnitudes));
        t += 1.0 / 60.0;
        if (t > 170.0)
            t = 1.0;
    }
}
BENCHMARK(BM_SpectrumOf64Bands);

// Engine and sox in turn; ratio is the engine's time over sox's (at most 1.5 wanted).
static void BM_DecodeThreeMinuteOggAgainstSox(benchmark::State &state) {
    if (!makeSong()) {
        state.SkipWithError("sox could not make the song");
        return;
    }
    double engine = 0.0;
    double sox = 0.0;
    for (auto _ : state) {
        engine += secondsOf(decodeWithEngine);
        sox += secondsOf(decodeWithSox);
    }
    state.counters["engine_s"] = engine / state.iterations();
    state.counters["sox_s"] = sox / state.iterations();
    state.counters["ratio"] = engine / sox;
}
BENCHMARK(BM_DecodeThreeMinuteOggAgainstSox)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    setVerbose(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    analysisFreeSong();
    if (!songPath.empty()) {
        remove(songPath.c_str());
        rmdir(songPath.substr(0, songPath.rfind('/')).c_str());
    }
    return 0;
}
