#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/diskAudioTone.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"

// The soundtrack's level and spectrum from the decoded song: a sox tone of 440 Hz for one
// second, then 2 kHz for one second, at half of full scale.

namespace {

bool sox(const std::string &arguments) { return system(("sox " + arguments + " 2>/dev/null").c_str()) == 0; }

// The band of `bands` log bands from 20 Hz to half the rate that holds the frequency.
int bandOf(double frequency, int bands, double rate) {
    return static_cast<int>(std::floor(bands * std::log(frequency / 20.0) / std::log(rate / 2.0 / 20.0)));
}

int strongestBand(const std::vector<float> &magnitudes) {
    int strongest = 0;
    for (size_t i = 1; i < magnitudes.size(); i++) {
        if (magnitudes[i] > magnitudes[strongest])
            strongest = static_cast<int>(i);
    }
    return strongest;
}

std::vector<float> spectrumAt(double seconds, int bands) {
    std::vector<float> magnitudes(ANALYSIS_MAX_BANDS, -1.0f);
    int count = analysisGetSpectrumAt(seconds, bands, magnitudes.data());
    magnitudes.resize(count);
    return magnitudes;
}

class AnalysisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_PROGRAM("sox", "sox");
        directory = makeTempDir();
        // The songs are the demo's own: a demo reads nothing outside its folder.
        ASSERT_TRUE(folder.enter(directory));
        ASSERT_TRUE(sox("-n -r 44100 -c 2 " + directory + "/low.wav synth 1 sine 440 vol 0.5"));
        ASSERT_TRUE(sox("-n -r 44100 -c 2 " + directory + "/high.wav synth 1 sine 2000 vol 0.5"));
        analysisFreeSong();
    }
    void TearDown() override {
        analysisFreeSong();
        // Paths the songs were resolved to belong to the registry.
        memoryFreeGeneral();
        setVerbose(0);
    }
    // The two-tone song in the format of the extension.
    std::string toneSong(const std::string &extension) {
        std::string path = directory + "/tone." + extension;
        EXPECT_TRUE(sox(directory + "/low.wav " + directory + "/high.wav " + path));
        return path;
    }
    std::string directory;
    WorkingFolder folder;
};

TEST_F(AnalysisTest, StrongestBandHoldsTheToneBeforeAndAfterOneSecondInEveryFormat) {
    const char *formats[] = {"ogg", "flac", "wav"};
    for (const char *format : formats) {
        analysisFreeSong();
        testing::internal::CaptureStdout();
        ASSERT_EQ(analysisLoadSong(toneSong(format).c_str()), 1) << format;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(analysisGetSampleRate(), 44100);
        EXPECT_NEAR(analysisGetSongLength(), 2.0, 0.01) << format;
        const double lowTimes[] = {0.1, 0.5, 0.9};
        const double highTimes[] = {1.1, 1.5, 1.9};
        for (double t : lowTimes) {
            std::vector<float> spectrum = spectrumAt(t, 32);
            ASSERT_EQ(spectrum.size(), 32u);
            EXPECT_EQ(strongestBand(spectrum), bandOf(440, 32, 44100)) << format << " at " << t;
            // Half of full scale, less the window's ripple.
            EXPECT_NEAR(spectrum[strongestBand(spectrum)], 0.5, 0.1) << format << " at " << t;
            // RMS of a sine at half scale.
            EXPECT_NEAR(analysisGetLevelAt(t), 0.5 / std::sqrt(2.0), 0.02) << format << " at " << t;
        }
        for (double t : highTimes)
            EXPECT_EQ(strongestBand(spectrumAt(t, 32)), bandOf(2000, 32, 44100)) << format << " at " << t;
    }
}

TEST_F(AnalysisTest, SameNumbersOnEveryDecodeAndEveryCall) {
    std::string song = toneSong("ogg");
    testing::internal::CaptureStdout();
    ASSERT_EQ(analysisLoadSong(song.c_str()), 1);
    std::vector<float> first = spectrumAt(0.73, 64);
    float firstLevel = analysisGetLevelAt(0.73);
    spectrumAt(1.4, 64);
    EXPECT_EQ(spectrumAt(0.73, 64), first);
    analysisFreeSong();
    ASSERT_EQ(analysisLoadSong(song.c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(spectrumAt(0.73, 64), first);
    EXPECT_EQ(analysisGetLevelAt(0.73), firstLevel);
}

TEST_F(AnalysisTest, SilenceAndTimesOutsideTheSongGiveZeros) {
    ASSERT_TRUE(sox("-n -r 44100 -c 1 " + directory + "/silence.flac synth 1 sine 440 vol 0"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(analysisLoadSong((directory + "/silence.flac").c_str()), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(analysisGetLevelAt(0.5), 0.0f);
    EXPECT_EQ(spectrumAt(0.5, 16), std::vector<float>(16, 0.0f));

    testing::internal::CaptureStdout();
    ASSERT_EQ(analysisLoadSong(toneSong("wav").c_str()), 1);
    testing::internal::GetCapturedStdout();
    const double outside[] = {-5.0, 2.5, 1e12, NAN, INFINITY};
    for (double t : outside) {
        EXPECT_EQ(analysisGetLevelAt(t), 0.0f) << t;
        EXPECT_EQ(spectrumAt(t, 8), std::vector<float>(8, 0.0f)) << t;
    }
}

TEST_F(AnalysisTest, BandCountIsHeldToOneToTwoHundredFiftySix) {
    testing::internal::CaptureStdout();
    ASSERT_EQ(analysisLoadSong(toneSong("wav").c_str()), 1);
    testing::internal::GetCapturedStdout();
    const int asked[] = {-3, 0, 1, 256, 257, 100000};
    const size_t given[] = {1, 1, 1, 256, 256, 256};
    for (size_t i = 0; i < sizeof(asked) / sizeof(asked[0]); i++) {
        std::vector<float> spectrum = spectrumAt(0.5, asked[i]);
        EXPECT_EQ(spectrum.size(), given[i]) << asked[i];
        for (float magnitude : spectrum) {
            EXPECT_GE(magnitude, 0.0f);
            EXPECT_LE(magnitude, 1.0f);
        }
    }
    // At 256 bands a band is narrower than a bin: the strongest is the tone's band or its neighbour.
    std::vector<float> fine = spectrumAt(0.5, 256);
    EXPECT_NEAR(strongestBand(fine), bandOf(440, 256, 44100), 1);
}

struct NoSongCase {
    const char *name;
    std::string song;     // "" for no song at all
    const char *warning;  // part of the one warning
};

TEST_F(AnalysisTest, TrackerModulesMissingSongsAndNoSongGiveZerosWithOneWarning) {
    std::vector<NoSongCase> cases = {
        {"no song", "", "No song to analyse"},
        {"missing", directory + "/missing.ogg", "cannot be analysed"},
        {"not audio", directory + "/low.wav.txt", "cannot be analysed"},
    };
    writeFile(directory + "/low.wav.txt", "not a song");
    if (testDataAvailable()) {
        const char *modules[] = {"music/openmpt_test.mod", "music/openmpt_test.xm", "music/openmpt_test.s3m",
                                 "music/libxmp_it_sample_porta.it"};
        for (const char *module : modules)
            cases.push_back({module, copyTestData(module, directory), "cannot be analysed"});
    }
    for (const NoSongCase &c : cases) {
        // A decoded song first, so each case replaces it.
        LogCapture capture;
        analysisLoadSong(toneSong("wav").c_str());
        EXPECT_EQ(analysisLoadSong(c.song.c_str()), 0) << c.name;
        // Loading it again neither decodes nor warns again.
        EXPECT_EQ(analysisLoadSong(c.song.c_str()), 0) << c.name;
        float level = soundGetLevel();
        float magnitudes[ANALYSIS_MAX_BANDS];
        for (float &m : magnitudes)
            m = -1.0f;
        int count = soundGetSpectrum(12, magnitudes);
        soundGetSpectrum(12, magnitudes);
        std::string log = capture.take();
        EXPECT_EQ(level, 0.0f) << c.name;
        ASSERT_EQ(count, 12) << c.name;
        EXPECT_EQ(std::vector<float>(magnitudes, magnitudes + 12), std::vector<float>(12, 0.0f)) << c.name;
        EXPECT_EQ(countOccurrences(log, "WARNING: "), c.song.find("missing") != std::string::npos ? 2 : 1)
            << c.name << "\n"
            << log;
        EXPECT_EQ(countOccurrences(log, c.warning), 1) << c.name << "\n" << log;
        EXPECT_NE(log.find("soundGetLevel and soundGetSpectrum give zeros"), std::string::npos) << log;
        EXPECT_STREQ(analysisGetSongPath(), "");
    }
}

}  // namespace

namespace {

// The start-up song is decoded on a thread while the demo loads; until it is held, scripts get
// zeros and one warning. Ten minutes of sound take the thread far longer than the checks here.
TEST_F(AnalysisTest, StartUpSongIsDecodedAlongsideTheCaller) {
    std::string song = directory + "/long.flac";
    ASSERT_TRUE(sox("-n -r 44100 -c 2 " + song + " synth 600 sine 440 vol 0.5"));
    LogCapture capture;
    EXPECT_EQ(analysisLoadSoundtrack(song.c_str()), 1);
    EXPECT_STREQ(analysisGetSongPath(), "");
    EXPECT_EQ(soundGetLevel(), 0.0f);
    EXPECT_EQ(soundGetLevel(), 0.0f);
    std::string log = capture.take();
    EXPECT_EQ(countOccurrences(log, "WARNING: "), 1) << log;
    EXPECT_EQ(countOccurrences(log, "is not analysed yet: soundGetLevel and soundGetSpectrum give zeros"), 1) << log;
    analysisWaitForSong();
    EXPECT_STRNE(analysisGetSongPath(), "");
    EXPECT_DOUBLE_EQ(analysisGetSongLength(), 600.0);
    EXPECT_NEAR(analysisGetLevelAt(300.0), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(countOccurrences(capture.take(), "analysed: 600.0 seconds at 44100 Hz"), 1);
}

TEST_F(AnalysisTest, StartUpSongIsLoadedOnceSoARefreshKeepsAPlayedSong) {
    std::string startUp = toneSong("wav");
    ASSERT_TRUE(sox("-n -r 22050 -c 1 " + directory + "/other.flac synth 0.5 sine 1000"));
    std::string log = logOf([&] {
        EXPECT_EQ(analysisLoadSoundtrack(startUp.c_str()), 1);
        EXPECT_EQ(analysisLoadSong((directory + "/other.flac").c_str()), 1);
        // A refresh asks for the start-up song again: the played one stays.
        EXPECT_EQ(analysisLoadSoundtrack(startUp.c_str()), 1);
    });
    EXPECT_EQ(analysisGetSampleRate(), 22050);
    EXPECT_EQ(countOccurrences(log, "analysed"), 2) << log;
    // Once the song is freed, the start-up song is loaded again.
    analysisFreeSong();
    testing::internal::CaptureStdout();
    EXPECT_EQ(analysisLoadSoundtrack(startUp.c_str()), 1);
    analysisWaitForSong();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(analysisGetSampleRate(), 44100);
}

}  // namespace
