#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/diskAudio.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"

// Playback through the real SDL_mixer with SDL's disk audio driver, which writes the mixed
// output (44100 Hz, signed 16-bit little-endian stereo) to a file in real time. The music
// position of a stretch of output follows from how many bytes were mixed since an action.

namespace {

const int RATE = 44100;
const int FRAME_BYTES = 4;
// Pitches of the test tone, one per second of the file.
const int TONE_PITCHES[] = {440, 660, 880, 1100, 1320, 1540, 1760, 1980};
const int TONE_SECONDS = sizeof(TONE_PITCHES) / sizeof(TONE_PITCHES[0]);

bool haveSox() { return system("command -v sox >/dev/null 2>&1") == 0; }

long long secondsToBytes(double seconds) { return static_cast<long long>(seconds * RATE) * FRAME_BYTES; }

struct Stretch {
    double pitch;   // Hz from zero crossings of the left channel
    double rms;     // 0..1
};

class PlaybackTest : public ::testing::Test {
  protected:
    std::string dir;
    std::string output;
    std::string tone;
    DiskAudio audio;

    void SetUp() override {
        if (!haveSox()) {
            GTEST_SKIP() << "sox not found: the playback tests make their tone file with sox";
        }
        dir = makeTempDir();
        ASSERT_FALSE(dir.empty());
        output = dir + "/out.raw";
        tone = dir + "/tone.ogg";
        std::string command = "sox";
        for (int pitch : TONE_PITCHES) {
            std::string part = dir + "/part" + std::to_string(pitch) + ".wav";
            std::string make = "sox -n -r 44100 -c 2 -b 16 " + part + " synth 1 sine " + std::to_string(pitch) +
                               " vol 0.5 2>/dev/null";
            ASSERT_EQ(system(make.c_str()), 0) << make;
            command += " " + part;
        }
        command += " " + tone + " 2>/dev/null";
        ASSERT_EQ(system(command.c_str()), 0) << command;

        audio.route(output);
    }

    void TearDown() override {
        audio.release();
        timerReset();
    }

    long long outputSize() {
        struct stat info;
        return stat(output.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }

    // Waits until the output has grown to size bytes; false after ten seconds.
    bool waitForOutput(long long size) {
        for (int i = 0; i < 1000; i++) {
            if (outputSize() >= size) {
                return true;
            }
            SDL_Delay(10);
        }
        return false;
    }

    // The output between two times after a mark (a file size), once it has been written.
    Stretch measure(long long mark, double from, double to) {
        long long begin = mark + secondsToBytes(from);
        long long end = mark + secondsToBytes(to);
        EXPECT_TRUE(waitForOutput(end)) << "the disk audio output stopped growing";
        std::ifstream in(output, std::ios::binary);
        in.seekg(begin);
        std::vector<char> bytes(static_cast<size_t>(end - begin));
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        size_t frames = static_cast<size_t>(in.gcount()) / FRAME_BYTES;
        int crossings = 0;
        int sign = 0;
        double sum = 0;
        for (size_t i = 0; i < frames; i++) {
            int16_t left = static_cast<int16_t>(static_cast<uint8_t>(bytes[i * 4]) |
                                                (static_cast<uint8_t>(bytes[i * 4 + 1]) << 8));
            sum += static_cast<double>(left) * left;
            // A little hysteresis so that noise around zero is not counted.
            int now = left > 300 ? 1 : (left < -300 ? -1 : sign);
            if (sign != 0 && now != sign) {
                crossings++;
            }
            sign = now;
        }
        Stretch stretch;
        double seconds = static_cast<double>(frames) / RATE;
        stretch.pitch = frames > 0 ? crossings / 2.0 / seconds : 0;
        stretch.rms = frames > 0 ? std::sqrt(sum / frames) / 32768.0 : 0;
        return stretch;
    }

    // Starts the tone as song 0 and the clock with it, as the start-up does; returns the mark.
    long long startTone() {
        soundInit();
        EXPECT_EQ(soundIsMixerOpen(), 1);
        EXPECT_EQ(soundAddSongToPlaylist(tone.c_str(), "Tone", TONE_SECONDS), 0);
        soundPlaySong(0);
        long long mark = outputSize();
        timerStart(-1);
        return mark;
    }
};

#define EXPECT_PITCH(stretch, hz)                                                                       \
    do {                                                                                              \
        EXPECT_NEAR((stretch).pitch, (hz), (hz) * 0.04) << "rms " << (stretch).rms;                   \
        EXPECT_GT((stretch).rms, 0.2);                                                                \
    } while (0)

TEST_F(PlaybackTest, MixerOpensWithTheRequestedFormat) {
    testing::internal::CaptureStdout();
    soundInit();
    std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(soundIsMixerOpen(), 1) << log;
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    soundGetMixerFormat(&rate, &format, &channels);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(format, 32784);
    EXPECT_EQ(channels, 2);
    EXPECT_NE(log.find("Mix_OpenAudio success in Sound::init(void)\n\tRate:\t\t44100\n\tFormat:\t\t32784\n"
                       "\tChannels:\t2\n"),
              std::string::npos)
        << log;
    // Opened once: a second init does not open again.
    testing::internal::CaptureStdout();
    soundInit();
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(log, "Mix_OpenAudio"), 0) << log;
}

TEST_F(PlaybackTest, MusicPlaysFromItsStartAndSeeksWithTheClock) {
    long long mark = startTone();
    EXPECT_PITCH(measure(mark, 0.25, 0.5), 440);

    timerUpdate();
    long long seekMark = outputSize();
    // Lands at 4.5 s of demo time; the music goes to second 4.
    timerSeek(4.5f - timerGetTime());
    EXPECT_NEAR(timerGetTime(), 4.5f, 0.01f);
    EXPECT_PITCH(measure(seekMark, 0.35, 0.6), 1320);

    // Backwards to 2.5 s: second 2.
    timerUpdate();
    seekMark = outputSize();
    timerSeek(2.5f - timerGetTime());
    EXPECT_PITCH(measure(seekMark, 0.35, 0.6), 880);
}

TEST_F(PlaybackTest, SetPositionTruncatesToWholeSeconds) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);
    long long seekMark = outputSize();
    soundSetPosition(5.95f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.55), 1540);
}

TEST_F(PlaybackTest, PauseSilencesAndResumeContinuesWhereItStopped) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);

    long long pauseMark = outputSize();
    timerPause();
    EXPECT_EQ(soundIsPaused(), 1);
    Stretch paused = measure(pauseMark, 0.4, 1.2);
    EXPECT_LT(paused.rms, 0.001) << "output while paused";

    long long resumeMark = outputSize();
    timerPause();
    EXPECT_EQ(soundIsPlaying(), 1);
    // Still the first second of the tone: the pause held the music still.
    EXPECT_PITCH(measure(resumeMark, 0.25, 0.45), 440);
}

TEST_F(PlaybackTest, StopRewindsAndTheNextPauseResumesFromTheStart) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);
    long long seekMark = outputSize();
    soundSetPosition(3.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), 1100);

    long long stopMark = outputSize();
    soundStop();
    EXPECT_EQ(soundIsPaused(), 1);
    EXPECT_LT(measure(stopMark, 0.3, 0.6).rms, 0.001) << "output while stopped";

    long long resumeMark = outputSize();
    soundPause();
    EXPECT_PITCH(measure(resumeMark, 0.3, 0.5), 440);
}

TEST_F(PlaybackTest, PlayingWhilePlayingReopensTheMixerAndStartsAtTheBeginning) {
    long long mark = startTone();
    measure(mark, 0.0, 0.1);
    long long seekMark = outputSize();
    soundSetPosition(4.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), 1320);

    testing::internal::CaptureStdout();
    soundPlaySong(0);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(log, "Mix_OpenAudio success in Sound::init(void)"), 1) << log;
    // The reopened device starts a new output file.
    long long restartMark = outputSize();
    EXPECT_LT(restartMark, seekMark);
    EXPECT_PITCH(measure(restartMark, 0.3, 0.5), 440);
}

TEST_F(PlaybackTest, PlayingAfterPauseIsHeard) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);
    soundPause();
    soundSetPosition(0.0f);
    soundAddSongToPlaylist(tone.c_str(), "Again", TONE_SECONDS);
    long long playMark = outputSize();
    soundPlaySong(1);
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(soundIsPaused(), 0);
    EXPECT_PITCH(measure(playMark, 0.3, 0.5), 440);
}

TEST_F(PlaybackTest, MusicHandlesAreFreedWhenReplaced) {
    startTone();
    soundAddSongToPlaylist(tone.c_str(), "Second", TONE_SECONDS);
    for (int i = 0; i < 30; i++) {
        soundPlaySong(i);
        ASSERT_EQ(soundGetLoadedMusicCount(), 1) << "after play " << i;
        if (i % 3 == 0) {
            soundPause();
        }
    }
    // Clearing keeps the sounding song going until something replaces it.
    soundPlaySong(0);
    soundClearPlaylist();
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(soundGetLoadedMusicCount(), 1);
    soundAddSongToPlaylist(tone.c_str(), "Third", TONE_SECONDS);
    soundPlaySong(0);
    EXPECT_EQ(soundGetLoadedMusicCount(), 1);
    // Loading a playlist while playing replaces the songs the same way.
    std::string list = dir + "/list.pls";
    writeFile(list, "File1=tone.ogg\nTitle1=T\nLength1=8\nFile2=tone.ogg\nTitle2=U\nLength2=8\n");
    soundLoadPlaylist(list.c_str());
    EXPECT_EQ(soundGetPlaylistSize(), 2);
    soundNextTrack();
    EXPECT_EQ(soundGetLoadedMusicCount(), 1);
    soundDeinit();
    EXPECT_EQ(soundGetLoadedMusicCount(), 0);
    EXPECT_EQ(soundIsOpened(), 0);
    EXPECT_EQ(soundGetPlaylistSize(), 0);
    EXPECT_EQ(soundIsPlaying(), 0);
}

TEST_F(PlaybackTest, MissingSongPlaysNothingAndTheRunGoesOn) {
    soundInit();
    std::string missing = dir + "/missing.ogg";
    soundAddSongToPlaylist(missing.c_str(), "", 0);
    std::string broken = dir + "/broken.ogg";
    writeFile(broken, "OggS but not really a vorbis stream");
    soundAddSongToPlaylist(broken.c_str(), "", 0);
    for (int i = 0; i < 2; i++) {
        soundPlaySong(i);
        long long mark = outputSize();
        EXPECT_EQ(soundIsPlaying(), 1);
        EXPECT_EQ(soundGetLoadedMusicCount(), 0);
        soundSetPosition(3.0f);
        soundPause();
        soundPause();
        EXPECT_LT(measure(mark, 0.0, 0.3).rms, 0.001);
    }
    soundStop();
    soundNextTrack();
    soundDeinit();
}

TEST_F(PlaybackTest, SeekPastTheEndKeepsRunning) {
    long long mark = startTone();
    measure(mark, 0.0, 0.1);
    // SDL_mixer cannot tell the length of the song; the seek must simply do no harm.
    soundSetPosition(60.0f);
    measure(outputSize(), 0.0, 0.3);
    EXPECT_EQ(soundIsPlaying(), 1);
    long long seekMark = outputSize();
    soundSetPosition(1.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), 660);
}

TEST_F(PlaybackTest, FinishedSongStaysSilentAndCountsAsPlaying) {
    long long mark = startTone();
    measure(mark, 0.0, 0.1);
    long long seekMark = outputSize();
    soundSetPosition(7.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), 1980);
    EXPECT_LT(measure(seekMark, 1.4, 1.7).rms, 0.001) << "output after the song's end";
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);
}

TEST_F(PlaybackTest, FailedOpenIsLoggedAndPlaysSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStdout();
    soundInit();
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: ERROR! Mix_OpenAudio failed in Sound::init(void)\n\tRate:\t\t44100\n\tFormat:\t\t32784\n"
                       "\tChannels:\t2\n\tBuffer:\t\t4096"),
              std::string::npos)
        << log;
    EXPECT_EQ(soundIsOpened(), 1);
    EXPECT_EQ(soundIsMixerOpen(), 0);

    // Not retried while marked open.
    testing::internal::CaptureStdout();
    soundInit();
    soundAddSongToPlaylist(tone.c_str(), "Tone", TONE_SECONDS);
    soundPlaySong(0);
    log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(log, "Mix_OpenAudio failed"), 0) << log;
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(soundGetLoadedMusicCount(), 0);
    soundSetPosition(2.0f);
    soundPause();
    soundStop();
    soundPause();
    soundNextTrack();
    soundDeinit();
    EXPECT_EQ(soundIsOpened(), 0);

    // With a working driver again, the next open succeeds.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    soundInit();
    EXPECT_EQ(soundIsMixerOpen(), 1);
}

}  // namespace
