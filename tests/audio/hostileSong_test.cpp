#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"

// Songs whose headers lie: a length claimed in the header is never what the decode allocates
// for, and WAV headers the mixer would trip over never reach it.

namespace {

// Writes a mono sine of the seconds at the rate in the libsndfile format; false on failure.
bool writeSong(const std::string &path, int format, int rate, double seconds) {
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == NULL) {
        return false;
    }
    std::vector<float> samples(static_cast<size_t>(rate * seconds));
    for (size_t i = 0; i < samples.size(); i++) {
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 440.0 * i / rate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return true;
}

// The CRC of an Ogg page: polynomial 0x04c11db7, not reflected, starting at 0.
uint32_t oggCrc(const std::string &page) {
    uint32_t crc = 0;
    for (unsigned char byte : page) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
    }
    return crc;
}

// Sets the granule position of the file's last page, the song's length as Ogg tells it.
void claimOggLength(std::string &file, uint64_t granule) {
    size_t page = file.rfind("OggS");
    ASSERT_NE(page, std::string::npos);
    for (int i = 0; i < 8; i++) {
        file[page + 6 + i] = static_cast<char>((granule >> (8 * i)) & 0xff);
    }
    size_t segments = static_cast<unsigned char>(file[page + 26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; i++) {
        length += static_cast<unsigned char>(file[page + 27 + i]);
    }
    std::string bytes = file.substr(page, length);
    memset(&bytes[22], 0, 4);
    uint32_t crc = oggCrc(bytes);
    for (int i = 0; i < 4; i++) {
        file[page + 22 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    }
}

// Sets the 36-bit total sample count of a FLAC file's stream info, the song's length as FLAC tells it.
void claimFlacLength(std::string &file, uint64_t samples) {
    ASSERT_EQ(file.compare(0, 4, "fLaC"), 0);
    // The stream info block follows the 4-byte block header; its 64 bits from byte 10 of the block
    // hold the rate, channels, bits per sample and, in the low 36 bits, the total.
    size_t at = 8 + 10;
    file[at + 3] = static_cast<char>((file[at + 3] & 0xf0) | ((samples >> 32) & 0x0f));
    for (int i = 0; i < 4; i++) {
        file[at + 4 + i] = static_cast<char>((samples >> (24 - 8 * i)) & 0xff);
    }
}

class HostileSongTest : public ::testing::Test {
  protected:
    std::string directory;
    WorkingFolder folder;
    SavedEnvironment driver{"SDL_AUDIODRIVER"};

    void SetUp() override {
        directory = makeTempDir();
        ASSERT_TRUE(folder.enter(directory));
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        soundReset();
        analysisFreeSong();
    }
    void TearDown() override {
        soundReset();
        analysisFreeSong();
        memoryFreeGeneral();
        setVerbose(0);
    }
    // Loads the song for the analysis with the log captured into log.
    int analyse(const std::string &path) {
        setVerbose(1);
        testing::internal::CaptureStdout();
        int loaded = analysisLoadSong(path.c_str());
        log = testing::internal::GetCapturedStdout();
        setVerbose(0);
        return loaded;
    }
    std::string log;
};

// Half a second of music whose header claims 2^63 frames (Ogg) or 2^36 - 1 (FLAC): the decode
// reads what is there instead of reserving what is claimed.
TEST_F(HostileSongTest, ClaimedLengthsAreNotTrustedByTheDecode) {
    struct Case {
        const char *name;
        int format;
        void (*claim)(std::string &file);
    } cases[] = {
        {"granule.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
         [](std::string &file) { claimOggLength(file, 0x7ffffffffffffff0ull); }},
        {"total.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         [](std::string &file) { claimFlacLength(file, (1ull << 36) - 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = directory + "/" + c.name;
        ASSERT_TRUE(writeSong(path, c.format, 44100, 0.5));
        std::string file = readWholeFile(path);
        c.claim(file);
        writeFile(path, file);

        ASSERT_EQ(analyse(path), 1) << log;
        EXPECT_NEAR(analysisGetSongLength(), 0.5, 0.05) << log;
        EXPECT_GT(analysisGetLevelAt(0.25), 0.2f);
        analysisFreeSong();
    }
}

// Past 20 minutes the rest of a song is not decoded, and the log says so.
TEST_F(HostileSongTest, SongsAreAnalysedUpToTwentyMinutes) {
    std::string path = directory + "/long.wav";
    ASSERT_TRUE(writeSong(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1000, 21 * 60));
    ASSERT_EQ(analyse(path), 1) << log;
    EXPECT_DOUBLE_EQ(analysisGetSongLength(), 20 * 60.0);
    EXPECT_NE(log.find("WARNING: Song '" + path +
                       "' is longer than 20 minutes: only its first 20 minutes are analysed"),
              std::string::npos)
        << log;
}

// A little-endian field of a WAV header.
std::string le(uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; i++) {
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return text;
}

std::string wavChunk(const std::string &id, const std::string &data, uint32_t claimed) {
    return id + le(claimed, 4) + data;
}

std::string fmtChunk(uint32_t encoding, uint32_t channels, uint32_t rate, uint32_t bits) {
    std::string data = le(encoding, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * bits / 8, 4) +
        le(channels * bits / 8, 2) + le(bits, 2);
    return wavChunk("fmt ", data, 16);
}

std::string wav(const std::string &chunks) { return "RIFF" + le(4 + chunks.size(), 4) + "WAVE" + chunks; }

// WAV headers SDL_mixer would free twice on, loop on for ever or misread are refused before it
// sees them, with the reason; a sound one is played.
TEST_F(HostileSongTest, WavHeadersAreCheckedBeforeTheMixerLoadsThem) {
    const std::string samples(800, '\x40');
    const std::string format = fmtChunk(1, 1, 8000, 8);
    struct Case {
        const char *name;
        std::string file;
        const char *problem;  // NULL: played
    } cases[] = {
        {"sound", wav(format + wavChunk("data", samples, samples.size())), NULL},
        {"list before the format",
         wav(wavChunk("LIST", "INFO", 4) + format + wavChunk("data", samples, samples.size())), NULL},
        {"data claims 0xfffffff0 bytes", wav(format + wavChunk("data", samples, 0xfffffff0u)),
         "its 'data' chunk claims 4294967280 bytes but 800 follow"},
        {"list claims more than the file", wav(wavChunk("LIST", "INFO", 0x7ffffff0u) + format),
         "its 'LIST' chunk claims 2147483632 bytes but 28 follow"},
        {"no data chunk", wav(format), "it has no 'data' chunk"},
        {"no format chunk", wav(wavChunk("data", samples, samples.size())), "its first chunk is 'data', not 'fmt '"},
        {"format chunk too short", wav(wavChunk("fmt ", le(1, 2) + le(1, 2), 4) + wavChunk("data", samples, 800)),
         "its 'fmt ' chunk is shorter than 16 bytes"},
        {"12 bits", wav(fmtChunk(1, 1, 8000, 12) + wavChunk("data", samples, 800)),
         "its format 1 with 12 bits, 1 channels at 8000 Hz is not 8 or 16-bit PCM"},
        {"no channels", wav(fmtChunk(1, 0, 8000, 8) + wavChunk("data", samples, 800)),
         "its format 1 with 8 bits, 0 channels at 8000 Hz"},
        {"1 Hz", wav(fmtChunk(1, 1, 1, 8) + wavChunk("data", samples, 800)),
         "its format 1 with 8 bits, 1 channels at 1 Hz"},
        {"floats", wav(fmtChunk(3, 1, 8000, 16) + wavChunk("data", samples, 800)), "its format 3 with 16 bits"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = directory + "/song.wav";
        writeFile(path, c.file);
        soundClearPlaylist();
        ASSERT_EQ(soundAddSongToPlaylist(path.c_str(), "Song", 1), 0);
        setVerbose(1);
        testing::internal::CaptureStdout();
        soundPlaySong(0);
        std::string output = testing::internal::GetCapturedStdout();
        setVerbose(0);
        ASSERT_EQ(soundIsMixerOpen(), 1) << output;
        if (c.problem == NULL) {
            EXPECT_EQ(soundGetLoadedMusicCount(), 1) << output;
            EXPECT_EQ(output.find("refused"), std::string::npos) << output;
        } else {
            EXPECT_EQ(soundGetLoadedMusicCount(), 0) << output;
            EXPECT_NE(output.find("ERROR: WAV file '" + path + "' is refused: " + c.problem), std::string::npos)
                << output;
        }
        soundStop();
    }
}

// The analysis decode never waits on a chunk that claims more than the file holds (libsndfile
// loops for ever on such a 'LIST'); an odd-sized chunk with its pad byte, and samples cut short,
// still decode. A script that asks for the level hears why there are only zeros.
TEST_F(HostileSongTest, WavChunksPastTheEndAreRefusedBeforeTheAnalysisDecodes) {
    const std::string samples(8000, '\x40');
    const std::string format = fmtChunk(1, 1, 8000, 8);
    const std::string data = wavChunk("data", samples, samples.size());
    struct Case {
        const char *name;
        std::string file;
        const char *problem;  // NULL: analysed
    } cases[] = {
        {"sound", wav(format + data), NULL},
        {"odd chunk padded", wav(format + wavChunk("note", "abc", 3) + std::string(1, '\0') + data), NULL},
        {"samples cut short", wav(format + wavChunk("data", samples, 20000)), NULL},
        {"list past the end", wav(format + wavChunk("LIST", "INFO", 0x008d0010u) + data),
         "its 'LIST' chunk claims 9240592 bytes but 8012 follow"},
        {"list past the end after the samples", wav(format + data + wavChunk("LIST", "INFO", 0x7ffffff0u)),
         "its 'LIST' chunk claims 2147483632 bytes but 4 follow"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = directory + "/song.wav";
        writeFile(path, c.file);
        int loaded = analyse(path);
        if (c.problem == NULL) {
            EXPECT_EQ(loaded, 1) << log;
            EXPECT_NEAR(analysisGetSongLength(), 1.0, 0.01) << log;
        } else {
            EXPECT_EQ(loaded, 0) << log;
            std::string asked = logOf([] { soundGetLevel(); });
            EXPECT_NE(asked.find("WARNING: Song '" + path + "' cannot be analysed (" + c.problem +
                                 "): soundGetLevel and soundGetSpectrum give zeros"),
                      std::string::npos)
                << asked;
        }
        analysisFreeSong();
    }
}

}  // namespace
