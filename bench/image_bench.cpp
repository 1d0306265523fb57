// Loading pictures: the engine's imageLoadImage (decode, bottom-row-first RGBA, upload with
// mipmaps) against libpng's simplified reading plus one glTexImage2D of the same pixels, for
// the bundled demo's pictures and for one 2048 x 2048 RGBA picture made here.
// Run under a display: xvfb-run -a ./image_bench
#include <GL/gl.h>
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/image.h"
#include "system/io/io.h"
#include "system/player/player.h"

// Side of the picture made here: 2048 x 2048 pixels at four bytes each is 16 MiB of RGBA before
// compression.
static const int LARGE_SIZE = 2048;

// Paths under the source tree's data/gfx, filled by main before any benchmark runs.
static std::vector<std::string> demoPictures;
// Set by main to large.png in the bench folder, and written there before the benchmarks run.
static std::string largePicture;

// Texture-like content: smooth gradients with grain, so it compresses like a real picture.
static bool writeLargePicture(const std::string &path) {
    // Rows top first, four bytes a pixel, as png_image_write_to_file reads them with a row stride
    // of 0.
    std::vector<unsigned char> pixels(static_cast<size_t>(LARGE_SIZE) * LARGE_SIZE * 4);
    unsigned int seed = 12345;
    for (int y = 0; y < LARGE_SIZE; y++) {
        for (int x = 0; x < LARGE_SIZE; x++) {
            // A linear congruential step from a fixed seed, so every run writes the same picture;
            // grain takes bits 16 to 19 of the state, 0 to 15.
            seed = seed * 1103515245u + 12345u;
            unsigned char grain = (seed >> 16) & 15;
            unsigned char *p = &pixels[(static_cast<size_t>(y) * LARGE_SIZE + x) * 4];
            // Example: at x = 800 the red byte is 100 plus the grain; the & 255 wraps larger sums
            // back to 0.
            p[0] = static_cast<unsigned char>((x / 8 + grain) & 255);
            p[1] = static_cast<unsigned char>((y / 8 + grain) & 255);
            p[2] = static_cast<unsigned char>(((x ^ y) / 16 + grain) & 255);
            // (x + y) / 32 & 127 runs 0 to 127, so alpha stays between 255 (at x = y = 0) and 128.
            p[3] = static_cast<unsigned char>(255 - ((x + y) / 32 & 127));
        }
    }
    // Zeroed first, as libpng's simplified API expects, before the version and format are set.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.format = PNG_FORMAT_RGBA;
    image.width = LARGE_SIZE;
    image.height = LARGE_SIZE;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, NULL) != 0;
}

// The engine: a registry miss each time, so every round decodes and uploads.
static void engineLoad(benchmark::State &state, const std::vector<std::string> &paths) {
    for (auto _ : state) {
        for (const std::string &path : paths) {
            // Any failure ends the whole benchmark with the path in its message.
            if (imageLoadImage(path.c_str()) == NULL) {
                state.SkipWithError(("cannot load " + path).c_str());
                return;
            }
        }
        // Waits for the uploads, so they count in the round's time and not the next one's.
        glFinish();
        state.PauseTiming();
        // Untimed, so the next round finds none of the pictures already loaded.
        memoryDeinit();
        state.ResumeTiming();
    }
    state.counters["pictures"] = static_cast<double>(paths.size());
}

// The reference: libpng's simplified reading into RGBA and one glTexImage2D, no mipmaps.
static void referenceLoad(benchmark::State &state, const std::vector<std::string> &paths) {
    // One texture name per path; names are made anew each round because the previous round's are
    // deleted.
    std::vector<GLuint> textures(paths.size());
    // Reused across pictures and rounds; resize only grows its storage past the largest picture
    // seen.
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        for (size_t i = 0; i < paths.size(); i++) {
            png_image image = {};
            image.version = PNG_IMAGE_VERSION;
            if (png_image_begin_read_from_file(&image, paths[i].c_str()) == 0) {
                state.SkipWithError(image.message);
                return;
            }
            // The format is set after the header is read and before PNG_IMAGE_SIZE, which depends
            // on it: width x height x 4 bytes.
            image.format = PNG_FORMAT_RGBA;
            pixels.resize(PNG_IMAGE_SIZE(image));
            if (png_image_finish_read(&image, NULL, pixels.data(), 0, NULL) == 0) {
                state.SkipWithError(image.message);
                return;
            }
            glGenTextures(1, &textures[i]);
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            // Linear filters without mipmaps; with OpenGL's default mipmap minifying filter, a
            // texture of level 0 alone would be incomplete.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels.data());
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        glFinish();
        state.PauseTiming();
        // Deleted untimed, so only decoding and upload are measured.
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        state.ResumeTiming();
    }
    state.counters["pictures"] = static_cast<double>(paths.size());
}

// Decoding alone, to tell the decoder's share from the upload's.
static void engineDecode(benchmark::State &state, const std::string &path) {
    for (auto _ : state) {
        ImageData *image = imageLoadPNG(path.c_str());
        benchmark::DoNotOptimize(image);
        imageFreeImageData(image);
    }
}

// Unlike referenceLoad, read failures are not checked here.
static void referenceDecode(benchmark::State &state, const std::string &path) {
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, path.c_str());
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, NULL, pixels.data(), 0, NULL);
        benchmark::DoNotOptimize(pixels.data());
    }
}

static void BM_EngineLoadDemoPictures(benchmark::State &state) { engineLoad(state, demoPictures); }
static void BM_ReferenceLoadDemoPictures(benchmark::State &state) { referenceLoad(state, demoPictures); }
// The braces make a one-element vector for each benchmark call.
static void BM_EngineLoadLargePicture(benchmark::State &state) { engineLoad(state, {largePicture}); }
static void BM_ReferenceLoadLargePicture(benchmark::State &state) { referenceLoad(state, {largePicture}); }
static void BM_EngineDecodeLargePicture(benchmark::State &state) { engineDecode(state, largePicture); }
static void BM_ReferenceDecodeLargePicture(benchmark::State &state) { referenceDecode(state, largePicture); }
BENCHMARK(BM_EngineLoadDemoPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLoadDemoPictures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineLoadLargePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLoadLargePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineDecodeLargePicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecodeLargePicture)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // The window only provides the OpenGL context for the uploads; nothing is drawn to it.
    if (!openBenchWindow(64, 64)) {
        return 1;
    }
    std::string directory = makeBenchFolder();
    if (directory.empty()) {
        return 1;
    }
    largePicture = directory + "/large.png";
    if (!writeLargePicture(largePicture)) {
        fprintf(stderr, "cannot write %s\n", largePicture.c_str());
        return 1;
    }
    for (const char *name : {"logo.png", "glow.png", "sparkle.png", "nebula.png", "tiles.png"}) {
        demoPictures.push_back(std::string(VELMORA_SOURCE_DIR) + "/data/gfx/" + name);
    }
    setVerbose(0);
    // Engine state set up once; engineLoad tears it down between rounds and main does so after all
    // runs.
    memoryInit();
    playerReset();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    memoryDeinit();
    SDL_Quit();
    remove(largePicture.c_str());
    // remove deletes the folder only when it is empty, hence large.png first.
    remove(directory.c_str());
    return 0;
}
