/*
 * Tests the demo's side of the sync editor link in one process: the address check, the
 * --syncEditor switch, and live sessions against FakeEditor, where each syncPoll call stands for
 * one frame of the demo. The fixture points the sync module at the fake editor's loopback port,
 * enters the temporary folder so SAVE_TRACKS writes under data/sync, and turns verbose logging on
 * for the INFO lines; TearDown undoes these in reverse order. A session test alternates editor
 * sends with polling loops so the demo has read the bytes before the test checks tracks, the timer
 * or the log that logOf captured.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "sync/fakeEditor.h"
#include "sync/syncTest.h"
#include "system/commandLine.h"
#include "system/debug/debugOpenGl.h"
#include "system/sync/sync.h"
#include "system/sync/syncEditor.h"
#include "system/timer/timer.h"

namespace {

class SyncEditorAddressTest : public SyncTest {};

TEST_F(SyncEditorAddressTest, EditorAddress) {
    // accepted is the expected return of syncSetEditorAddress: a non-empty host and a port from 1
    // to 65535 in plain digits, with no sign, letters or leading zeros; "::1:1338" shows that the
    // host may itself hold colons.
    struct Case {
        const char *text;
        int accepted;
    } cases[] = {
        {"127.0.0.1:1338", 1},  {"localhost:1", 1},   {"editor.local:65535", 1}, {"::1:1338", 1},
        {"localhost", 0},       {":1338", 0},         {"localhost:", 0},         {"localhost:0", 0},
        {"localhost:65536", 0}, {"localhost:12a", 0}, {"localhost:-5", 0},       {"localhost:0001338", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(syncSetEditorAddress(c.text), c.accepted) << c.text;
    }
    // A null address is refused with 0, like any malformed text.
    EXPECT_EQ(syncSetEditorAddress(NULL), 0);
}

TEST_F(SyncEditorAddressTest, EditorSwitchOnTheCommandLine) {
    // Starts from the default startup settings, so a switch parsed by an earlier test cannot
    // change the result here.
    resetStartupSettings();
    std::vector<std::string> words = {"velmora", "--syncEditor", "localhost:99999"};
    std::vector<char *> argv;
    for (std::string &word : words) {
        // &word[0] gives the writable char pointer that argv needs; the pointers stay valid only
        // while words keeps those strings unchanged.
        argv.push_back(&word[0]);
    }
    testing::internal::CaptureStdout();
    // Port 99999 is out of range, so the whole command line is refused: the printed output is the
    // address error followed by the full help.
    EXPECT_EQ(handleCommandLineArguments(3, argv.data()), COMMAND_LINE_UNKNOWN);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output,
              "ERROR: Sync editor address 'localhost:99999' is not HOST:PORT with a port from 1 to 65535\n" +
                  expectedHelp());
    words[2] = "127.0.0.1:4000";
    // argv is rebuilt because assigning words[2] may reallocate that string, which would leave the
    // old pointer dangling.
    argv = {&words[0][0], &words[1][0], &words[2][0]};
    EXPECT_EQ(handleCommandLineArguments(3, argv.data()), COMMAND_LINE_OK);
    testing::internal::CaptureStdout();
    // With argc 2 the switch has no value after it, so the program prints the usage text that
    // names it.
    EXPECT_EQ(handleCommandLineArguments(2, argv.data()), COMMAND_LINE_UNKNOWN);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expectedUsage("--syncEditor"));
}

// The editor connection, in this process: the demo's frame is one syncPoll.
class SyncEditorTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        // port() stays 0 when the socket, bind, listen or getsockname step failed.
        ASSERT_GT(editor.port(), 0);
        ASSERT_TRUE(syncSetEditorAddress(editor.address().c_str()));
        // SAVE_TRACKS writes below the working directory.
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        // Only data is created here; the sync folder below it must be made by the save.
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
        // syncPoll is the pump, so the demo keeps making its connection attempts while the editor
        // waits, for at most 5 seconds.
        ASSERT_TRUE(editor.accept(5, syncPoll));
        ASSERT_EQ(editor.takeGreeting(5, syncPoll), "hello, synctracker!");
        ASSERT_TRUE(editor.send(answer));
        if (tracks > 0) {
            // Zero skips the wait, for demos with no tracks or ones that were given a wrong
            // greeting and will ask for nothing.
            ASSERT_TRUE(editor.waitForTracks(tracks, 5, syncPoll));
        }
    }
    // Sends bytes and lets the demo run frames until it has read them.
    void deliver(const std::string &bytes) {
        ASSERT_TRUE(editor.send(bytes));
        // 50 polls about 1 ms apart give the demo several chances to read and apply what was sent
        // before the caller checks.
        for (int i = 0; i < 50; i++) {
            syncPoll();
            usleep(1000);
        }
    }
    FakeEditor editor;
    char previousDirectory[4096];
};

TEST_F(SyncEditorTest, Session) {
    // Tracks made before connecting are asked for in creation order, which makes cam:roll index 0
    // and flash index 1 in the key messages.
    syncGetTrack("cam:roll");
    syncGetTrack("flash");
    std::string output = logOf([&] {
        connect(2);
        EXPECT_TRUE(syncIsConnected());
        // A track first used after the greeting is asked for at once.
        syncGetTrack("late");
        ASSERT_TRUE(editor.waitForTracks(3, 5, syncPoll));
        EXPECT_EQ(editor.trackNames, (std::vector<std::string>{"cam:roll", "flash", "late"}));

        // Track 0 gets a linear key of 1 at row 0 and a step key of 5 at row 32; track 2 (late)
        // gets a step key of -2 at row 16.
        deliver(setKeyMessage(0, 0, 1.0f, SYNC_LINEAR) + setKeyMessage(0, 32, 5.0f, SYNC_STEP) +
                setKeyMessage(2, 16, -2.0f, SYNC_STEP));
        setTime(1.0);
        // At 1 s the demo is at row 16, halfway between rows 0 and 32: 1 + (5 - 1) * 16 / 32 = 3.
        EXPECT_FLOAT_EQ(syncGetValue("cam:roll"), 3.0f);
        EXPECT_FLOAT_EQ(syncGetValue("late"), -2.0f);
        deliver(deleteKeyMessage(0, 32));
        // With row 32 deleted, the linear key at row 0 is the last key, so its value 1 holds.
        EXPECT_FLOAT_EQ(syncGetValue("cam:roll"), 1.0f);

        deliver(pauseMessage(true));
        EXPECT_TRUE(timerIsPaused());
        // Only the last row counts: row 80 at 16 rows a second is 5 s.
        deliver(setRowMessage(3) + setRowMessage(40) + setRowMessage(80));
        EXPECT_NEAR(timerGetTime(), 5.0f, 1e-3);
        // A second pause request keeps the timer paused rather than toggling it.
        deliver(pauseMessage(true));
        EXPECT_TRUE(timerIsPaused());
        deliver(pauseMessage(false));
        EXPECT_FALSE(timerIsPaused());

        // While playing, each new row is reported once: 6.01 s is row 96.16, then 96.48, 96.8, 97.12.
        editor.receive(1, 0.05);
        ASSERT_TRUE(editor.parseMessages());
        editor.rows.clear();
        for (unsigned int step : {1010u, 20u, 20u, 20u}) {
            // The steps are milliseconds of the fake clock, starting from the 5 s set by row 80.
            fakeClock.advance(step);
            timerUpdate();
            syncPoll();
        }
        editor.receive(10, 0.2);
        ASSERT_TRUE(editor.parseMessages());
        EXPECT_EQ(editor.rows, (std::vector<uint32_t>{96, 97}));

        // SAVE_TRACKS writes all three tracks, including flash, which has no keys, hence "3 of 3".
        deliver(saveTracksMessage());
    });
    EXPECT_NE(output.find("INFO: Sync editor connected at " + editor.address() + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Sync tracks saved: 3 of 3 in 'data/sync'"), std::string::npos) << output;
    // The colon is percent-encoded in the file name, and the deleted key at row 32 is absent from
    // the file.
    EXPECT_EQ(readWholeFile("data/sync/cam%3Aroll.track"),
              "# velmora sync track cam:roll\n# row value interpolation\n0 1 linear\n");
    EXPECT_EQ(readWholeFile("data/sync/late.track"),
              "# velmora sync track late\n# row value interpolation\n16 -2 step\n");
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
}

// "localhost" may name IPv6 first; an editor listening on IPv4 is still found at once.
TEST_F(SyncEditorTest, HostByName) {
    // Replaces the numeric address set in SetUp with the host name on the same port.
    ASSERT_TRUE(syncSetEditorAddress(("localhost:" + std::to_string(editor.port())).c_str()));
    syncGetTrack("a");
    std::string output = logOf([&] { connect(1); });
    EXPECT_TRUE(syncIsConnected());
    EXPECT_NE(output.find("INFO: Sync editor connected at localhost:" + std::to_string(editor.port())),
              std::string::npos)
        << output;
}

// Going to the end would end the demo, and the author's session with it.
TEST_F(SyncEditorTest, RowPastTheEndStopsShortOfIt) {
    timerReset();
    // 10 s at 16 rows a second is 160 rows, so the last row before the end is 159.
    setPlaylistLength("0:10");
    timerStart(getPlaylistLength());
    timerUpdate();
    std::string output = logOf([&] {
        connect(0);
        deliver(setRowMessage(1000));
    });
    EXPECT_NE(output.find("Sync editor row 1000 lies past the demo's end; going to row 159"), std::string::npos)
        << output;
    // 159 / 16 = 9.9375 s, short of the 10 s end.
    EXPECT_NEAR(timerGetTime(), 159 / 16.0f, 2e-3);
    EXPECT_FALSE(timerIsEnd());
}

TEST_F(SyncEditorTest, LostConnectionIsLoggedOnceAndTheKeysStay) {
    syncGetTrack("a");
    std::string output = logOf([&] {
        connect(1);
        deliver(setKeyMessage(0, 0, 7.0f, SYNC_STEP));
        editor.closeDemo();
        // Stops listening as well, so the demo's later attempts to reconnect are refused.
        editor.stopListening();
        for (int i = 0; i < 100; i++) {
            syncPoll();
            usleep(1000);
        }
    });
    EXPECT_FALSE(syncIsConnected());
    // The loss is logged once even though 100 more frames are polled after it.
    EXPECT_EQ(countOccurrences(output, "Sync editor connection lost"), 1) << output;
    EXPECT_NE(output.find(
                  "WARNING: Sync editor connection lost (closed by the editor); playing on with the keys at hand"),
              std::string::npos)
        << output;
    // The key that arrived before the loss stays in use.
    EXPECT_EQ(syncGetValue("a"), 7.0f);
}

TEST_F(SyncEditorTest, NoEditorIsTriedAgainQuietly) {
    editor.stopListening();
    std::string output = logOf([&] {
        // About 300 ms is well inside the 2-second retry period, so exactly one INFO line is
        // expected.
        for (int i = 0; i < 300; i++) {
            syncPoll();
            usleep(1000);
        }
    });
    EXPECT_EQ(output.find("WARNING"), std::string::npos) << output;
    EXPECT_EQ(countOccurrences(output,
                               "INFO: No sync editor answers at " + editor.address() +
                                   "; trying again every 2 seconds\n"),
              1)
        << output;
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
        // value is only read when staysConnected is false; connected cases expect 6.
        float value = 5.0f;  // of the key at row 0 afterwards: 5 before, 6 when a later key came through
    } cases[] = {
        {"unknown command", "hello, demo!", std::string(1, '\x09') + "rest", false,
         "WARNING: Sync editor sent the unknown command 9; dropping the connection", false},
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
             " answered with a wrong greeting; dropping the connection",
         false},
        {"short greeting", "hello", "", true, "WARNING: Sync editor connection lost (closed by the editor)", false},
        {"whole commands just before the end", "hello, demo!", setKeyMessage(0, 0, 6.0f, SYNC_STEP), true,
         "WARNING: Sync editor connection lost (closed by the editor); playing on with the keys at hand", false,
         6.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty registry holding one track a with a step key of 5 at row
        // 0.
        syncReset();
        ASSERT_TRUE(syncSetEditorAddress(editor.address().c_str()));
        SyncTrack *track = syncGetTrack("a");
        syncSetKey(track, 0, 5.0f, SYNC_STEP);
        std::string output = logOf([&] {
            // The demo asks for tracks only after the right greeting, so with any other greeting
            // there is nothing to wait for.
            connect(c.greeting == "hello, demo!" ? 1 : 0, c.greeting);
            ASSERT_TRUE(editor.send(c.bytes));
            if (c.closeAfter) {
                // Closing right after partial bytes makes them the end of the stream, so they are
                // reported as truncated instead of awaited as a message still arriving.
                editor.closeDemo();
            }
            for (int i = 0; i < 100; i++) {
                syncPoll();
                usleep(1000);
            }
            // Commands after a refused one still arrive where the stream can be trusted.
            if (c.staysConnected) {
                // A valid key of 6 at row 0 shows that the stream still parses after the refused
                // input.
                deliver(setKeyMessage(0, 0, 6.0f, SYNC_STEP));
            }
        });
        EXPECT_NE(output.find(c.logLine), std::string::npos) << output;
        EXPECT_EQ(syncIsConnected(), c.staysConnected);
        track = syncGetTrack("a");
        ASSERT_EQ(track->keys.size(), 1u);
        EXPECT_EQ(track->keys.begin()->second.value, c.staysConnected ? 6.0f : c.value);
        // The truncation warning appears exactly in the cases whose expected log line is about
        // truncation.
        EXPECT_EQ(output.find("truncated") != std::string::npos, c.logLine.find("truncated") != std::string::npos)
            << output;
        // Each case closes its own connection, so the next case's accept gets a fresh one on the
        // listener, which stays open.
        editor.closeDemo();
    }
}

}  // namespace
