#include <gtest/gtest.h>

#include <SDL/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/diskAudio.h"
#include "support/diskAudioTone.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"

// Playback through the real SDL_mixer with SDL's disk audio driver, which writes the mixed
// output (44100 Hz, signed 16-bit little-endian stereo) to a file in real time. The test song's
// pitch changes every second. The music position of a stretch of output follows from how many
// bytes were mixed since an action; where the music stands against the clock follows from where
// the tone stops when the music is paused at a known demo time.

namespace {

const int TONE_SECONDS = 12;
long long secondsToBytes(double seconds) {
    return static_cast<long long>(seconds * DISK_AUDIO_RATE) * DISK_AUDIO_FRAME_BYTES;
}

struct Stretch {
    double pitch;  // Hz
    double rms;    // 0..1
};

class SlowPlaybackTest : public ::testing::Test {
  protected:
    std::string dir;
    std::string output;
    std::string tone;
    DiskAudio audio;
    WorkingFolder folder;

    void SetUp() override {
        REQUIRE_PROGRAM("sox", "sox");
        dir = makeTempDir();
        ASSERT_TRUE(folder.enter(dir));
        output = dir + "/out.raw";
        tone = dir + "/tone.ogg";
        ASSERT_TRUE(makeToneSong(tone, TONE_SECONDS)) << "sox could not make the tone";
        audio.route(output);
        timerAddListener(soundFollowClock);
    }

    void TearDown() override {
        timerRemoveListener(soundFollowClock);
        audio.release();
        timerReset();
        std::filesystem::remove_all(dir);
    }

    long long outputSize() { return diskAudioSize(output); }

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
        EXPECT_TRUE(waitForOutput(mark + secondsToBytes(to))) << "the disk audio output stopped growing";
        std::vector<int16_t> left = readLeftChannel(output);
        size_t begin = static_cast<size_t>((mark + secondsToBytes(from)) / DISK_AUDIO_FRAME_BYTES);
        size_t end = static_cast<size_t>((mark + secondsToBytes(to)) / DISK_AUDIO_FRAME_BYTES);
        return Stretch{pitchOf(left, begin, end), rmsOf(left, begin, end)};
    }

    // Starts the tone as song 0 on the running clock, as the start-up does; returns the mark.
    long long startTone() {
        soundInit();
        EXPECT_EQ(soundIsMixerOpen(), 1);
        EXPECT_EQ(soundAddSongToPlaylist(tone.c_str(), "Tone", TONE_SECONDS), 0);
        timerStart(-1);
        long long mark = outputSize();
        soundPlaySong(0);
        return mark;
    }

    // Lets the music play for the seconds, pauses it at the clock's time and returns how far the
    // music was ahead of the clock then (NaN when the output cannot tell). The music then resumes
    // at the clock's time.
    double musicLeadAfter(double seconds) {
        SDL_Delay(static_cast<Uint32>(seconds * 1000));
        timerUpdate();
        float demoTime = timerGetTime();
        soundPause();
        return musicAtLastPause(demoTime);
    }

    // Where the music stopped at its last pause, which came at demoTime, minus that time; resumes it.
    double musicAtLastPause(float demoTime) {
        // The silence must reach the file before it can be found.
        waitForOutput(outputSize() + secondsToBytes(0.4));
        std::vector<int16_t> left = readLeftChannel(output);
        std::vector<size_t> pauses = silenceStarts(left, 0.2);
        double music = pauses.empty() ? NAN : tonePositionAt(left, pauses.back());
        timerUpdate();
        soundSyncToTime(timerGetTime());
        soundPause();
        return music - demoTime;
    }
};

#define EXPECT_PITCH(stretch, hz) \
    do { \
        EXPECT_NEAR((stretch).pitch, (hz), 20.0) << "rms " << (stretch).rms; \
        EXPECT_GT((stretch).rms, 0.2); \
    } while (0)

#define EXPECT_IN_STEP(lead) \
    EXPECT_NEAR((lead), 0.0, MUSIC_IN_STEP_SECONDS) << "the music was ahead of the clock by this"

TEST_F(SlowPlaybackTest, MixerOpensWithTheRequestedFormat) {
    std::string log = logOf([&] { soundInit(); });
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
    log = logOf([&] { soundInit(); });
    EXPECT_EQ(countOccurrences(log, "Mix_OpenAudio"), 0) << log;
}

TEST_F(SlowPlaybackTest, MusicStartsWithTheClock) {
    long long mark = startTone();
    EXPECT_PITCH(measure(mark, 0.25, 0.5), tonePitch(0));
    EXPECT_IN_STEP(musicLeadAfter(1.2));
}

// Seeks by the clock land on the exact demo time, the fraction of the second included.
TEST_F(SlowPlaybackTest, ClockSeeksTakeTheMusicToTheExactTime) {
    startTone();
    const float targets[] = {4.5f, 2.25f, 7.8f, 6.1f};
    for (float target : targets) {
        SCOPED_TRACE(target);
        timerUpdate();
        timerSeek(target - timerGetTime());
        EXPECT_NEAR(timerGetTime(), target, 0.01f);
        // Long enough for the tone to change its second after the landing.
        EXPECT_IN_STEP(musicLeadAfter(1.0));
    }
}

TEST_F(SlowPlaybackTest, SetPositionGoesToTheExactPosition) {
    startTone();
    SDL_Delay(200);
    timerUpdate();
    float setAt = timerGetTime();
    soundSetPosition(5.35f);
    EXPECT_IN_STEP(musicLeadAfter(1.0) - (5.35 - setAt));
}

TEST_F(SlowPlaybackTest, PauseHoldsTheMusicWithTheClockAndResumesAtTheClock) {
    startTone();
    SDL_Delay(1200);
    timerUpdate();
    timerPause();
    float pausedAt = timerGetTime();
    EXPECT_EQ(soundIsPaused(), 1);
    long long pauseMark = outputSize();
    EXPECT_LT(measure(pauseMark, 0.3, 0.9).rms, 0.001) << "output while paused";
    std::vector<int16_t> left = readLeftChannel(output);
    std::vector<size_t> pauses = silenceStarts(left, 0.2);
    ASSERT_EQ(pauses.size(), 1u);
    EXPECT_IN_STEP(tonePositionAt(left, pauses[0]) - pausedAt);

    timerPause();
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_NEAR(timerGetTime(), pausedAt, 0.01f);
    EXPECT_IN_STEP(musicLeadAfter(1.1));
}

TEST_F(SlowPlaybackTest, SeekWhilePausedResumesTheMusicAtTheNewTime) {
    startTone();
    SDL_Delay(300);
    timerUpdate();
    timerPause();
    timerSeek(3.4f);
    SDL_Delay(300);
    timerPause();
    EXPECT_IN_STEP(musicLeadAfter(1.0));
}

TEST_F(SlowPlaybackTest, StopRewindsAndTheNextPauseResumesFromTheStart) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);
    long long seekMark = outputSize();
    soundSetPosition(3.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), tonePitch(3));

    long long stopMark = outputSize();
    soundStop();
    EXPECT_EQ(soundIsPaused(), 1);
    EXPECT_LT(measure(stopMark, 0.3, 0.6).rms, 0.001) << "output while stopped";

    long long resumeMark = outputSize();
    soundPause();
    EXPECT_PITCH(measure(resumeMark, 0.3, 0.5), tonePitch(0));
}

TEST_F(SlowPlaybackTest, PlayingWhilePlayingReopensTheMixerAndStartsAtTheBeginning) {
    long long mark = startTone();
    measure(mark, 0.0, 0.1);
    long long seekMark = outputSize();
    soundSetPosition(4.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), tonePitch(4));

    std::string log = logOf([&] { soundPlaySong(0); });
    EXPECT_EQ(countOccurrences(log, "Mix_OpenAudio success in Sound::init(void)"), 1) << log;
    // The reopened device starts a new output file.
    long long restartMark = outputSize();
    EXPECT_LT(restartMark, seekMark);
    EXPECT_PITCH(measure(restartMark, 0.3, 0.5), tonePitch(0));
}

TEST_F(SlowPlaybackTest, PlayingAfterPauseIsHeard) {
    long long mark = startTone();
    measure(mark, 0.0, 0.2);
    soundPause();
    soundSetPosition(0.0f);
    soundAddSongToPlaylist(tone.c_str(), "Again", TONE_SECONDS);
    long long playMark = outputSize();
    soundPlaySong(1);
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(soundIsPaused(), 0);
    EXPECT_PITCH(measure(playMark, 0.3, 0.5), tonePitch(0));
}

TEST_F(SlowPlaybackTest, MusicHandlesAreFreedWhenReplaced) {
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
    writeFile(list, "File1=tone.ogg\nTitle1=T\nLength1=12\nFile2=tone.ogg\nTitle2=U\nLength2=12\n");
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

TEST_F(SlowPlaybackTest, MissingSongPlaysNothingAndTheRunGoesOn) {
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

// Past its end a song is silent rather than starting over; a seek back into it plays it again.
TEST_F(SlowPlaybackTest, SeekPastTheEndIsSilentAndBackIntoTheSongPlaysAgain) {
    long long mark = startTone();
    EXPECT_NEAR(soundGetActiveSongLength(), TONE_SECONDS, 0.001);
    measure(mark, 0.0, 0.1);
    const float pastTheEnd[] = {TONE_SECONDS + 0.0f, TONE_SECONDS + 8.5f, 1e30f};
    for (float position : pastTheEnd) {
        SCOPED_TRACE(position);
        soundSetPosition(position);
        long long seekMark = outputSize();
        EXPECT_LT(measure(seekMark, 0.2, 0.5).rms, 0.001) << "output past the song's end";
        EXPECT_EQ(soundIsPlaying(), 1);
    }
    timerUpdate();
    timerSeek(TONE_SECONDS + 3.0f - timerGetTime());
    EXPECT_LT(measure(outputSize(), 0.2, 0.5).rms, 0.001) << "output after a clock seek past the end";
    timerUpdate();
    timerSeek(-6.6f);
    EXPECT_IN_STEP(musicLeadAfter(1.0));
}

TEST_F(SlowPlaybackTest, FinishedSongStaysSilentUntilTheClockSeeksBackIntoIt) {
    long long mark = startTone();
    measure(mark, 0.0, 0.1);
    long long seekMark = outputSize();
    soundSetPosition(TONE_SECONDS - 1.0f);
    EXPECT_PITCH(measure(seekMark, 0.3, 0.5), tonePitch(TONE_SECONDS - 1));
    EXPECT_LT(measure(seekMark, 1.4, 1.7).rms, 0.001) << "output after the song's end";
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(Mix_PlayingMusic(), 0);

    timerUpdate();
    timerSeek(4.5f - timerGetTime());
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_IN_STEP(musicLeadAfter(1.0));
}

// Only Ogg Vorbis files tell their length; other songs play and seek as their decoder can.
TEST_F(SlowPlaybackTest, SongLengthIsUnknownForOtherFormats) {
    std::string wave = dir + "/tone.wav";
    ASSERT_EQ(system(("sox " + tone + " " + wave + " trim 0 2 2>/dev/null").c_str()), 0);
    soundInit();
    soundAddSongToPlaylist(wave.c_str(), "Wave", 2);
    timerStart(-1);
    long long mark = outputSize();
    soundPlaySong(0);
    EXPECT_EQ(soundGetActiveSongLength(), -1.0);
    EXPECT_PITCH(measure(mark, 0.3, 0.5), tonePitch(0));
    soundSetPosition(30.0f);
    EXPECT_EQ(soundIsPlaying(), 1);
}

TEST_F(SlowPlaybackTest, FailedOpenIsLoggedAndPlaysSilently) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string log = logOf([&] { soundInit(); });
    EXPECT_NE(log.find(
                  "ERROR: ERROR! Mix_OpenAudio failed in Sound::init(void)\n\tRate:\t\t44100\n\tFormat:\t\t32784\n"
                  "\tChannels:\t2\n\tBuffer:\t\t4096"),
              std::string::npos)
        << log;
    EXPECT_EQ(soundIsOpened(), 1);
    EXPECT_EQ(soundIsMixerOpen(), 0);

    // Not retried while marked open.
    log = logOf([&] {
        soundInit();
        soundAddSongToPlaylist(tone.c_str(), "Tone", TONE_SECONDS);
        soundPlaySong(0);
    });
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
