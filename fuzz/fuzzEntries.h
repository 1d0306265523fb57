#ifndef VELMORA_FUZZ_ENTRIES_H
#define VELMORA_FUZZ_ENTRIES_H

// The engine's readers of outside data, one entry per reader, driven with any bytes by the fuzz
// targets (fuzz/<target>.cpp) and by the test suite, which replays each target's seeds and the
// inputs that once failed (fuzz/corpus/<target>/, fuzz/regressions/<target>/). An entry must
// neither crash, hang, leak nor keep memory, and leaves the engine as it found it.

#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char *name;  // also the folder name of its corpus and regressions
    int (*run)(const uint8_t *data, size_t size);
    bool needsOpenGl;  // needs a current OpenGL context (see fuzzOpenWindow)
};

// Every target, in the order tools/fuzz.sh runs them.
extern const FuzzTarget FUZZ_TARGETS[];
extern const int FUZZ_TARGET_COUNT;

// Sets the engine up around a scratch folder the entries write their inputs into (its data/
// folder is the demo's data folder); call once before the first entry.
void fuzzSetUp(const char *folder);
// Opens a small SDL OpenGL window for the targets that draw; false without a display.
bool fuzzOpenWindow();

// PNG pictures: decoded and uploaded as a texture.
int fuzzPicture(const uint8_t *data, size_t size);
// 3DS models: loaded, their textures looked up, drawn once (every mesh prepared) and freed.
int fuzzModel3ds(const uint8_t *data, size_t size);
// Sync track files, read into keys.
int fuzzTrackFile(const uint8_t *data, size_t size);
// The sync editor's stream: the bytes an editor sends after its greeting, over a loopback
// connection.
int fuzzRocketStream(const uint8_t *data, size_t size);
// Playlist files, and the text as a time text (whole and line by line).
int fuzzPlaylist(const uint8_t *data, size_t size);
// The command line: the bytes split at NUL bytes into arguments.
int fuzzCommandLine(const uint8_t *data, size_t size);
// The font picture: data/font.png cut into glyphs.
int fuzzFontPicture(const uint8_t *data, size_t size);
// Menu labels: a resolution entry relabelled with the text (the first byte picks the entry),
// chosen, read back as a resolution and drawn.
int fuzzMenuLabel(const uint8_t *data, size_t size);
// Song files (WAV, Ogg Vorbis, FLAC, anything): decoded for the analysis, decoded as the song
// check does (to the end and after seeks), and played and moved as the playing song.
int fuzzSong(const uint8_t *data, size_t size);
// Script text evaluated, and compiled and called, in a new context with every engine function,
// under a short call limit and a small heap ceiling.
int fuzzScript(const uint8_t *data, size_t size);
// TrueType and OpenType font files, loaded at a few pixel sizes and measuring text.
int fuzzTrueTypeFont(const uint8_t *data, size_t size);

// Fragment shaders: checked, compiled by the driver when they pass, linked, drawn once and freed.
int fuzzShader(const uint8_t *data, size_t size);
// Data paths: the bytes up to the first NUL as a name a script gives, resolved, read and opened
// in a demo folder holding links that lead out of it; aborts when anything outside is reached.
int fuzzPaths(const uint8_t *data, size_t size);

// A target's source: the libFuzzer entry points around one entry of this list.
#define VELMORA_FUZZ_TARGET(entry, openGl) \
    extern "C" int LLVMFuzzerInitialize(int *, char ***) { \
        fuzzSetUpProcess(openGl); \
        return 0; \
    } \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return entry(data, size); }

// For the fuzz targets' processes: a scratch folder of their own, the log and the help text kept
// off the terminal, and the window when the target draws.
void fuzzSetUpProcess(bool openGl);

#endif
