/*
 * Tests the playlist layer of the sound module: reading playlist files, adding and reading songs,
 * wrapping indexes in play, next and previous, the playing and paused flags, moving to the next
 * song on the demo clock, and the script bindings. Every test runs in a fresh temp folder with
 * SDL's dummy audio driver, so plays open a real mixer that produces no file. Each test starts
 * with sound and timer reset and soundFollowClock added as a timer listener, and TearDown undoes
 * this. Clock tests construct a FakeClock before timerStart(-1), then advance it and call
 * timerUpdate before soundUpdate, so the sound layer sees the new demo time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/fakeClock.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/javascript/jsSound.h"
#include "system/timer/timer.h"

namespace {

// One song the loader should add; the test joins file to the temp folder before comparing, because
// the loaded path is resolved against the playlist's folder.
struct ExpectedSong {
    std::string file;  // relative to the playlist's folder
    std::string title;
    // In whole seconds, as soundGetSongLength returns it; -1 is a valid expected value.
    int length;
};

// One parsing rule and the songs it must produce; name becomes the instance's suffix, so gtest
// needs it unique and alphanumeric.
struct PlaylistCase {
    const char *name;
    // A std::string rather than a C string, so a case can carry an embedded NUL byte.
    std::string text;
    // In playlist order; empty means the file must add no song at all.
    std::vector<ExpectedSong> songs;
};

class PlaylistTest : public ::testing::Test {
  protected:
    std::string dir;
    WorkingFolder folder;
    // Members are built before SetUp runs, so this sees the value SDL_AUDIODRIVER had before SetUp
    // overwrites it.
    SavedEnvironment driver{"SDL_AUDIODRIVER"};

    void SetUp() override {
        // Plays in these tests open a real mixer that writes nowhere.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        soundReset();
        timerReset();
        // The listener is what lets the tests' timerPause and timerSeek calls reach the sound
        // state.
        timerAddListener(soundFollowClock);
        dir = makeTempDir();
        // Entering the temp folder makes relative song names in loaded playlists resolve there.
        ASSERT_TRUE(folder.enter(dir));
    }

    void TearDown() override {
        timerRemoveListener(soundFollowClock);
        soundReset();
        // Resolved song paths live in the registry.
        memoryDeinit();
        // Returns logging verbosity to 0, so the next test starts from the same setting.
        setVerbose(0);
    }

    // Song files that exist keep their names through the path resolution, whatever the start path.
    void touch(const std::string &path) { writeFile(path, ""); }

    // The list always sits in the temp folder, so its relative names refer to files created with
    // touch. Returns the log of the load, so tests can search it for warnings and the added-song
    // lines.
    std::string load(const std::string &text) {
        std::string path = dir + "/list.pls";
        writeFile(path, text);
        return logOf([&] { soundLoadPlaylist(path.c_str()); });
    }

    // Song i is an existing empty file songi.ogg titled "Song i" with length 10+i. For example,
    // addSongs(3) gives lengths 10, 11 and 12, and several tests derive their expected titles and
    // lengths from this pattern.
    void addSongs(int count) {
        for (int i = 0; i < count; i++) {
            std::string file = dir + "/song" + std::to_string(i) + ".ogg";
            touch(file);
            soundAddSongToPlaylist(file.c_str(), ("Song " + std::to_string(i)).c_str(), 10 + i);
        }
    }
};

// The header line and NumberOfEntries add nothing, as the two expected songs show.
const std::string EXAMPLE = "[playlist]\nFile1=intro.ogg\nTitle1=Intro\nLength1=95\nFile2=theme.ogg\n"
                            "Title2=Main theme\nLength2=240\nNumberOfEntries=2\n";

// The cases show that a song is added once it has a file, a title and a nonzero length, in any
// order. A length of 0 counts as none, so in lengthZeroNotAdded the File2 and Title2 lines
// overwrite a's entries, and only b is added. A line is used only once its line end is read, so
// Length3=200 without a newline never completes c. Reading also stops at a NUL byte, and the key
// must match its case exactly.
const PlaylistCase PLAYLIST_CASES[] = {
    {"example", EXAMPLE, {{"intro.ogg", "Intro", 95}, {"theme.ogg", "Main theme", 240}}},
    {"crLineEnds", "[playlist]\rFile1=a.ogg\rTitle1=A\rLength1=5\r", {{"a.ogg", "A", 5}}},
    {"crlfLineEnds",
     "[playlist]\r\nFile1=a.ogg\r\nTitle1=A\r\nLength1=5\r\nFile2=b.ogg\r\nTitle2=B\r\nLength2=6\r\n",
     {{"a.ogg", "A", 5}, {"b.ogg", "B", 6}}},
    {"keysInAnyOrder", "Length1=7\nTitle1=T\nFile1=x.ogg\n", {{"x.ogg", "T", 7}}},
    {"lengthZeroNotAdded",
     "File1=a.ogg\nTitle1=A\nLength1=0\nFile2=b.ogg\nTitle2=B\nLength2=3\n",
     {{"b.ogg", "B", 3}}},
    {"lengthMinusOneAdded", "File1=a.ogg\nTitle1=A\nLength1=-1\n", {{"a.ogg", "A", -1}}},
    {"missingLengthOverwritten", "File1=a.ogg\nTitle1=A\nFile2=b.ogg\nTitle2=B\nLength2=4\n", {{"b.ogg", "B", 4}}},
    {"lastLineWithoutEnd",
     "File1=a.ogg\nTitle1=A\nLength1=100\nFile2=b.ogg\nTitle2=B\nLength2=150\nFile3=c.ogg\nTitle3=C\nLength3=200",
     {{"a.ogg", "A", 100}, {"b.ogg", "B", 150}}},
    {"nulEndsReading",
     std::string("File1=a.ogg\nTitle1=A\nLength1=1\n\0File2=b.ogg\nTitle2=B\nLength2=2\n", 60),
     {{"a.ogg", "A", 1}}},
    {"digitsStrippedFromKeys", "F1i2le33=d.ogg\nTi9tle=D\n4Length=8\n", {{"d.ogg", "D", 8}}},
    {"keyWithBlankMatchesNothing", "File1=a.ogg\nTitle 1=A\nLength1=3\n", {}},
    {"lowerCaseKeyMatchesNothing", "file1=a.ogg\ntitle1=A\nlength1=3\n", {}},
    {"furtherEqualsRemoved", "File1=a=b.ogg\nTitle1=x=y\nLength1=2\n", {{"ab.ogg", "xy", 2}}},
    {"valueNotTrimmed", "File1= a.ogg\nTitle1= A \nLength1= 12abc\n", {{" a.ogg", " A ", 12}}},
    {"lengthNotANumber", "File1=a.ogg\nTitle1=A\nLength1=abc\nLength1=9\n", {{"a.ogg", "A", 9}}},
    {"emptyFile", "", {}},
    {"emptyLinesSkipped", "\n\n\r\n[playlist]\n\nFile1=a.ogg\n\nTitle1=A\n\n\nLength1=1\n\n", {{"a.ogg", "A", 1}}},
};

// Each entry of PLAYLIST_CASES runs as its own test, with a fresh fixture and temp folder.
class PlaylistFileTest : public PlaylistTest, public ::testing::WithParamInterface<PlaylistCase> {};

// Key and value quirks the cases pin down: digits are dropped anywhere in a key, so F1i2le33 reads
// as File; any further '=' is removed, so a=b.ogg becomes ab.ogg. Values are not trimmed, and a
// length takes its leading number, so " 12abc" gives 12. A length with no number, like "abc",
// leaves the song incomplete until a later Length1=9.
TEST_P(PlaylistFileTest, AddsTheCompleteSongs) {
    const PlaylistCase &c = GetParam();
    for (const ExpectedSong &song : c.songs) {
        // The files must exist, because only existing song files keep their names through path
        // resolution.
        touch(dir + "/" + song.file);
    }
    load(c.text);
    // ASSERT rather than EXPECT, so the loop below never reads indexes the loader did not add.
    ASSERT_EQ(soundGetPlaylistSize(), static_cast<int>(c.songs.size()));
    for (size_t i = 0; i < c.songs.size(); i++) {
        int index = static_cast<int>(i);
        EXPECT_EQ(std::string(soundGetSongFilename(index)), dir + "/" + c.songs[i].file) << "song " << i;
        EXPECT_EQ(std::string(soundGetSongName(index)), c.songs[i].title) << "song " << i;
        EXPECT_EQ(soundGetSongLength(index), c.songs[i].length) << "song " << i;
    }
}

// Names each instance after its case, for example
// Files/PlaylistFileTest.AddsTheCompleteSongs/crLineEnds.
INSTANTIATE_TEST_SUITE_P(Files, PlaylistFileTest, ::testing::ValuesIn(PLAYLIST_CASES),
                         [](const testing::TestParamInfo<PlaylistCase> &info) {
                             return std::string(info.param.name);
                         });

// Each added song is logged with its index as two digits, 00 and 01 here.
TEST_F(PlaylistTest, AddedSongsAreLoggedWithIndexPathTitleAndLength) {
    touch(dir + "/intro.ogg");
    touch(dir + "/theme.ogg");
    std::string log = load(EXAMPLE);
    EXPECT_NE(log.find("00: filename:'" + dir + "/intro.ogg', title:'Intro', length:'95'"), std::string::npos)
        << log;
    EXPECT_NE(log.find("01: filename:'" + dir + "/theme.ogg', title:'Main theme', length:'240'"), std::string::npos)
        << log;
}

// The length is kept as -1 but logged as an unsigned 32-bit number: 2^32 - 1 = 4294967295.
TEST_F(PlaylistTest, LengthMinusOneIsLoggedUnsigned) {
    std::string log = load("File1=a.ogg\nTitle1=A\nLength1=-1\n");
    EXPECT_NE(log.find("length:'4294967295'"), std::string::npos) << log;
}

// The size stays 1, so the cut-off rest of the long title line neither adds a song nor breaks one,
// and Length1 on the next line still completes the song.
TEST_F(PlaylistTest, OverLongLineIsCut) {
    std::string title(10000, 't');
    touch(dir + "/a.ogg");
    load("File1=a.ogg\nTitle1=" + title + "\nLength1=3\n");
    ASSERT_EQ(soundGetPlaylistSize(), 1);
    // 4095 characters of line, of which "Title1=" takes seven.
    EXPECT_EQ(std::string(soundGetSongName(0)), std::string(4095 - 7, 't'));
}

// No file is created here, so the resolved name may differ from the one written; only the
// 4095-character bound is checked.
TEST_F(PlaylistTest, OverLongFileNameIsCut) {
    std::string name(9000, 'f');
    load("File1=" + name + "\nTitle1=A\nLength1=3\n");
    ASSERT_EQ(soundGetPlaylistSize(), 1);
    EXPECT_LE(std::string(soundGetSongFilename(0)).size(), 4095u);
}

// The song files of EXAMPLE are never created here, yet both songs are added. A playlist path that
// does not exist clears the old list instead of keeping it.
TEST_F(PlaylistTest, MissingFileEmptiesThePlaylistWithAWarning) {
    load(EXAMPLE);
    ASSERT_EQ(soundGetPlaylistSize(), 2);
    std::string missing = dir + "/nothere/list.pls";
    std::string log = logOf([&] { soundLoadPlaylist(missing.c_str()); });
    EXPECT_EQ(soundGetPlaylistSize(), 0);
    EXPECT_NE(log.find("WARNING: Playlist not found! filename:'"), std::string::npos) << log;
}

// A second load replaces the list rather than appending to it.
TEST_F(PlaylistTest, LoadingReplacesThePlaylist) {
    load(EXAMPLE);
    touch(dir + "/z.ogg");
    load("File1=z.ogg\nTitle1=Z\nLength1=1\n");
    ASSERT_EQ(soundGetPlaylistSize(), 1);
    EXPECT_EQ(std::string(soundGetSongName(0)), "Z");
}

// MAX_PLAYLIST_SONGS is 256, as the asserts show. The 257th add returns -1, logs a warning and
// leaves song 255 untouched.
TEST_F(PlaylistTest, FullPlaylistRefusesTheNextSong) {
    addSongs(MAX_PLAYLIST_SONGS);
    ASSERT_EQ(soundGetPlaylistSize(), 256);
    int index{};
    std::string log = logOf([&] { index = soundAddSongToPlaylist("extra.ogg", "Extra", 5); });
    EXPECT_EQ(index, -1);
    EXPECT_EQ(soundGetPlaylistSize(), 256);
    EXPECT_NE(log.find("WARNING: Playlist is full (256 songs)! Song not added: filename:'extra.ogg'"),
              std::string::npos)
        << log;
    EXPECT_EQ(std::string(soundGetSongName(255)), "Song 255");
}

// A direct add accepts an empty title and length 0, unlike a playlist line, where length 0 does
// not complete a song.
TEST_F(PlaylistTest, AddReturnsTheNewIndex) {
    touch(dir + "/a.ogg");
    touch(dir + "/b.ogg");
    EXPECT_EQ(soundAddSongToPlaylist((dir + "/a.ogg").c_str(), "A", 1), 0);
    EXPECT_EQ(soundAddSongToPlaylist((dir + "/b.ogg").c_str(), "", 0), 1);
    EXPECT_EQ(soundGetPlaylistSize(), 2);
    EXPECT_EQ(std::string(soundGetSongName(1)), "");
    EXPECT_EQ(soundGetSongLength(1), 0);
}

// inside tells whether index lies in [0, playlist size).
struct GetterCase {
    int index;
    bool inside;
};

// INT_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int. Any
// index outside the list gives length 0 and empty strings rather than failing.
TEST_F(PlaylistTest, GettersOutsideThePlaylistGiveEmptyValues) {
    addSongs(3);
    const GetterCase cases[] = {{-1, false},        {0, true}, {2, true}, {3, false}, {-2147483647 - 1, false},
                                {2147483647, false}};
    for (const GetterCase &c : cases) {
        if (c.inside) {
            EXPECT_EQ(soundGetSongLength(c.index), 10 + c.index);
            EXPECT_EQ(std::string(soundGetSongName(c.index)), "Song " + std::to_string(c.index));
        } else {
            EXPECT_EQ(soundGetSongLength(c.index), 0) << c.index;
            EXPECT_STREQ(soundGetSongName(c.index), "") << c.index;
            EXPECT_STREQ(soundGetSongFilename(c.index), "") << c.index;
        }
    }
}

// Returns index + 1 with no bounds check against the playlist; at INT_MAX the expected value wraps
// round to INT_MIN.
TEST_F(PlaylistTest, TrackNumberIgnoresThePlaylist) {
    EXPECT_EQ(soundGetTrackNumber(7), 8);
    EXPECT_EQ(soundGetTrackNumber(-1), 0);
    EXPECT_EQ(soundGetTrackNumber(2147483647), -2147483647 - 1);
}

TEST_F(PlaylistTest, ClearEmptiesThePlaylistOnly) {
    addSongs(3);
    soundClearPlaylist();
    EXPECT_EQ(soundGetPlaylistSize(), 0);
    EXPECT_STREQ(soundGetSongName(0), "");
}

// Songs in the playlist, the index passed to soundPlaySong, and the index it should land on after
// wrapping.
struct PlayCase {
    int songs;
    int requested;
    int played;
};

// Wrapping always lands in [0, songs). For example, with 4 songs, -5 gives 3 (-5 % 4 is -1, plus 4
// is 3); with 3 songs, INT_MAX gives 1, since 2147483647 = 3 * 715827882 + 1.
TEST_F(PlaylistTest, PlaySongWrapsTheIndexIntoThePlaylist) {
    const PlayCase cases[] =
        {{3, 5, 2},         {3, 0, 0}, {3, 3, 0}, {3, -1, 2}, {3, -3, 0}, {4, -5, 3}, {1, -2147483647 - 1, 0},
         {3, 2147483647, 1}};
    for (const PlayCase &c : cases) {
        // Each case starts from an empty playlist; addSongs just rewrites the same song files.
        soundReset();
        addSongs(c.songs);
        std::string log = logOf([&] { soundPlaySong(c.requested); });
        std::string number = std::to_string(c.played);
        // The expected "0" + number prefix matches only one-digit indexes, which every case here
        // has.
        std::string expected = "Playing: 0" + number + ": filename:'" + dir + "/song" + number +
            ".ogg', title:'Song " + number + "', length:'" + std::to_string(10 + c.played) + "'";
        EXPECT_NE(log.find(expected), std::string::npos) << c.requested << "\n" << log;
        EXPECT_EQ(soundGetCurrentSong(), c.played) << c.requested;
        EXPECT_EQ(soundIsPlaying(), 1);
    }
}

// Each of the three calls logs its own warning on an empty list. None opens the mixer, and the
// current song stays 0.
TEST_F(PlaylistTest, EmptyPlaylistMakesPlayNextAndPreviousDoNothing) {
    std::string log = logOf([&] {
        soundPlaySong(0);
        soundNextTrack();
        soundPreviousTrack();
    });
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundGetCurrentSong(), 0);
    EXPECT_EQ(soundIsOpened(), 0);
    EXPECT_NE(log.find("WARNING: Playlist is empty! Cannot play song 0."), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Playlist is empty! No next track."), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Playlist is empty! No previous track."), std::string::npos) << log;
}

// While nothing plays, next and previous only move the current index, wrapping both ways: previous
// from 0 gives 3 with four songs.
TEST_F(PlaylistTest, PreviousAndNextWrapWhileNothingPlays) {
    addSongs(4);
    EXPECT_EQ(soundGetCurrentSong(), 0);
    soundPreviousTrack();
    EXPECT_EQ(soundGetCurrentSong(), 3);
    soundNextTrack();
    EXPECT_EQ(soundGetCurrentSong(), 0);
    soundNextTrack();
    soundNextTrack();
    EXPECT_EQ(soundGetCurrentSong(), 2);
    soundPreviousTrack();
    EXPECT_EQ(soundGetCurrentSong(), 1);
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsOpened(), 0);
}

// While a song plays, next wraps from 3 to 0 and starts it, and previous wraps back to 3 and
// starts that one.
TEST_F(PlaylistTest, NextWhilePlayingPlaysTheNextSong) {
    addSongs(4);
    std::string log = logOf([&] {
        soundPlaySong(3);
        soundNextTrack();
    });
    EXPECT_EQ(soundGetCurrentSong(), 0);
    EXPECT_NE(log.find("Playing: 00: filename:'" + dir + "/song0.ogg'"), std::string::npos) << log;
    log = logOf([&] { soundPreviousTrack(); });
    EXPECT_EQ(soundGetCurrentSong(), 3);
    EXPECT_NE(log.find("Playing: 03: filename:'" + dir + "/song3.ogg'"), std::string::npos) << log;
}

// The index 3 is out of range once the list shrinks to two songs; previous then selects the last
// song, 1, instead of 3 - 1 = 2.
TEST_F(PlaylistTest, PreviousAfterThePlaylistShrankSelectsTheLastSong) {
    addSongs(4);
    soundNextTrack();
    soundNextTrack();
    soundNextTrack();
    ASSERT_EQ(soundGetCurrentSong(), 3);
    soundClearPlaylist();
    addSongs(2);
    soundPreviousTrack();
    EXPECT_EQ(soundGetCurrentSong(), 1);
}

// With nothing playing, pause only logs and sets neither flag.
TEST_F(PlaylistTest, PauseWithNothingPlayingIsLogged) {
    std::string log = logOf([&] { soundPause(); });
    EXPECT_NE(log.find("Nothing playing. Sound is not paused."), std::string::npos) << log;
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsPaused(), 0);
}

// Pause toggles between playing and paused. Stop leaves playing 0 and paused 1, and the next pause
// resumes the song.
TEST_F(PlaylistTest, PauseStopAndResumeFollowTheStates) {
    addSongs(1);
    soundPlaySong(0);
    soundPause();
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsPaused(), 1);
    soundPause();
    EXPECT_EQ(soundIsPlaying(), 1);
    EXPECT_EQ(soundIsPaused(), 0);
    soundStop();
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsPaused(), 1);
    soundPause();
    EXPECT_EQ(soundIsPlaying(), 1);

    // Stop while paused: both stops and the next pause find nothing playing.
    soundPause();
    std::string log = logOf([&] {
        soundStop();
        soundPause();
    });
    EXPECT_EQ(countOccurrences(log, "Nothing playing. Sound is not paused."), 2) << log;
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsPaused(), 0);
}

// Only the flag changes; no mixer is opened for it.
TEST_F(PlaylistTest, MuteIsOnlyAFlag) {
    EXPECT_EQ(soundIsMute(), 0);
    soundMute(1);
    EXPECT_EQ(soundIsMute(), 1);
    soundMute(0);
    EXPECT_EQ(soundIsMute(), 0);
}

// Play time starts at 0 on a play and returns to 0 on a stop.
TEST_F(PlaylistTest, PlayTimeIsZeroAfterPlayAndStop) {
    addSongs(1);
    soundPlaySong(0);
    EXPECT_EQ(soundGetSongCurrentPlayTime(), 0.0f);
    soundStop();
    EXPECT_EQ(soundGetSongCurrentPlayTime(), 0.0f);
}

// The clock advances in milliseconds: 5000 gives 5.0 s of play time. The 10 s song is still
// current at 10.3 s but gives way to song 1 at 10.5 s, so the margin past its length lies between
// 0.3 and 0.5 s.
TEST_F(PlaylistTest, UpdateAdvancesPastTheSongLength) {
    FakeClock fakeClock(1000);
    timerStart(-1);
    addSongs(2);  // lengths 10 and 11 seconds
    soundPlaySong(0);
    fakeClock.advance(5000);
    timerUpdate();
    soundUpdate();
    EXPECT_NEAR(soundGetSongCurrentPlayTime(), 5.0f, 0.01f);
    EXPECT_EQ(soundGetCurrentSong(), 0);
    fakeClock.advance(5300);  // 10.3 s: within the margin
    timerUpdate();
    soundUpdate();
    EXPECT_EQ(soundGetCurrentSong(), 0);
    fakeClock.advance(200);  // 10.5 s
    timerUpdate();
    std::string log = logOf([&] { soundUpdate(); });
    EXPECT_EQ(soundGetCurrentSong(), 1);
    EXPECT_EQ(soundGetSongCurrentPlayTime(), 0.0f);
    EXPECT_NE(log.find("Playing: 01:"), std::string::npos) << log;
}

// a.ogg never exists, and its length 0 means it is never followed: it stays current, with play
// time 0, after 100 s.
TEST_F(PlaylistTest, UpdateLeavesSongsWithoutLengthAlone) {
    FakeClock fakeClock(0);
    timerStart(-1);
    soundAddSongToPlaylist((dir + "/a.ogg").c_str(), "", 0);
    soundAddSongToPlaylist((dir + "/b.ogg").c_str(), "B", 3);
    soundPlaySong(0);
    fakeClock.advance(100000);
    timerUpdate();
    soundUpdate();
    EXPECT_EQ(soundGetCurrentSong(), 0);
    EXPECT_EQ(soundGetSongCurrentPlayTime(), 0.0f);
}

// 100 s pass while paused, far beyond song 0's 10 s, yet no advance happens.
TEST_F(PlaylistTest, UpdateDoesNothingWhilePaused) {
    FakeClock fakeClock(0);
    timerStart(-1);
    addSongs(2);
    soundPlaySong(0);
    soundPause();
    fakeClock.advance(100000);
    timerUpdate();
    soundUpdate();
    EXPECT_EQ(soundGetCurrentSong(), 0);
}

// The start-up song has no length, so nothing follows it; a playlist the scripts load replaces the
// list but not the song, and the advance starts only when the scripts play the playlist.
TEST_F(PlaylistTest, UpdateFollowsOnlyAPlaylistTheScriptsPlay) {
    FakeClock fakeClock(0);
    timerStart(-1);
    touch(dir + "/startup.ogg");
    soundAddSongToPlaylist((dir + "/startup.ogg").c_str(), "", 0);
    soundPlaySong(0);
    fakeClock.advance(500);
    timerUpdate();
    touch(dir + "/song0.ogg");
    touch(dir + "/song1.ogg");
    load("File1=song0.ogg\nTitle1=A\nLength1=2\nFile2=song1.ogg\nTitle2=B\nLength2=3\n");
    ASSERT_EQ(soundGetPlaylistSize(), 2);
    std::string log = logOf([&] {
        for (int i = 0; i < 20; i++) {
            fakeClock.advance(1000);
            timerUpdate();
            soundUpdate();
        }
    });
    // The start-up song has length 0, so 20 s of updates start nothing, even after the new list is
    // loaded.
    EXPECT_EQ(countOccurrences(log, "Playing: "), 0) << log;
    EXPECT_EQ(soundGetCurrentSong(), 0);

    // Played by the scripts at demo time 20.5: song A runs 2 s (and the margin) from there.
    log = logOf([&] {
        soundNextTrack();
        soundPlaySong(0);
        // At 2.3 s the song is still within the margin past A's 2 s; at 2.5 s it has moved on to
        // B.
        fakeClock.advance(2300);
        timerUpdate();
        soundUpdate();
        EXPECT_EQ(soundGetCurrentSong(), 0);
        fakeClock.advance(200);
        timerUpdate();
        soundUpdate();
    });
    EXPECT_EQ(soundGetCurrentSong(), 1);
    EXPECT_NE(log.find("Playing: 01: filename:'" + dir + "/song1.ogg', title:'B', length:'3'"), std::string::npos)
        << log;

    // Clearing the list leaves the song sounding and nothing to follow.
    soundClearPlaylist();
    soundAddSongToPlaylist((dir + "/song0.ogg").c_str(), "A", 2);
    soundAddSongToPlaylist((dir + "/song1.ogg").c_str(), "B", 3);
    // 10 s is far past B's 3 s and the margin, yet the index stays at 1.
    fakeClock.advance(10000);
    timerUpdate();
    soundUpdate();
    EXPECT_EQ(soundGetCurrentSong(), 1);
}

// A song's play time is demo time since it started: a paused clock holds it, a seek moves it.
TEST_F(PlaylistTest, UpdateTimesSongsOnTheDemoClock) {
    FakeClock fakeClock(0);
    timerStart(-1);
    // The song starts at demo time 40. It runs 4 s, and then the 30 s spent with the clock paused
    // do not count, which gives 4.0.
    fakeClock.advance(40000);
    timerUpdate();
    addSongs(2);  // lengths 10 and 11 seconds
    soundPlaySong(0);
    fakeClock.advance(4000);
    timerUpdate();
    timerPause();
    fakeClock.advance(30000);
    timerUpdate();
    timerPause();
    soundUpdate();
    EXPECT_NEAR(soundGetSongCurrentPlayTime(), 4.0f, 0.01f);
    // timerSeek moves by an offset, so +3 gives 7.0 s of play. The -20 seek then takes demo time
    // to 27, before the song's start at 40, so the song starts over at 0 and gives way to song 1
    // after 10.5 s.
    timerSeek(3.0f);
    soundUpdate();
    EXPECT_NEAR(soundGetSongCurrentPlayTime(), 7.0f, 0.01f);
    // Back before the song's start: it starts over there.
    timerSeek(-20.0f);
    soundUpdate();
    EXPECT_NEAR(soundGetSongCurrentPlayTime(), 0.0f, 0.01f);
    fakeClock.advance(10500);
    timerUpdate();
    soundUpdate();
    EXPECT_EQ(soundGetCurrentSong(), 1);
}

// Huge, negative, NaN and infinite positions are all taken without ending playback.
TEST_F(PlaylistTest, SetPositionAcceptsAnyNumber) {
    addSongs(1);
    soundPlaySong(0);
    const float positions[] = {12.9f, -3.0f, 0.0f, 1e30f, -1e30f, NAN, INFINITY};
    for (float position : positions) {
        soundSetPosition(position);
    }
    soundSetPosition(1.0f);
    EXPECT_EQ(soundIsPlaying(), 1);
}

// soundLoadSong changes neither the current index, the playing flag nor the open state.
TEST_F(PlaylistTest, LoadSongDoesNothing) {
    addSongs(2);
    soundLoadSong(1);
    EXPECT_EQ(soundGetCurrentSong(), 0);
    EXPECT_EQ(soundIsPlaying(), 0);
    EXPECT_EQ(soundIsOpened(), 0);
}

}  // namespace

namespace {

// Registers each entry of soundScriptFunctions as a global script function, under its own name and
// with its own arity; the final pop removes the global object that was pushed.
class SoundScriptTest : public PlaylistTest {
  protected:
    duk_context *ctx = NULL;

    void SetUp() override {
        PlaylistTest::SetUp();
        ctx = duk_create_heap_default();
        ASSERT_NE(ctx, nullptr);
        duk_push_global_object(ctx);
        for (int i = 0; i < soundScriptFunctions.count; i++) {
            const JsFunction &function = soundScriptFunctions.functions[i];
            duk_push_c_function(ctx, function.function, function.arity);
            duk_put_prop_string(ctx, -2, function.name);
        }
        duk_pop(ctx);
    }

    void TearDown() override {
        duk_destroy_heap(ctx);
        PlaylistTest::TearDown();
    }

    // duk_peval_string leaves either the result or the error at the top of the stack. Either way
    // it is turned into the returned string and popped, so the stack stays balanced from call to
    // call.
    std::string eval(const std::string &code) {
        if (duk_peval_string(ctx, code.c_str()) != 0) {
            ADD_FAILURE() << code << ": " << duk_safe_to_string(ctx, -1);
        }
        std::string result = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        return result;
    }
};

// A length of 42.9 is cut to 42; a missing title and length give an empty name and 0.
TEST_F(SoundScriptTest, AddSongTakesOptionalTitleAndLength) {
    touch(dir + "/a.ogg");
    touch(dir + "/b.ogg");
    EXPECT_EQ(eval("soundAddSongToPlaylist('" + dir + "/a.ogg')"), "0");
    EXPECT_EQ(eval("soundAddSongToPlaylist('" + dir + "/b.ogg', 'Bee', 42.9)"), "1");
    EXPECT_EQ(eval("soundGetSongName(0) + '|' + soundGetSongLength(0)"), "|0");
    EXPECT_EQ(eval("soundGetSongName(1) + '|' + soundGetSongLength(1)"), "Bee|42");
    EXPECT_EQ(eval("soundGetSongFilename(1)"), dir + "/b.ogg");
    EXPECT_EQ(eval("soundGetPlaylistSize()"), "2");
    // A missing index reads as 0.
    EXPECT_EQ(eval("soundGetSongName(-1) + '|' + soundGetSongLength(5) + '|' + soundGetSongFilename()"),
              "|0|" + dir + "/a.ogg");
    EXPECT_EQ(eval("soundGetTrackNumber(7)"), "8");
}

// soundPlaySong(5) with three songs lands on 2. The final add with no arguments still adds one
// entry, which is why the size becomes 1 after the clear.
TEST_F(SoundScriptTest, PlaybackFunctionsReachTheEngine) {
    addSongs(3);
    EXPECT_EQ(eval("soundIsPlaying()"), "0");
    eval("soundPlaySong(5)");
    EXPECT_EQ(eval("soundGetCurrentSong()"), "2");
    EXPECT_EQ(eval("soundIsPlaying()"), "1");
    eval("soundNextTrack()");
    EXPECT_EQ(eval("soundGetCurrentSong()"), "0");
    eval("soundPreviousTrack()");
    EXPECT_EQ(eval("soundGetCurrentSong()"), "2");
    eval("soundPause()");
    EXPECT_EQ(eval("soundIsPlaying()"), "0");
    eval("soundPause(); soundStop()");
    EXPECT_EQ(soundIsPaused(), 1);
    eval("soundSetPosition(12.9); soundSetPosition(); soundLoadSong(1)");
    EXPECT_EQ(eval("soundGetSongCurrentPlayTime()"), "0");
    eval("soundMute(1)");
    EXPECT_EQ(eval("soundIsMute()"), "1");
    eval("soundClearPlaylist()");
    EXPECT_EQ(eval("soundGetPlaylistSize()"), "0");
    // Too few arguments read as undefined and play nothing harmful.
    eval("soundPlaySong(); soundAddSongToPlaylist()");
    EXPECT_EQ(eval("soundGetPlaylistSize()"), "1");
}

// With toString or valueOf that have effects, the order of conversion shows: first to last.
TEST_F(SoundScriptTest, ArgumentsAreConvertedFirstToLast) {
    touch(dir + "/a.ogg");
    // arg builds an object whose toString and valueOf both record its name, so order shows when
    // each argument was converted, even for soundLoadSong, which does nothing else.
    eval("var order = [];"
         "function arg(name, value) { return { toString: function() { order.push(name); return String(value); },"
         " valueOf: function() { order.push(name); return value; } }; }");
    eval("soundAddSongToPlaylist(arg('file', '" + dir + "/a.ogg'), arg('title', 'T'), arg('length', 3))");
    EXPECT_EQ(eval("order.join(',')"), "file,title,length");
    EXPECT_EQ(eval("soundGetSongName(0) + '|' + soundGetSongLength(0)"), "T|3");
    eval("order = []; soundLoadSong(arg('index', 1)); soundGetSongName(arg('name', 0));"
         " soundSetPosition(arg('seconds', 2)); soundMute(arg('flag', 0))");
    EXPECT_EQ(eval("order.join(',')"), "index,name,seconds,flag");
}

// The path goes through the script binding to the same loader that load uses.
TEST_F(SoundScriptTest, LoadPlaylistReadsTheFile) {
    touch(dir + "/intro.ogg");
    touch(dir + "/theme.ogg");
    std::string path = dir + "/list.pls";
    writeFile(path, EXAMPLE);
    eval("soundLoadPlaylist('" + path + "')");
    EXPECT_EQ(eval("soundGetPlaylistSize()"), "2");
    EXPECT_EQ(eval("soundGetSongName(1)"), "Main theme");
}

}  // namespace

namespace {

// The first load copies the bundled list's text into the temp folder, so only the title and length
// are checked there. The second load reads the real file with the source folder as working folder,
// and the play shows that the song it names loads as one music handle.
TEST_F(PlaylistTest, BundledPlaylistNamesTheBundledSoundtrack) {
    std::string list = std::string(VELMORA_SOURCE_DIR) + "/data/music/velmora.pls";
    std::string log = load(readWholeFile(list));
    ASSERT_EQ(soundGetPlaylistSize(), 1) << log;
    EXPECT_STREQ(soundGetSongName(0), "Velmora");
    EXPECT_EQ(soundGetSongLength(0), 48);
    // Our copy of the list sits in the temp folder; the real one next to the song, in the
    // bundled demo played from its folder.
    WorkingFolder bundled;
    ASSERT_TRUE(bundled.enter(VELMORA_SOURCE_DIR));
    soundLoadPlaylist(list.c_str());
    ASSERT_EQ(soundGetPlaylistSize(), 1);
    EXPECT_EQ(std::string(soundGetSongFilename(0)), std::string(VELMORA_SOURCE_DIR) + "/data/music/velmora.ogg");
    soundPlaySong(0);
    EXPECT_EQ(soundGetLoadedMusicCount(), 1) << "the bundled soundtrack did not load";
}

// setPlaylistMusic keeps at most 255 characters of the name, and NULL sets it back to the empty
// string.
TEST_F(PlaylistTest, StartupSongIsABoundedCopy) {
    EXPECT_STREQ(getPlaylistMusic(), "");
    setPlaylistMusic("data/music/song.ogg");
    EXPECT_STREQ(getPlaylistMusic(), "data/music/song.ogg");
    std::string longName(300, 'm');
    setPlaylistMusic(longName.c_str());
    EXPECT_EQ(std::string(getPlaylistMusic()), longName.substr(0, 255));
    setPlaylistMusic(NULL);
    EXPECT_STREQ(getPlaylistMusic(), "");
}

}  // namespace
