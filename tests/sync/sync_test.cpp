#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "sync/fakeEditor.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/main.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"

namespace {

unsigned int fakeTicks = 0;
unsigned int fakeTickSource() { return fakeTicks; }

class SyncTest : public ::testing::Test {
  protected:
    void SetUp() override {
        syncReset();
        setToolMode(0);
        setVerbose(0);
        soundReset();
        timerSetTickSource(fakeTickSource);
        timerReset();
        fakeTicks = 100000;
        timerStart(-1);
        timerUpdate();
        directory = makeTempDir();
    }
    void TearDown() override {
        syncReset();
        setVerbose(0);
        timerReset();
        timerSetTickSource(NULL);
        soundReset();
    }
    // Demo time in seconds since the start.
    void setTime(double seconds) {
        fakeTicks = 100000 + static_cast<unsigned int>(std::lround(seconds * 1000));
        timerUpdate();
    }
    std::string directory;
};

std::vector<SyncKey> keysOf(std::initializer_list<SyncKey> keys) { return std::vector<SyncKey>(keys); }

TEST_F(SyncTest, InterpolationTable) {
    const std::vector<SyncKey> twoKeys[4] = {
        keysOf({{10, 2.0f, SYNC_STEP}, {20, 6.0f, SYNC_LINEAR}}),
        keysOf({{10, 2.0f, SYNC_LINEAR}, {20, 6.0f, SYNC_STEP}}),
        keysOf({{10, 2.0f, SYNC_SMOOTH}, {20, 6.0f, SYNC_STEP}}),
        keysOf({{10, 2.0f, SYNC_RAMP}, {20, 6.0f, SYNC_STEP}}),
    };
    struct Case {
        const char *what;
        std::vector<SyncKey> keys;
        double row;
        float expected;
    } cases[] = {
        {"no keys", {}, 5.0, 0.0f},
        {"one key, before it", keysOf({{8, 3.5f, SYNC_LINEAR}}), 2.0, 3.5f},
        {"one key, on it", keysOf({{8, 3.5f, SYNC_LINEAR}}), 8.0, 3.5f},
        {"one key, after it", keysOf({{8, 3.5f, SYNC_LINEAR}}), 1e9, 3.5f},
        {"before the first key", twoKeys[1], 0.0, 2.0f},
        {"after the last key", twoKeys[1], 25.5, 6.0f},
        {"on the last key", twoKeys[1], 20.0, 6.0f},
        {"step holds its value", twoKeys[0], 19.99, 2.0f},
        {"step on its key", twoKeys[0], 10.0, 2.0f},
        {"linear a quarter", twoKeys[1], 12.5, 3.0f},
        {"linear halfway between rows", twoKeys[1], 15.5, 4.2f},
        {"smooth a quarter", twoKeys[2], 12.5, 2.0f + 4.0f * (3 * 0.0625f - 2 * 0.015625f)},
        {"smooth halfway", twoKeys[2], 15.0, 4.0f},
        {"ramp a quarter", twoKeys[3], 12.5, 2.0f + 4.0f * 0.0625f},
        {"ramp three quarters", twoKeys[3], 17.5, 2.0f + 4.0f * 0.5625f},
        {"the type of the key before counts", keysOf({{0, 0.0f, SYNC_LINEAR}, {10, 10.0f, SYNC_STEP},
                                                      {20, 0.0f, SYNC_LINEAR}}), 15.0, 10.0f},
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(syncInterpolate(c.keys, c.row), c.expected, 1e-5) << c.what;
    }
}

// A long track is searched, not walked: every key of 10,000 is found where it is.
TEST_F(SyncTest, LongTrackFindsEveryKey) {
    std::vector<SyncKey> keys;
    for (uint32_t i = 0; i < 10000; i++) {
        keys.push_back(SyncKey{i * 3, static_cast<float>(i), SYNC_STEP});
    }
    for (uint32_t i = 0; i < 10000; i += 7) {
        ASSERT_EQ(syncInterpolate(keys, i * 3 + 2.5), static_cast<float>(i)) << i;
    }
}

TEST_F(SyncTest, ValueFollowsTheClockAndTheTempo) {
    SyncTrack *track = syncGetTrack("camera:roll");
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(syncSetKey(track, 0, 0.0f, SYNC_LINEAR));
    ASSERT_TRUE(syncSetKey(track, 160, 100.0f, SYNC_LINEAR));
    // 120 beats a minute at 8 rows a beat: 16 rows a second.
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 16.0);
    setTime(2.5);
    EXPECT_NEAR(syncGetValue("camera:roll"), 25.0f, 1e-3);
    EXPECT_TRUE(syncSetBpm(60, 4));
    EXPECT_NEAR(syncGetRow(), 10.0, 1e-3);
    EXPECT_NEAR(syncGetValue("camera:roll"), 6.25f, 1e-3);
    EXPECT_EQ(syncGetTrack("camera:roll"), track);
    EXPECT_EQ(syncGetTrackCount(), 1);
}

TEST_F(SyncTest, KeysAreReplacedAndDeletedByRow) {
    SyncTrack *track = syncGetTrack("a");
    syncSetKey(track, 5, 1.0f, SYNC_STEP);
    syncSetKey(track, 1, 2.0f, SYNC_STEP);
    syncSetKey(track, 5, 3.0f, SYNC_RAMP);
    ASSERT_EQ(track->keys.size(), 2u);
    EXPECT_EQ(track->keys[0].row, 1u);
    EXPECT_EQ(track->keys[1].value, 3.0f);
    EXPECT_EQ(track->keys[1].interpolation, SYNC_RAMP);
    EXPECT_EQ(syncDeleteKey(track, 4), 0);
    EXPECT_EQ(syncDeleteKey(track, 1), 1);
    ASSERT_EQ(track->keys.size(), 1u);
    setVerbose(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(syncSetKey(track, 9, std::numeric_limits<float>::quiet_NaN(), SYNC_STEP), 0);
    EXPECT_EQ(syncSetKey(track, 9, 1.0f, 4), 0);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(output, "WARNING: Sync key refused on track 'a' row 9"), 2) << output;
    EXPECT_EQ(track->keys.size(), 1u);
}

class SyncScriptTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        memoryInit();
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        jsDeinit();
        memoryDeinit();
        SyncTest::TearDown();
    }
};

TEST_F(SyncScriptTest, ScriptFunctions) {
    SyncTrack *track = syncGetTrack("fx:flash");
    syncSetKey(track, 0, 1.0f, SYNC_LINEAR);
    syncSetKey(track, 32, 3.0f, SYNC_STEP);
    setTime(1.0);
    EXPECT_EQ(scriptValue("syncGetValue('fx:flash')"), "2");
    EXPECT_EQ(scriptValue("syncGetValue('never:used')"), "0");
    EXPECT_EQ(syncGetTrackCount(), 2);
    // Rows per beat left out are 8.
    EXPECT_EQ(scriptValue("syncSetBpm(240); syncGetValue('fx:flash')"), "3");
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 32.0);
    EXPECT_EQ(scriptValue("syncSetBpm(60, 16); syncGetValue('fx:flash')"), "2");
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 16.0);
}

TEST_F(SyncScriptTest, WrongArgumentsAreRefusedWithAReason) {
    setVerbose(1);
    struct Case {
        const char *script;
        const char *expected;
        std::string logLine;
    } cases[] = {
        {"syncSetBpm(0, 8); syncGetRowRate", "",
         "WARNING: syncSetBpm(0, 8) refused: the bpm must be above 0 and the rows per beat at least 1"},
        {"syncSetBpm('fast')", "undefined", "WARNING: syncSetBpm(nan, 8) refused"},
        {"syncSetBpm(120, 0)", "undefined", "WARNING: syncSetBpm(120, 0) refused"},
        {"syncGetValue('')", "0", "WARNING: Sync track name '' refused: a name has 1 to 80 characters"},
        {"syncGetValue(new Array(200).join('n'))", "0",
         "WARNING: Sync track name '" + std::string(80, 'n') + "...' refused"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        std::string value = scriptValue(c.script);
        std::string output = testing::internal::GetCapturedStdout();
        if (c.expected[0] != '\0') {
            EXPECT_EQ(value, c.expected) << c.script;
        }
        EXPECT_NE(output.find(c.logLine), std::string::npos) << c.script << "\n" << output;
    }
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 16.0);
    EXPECT_EQ(syncGetTrackCount(), 0);
    // A refused name asked for every frame is logged once.
    testing::internal::CaptureStdout();
    scriptValue("for (var i = 0; i < 5; i++) syncGetValue('');");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(SyncTest, FileNamesEncodeEveryUnsafeByte) {
    struct Case {
        const char *name;
        const char *fileName;
    } cases[] = {
        {"camera:roll", "camera%3Aroll.track"},
        {"plain_Name-1.x", "plain_Name-1.x.track"},
        {"a/../b", "a%2F..%2Fb.track"},
        {"100%", "100%25.track"},
        {"space and\\back", "space%20and%5Cback.track"},
        {"\xc3\xa9t\xc3\xa9", "%C3%A9t%C3%A9.track"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(syncEncodeFileName(c.name), c.fileName);
        std::string name;
        ASSERT_TRUE(syncDecodeFileName(c.fileName, &name)) << c.fileName;
        EXPECT_EQ(name, c.name);
    }
    for (const char *notATrack : {"camera.txt", ".track", "a%3a.track", "a%3.track", "a%.track", "a%ZZb.track",
                                  "a:b.track", "a%3Ab.TRACK"}) {
        std::string name;
        EXPECT_FALSE(syncDecodeFileName(notATrack, &name)) << notATrack;
    }
}

TEST_F(SyncTest, FileRoundTrip) {
    SyncTrack *track = syncGetTrack("group:track one");
    syncSetKey(track, 0, 0.1f, SYNC_STEP);
    syncSetKey(track, 7, -3.5e-7f, SYNC_LINEAR);
    syncSetKey(track, 64, 123456.789f, SYNC_SMOOTH);
    syncSetKey(track, 10, 10.0f, SYNC_LINEAR);
    syncSetKey(track, 4294967295u, -1e30f, SYNC_RAMP);
    std::string folder = directory + "/data/sync";
    ASSERT_TRUE(syncWriteTrackFile(folder, *track));
    std::string text = readWholeFile(folder + "/group%3Atrack%20one.track");
    EXPECT_EQ(text,
              "# velmora sync track group:track one\n"
              "# row value interpolation\n"
              "0 0.1 step\n"
              "7 -3.5e-07 linear\n"
              "10 10 linear\n"
              "64 123456.79 smooth\n"
              "4294967295 -1e+30 ramp\n");
    std::vector<SyncKey> keys;
    ASSERT_TRUE(syncReadTrackFile(folder + "/group%3Atrack%20one.track", &keys));
    ASSERT_EQ(keys.size(), track->keys.size());
    for (size_t i = 0; i < keys.size(); i++) {
        EXPECT_EQ(keys[i].row, track->keys[i].row);
        EXPECT_EQ(keys[i].value, track->keys[i].value);
        EXPECT_EQ(keys[i].interpolation, track->keys[i].interpolation);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()), 0);

    // Any byte may be in a name, a line break too.
    SyncTrack *odd = syncGetTrack("two\nlines");
    syncSetKey(odd, 1, 2.0f, SYNC_STEP);
    ASSERT_TRUE(syncWriteTrackFile(folder, *odd));
    EXPECT_EQ(readWholeFile(folder + "/two%0Alines.track"),
              "# velmora sync track two?lines\n# row value interpolation\n1 2 step\n");
    ASSERT_TRUE(syncReadTrackFile(folder + "/two%0Alines.track", &keys));
    EXPECT_EQ(keys.size(), 1u);
    remove((folder + "/two%0Alines.track").c_str());

    // A second run: the folder makes the tracks again.
    syncReset();
    EXPECT_EQ(syncLoadFolder(folder), 1);
    ASSERT_EQ(syncGetTrackCount(), 1);
    EXPECT_EQ(syncGetTrackAt(0)->name, "group:track one");
    EXPECT_EQ(syncGetTrackAt(0)->keys.size(), 5u);
}

TEST_F(SyncTest, HandWrittenFilesAreReadLeniently) {
    std::string path = directory + "/hand.track";
    writeFile(path, "# comment\r\n\r\n  64 2 linear  \r\n\t0\t-1.5\tstep\n   # indented comment\n32 1e1 ramp");
    std::vector<SyncKey> keys;
    ASSERT_TRUE(syncReadTrackFile(path, &keys));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].row, 0u);
    EXPECT_EQ(keys[0].value, -1.5f);
    EXPECT_EQ(keys[1].row, 32u);
    EXPECT_EQ(keys[1].value, 10.0f);
    EXPECT_EQ(keys[1].interpolation, SYNC_RAMP);
    EXPECT_EQ(keys[2].row, 64u);
}

TEST_F(SyncTest, FileThatDoesNotParseIsRefusedNamingTheLine) {
    struct Case {
        std::string text;
        int line;
        const char *reason;
    } cases[] = {
        {"0 1 step\n1 2 cubic\n", 2, "expected step, linear, smooth or ramp as the interpolation"},
        {"# a\n0 1\n", 2, "expected step, linear, smooth or ramp as the interpolation"},
        {"-1 1 step\n", 1, "expected a key: row value interpolation"},
        {"4294967296 1 step\n", 1, "the row is beyond 4294967295"},
        {"0 nan step\n", 1, "the value is not a finite number"},
        {"0 1e39 step\n", 1, "the value is not a finite number"},
        {"0 1 step\n\n0 2 linear\n", 3, "a second key on the same row"},
        {"0 1 step extra\n", 1, "unexpected text after the interpolation"},
        {"0 1x step\n", 1, "expected a number as the value"},
        {"<<<<<<< HEAD\n0 1 step\n", 1, "expected a key: row value interpolation"},
        {std::string("0 1 step\0garbage\n", 17), 1, "a zero byte in the line"},
    };
    setVerbose(1);
    for (const Case &c : cases) {
        std::string path = directory + "/broken.track";
        writeFile(path, c.text);
        std::vector<SyncKey> keys = keysOf({{1, 1.0f, SYNC_STEP}});
        testing::internal::CaptureStdout();
        EXPECT_FALSE(syncReadTrackFile(path, &keys)) << c.text;
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(keys.empty()) << c.text;
        std::string line = "ERROR: Sync track file '" + path + "' line " + std::to_string(c.line) + " refused: " +
                           c.reason + "; the track has no keys\n";
        EXPECT_NE(output.find(line), std::string::npos) << c.text << "\n" << output;
    }
}

TEST_F(SyncTest, FolderMakesATrackPerFileAndLeavesOtherFilesAlone) {
    std::string folder = directory + "/sync";
    writeFile(folder + "/b.track", "0 2 step\n");
    writeFile(folder + "/a%3Ab.track", "0 1 step\n");
    writeFile(folder + "/broken.track", "zero one step\n");
    writeFile(folder + "/notes.txt", "not a track\n");
    writeFile(folder + "/bad%zz.track", "0 1 step\n");
    setVerbose(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(syncLoadFolder(folder), 3);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("WARNING: Sync folder '" + folder + "': 'bad%zz.track' is not a track file name and is left alone"),
              std::string::npos) << output;
    EXPECT_NE(output.find("ERROR: Sync track file '" + folder + "/broken.track' line 1 refused"), std::string::npos);
    // In file name order, the same on every run.
    ASSERT_EQ(syncGetTrackCount(), 3);
    EXPECT_EQ(syncGetTrackAt(0)->name, "a:b");
    EXPECT_EQ(syncGetTrackAt(1)->name, "b");
    EXPECT_EQ(syncGetTrackAt(2)->name, "broken");
    EXPECT_TRUE(syncGetTrackAt(2)->keys.empty());
    EXPECT_EQ(syncGetValue("b"), 2.0f);
    EXPECT_EQ(syncLoadFolder(directory + "/missing"), 0);
}

TEST_F(SyncTest, SaveWritesEveryTrackAndKeepsTheOldFileWhenItCannot) {
    syncSetKey(syncGetTrack("one"), 3, 1.0f, SYNC_LINEAR);
    syncGetTrack("empty");
    std::string folder = directory + "/deep/data/sync";
    EXPECT_EQ(syncSaveFolder(folder), 2);
    EXPECT_EQ(readWholeFile(folder + "/empty.track"), "# velmora sync track empty\n# row value interpolation\n");
    EXPECT_NE(readWholeFile(folder + "/one.track").find("3 1 linear\n"), std::string::npos);

    // A folder that cannot be written: the old file stays whole and the log says why.
    if (geteuid() != 0) {
        chmod(folder.c_str(), 0555);
        syncSetKey(syncGetTrack("one"), 4, 2.0f, SYNC_STEP);
        setVerbose(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(syncSaveFolder(folder), 0);
        std::string output = testing::internal::GetCapturedStdout();
        chmod(folder.c_str(), 0755);
        EXPECT_NE(output.find("ERROR: Sync track 'one' cannot be saved to '" + folder + "/one.track': Permission denied"),
                  std::string::npos) << output;
        EXPECT_EQ(readWholeFile(folder + "/one.track"), "# velmora sync track one\n# row value interpolation\n3 1 linear\n");
    }
}

// In tool mode a track file saved by hand shows at the next frame, as a saved effect does.
TEST_F(SyncTest, ToolModeReadsASavedTrackFileAgain) {
    std::string folder = directory + "/sync";
    writeFile(folder + "/a.track", "0 1 step\n");
    ASSERT_EQ(syncLoadFolder(folder), 1);
    // A track whose file does not exist yet.
    syncGetTrack("later");
    // Tool mode tries an editor: one that is not there.
    FakeEditor closed;
    closed.stopListening();
    ASSERT_TRUE(syncSetEditorAddress(closed.address().c_str()));
    setToolMode(1);
    // As the main loop does: the kernel's reports, then the sync pass.
    auto frame = []() {
        fileWatchPoll();
        syncPoll();
    };
    frame();
    EXPECT_EQ(syncGetValue("a"), 1.0f);

    testing::internal::CaptureStdout();
    writeFile(folder + "/a.track", "0 2 step\n");
    ASSERT_TRUE(makeFileNewer(folder + "/a.track", 2));
    writeFile(folder + "/later.track", "0 3 linear\n");
    frame();
    float a = syncGetValue("a");
    float later = syncGetValue("later");
    writeFile(folder + "/a.track", "0 two step\n");
    bool newer = makeFileNewer(folder + "/a.track", 4);
    frame();
    frame();
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(a, 2.0f);
    EXPECT_EQ(later, 3.0f);
    EXPECT_TRUE(newer);
    EXPECT_EQ(syncGetValue("a"), 0.0f);
    EXPECT_EQ(countOccurrences(output, "Sync track file '" + folder + "/a.track' changed; reading it again"), 2) << output;
    EXPECT_NE(output.find("ERROR: Sync track file '" + folder + "/a.track' line 1 refused: expected a number as the value"),
              std::string::npos) << output;

    // Saving into the folder is no change to read again.
    syncSetKey(syncGetTrack("a"), 5, 1.0f, SYNC_STEP);
    testing::internal::CaptureStdout();
    int saved = syncSaveFolder(folder);
    frame();
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(output.find("changed; reading it again"), std::string::npos) << output;
    setToolMode(0);
}

TEST_F(SyncTest, EditorAddress) {
    struct Case {
        const char *text;
        int accepted;
    } cases[] = {
        {"127.0.0.1:1338", 1}, {"localhost:1", 1}, {"editor.local:65535", 1}, {"::1:1338", 1},
        {"localhost", 0},      {":1338", 0},        {"localhost:", 0},         {"localhost:0", 0},
        {"localhost:65536", 0}, {"localhost:12a", 0}, {"localhost:-5", 0},     {"localhost:0001338", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(syncSetEditorAddress(c.text), c.accepted) << c.text;
    }
    EXPECT_EQ(syncSetEditorAddress(NULL), 0);
}

TEST_F(SyncTest, EditorSwitchOnTheCommandLine) {
    resetStartupSettings();
    std::vector<std::string> words = {"velmora", "--syncEditor", "localhost:99999"};
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(&word[0]);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(handleCommandLineArguments(3, argv.data()), COMMAND_LINE_UNKNOWN);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "ERROR: Sync editor address 'localhost:99999' is not HOST:PORT with a port from 1 to 65535\n" +
                          expectedHelp());
    words[2] = "127.0.0.1:4000";
    argv = {&words[0][0], &words[1][0], &words[2][0]};
    EXPECT_EQ(handleCommandLineArguments(3, argv.data()), COMMAND_LINE_OK);
    testing::internal::CaptureStdout();
    EXPECT_EQ(handleCommandLineArguments(2, argv.data()), COMMAND_LINE_UNKNOWN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedUsage("--syncEditor"));
}

// The editor connection, in this process: the demo's frame is one syncPoll.
class SyncEditorTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        ASSERT_GT(editor.port(), 0);
        ASSERT_TRUE(syncSetEditorAddress(editor.address().c_str()));
        // SAVE_TRACKS writes below the working directory.
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        ASSERT_EQ(mkdir((directory + "/data").c_str(), 0755), 0);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        setVerbose(1);
    }
    void TearDown() override {
        setVerbose(0);
        ASSERT_EQ(chdir(previousDirectory), 0);
        SyncTest::TearDown();
    }
    // Connects and greets; the demo asks for its tracks.
    void connect(size_t tracks, const std::string &answer = "hello, demo!") {
        editor.trackNames.clear();
        ASSERT_TRUE(editor.accept(5, syncPoll));
        ASSERT_EQ(editor.takeGreeting(5, syncPoll), "hello, synctracker!");
        ASSERT_TRUE(editor.send(answer));
        if (tracks > 0) {
            ASSERT_TRUE(editor.waitForTracks(tracks, 5, syncPoll));
        }
    }
    // Sends bytes and lets the demo run frames until it has read them.
    void deliver(const std::string &bytes) {
        ASSERT_TRUE(editor.send(bytes));
        for (int i = 0; i < 50; i++) {
            syncPoll();
            usleep(1000);
        }
    }
    FakeEditor editor;
    char previousDirectory[4096];
};

TEST_F(SyncEditorTest, Session) {
    syncGetTrack("cam:roll");
    syncGetTrack("flash");
    testing::internal::CaptureStdout();
    connect(2);
    EXPECT_TRUE(syncIsConnected());
    // A track first used after the greeting is asked for at once.
    syncGetTrack("late");
    ASSERT_TRUE(editor.waitForTracks(3, 5, syncPoll));
    EXPECT_EQ(editor.trackNames, (std::vector<std::string>{"cam:roll", "flash", "late"}));

    deliver(setKeyMessage(0, 0, 1.0f, SYNC_LINEAR) + setKeyMessage(0, 32, 5.0f, SYNC_STEP) +
            setKeyMessage(2, 16, -2.0f, SYNC_STEP));
    setTime(1.0);
    EXPECT_FLOAT_EQ(syncGetValue("cam:roll"), 3.0f);
    EXPECT_FLOAT_EQ(syncGetValue("late"), -2.0f);
    deliver(deleteKeyMessage(0, 32));
    EXPECT_FLOAT_EQ(syncGetValue("cam:roll"), 1.0f);

    deliver(pauseMessage(true));
    EXPECT_TRUE(timerIsPaused());
    deliver(setRowMessage(3) + setRowMessage(40) + setRowMessage(80));
    EXPECT_NEAR(timerGetTime(), 5.0f, 1e-3);
    deliver(pauseMessage(true));
    EXPECT_TRUE(timerIsPaused());
    deliver(pauseMessage(false));
    EXPECT_FALSE(timerIsPaused());

    // While playing, each new row is reported once: 6.01 s is row 96.16, then 96.48, 96.8, 97.12.
    editor.receive(1, 0.05);
    ASSERT_TRUE(editor.parseMessages());
    editor.rows.clear();
    for (unsigned int step : {1010u, 20u, 20u, 20u}) {
        fakeTicks += step;
        timerUpdate();
        syncPoll();
    }
    editor.receive(10, 0.2);
    ASSERT_TRUE(editor.parseMessages());
    EXPECT_EQ(editor.rows, (std::vector<uint32_t>{96, 97}));

    deliver(saveTracksMessage());
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("INFO: Sync editor connected at " + editor.address() + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Sync tracks saved: 3 of 3 in 'data/sync'"), std::string::npos) << output;
    EXPECT_EQ(readWholeFile("data/sync/cam%3Aroll.track"),
              "# velmora sync track cam:roll\n# row value interpolation\n0 1 linear\n");
    EXPECT_EQ(readWholeFile("data/sync/late.track"), "# velmora sync track late\n# row value interpolation\n16 -2 step\n");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

// "localhost" may name IPv6 first; an editor listening on IPv4 is still found at once.
TEST_F(SyncEditorTest, HostByName) {
    ASSERT_TRUE(syncSetEditorAddress(("localhost:" + std::to_string(editor.port())).c_str()));
    syncGetTrack("a");
    testing::internal::CaptureStdout();
    connect(1);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(syncIsConnected());
    EXPECT_NE(output.find("INFO: Sync editor connected at localhost:" + std::to_string(editor.port())), std::string::npos)
        << output;
}

// Going to the end would end the demo, and the author's session with it.
TEST_F(SyncEditorTest, RowPastTheEndStopsShortOfIt) {
    setPlaylistLength("0:10");
    timerReset();
    timerStart(getPlaylistLength());
    timerUpdate();
    testing::internal::CaptureStdout();
    connect(0);
    deliver(setRowMessage(1000));
    std::string output = testing::internal::GetCapturedStdout();
    setPlaylistLength("0:00");
    EXPECT_NE(output.find("Sync editor row 1000 lies past the demo's end; going to row 159"), std::string::npos)
        << output;
    EXPECT_NEAR(timerGetTime(), 159 / 16.0f, 2e-3);
    EXPECT_FALSE(timerIsEnd());
}

TEST_F(SyncEditorTest, LostConnectionIsLoggedOnceAndTheKeysStay) {
    syncGetTrack("a");
    testing::internal::CaptureStdout();
    connect(1);
    deliver(setKeyMessage(0, 0, 7.0f, SYNC_STEP));
    editor.closeDemo();
    editor.stopListening();
    for (int i = 0; i < 100; i++) {
        syncPoll();
        usleep(1000);
    }
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(syncIsConnected());
    EXPECT_EQ(countOccurrences(output, "Sync editor connection lost"), 1) << output;
    EXPECT_NE(output.find("WARNING: Sync editor connection lost (closed by the editor); playing on with the keys at hand"),
              std::string::npos) << output;
    EXPECT_EQ(syncGetValue("a"), 7.0f);
}

TEST_F(SyncEditorTest, NoEditorIsTriedAgainQuietly) {
    editor.stopListening();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 300; i++) {
        syncPoll();
        usleep(1000);
    }
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_EQ(countOccurrences(output, "INFO: No sync editor answers at " + editor.address() +
                                           "; trying again every 2 seconds\n"), 1) << output;
    EXPECT_FALSE(syncIsConnected());
}

// What an editor sends that the demo cannot trust: refused with a reason, nothing else changes,
// and where the stream can still be read the next command still works.
TEST_F(SyncEditorTest, HostileInputTable) {
    struct Case {
        const char *what;
        std::string greeting;
        std::string bytes;
        bool closeAfter;
        std::string logLine;
        bool staysConnected;
        float value = 5.0f;  // of the key at row 0 afterwards: 5 before, 6 when a later key came through
    } cases[] = {
        {"unknown command", "hello, demo!", std::string(1, '\x09') + "rest",
         false, "WARNING: Sync editor sent the unknown command 9; dropping the connection", false},
        {"the demo's own command", "hello, demo!", std::string(1, '\x02') + bigEndian32(0xffffffffu), false,
         "WARNING: Sync editor sent the unknown command 2; dropping the connection", false},
        {"key on a track never asked for", "hello, demo!", setKeyMessage(1, 3, 1.0f, SYNC_STEP), false,
         "WARNING: Sync editor sent a key for track 1, but knows only 1 tracks; ignored", true},
        {"huge track index", "hello, demo!", setKeyMessage(0xffffffffu, 3, 1.0f, SYNC_STEP), false,
         "WARNING: Sync editor sent a key for track 4294967295, but knows only 1 tracks; ignored", true},
        {"deletion on a track never asked for", "hello, demo!", deleteKeyMessage(7, 3), false,
         "WARNING: Sync editor sent a key deletion for track 7, but knows only 1 tracks; ignored", true},
        {"interpolation out of range", "hello, demo!", setKeyMessage(0, 3, 1.0f, 4), false,
         "WARNING: Sync editor sent interpolation type 4 for track 'a' row 3; ignored", true},
        {"value not a number", "hello, demo!", setKeyMessage(0, 3, std::numeric_limits<float>::infinity(), 1), false,
         "WARNING: Sync key refused on track 'a' row 3: value inf, interpolation 1", true},
        {"truncated message", "hello, demo!", setKeyMessage(0, 3, 1.0f, SYNC_STEP).substr(0, 6), true,
         "WARNING: Sync editor message truncated: command 0 has 6 of its 14 bytes; ignored", false},
        {"truncated row", "hello, demo!", setRowMessage(3).substr(0, 2), true,
         "WARNING: Sync editor message truncated: command 3 has 2 of its 5 bytes; ignored", false},
        {"wrong greeting", "hello, dem0!", "", false,
         "WARNING: Sync editor at 127.0.0.1:" + std::to_string(editor.port()) +
             " answered with a wrong greeting; dropping the connection", false},
        {"short greeting", "hello", "", true, "WARNING: Sync editor connection lost (closed by the editor)", false},
        {"whole commands just before the end", "hello, demo!", setKeyMessage(0, 0, 6.0f, SYNC_STEP), true,
         "WARNING: Sync editor connection lost (closed by the editor); playing on with the keys at hand", false, 6.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        syncReset();
        ASSERT_TRUE(syncSetEditorAddress(editor.address().c_str()));
        SyncTrack *track = syncGetTrack("a");
        syncSetKey(track, 0, 5.0f, SYNC_STEP);
        testing::internal::CaptureStdout();
        connect(c.greeting == "hello, demo!" ? 1 : 0, c.greeting);
        ASSERT_TRUE(editor.send(c.bytes));
        if (c.closeAfter) {
            editor.closeDemo();
        }
        for (int i = 0; i < 100; i++) {
            syncPoll();
            usleep(1000);
        }
        // Commands after a refused one still arrive where the stream can be trusted.
        if (c.staysConnected) {
            deliver(setKeyMessage(0, 0, 6.0f, SYNC_STEP));
        }
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find(c.logLine), std::string::npos) << output;
        EXPECT_EQ(syncIsConnected(), c.staysConnected);
        track = syncGetTrack("a");
        ASSERT_EQ(track->keys.size(), 1u);
        EXPECT_EQ(track->keys[0].value, c.staysConnected ? 6.0f : c.value);
        EXPECT_EQ(output.find("truncated") != std::string::npos, c.logLine.find("truncated") != std::string::npos)
            << output;
        editor.closeDemo();
    }
}

}  // namespace
