/*
 * Runs the real program on a generated song and reads back what its scripts see through
 * soundGetSpectrum and soundGetLevel. SetUp uses sox to build the song: a stereo 44100 Hz sine at
 * 440 Hz for one second, then one at 2000 Hz, both at half volume, joined into tone.ogg. It also
 * writes a probe effect that prints one "spectrum" line per frame. writeEngine picks the song and
 * must run before run(). probedFrames parses the printed lines into Frames, and
 * expectTonesFollowTheClock checks each Frame against the tone that should sound at its demo time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/diskAudioTone.h"
#include "support/testSupport.h"

// soundGetSpectrum and soundGetLevel in the real program, on a sox song of 440 Hz for one second
// and 2 kHz for the next: they follow the demo clock whether the music plays or not, and after
// a seek.

namespace {

// Skips the test, rather than failing it, on a machine with no display or no sox binary, since
// both the window and the song depend on them.
#define REQUIRE_DISPLAY_AND_SOX() \
    do { \
        REQUIRE_DISPLAY(); \
        REQUIRE_PROGRAM("sox", "sox"); \
    } while (0)

// Logs, every frame, the demo time, the strongest of 32 bands, its magnitude and the level.
const char *const PROBE_SCRIPT =
    "function Probe() { this.run = function() {\n"
    "  var s = soundGetSpectrum(32); var best = 0;\n"
    "  for (var i = 1; i < s.length; i++) { if (s[i] > s[best]) best = i; }\n"
    "  debugPrint('spectrum ' + getSceneTimeFromStart().toFixed(3) + ' ' + s.length + ' ' + best + ' '"
    " + s[best].toFixed(4) + ' ' + soundGetLevel().toFixed(4));\n"
    "}; }\n";

// Maps a frequency to one of 32 bands spaced evenly on a log scale from 20 Hz to 22050 Hz,
// flooring the position. For 440 Hz: 32·ln(22)/ln(1102.5) = 32·3.091/7.005 ≈ 14.12, so band 14.
// For 2000 Hz: 32·ln(100)/7.005 ≈ 21.04, so band 21. The probe's strongest band must equal this.
int bandOf(double frequency) {
    return static_cast<int>(std::floor(32 * std::log(frequency / 20.0) / std::log(22050.0 / 20.0)));
}

// One probe line: demo time in seconds, number of bands returned, index of the strongest band, its
// magnitude and the overall level.
struct Frame {
    double time;
    int count;
    int band;
    double peak;
    double level;
    // Keeps peak and level exactly as printed with four decimals, so silence can be checked as the
    // exact text rather than with a float tolerance.
    std::string peakAndLevel;
};

std::vector<Frame> probedFrames(const std::string &log) {
    std::vector<Frame> frames;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // Lines that do not start with the probe's prefix are skipped. This covers the program's
        // other log lines, and a short line simply fails the comparison.
        if (line.compare(0, 9, "spectrum ") != 0)
            continue;
        std::istringstream fields(line.substr(9));
        Frame frame;
        std::string peak, level;
        // Peak and level are read as strings first so the printed text survives for peakAndLevel;
        // atof then gives the numbers.
        fields >> frame.time >> frame.count >> frame.band >> peak >> level;
        frame.peak = atof(peak.c_str());
        frame.level = atof(level.c_str());
        frame.peakAndLevel = peak + " " + level;
        frames.push_back(frame);
    }
    return frames;
}

class SlowAnalysisDemo : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_DISPLAY_AND_SOX();
        // path is set only once the display and sox checks pass, so TearDown finds it empty after
        // a skip and removes nothing.
        path = makeTempDir();
        std::string music = path + "/data/music";
        std::filesystem::create_directories(music);
        ASSERT_EQ(system(("sox -n -r 44100 -c 2 " + music +
                          "/low.wav synth 1 sine 440 vol 0.5 && "
                          "sox -n -r 44100 -c 2 " +
                          music +
                          "/high.wav synth 1 sine 2000 vol 0.5 && "
                          "sox " +
                          music + "/low.wav " + music + "/high.wav " + music + "/tone.ogg")
                             .c_str()),
                  0);
        writeFile(path + "/data/js/Probe.js", PROBE_SCRIPT);
    }
    void TearDown() override {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    void writeEngine(const std::string &song) {
        // The playlist is 2.3 s long, which is longer than the 2 s song, so the last 0.3 s of
        // frames must read silence. The probe scene starts at 0:00 and covers the whole demo.
        writeFile(path + "/data/js/engine.js",
                  "function processDemoScript() { setPlaylistMusic('" + song +
                      "'); setPlaylistLength('0:02.3'); }\n"
                      "function processPlayer() { addPlayerEffect('Probe', 'data/js/Probe.js');"
                      " addPlayerScene(undefined, 'probe', 'Probe', '0:00', '#9:00'); }\n");
    }
    DemoResult run(std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--noMenu", "--verbose", "--resolution", "160x90"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // Every run uses a small 160x90 window, verbose logging and SDL's dummy audio driver, so
        // the music "plays" without a sound device. extra is appended last, e.g. --muteSound or
        // --changePosition.
        return runDemo(path, arguments, 30, {"SDL_AUDIODRIVER=dummy"});
    }
    std::string path;
};

// The strongest band holds each tone away from the change at one second (the window is 46 ms),
// with the peak and RMS of a sine at half scale, less the window's ripple and the codec's.
void expectTonesFollowTheClock(const std::vector<Frame> &frames, double firstTime) {
    ASSERT_GT(frames.size(), 5u);
    // The first probed frame may not come before the start position, allowing 10 ms. A seeked run
    // therefore starts near 1.2 s, not 0.
    EXPECT_GE(frames.front().time, firstTime - 0.01);
    int checked = 0;
    for (const Frame &frame : frames) {
        EXPECT_EQ(frame.count, 32);
        // Frames within 50 ms of 0, 1 or 2 s are left unchecked, because the 46 ms analysis window
        // there can hold both tones or the silence.
        bool low = frame.time > 0.05 && frame.time < 0.95;
        bool high = frame.time > 1.05 && frame.time < 1.95;
        if (low || high) {
            EXPECT_EQ(frame.band, bandOf(low ? 440 : 2000)) << "at " << frame.time;
            EXPECT_NEAR(frame.peak, 0.47, 0.08) << "at " << frame.time;
            // 0.354 is the RMS of a sine of amplitude 0.5 (0.5/√2).
            EXPECT_NEAR(frame.level, 0.354, 0.03) << "at " << frame.time;
            checked++;
        } else if (frame.time > 2.05) {
            // Past the song's end: silence.
            EXPECT_EQ(frame.peakAndLevel, "0.0000 0.0000") << "at " << frame.time;
        }
    }
    // Requires more than three frames inside the tone intervals, so a run that ended early or
    // logged few frames cannot pass vacuously.
    EXPECT_GT(checked, 3);
}

TEST_F(SlowAnalysisDemo, SpectrumFollowsTheClockPlayingMutedAndAfterASeekWithTheSameNumbers) {
    writeEngine("data/music/tone.ogg");
    DemoResult playing = run({});
    DemoResult muted = run({"--muteSound"});
    DemoResult seeked = run({"--muteSound", "--changePosition", "0:01.2"});
    for (const DemoResult *result : {&playing, &muted, &seeked}) {
        EXPECT_EQ(result->exitStatus, 0) << result->output;
        EXPECT_EQ(countOccurrences(result->output, "WARNING: "), 0) << result->output;
        // The song is analysed exactly once per run, whether playing, muted or seeked.
        EXPECT_EQ(countOccurrences(result->output, "analysed: 2.0 seconds at 44100 Hz"), 1) << result->output;
    }
    expectTonesFollowTheClock(probedFrames(playing.output), 0.0);
    expectTonesFollowTheClock(probedFrames(muted.output), 0.0);
    expectTonesFollowTheClock(probedFrames(seeked.output), 1.2);
    // The clock counts whole milliseconds, so the two runs share frame times: the same numbers there,
    // up to the float rounding of a time reached by another way (a sample more or less).
    std::map<double, Frame> mutedAt;
    for (const Frame &frame : probedFrames(muted.output))
        mutedAt[frame.time] = frame;
    int shared = 0;
    for (const Frame &frame : probedFrames(seeked.output)) {
        auto same = mutedAt.find(frame.time);
        if (same != mutedAt.end()) {
            EXPECT_EQ(frame.band, same->second.band) << "at " << frame.time;
            EXPECT_NEAR(frame.peak, same->second.peak, 0.001) << "at " << frame.time;
            EXPECT_NEAR(frame.level, same->second.level, 0.001) << "at " << frame.time;
            shared++;
        }
    }
    // At least one seeked frame must land on a muted frame's time, or the comparison above proved
    // nothing.
    EXPECT_GT(shared, 0);
}

// A tracker module cannot be analysed. The demo must still run, the probe must get 32 zero bands
// and zero level on every frame, and exactly one warning must name the file.
TEST_F(SlowAnalysisDemo, TrackerModuleGivesZerosAndOneWarning) {
    SKIP_WITHOUT_TESTDATA();
    std::filesystem::copy_file(testDataPath("music/openmpt_test.xm"), path + "/data/music/song.xm");
    writeEngine("data/music/song.xm");
    DemoResult result = run({"--muteSound"});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    std::vector<Frame> frames = probedFrames(result.output);
    ASSERT_GT(frames.size(), 5u);
    for (const Frame &frame : frames) {
        EXPECT_EQ(frame.count, 32);
        EXPECT_EQ(frame.peakAndLevel, "0.0000 0.0000");
    }
    EXPECT_EQ(countOccurrences(result.output, "WARNING: "), 1) << result.output;
    EXPECT_EQ(countOccurrences(result.output, "data/music/song.xm' cannot be analysed"), 1) << result.output;
}

}  // namespace
