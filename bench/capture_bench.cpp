// What a captured 1280x720 frame costs besides its drawing, with a frame of the bundled demo
// (docs/velmora.png, scaled up) in the window: reading it back, and writing it as a PNG file on
// one core. Set against the live frame time of capture_fps.sh, these bound the capture's speed.
// Run under a display: xvfb-run -a ./capture_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "system/capture/capture.h"
#include "system/capture/captureWriter.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/image.h"

static const int WIDTH = 1280, HEIGHT = 720;

static std::string folder;
static std::vector<unsigned char> frame(static_cast<size_t>(WIDTH) * HEIGHT * 3);

static void BM_ReadBackFrame(benchmark::State &state) {
    for (auto _ : state) {
        captureReadWindow(WIDTH, HEIGHT, frame.data());
    }
}

static void BM_WritePngFrame(benchmark::State &state) {
    std::string path = folder + "/frame.png";
    char error[256];
    for (auto _ : state) {
        if (captureWritePng(path.c_str(), WIDTH, HEIGHT, frame.data(), error, sizeof(error)) != 0) {
            state.SkipWithError(error);
            return;
        }
    }
    remove(path.c_str());
}

BENCHMARK(BM_ReadBackFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePngFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (!openBenchWindow(WIDTH, HEIGHT)) {
        return 1;
    }
    folder = makeBenchFolder();
    if (folder.empty()) {
        return 1;
    }
    setVerbose(0);
    ImageData *picture = imageLoadPNG(VELMORA_SOURCE_DIR "/docs/velmora.png");
    if (picture == NULL) {
        fprintf(stderr, "cannot read docs/velmora.png\n");
        return 1;
    }
    // Rows bottom first, four bytes a pixel, as the engine decodes pictures.
    glRasterPos2f(-1.0f, -1.0f);
    glPixelZoom(static_cast<float>(WIDTH) / picture->width, static_cast<float>(HEIGHT) / picture->height);
    glDrawPixels(picture->width, picture->height, GL_RGBA, GL_UNSIGNED_BYTE, picture->data);
    imageFreeImageData(picture);
    captureReadWindow(WIDTH, HEIGHT, frame.data());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove(folder.c_str());
    SDL_Quit();
    return 0;
}
