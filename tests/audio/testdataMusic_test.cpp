#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/diskAudio.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"

// Third-party music files of every kind SDL_mixer reads, played through the disk audio driver.

namespace {

struct MusicCase {
    const char *name;
    const char *file;
    bool playable;
    bool audible;  // sound within its first second
};

const MusicCase MUSIC_CASES[] = {
    {"ogg", "music/target.ogg", true, true},
    {"wav", "music/coin.wav", true, true},
    {"mod", "music/openmpt_test.mod", true, true},
    // OpenMPT's loader test plays at zero volume under MikMod.
    {"xm", "music/openmpt_test.xm", true, false},
    {"s3m", "music/openmpt_test.s3m", true, true},
    {"it", "music/libxmp_it_sample_porta.it", true, true},
    {"brokenIt", "music/broken/libxmp_load_it_truncated_header.it", false, false},
};

class SlowTestdataMusicTest : public ::testing::TestWithParam<MusicCase> {
  protected:
    std::string dir;
    std::string output;
    DiskAudio audio;
    WorkingFolder folder;

    void SetUp() override {
        SKIP_WITHOUT_TESTDATA();
        dir = makeTempDir();
        ASSERT_TRUE(folder.enter(dir));
        output = dir + "/out.raw";
        audio.route(output);
    }

    void TearDown() override { audio.release(); }

    long long outputSize() {
        struct stat info;
        return stat(output.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
    }

    // The loudest absolute sample of the first channel in the output's first bytes.
    int peakOfOutput(long long bytes) {
        for (int i = 0; i < 1000 && outputSize() < bytes; i++) {
            SDL_Delay(10);
        }
        std::ifstream in(output, std::ios::binary);
        std::vector<char> data(static_cast<size_t>(bytes));
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        int peak = 0;
        for (std::streamsize i = 0; i + 1 < in.gcount(); i += 4) {
            int16_t left =
                static_cast<int16_t>(static_cast<uint8_t>(data[i]) | (static_cast<uint8_t>(data[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(left)));
        }
        return peak;
    }
};

TEST_P(SlowTestdataMusicTest, LoadsAndPlaysOrFailsCleanly) {
    const MusicCase &c = GetParam();
    std::string path = copyTestData(c.file, dir);
    soundInit();
    ASSERT_EQ(soundIsMixerOpen(), 1);
    ASSERT_EQ(soundAddSongToPlaylist(path.c_str(), c.name, 0), 0);
    std::string log = logOf([&] { soundPlaySong(0); });
    EXPECT_NE(log.find("Playing: 00: filename:'" + path + "'"), std::string::npos) << log;
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(soundGetLoadedMusicCount(), c.playable ? 1 : 0);
    EXPECT_EQ(Mix_PlayingMusic(), c.playable ? 1 : 0);

    // About a second of output: audible music, or silence for a file that did not load.
    int peak = peakOfOutput(44100 * 4);
    if (c.audible) {
        EXPECT_GT(peak, 100) << c.file;
    } else {
        EXPECT_EQ(peak, 0) << c.file;
    }

    // Every operation stays harmless on each kind of file.
    soundSetPosition(1.0f);
    soundPause();
    soundPause();
    soundStop();
    soundPause();
    soundPlaySong(0);
    EXPECT_EQ(soundGetLoadedMusicCount(), c.playable ? 1 : 0);
    soundDeinit();
    EXPECT_EQ(soundGetLoadedMusicCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, SlowTestdataMusicTest, ::testing::ValuesIn(MUSIC_CASES),
                         [](const testing::TestParamInfo<MusicCase> &info) { return std::string(info.param.name); });

TEST(SlowTestdataMusicPlaylist, PlaylistOfTheTestFilesPlaysEachInTurn) {
    SKIP_WITHOUT_TESTDATA();
    std::string dir = makeTempDir();
    WorkingFolder folder;
    ASSERT_TRUE(folder.enter(dir));
    SavedEnvironment driver("SDL_AUDIODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    soundReset();
    // The playlist names the files relative to its own folder, which holds copies of the test
    // data (a link out of the demo is not followed).
    std::string list = dir + "/list.pls";
    std::string text = "[playlist]\n";
    int n = 0;
    for (const MusicCase &c : MUSIC_CASES) {
        n++;
        copyTestData(c.file, dir);
        std::string number = std::to_string(n);
        text += "File" + number + "=" + c.file + "\nTitle" + number + "=" + c.name + "\nLength" + number + "=1\n";
    }
    writeFile(list, text);
    soundLoadPlaylist(list.c_str());
    ASSERT_EQ(soundGetPlaylistSize(), 7);
    EXPECT_EQ(std::string(soundGetSongFilename(2)), dir + "/music/openmpt_test.mod");
    for (int i = 0; i < 7; i++) {
        soundPlaySong(i);
        EXPECT_EQ(soundGetCurrentSong(), i);
        EXPECT_LE(soundGetLoadedMusicCount(), 1);
        soundNextTrack();
    }
    soundDeinit();
    EXPECT_EQ(soundGetLoadedMusicCount(), 0);
    soundReset();
}

}  // namespace
