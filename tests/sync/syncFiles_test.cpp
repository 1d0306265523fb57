#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/boundedRun.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "sync/fakeEditor.h"
#include "sync/syncTest.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/fileWatch.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/sync/syncEditor.h"
#include "system/sync/syncFiles.h"

namespace {

// The temporary folder is the demo's: the working directory, as it is for the program playing it.
class SyncFilesTest : public SyncTest {
  protected:
    void SetUp() override {
        SyncTest::SetUp();
        ASSERT_NE(getcwd(previousDirectory, sizeof(previousDirectory)), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
    }
    void TearDown() override {
        SyncTest::TearDown();
        ASSERT_EQ(chdir(previousDirectory), 0);
    }
    char previousDirectory[PATH_MAX];
};

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> listFolder(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *directory = opendir(folder.c_str())) {
        while (dirent *entry = readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SyncFilesTest, FileNamesEncodeEveryUnsafeByte) {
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
        // A leading '.' would hide the file from the folder's load.
        {".x", "%2Ex.track"},
        {".", "%2E.track"},
        {"..", "%2E..track"},
        {"../up", "%2E.%2Fup.track"},
        {"a.", "a..track"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(syncEncodeFileName(c.name), c.fileName);
        std::string name;
        ASSERT_TRUE(syncDecodeFileName(c.fileName, &name)) << c.fileName;
        EXPECT_EQ(name, c.name);
    }
    for (const char *notATrack : {"camera.txt", ".track", "a%3a.track", "a%3.track", "a%.track", "a%ZZb.track",
                                  "a:b.track", "a%3Ab.TRACK", ".x.track", "..track", "%00.track", "a%00b.track"}) {
        std::string name;
        EXPECT_FALSE(syncDecodeFileName(notATrack, &name)) << notATrack;
    }
}

TEST_F(SyncFilesTest, FileRoundTrip) {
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
    size_t i = 0;
    for (const auto &entry : track->keys) {
        EXPECT_EQ(keys[i].row, entry.second.row);
        EXPECT_EQ(keys[i].value, entry.second.value);
        EXPECT_EQ(keys[i].interpolation, entry.second.interpolation);
        i++;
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

TEST_F(SyncFilesTest, HandWrittenFilesAreReadLeniently) {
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

TEST_F(SyncFilesTest, FileThatDoesNotParseIsRefusedNamingTheLine) {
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
    for (const Case &c : cases) {
        std::string path = directory + "/broken.track";
        writeFile(path, c.text);
        std::vector<SyncKey> keys = {SyncKey{1, 1.0f, SYNC_STEP}};
        std::string output = logOf([&] { EXPECT_FALSE(syncReadTrackFile(path, &keys)) << c.text; });
        EXPECT_TRUE(keys.empty()) << c.text;
        std::string line = "ERROR: Sync track file '" + path + "' line " + std::to_string(c.line) +
            " refused: " + c.reason + "; the track has no keys\n";
        EXPECT_NE(output.find(line), std::string::npos) << c.text << "\n" << output;
    }
}

TEST_F(SyncFilesTest, FolderMakesATrackPerFileAndLeavesOtherFilesAlone) {
    std::string folder = directory + "/sync";
    writeFile(folder + "/b.track", "0 2 step\n");
    writeFile(folder + "/a%3Ab.track", "0 1 step\n");
    writeFile(folder + "/broken.track", "zero one step\n");
    writeFile(folder + "/notes.txt", "not a track\n");
    writeFile(folder + "/bad%zz.track", "0 1 step\n");
    std::string output = logOf([&] { EXPECT_EQ(syncLoadFolder(folder), 3); });
    EXPECT_NE(output.find("WARNING: Sync folder '" + folder +
                          "': 'bad%zz.track' is not a track file name and is left alone"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("ERROR: Sync track file '" + folder + "/broken.track' line 1 refused"), std::string::npos);
    EXPECT_TRUE(hasLogLine(output, "Sync tracks loaded: 3 from '" + folder + "'")) << output;
    // In file name order, the same on every run.
    ASSERT_EQ(syncGetTrackCount(), 3);
    EXPECT_EQ(syncGetTrackAt(0)->name, "a:b");
    EXPECT_EQ(syncGetTrackAt(1)->name, "b");
    EXPECT_EQ(syncGetTrackAt(2)->name, "broken");
    EXPECT_TRUE(syncGetTrackAt(2)->keys.empty());
    EXPECT_EQ(syncGetValue("b"), 2.0f);
    EXPECT_EQ(syncLoadFolder(directory + "/missing"), 0);
}

TEST_F(SyncFilesTest, SaveWritesEveryTrackAndKeepsTheOldFileWhenItCannot) {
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
        std::string output = logOf([&] { EXPECT_EQ(syncSaveFolder(folder), 0); });
        chmod(folder.c_str(), 0755);
        EXPECT_NE(output.find(
                      "ERROR: Sync track 'one' cannot be saved to '" + folder + "/one.track': Permission denied"),
                  std::string::npos)
            << output;
        EXPECT_EQ(readWholeFile(folder + "/one.track"),
                  "# velmora sync track one\n# row value interpolation\n3 1 linear\n");
    }

    // A plain file where the folder should be (also as root): nothing is saved, the file stays.
    std::string blocked = directory + "/blocked/sync";
    writeFile(blocked, "a note\n");
    std::string output = logOf([&] { EXPECT_EQ(syncSaveFolder(blocked), 0); });
    EXPECT_NE(output.find("ERROR: Sync folder '" + blocked + "' cannot be made: Not a directory"), std::string::npos)
        << output;

    // Below the demo folder the sync folder is made by the write, and a link standing for it
    // (or for a track's file) is refused, so nothing is written where it points.
    std::string elsewhere = directory + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0755), 0);
    ASSERT_EQ(mkdir("data", 0755), 0);
    ASSERT_EQ(symlink(elsewhere.c_str(), "data/sync"), 0);
    output = logOf([&] { EXPECT_EQ(syncSaveFolder("data/sync"), 0); });
    EXPECT_TRUE(hasLogLine(output, "ERROR: Sync track 'one' cannot be saved to 'data/sync/one.track': "
                                   "'data/sync' is a link, which is not followed"))
        << output;
    EXPECT_EQ(listFolder(elsewhere), std::vector<std::string>());
    EXPECT_EQ(readWholeFile(blocked), "a note\n");
}

// Whatever a track is called, its saved file is in the folder and loads as that track again.
TEST_F(SyncFilesTest, NamesThatWouldHideOrEscapeAreSavedSoThatTheyLoadAgain) {
    const char *const names[] = {".x", ".", "..", "../escape", "/absolute", "a/b", ".hidden:group", "..."};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        ASSERT_TRUE(syncSetKey(syncGetTrack(names[i]), 1, static_cast<float>(i + 1), SYNC_STEP)) << names[i];
    }
    std::string folder = directory + "/data/sync";
    ASSERT_EQ(syncSaveFolder(folder), 8);
    std::vector<std::string> outside = listFolder(directory + "/data");
    EXPECT_EQ(outside, std::vector<std::string>{"sync"});
    std::vector<std::string> files = listFolder(folder);
    EXPECT_EQ(files.size(), 8u);
    for (const std::string &file : files) {
        EXPECT_NE(file[0], '.') << file;
    }
    syncReset();
    EXPECT_EQ(syncLoadFolder(folder), 8);
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(syncGetValue(names[i]), static_cast<float>(i + 1));
    }
    EXPECT_EQ(syncGetTrackCount(), 8);
}

// A file with one bad line gives a track without keys; the editor's save must not make that
// the file's content. The file stays until it reads again, and the saves go beside it.
TEST_F(SyncFilesTest, FileThatDidNotReadIsKeptAndTheSavesGoBesideIt) {
    std::string folder = directory + "/sync";
    const std::string authored = "0 1 step\n8 2 linear\n16 x smooth\n24 4 step\n";
    writeFile(folder + "/a.track", authored);
    writeFile(folder + "/b.track", "0 7 step\n");
    ASSERT_EQ(syncLoadFolder(folder), 2);
    SyncTrack *a = syncGetTrack("a");
    EXPECT_TRUE(a->keys.empty());
    syncSetKey(a, 2, 5.0f, SYNC_STEP);
    setVerbose(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(syncSaveFolder(folder), 2);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(readWholeFile(folder + "/a.track"), authored);
    EXPECT_EQ(readWholeFile(folder + "/a.track" + SYNC_BESIDE_EXTENSION),
              "# velmora sync track a\n# row value interpolation\n2 5 step\n");
    EXPECT_NE(output.find("WARNING: Sync track file '" + folder +
                          "/a.track' did not read and is kept; track 'a' is "
                          "saved beside it to '" +
                          folder + "/a.track" + SYNC_BESIDE_EXTENSION + "'"),
              std::string::npos)
        << output;
    EXPECT_NE(readWholeFile(folder + "/b.track").find("0 7 step\n"), std::string::npos);
    // The saved copy is no track of its own at the next load.
    syncReset();
    EXPECT_EQ(syncLoadFolder(folder), 2);

    // Mended by the author, the file reads and takes the saves again.
    writeFile(folder + "/a.track", "0 1 step\n");
    ASSERT_TRUE(makeFileNewer(folder + "/a.track", 2));
    fileWatchPoll();
    syncReadChangedFiles();
    a = syncGetTrack("a");
    ASSERT_EQ(a->keys.size(), 1u);
    syncSetKey(a, 3, 6.0f, SYNC_STEP);
    EXPECT_EQ(syncSaveFolder(folder), 2);
    EXPECT_EQ(readWholeFile(folder + "/a.track"),
              "# velmora sync track a\n# row value interpolation\n0 1 step\n3 6 step\n");
}

// Keys in descending order, as a file sorted the other way has them, read into rising rows.
TEST_F(SyncFilesTest, DescendingRowsReadIntoRisingKeys) {
    std::string text;
    for (int row = 20000; row > 0; row--) {
        text += std::to_string(row * 3) + " " + std::to_string(row) + " linear\n";
    }
    std::string path = directory + "/descending.track";
    writeFile(path, text);
    std::vector<SyncKey> keys;
    ASSERT_TRUE(syncReadTrackFile(path, &keys));
    ASSERT_EQ(keys.size(), 20000u);
    for (size_t i = 0; i < keys.size(); i++) {
        ASSERT_EQ(keys[i].row, (i + 1) * 3) << i;
        ASSERT_EQ(keys[i].value, static_cast<float>(i + 1)) << i;
    }
    writeFile(path, "9 1 step\n3 2 step\n9 3 step\n");
    EXPECT_FALSE(syncReadTrackFile(path, &keys));
    EXPECT_TRUE(keys.empty());
}

// What a downloaded demo may hold in its sync folder: a name that decodes to a zero byte, a FIFO,
// links to a device and out of the demo. Each is refused with a line naming it, and the load
// finishes at once.
TEST_F(SyncFilesTest, HostileTrackFilesAreRefusedWithoutWaiting) {
    std::string folder = "data/sync";
    writeFile(folder + "/good.track", "0 1 step\n");
    writeFile(directory + "-secret.track", "0 5 step\n");
    ASSERT_EQ(mkfifo((folder + "/fifo.track").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.track").c_str()), 0);
    ASSERT_EQ(symlink((directory + "-secret.track").c_str(), (folder + "/secret.track").c_str()), 0);
    writeFile(folder + "/%00.track", "0 1 step\n");
    std::string output;
    bool finished = finishesWithin(
        10,
        [&] {
            setVerbose(1);
            printf("read %d\n", syncLoadFolder(folder));
            printf("secret %g\n", syncGetValue("secret"));
        },
        &output);
    ASSERT_TRUE(finished) << "the load waited or ended the program\n" << output;
    for (const char *line : {
             "read 4",
             "secret 0",
             "WARNING: Sync folder 'data/sync': '%00.track' is not a track file name and is left alone",
             "WARNING: 'data/sync/fifo.track' is not a regular file and is not read!",
             "WARNING: 'data/sync/zero.track' is not a regular file and is not read!",
             "ERROR: 'data/sync/secret.track' lies outside the demo folder and is not read!",
         }) {
        EXPECT_TRUE(hasLogLine(output, line)) << line << "\n" << output;
    }
}

// In tool mode a track file saved by hand shows at the next frame, as a saved effect does.
TEST_F(SyncFilesTest, ToolModeReadsASavedTrackFileAgain) {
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

    LogCapture capture;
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
    std::string output = capture.take();
    EXPECT_EQ(a, 2.0f);
    EXPECT_EQ(later, 3.0f);
    EXPECT_TRUE(newer);
    EXPECT_EQ(syncGetValue("a"), 0.0f);
    EXPECT_EQ(countOccurrences(output, "Sync track file '" + folder + "/a.track' changed; reading it again"), 2)
        << output;
    EXPECT_NE(output.find(
                  "ERROR: Sync track file '" + folder + "/a.track' line 1 refused: expected a number as the value"),
              std::string::npos)
        << output;

    // Saving into the folder is no change to read again.
    syncSetKey(syncGetTrack("a"), 5, 1.0f, SYNC_STEP);
    int saved = syncSaveFolder(folder);
    frame();
    output = capture.take();
    EXPECT_EQ(saved, 2);
    EXPECT_EQ(output.find("changed; reading it again"), std::string::npos) << output;
    setToolMode(0);
}

}  // namespace
