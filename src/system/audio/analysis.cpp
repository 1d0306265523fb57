#include "system/audio/analysis.h"

#include <fftw3.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "system/audio/songCheck.h"
#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/loading/loading.h"
#include "system/timer/timer.h"

// About 46 ms at 44.1 kHz: fine enough for a beat, and 21.5 Hz bins reach down to the bass.
static const int ANALYSIS_WINDOW = 2048;
static const int ANALYSIS_BINS = ANALYSIS_WINDOW / 2 + 1;
static const double ANALYSIS_LOWEST_FREQUENCY = 20.0;
// Frames read per call while decoding.
static const int ANALYSIS_READ_FRAMES = 8192;
// The longest song analysed: 20 minutes (212 MB of mono float at 44.1 kHz); the rest of a
// longer one is silence to the analysis. A header's frame count is never trusted: a few bytes
// can claim 2^63 frames.
static const int ANALYSIS_MAX_SECONDS = 20 * 60;
// Rates past this are no music; with the ceiling above they would still ask for gigabytes.
static const int ANALYSIS_MAX_RATE = 192000;

struct AnalysisState {
    // The name last asked for, as given.
    std::string name;
    // The start-up song was asked for once; later player starts keep whatever song is held.
    int soundtrackAsked;
    // Resolved path of the last song asked for, held or not, so it is decoded only once.
    std::string path;
    int loaded;
    std::vector<float> samples;  // mono
    int rate;
    // Why there is no song, for the one warning.
    std::string problem;
    int warned;

    fftwf_plan plan;
    float *input;
    fftwf_complex *output;
    float window[ANALYSIS_WINDOW];
    // Amplitudes of the window starting at cachedStart: several calls in one frame share them.
    float amplitudes[ANALYSIS_BINS];
    long cachedStart;
    int cacheValid;
};

static AnalysisState analysis = {"", 0, "", 0, {}, 0, "No song to analyse", 0, NULL, NULL, NULL, {}, {}, 0, 0};

static void clearSong(const std::string &problem) {
    std::vector<float>().swap(analysis.samples);
    analysis.loaded = 0;
    analysis.rate = 0;
    analysis.problem = problem;
    analysis.warned = 0;
    analysis.cacheValid = 0;
}

// A song as the decoder hands it over.
struct DecodedSong {
    std::vector<float> samples;  // mono
    int rate = 0;
    bool cut = false;     // longer than the ceiling
    std::string problem;  // why it could not be decoded; empty when it was
};

// The start-up song is decoded on a thread of its own while the demo loads. The thread owns
// `song` until `done`; everything else, the log included, stays on the main thread.
struct SongDecoder {
    std::thread thread;
    std::atomic<bool> done{false};
    std::atomic<bool> cancel{false};
    DecodedSong song;
    std::string path;
    FILE *stream = NULL;
    int counted = 0;  // counted on the loading bar
    ~SongDecoder() {
        cancel = true;
        if (thread.joinable()) {
            thread.join();
        }
    }
};

static SongDecoder decoder;

// Mixes every frame's channels to one sample, so the level does not depend on the channel count.
// Reads what the file yields, up to the ceiling, whatever its header claims. Runs on either
// thread: it neither logs nor touches the analysis state. Closes the stream.
static void decodeStream(FILE *stream, const std::string &path, DecodedSong *song, const std::atomic<bool> &cancel) {
    SF_INFO info;
    memset(&info, 0, sizeof(info));
    SNDFILE *file = sf_open_fd(fileno(stream), SFM_READ, &info, SF_FALSE);
    if (file == NULL) {
        song->problem = "Song '" + path + "' cannot be analysed (" + sf_strerror(NULL) + ")";
        fclose(stream);
        return;
    }
    if (info.channels <= 0 || info.samplerate <= 0 || info.samplerate > ANALYSIS_MAX_RATE) {
        sf_close(file);
        fclose(stream);
        song->problem = "Song '" + path + "' cannot be analysed (no channels or no usable sample rate)";
        return;
    }
    const size_t ceiling = static_cast<size_t>(ANALYSIS_MAX_SECONDS) * info.samplerate;
    std::vector<float> block(static_cast<size_t>(ANALYSIS_READ_FRAMES) * info.channels);
    const float scale = 1.0f / static_cast<float>(info.channels);
    sf_count_t read;
    while (!song->cut && !cancel && (read = sf_readf_float(file, block.data(), ANALYSIS_READ_FRAMES)) > 0) {
        const float *frame = block.data();
        for (sf_count_t i = 0; i < read; i++, frame += info.channels) {
            if (song->samples.size() >= ceiling) {
                song->cut = true;
                break;
            }
            float sum = 0.0f;
            for (int c = 0; c < info.channels; c++) {
                sum += frame[c];
            }
            song->samples.push_back(sum * scale);
        }
    }
    sf_close(file);
    fclose(stream);
    song->samples.shrink_to_fit();
    song->rate = info.samplerate;
}

// The decoded song becomes the held one, with its log lines.
static int adoptSong(DecodedSong &song, const std::string &path) {
    if (!song.problem.empty()) {
        clearSong(song.problem);
        return 0;
    }
    clearSong("");
    analysis.samples.swap(song.samples);
    analysis.rate = song.rate;
    analysis.loaded = 1;
    if (song.cut) {
        LOG(LEVEL_WARNING, "Song '%s' is longer than %d minutes: only its first %d minutes are analysed",
            path.c_str(), ANALYSIS_MAX_SECONDS / 60, ANALYSIS_MAX_SECONDS / 60);
    }
    LOG(LEVEL_PLAIN, "Song '%s' analysed: %.1f seconds at %d Hz", path.c_str(),
        static_cast<double>(analysis.samples.size()) / analysis.rate, analysis.rate);
    return 1;
}

// Takes over the start-up song once its thread has finished, waiting for it when asked to.
static void finishDecoder(bool wait) {
    if (!decoder.thread.joinable() || (!wait && !decoder.done)) {
        return;
    }
    decoder.thread.join();
    // The refusal's error line comes from the main thread.
    songCheckVerdict(decoder.path.c_str(), false);
    adoptSong(decoder.song, decoder.path);
    decoder.song = DecodedSong();
    if (decoder.counted) {
        playerResourceLoaded();
    }
}

// Stops the start-up song's thread and forgets what it decoded.
static void dropDecoder() {
    if (!decoder.thread.joinable()) {
        return;
    }
    decoder.cancel = true;
    decoder.thread.join();
    decoder.song = DecodedSong();
    if (decoder.counted) {
        playerResourceLoaded();
    }
}

// The resolved path of the name; empty for none. Remembers the name asked for.
static std::string resolveSong(const char *name) {
    std::string asked = name != NULL ? name : "";
    analysis.name = asked;
    if (asked.empty()) {
        return "";
    }
    const char *resolved = getFilePath(name);
    return resolved != NULL ? resolved : name;
}

// The name asked for or its path is that of the song held, or of the one that failed.
static bool sameSongAsBefore(const char *name) {
    std::string asked = name != NULL ? name : "";
    return asked == analysis.name && (analysis.loaded || !analysis.problem.empty());
}

// Opens the song for decoding; NULL (the song cleared, with the reason) when it cannot be read.
// The first chunk of a WAV file that claims more than the file holds, walked with or without
// the pad byte after chunks of odd length; "" when there is none.
static std::string wavChunkPastTheEnd(int fd, unsigned long long size, bool padded) {
    unsigned char chunk[8];
    for (unsigned long long at = 12; at + 8 <= size; at += 8) {
        if (pread(fd, chunk, sizeof(chunk), static_cast<off_t>(at)) != sizeof(chunk)) {
            break;
        }
        unsigned long long length = chunk[4] | (chunk[5] << 8) | (chunk[6] << 16) |
            (static_cast<unsigned long long>(chunk[7]) << 24);
        std::string id(reinterpret_cast<const char *>(chunk), 4);
        // The samples of 'data' may be cut short by an interrupted recording.
        if (at + 8 + length > size && id != "data") {
            return "its '" + id + "' chunk claims " + std::to_string(length) + " bytes but " +
                std::to_string(size - at - 8) + " follow";
        }
        at += length + (padded ? length & 1 : 0);
    }
    return "";
}

// libsndfile walks a WAV file's chunks by the sizes they claim, and loops for ever on a chunk
// such as 'LIST' that claims more than the file holds. "" when the chunks lie within the file
// (by the standard's pad bytes or, as some writers leave them out, without) or the file is no
// WAV file; else why not. Reads at offsets, so the descriptor stays at the start for libsndfile.
static std::string wavChunkProblem(int fd) {
    unsigned char header[12];
    struct stat info;
    if (pread(fd, header, sizeof(header), 0) != sizeof(header) || memcmp(header, "RIFF", 4) != 0 ||
        memcmp(header + 8, "WAVE", 4) != 0 || fstat(fd, &info) != 0) {
        return "";
    }
    const unsigned long long size = static_cast<unsigned long long>(info.st_size);
    std::string problem = wavChunkPastTheEnd(fd, size, true);
    if (!problem.empty() && wavChunkPastTheEnd(fd, size, false).empty()) {
        problem.clear();
    }
    return problem;
}

static FILE *openSong(const std::string &path) {
    FILE *stream = openRegularFile(path.c_str());
    if (stream == NULL) {
        clearSong("Song '" + path + "' cannot be analysed (not a readable regular file)");
        return NULL;
    }
    std::string problem = wavChunkProblem(fileno(stream));
    if (!problem.empty()) {
        fclose(stream);
        clearSong("Song '" + path + "' cannot be analysed (" + problem + ")");
        return NULL;
    }
    return stream;
}

// The resolved path of a song that still has to be decoded, or empty with *result set when the
// song is the one already known (or there is none): then nothing is to be done.
static std::string songToDecode(const char *name, int *result) {
    *result = analysis.loaded;
    // The same name again is the same song; resolving a missing one again would warn again.
    if (sameSongAsBefore(name)) {
        return "";
    }
    std::string path = resolveSong(name);
    if (path == analysis.path && (analysis.loaded || !analysis.problem.empty())) {
        return "";
    }
    analysis.path = path;
    if (path.empty()) {
        clearSong("No song to analyse");
        *result = 0;
    }
    return path;
}

int analysisLoadSong(const char *name) {
    finishDecoder(true);
    int result = 0;
    std::string path = songToDecode(name, &result);
    if (path.empty()) {
        return result;
    }
    int counted = isLoading();
    if (counted) {
        playerAddResourceCount(1);
    }
    bool safe = songCheckVerdict(path.c_str(), true) == SONG_SAFE;
    if (!safe) {
        clearSong("Song '" + path + "' cannot be analysed (it was refused)");
    }
    FILE *stream = safe ? openSong(path) : NULL;
    int loaded = 0;
    if (stream != NULL) {
        DecodedSong song;
        std::atomic<bool> never{false};
        decodeStream(stream, path, &song, never);
        loaded = adoptSong(song, path);
    }
    if (counted) {
        playerResourceLoaded();
    }
    return loaded;
}

int analysisLoadSoundtrack(const char *name) {
    if (analysis.soundtrackAsked) {
        return analysis.loaded || decoder.thread.joinable();
    }
    analysis.soundtrackAsked = 1;
    finishDecoder(true);
    int result = 0;
    std::string path = songToDecode(name, &result);
    if (path.empty()) {
        return result;
    }
    // Checked in a child while the demo loads; decoded here only once the check has passed.
    songCheckStart(path.c_str());
    decoder.stream = openSong(path);
    if (decoder.stream == NULL) {
        return 0;
    }
    clearSong("Song '" + path + "' is not analysed yet");
    decoder.counted = isLoading();
    if (decoder.counted) {
        playerAddResourceCount(1);
    }
    decoder.path = path;
    decoder.done = false;
    decoder.cancel = false;
    decoder.thread = std::thread([] {
        if (songCheckAwait(decoder.path.c_str()) != SONG_SAFE) {
            fclose(decoder.stream);
            decoder.song.problem = "Song '" + decoder.path + "' cannot be analysed (it was refused)";
            decoder.done = true;
            return;
        }
        decodeStream(decoder.stream, decoder.path, &decoder.song, decoder.cancel);
        decoder.done = true;
    });
    return 1;
}

void analysisWaitForSong() { finishDecoder(true); }

void analysisFreeSong() {
    dropDecoder();
    analysis.soundtrackAsked = 0;
    analysis.name.clear();
    analysis.path.clear();
    clearSong("No song to analyse");
}

// The window is centred on the position; samples before the start or past the end count as silence.
static long windowStart(double seconds) {
    return static_cast<long>(std::floor(seconds * analysis.rate)) - ANALYSIS_WINDOW / 2;
}

static float sampleAt(long index) {
    if (index < 0 || index >= static_cast<long>(analysis.samples.size())) {
        return 0.0f;
    }
    return analysis.samples[static_cast<size_t>(index)];
}

float analysisGetLevelAt(double seconds) {
    finishDecoder(false);
    if (!analysis.loaded || !std::isfinite(seconds)) {
        return 0.0f;
    }
    long start = windowStart(seconds);
    double sum = 0.0;
    for (long i = 0; i < ANALYSIS_WINDOW; i++) {
        double sample = sampleAt(start + i);
        sum += sample * sample;
    }
    double rms = std::sqrt(sum / ANALYSIS_WINDOW);
    return static_cast<float>(rms < 1.0 ? rms : 1.0);
}

static void prepareTransform() {
    if (analysis.plan != NULL) {
        return;
    }
    analysis.input = static_cast<float *>(fftwf_malloc(sizeof(float) * ANALYSIS_WINDOW));
    analysis.output = static_cast<fftwf_complex *>(fftwf_malloc(sizeof(fftwf_complex) * ANALYSIS_BINS));
    ASSERT(analysis.input != NULL && analysis.output != NULL);
    // Estimated, not measured: measuring takes seconds and would give plans that differ by run.
    analysis.plan = fftwf_plan_dft_r2c_1d(ANALYSIS_WINDOW, analysis.input, analysis.output, FFTW_ESTIMATE);
    ASSERT(analysis.plan != NULL);
    for (int i = 0; i < ANALYSIS_WINDOW; i++) {
        analysis.window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / ANALYSIS_WINDOW));
    }
}

// Amplitude per bin, a full-scale sine giving 1: the Hann window's sum is half the window.
static void transformAt(long start) {
    if (analysis.cacheValid && analysis.cachedStart == start) {
        return;
    }
    prepareTransform();
    for (int i = 0; i < ANALYSIS_WINDOW; i++) {
        analysis.input[i] = sampleAt(start + i) * analysis.window[i];
    }
    fftwf_execute(analysis.plan);
    const float scale = 4.0f / ANALYSIS_WINDOW;
    for (int k = 0; k < ANALYSIS_BINS; k++) {
        float re = analysis.output[k][0];
        float im = analysis.output[k][1];
        analysis.amplitudes[k] = std::sqrt(re * re + im * im) * scale;
    }
    analysis.cachedStart = start;
    analysis.cacheValid = 1;
}

static int clampBands(int bands) {
    if (bands < 1) {
        return 1;
    }
    return bands < ANALYSIS_MAX_BANDS ? bands : ANALYSIS_MAX_BANDS;
}

int analysisGetSpectrumAt(double seconds, int bands, float *magnitudes) {
    finishDecoder(false);
    bands = clampBands(bands);
    for (int b = 0; b < bands; b++) {
        magnitudes[b] = 0.0f;
    }
    double highest = analysis.rate / 2.0;
    if (!analysis.loaded || !std::isfinite(seconds) || highest <= ANALYSIS_LOWEST_FREQUENCY) {
        return bands;
    }
    transformAt(windowStart(seconds));
    const double binWidth = static_cast<double>(analysis.rate) / ANALYSIS_WINDOW;
    const double ratio = std::log(highest / ANALYSIS_LOWEST_FREQUENCY);
    for (int b = 0; b < bands; b++) {
        double low = ANALYSIS_LOWEST_FREQUENCY * std::exp(ratio * b / bands);
        double high = ANALYSIS_LOWEST_FREQUENCY * std::exp(ratio * (b + 1) / bands);
        int first = static_cast<int>(std::ceil(low / binWidth));
        int last = static_cast<int>(std::floor(high / binWidth));
        // A band narrower than a bin takes the bin its centre falls in.
        if (last < first) {
            first = last = static_cast<int>(std::lround(std::sqrt(low * high) / binWidth));
        }
        if (last >= ANALYSIS_BINS) {
            last = ANALYSIS_BINS - 1;
        }
        float peak = 0.0f;
        for (int k = first; k <= last; k++) {
            peak = analysis.amplitudes[k] > peak ? analysis.amplitudes[k] : peak;
        }
        magnitudes[b] = peak < 1.0f ? peak : 1.0f;
    }
    return bands;
}

// The song's own time: the start-up song starts at demo time 0, a song played later when it started.
static double songPosition() {
    finishDecoder(false);
    if (!analysis.loaded && !analysis.warned) {
        LOG(LEVEL_WARNING, "%s: soundGetLevel and soundGetSpectrum give zeros", analysis.problem.c_str());
        analysis.warned = 1;
    }
    return static_cast<double>(timerGetTime()) - soundGetSongStartTime();
}

float soundGetLevel() { return analysisGetLevelAt(songPosition()); }

int soundGetSpectrum(int bands, float *magnitudes) {
    return analysisGetSpectrumAt(songPosition(), bands, magnitudes);
}

const char *analysisGetSongPath() {
    finishDecoder(false);
    return analysis.loaded ? analysis.path.c_str() : "";
}

int analysisGetSampleRate() {
    finishDecoder(false);
    return analysis.rate;
}

double analysisGetSongLength() {
    finishDecoder(false);
    return analysis.loaded ? static_cast<double>(analysis.samples.size()) / analysis.rate : 0.0;
}
