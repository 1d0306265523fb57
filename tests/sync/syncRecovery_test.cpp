/*
 * Checks the recovery file of unsaved sync track edits through its three calls: syncWriteRecovery
 * returns 1 on success, syncReadRecovery returns 0 with no file, 1 with a good file and -1 with a
 * refused one, and syncRemoveRecovery returns 1 even when nothing is there. Before each test, the
 * fixture enters the temporary directory as the demo folder and loads its data/sync folder. path()
 * rebuilds the recovery file's place from that folder so each test can look at the file directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/testSupport.h"
#include "sync/syncTest.h"
#include "system/sync/sync.h"
#include "system/sync/syncFiles.h"
#include "system/sync/syncRecovery.h"

// The recovery file of unsaved edits: what is written reads back whole, and a file that does not
// read is refused with its line and moved aside, never taken in part.

namespace {

class SyncRecoveryTest : public SyncTest {
  protected:
    // The base SetUp must run first, because it makes the temporary directory that is entered
    // here; a failed entry stops the test before its body.
    void SetUp() override {
        SyncTest::SetUp();
        // The demo folder is the working directory, as when the program plays a demo: files are
        // only read below it.
        ASSERT_TRUE(demoFolder.enter(directory));
        folder = directory + "/data/sync";
        syncLoadFolder(folder);
    }
    // The test names the recovery file through SYNC_RECOVERY_FILE rather than a literal, so it
    // matches whatever name the sync code writes to.
    std::string path() const { return folder + "/" + SYNC_RECOVERY_FILE; }
    // F_OK asks only whether the entry exists, not whether it can be read, which is all these
    // checks need.
    bool exists(const std::string &file) const { return access(file.c_str(), F_OK) == 0; }
    WorkingFolder demoFolder;
    std::string folder;
};

TEST_F(SyncRecoveryTest, WrittenTracksReadBackWithTheirKeysAndNames) {
    // A colon and a newline in the name check that names survive the line-based file; row
    // 4294967295 is the largest 32-bit row, and 1e-7 checks that small floats come back exactly.
    SyncTrack *odd = syncGetTrack("camera:roll\n.x");
    syncSetKey(odd, 0, -1.5f, SYNC_SMOOTH);
    syncSetKey(odd, 4294967295u, 1e-7f, SYNC_RAMP);
    SyncTrack *emptied = syncGetTrack("emptied");
    std::vector<SyncRecoveredTrack> read;
    // The read returns 0 here because nothing has been written yet.
    EXPECT_EQ(syncReadRecovery(&read), 0) << "no file is nothing to offer";

    // Track order, the empty track and the absence of a leftover .tmp sibling are all checked
    // after this one write.
    ASSERT_EQ(syncWriteRecovery({odd, emptied}), 1);
    EXPECT_FALSE(exists(path() + ".tmp"));
    // A return of 1 means the file was read, and the tracks come back in the order they were
    // passed to the write.
    ASSERT_EQ(syncReadRecovery(&read), 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "camera:roll\n.x");
    ASSERT_EQ(read[0].keys.size(), 2u);
    EXPECT_EQ(read[0].keys[0].row, 0u);
    EXPECT_EQ(read[0].keys[0].value, -1.5f);
    EXPECT_EQ(read[0].keys[0].interpolation, SYNC_SMOOTH);
    EXPECT_EQ(read[0].keys[1].row, 4294967295u);
    EXPECT_EQ(read[0].keys[1].value, 1e-7f);
    EXPECT_EQ(read[1].name, "emptied");
    EXPECT_TRUE(read[1].keys.empty()) << "a track whose keys were all deleted stays so";
    // Hidden, so the folder's load takes it for no track.
    syncReset();
    EXPECT_EQ(syncLoadFolder(folder), 0);

    // Removal deletes the file and returns 1.
    EXPECT_EQ(syncRemoveRecovery(), 1);
    EXPECT_FALSE(exists(path()));
    EXPECT_EQ(syncRemoveRecovery(), 1) << "a missing file is no failure";
}

TEST_F(SyncRecoveryTest, AFileThatDoesNotReadIsRefusedWithItsLineAndMovedAside) {
    // Each text is written as the recovery file and read once. The read must return -1, leave the
    // vector empty so nothing is taken in part, log the warning with the case's line and reason,
    // and rename the file to .unread byte for byte. The zero-byte case passes its length, 26,
    // explicitly: "track a.track\n" is 14 bytes, "0 1" makes 17, the zero byte 18, and " linear\n"
    // 26. The char-pointer constructor would stop at the zero. In the \r\n case the carriage
    // return stays on the interpolation word, so 'linear' is not matched.
    struct Case {
        std::string text;
        std::string problem;
    } cases[] = {
        {"0 1 linear\n", "line 1: a key before the first track line"},
        {"# x\ntrack a.track\n0 1 linear\n0 2 step\n", "line 4: a second key on the same row"},
        {"track a.track\ntrack a.track\n", "line 2: the same track a second time"},
        {"track a\n", "line 1: expected a track's file name after 'track'"},
        {"track %2x.track\n", "line 1: expected a track's file name after 'track'"},
        {"track a.track\n0 nan linear\n", "line 2: the value is not a finite number"},
        {"track a.track\n0 1 wobbly\n", "line 2: expected step, linear, smooth or ramp as the interpolation"},
        {"track a.track\n0 1 linear\r\n", "line 2: expected step, linear, smooth or ramp as the interpolation"},
        {std::string("track a.track\n0 1\0 linear\n", 26), "line 2: a zero byte in the line"},
        {"track a.track\n\x01\x02garbage", "line 2: expected a key: row value interpolation"},
    };
    for (const Case &c : cases) {
        writeFile(path(), c.text);
        std::vector<SyncRecoveredTrack> read;
        std::string log = logOf([&] { EXPECT_EQ(syncReadRecovery(&read), -1) << c.problem; });
        EXPECT_TRUE(read.empty());
        EXPECT_NE(log.find("WARNING: Unsaved sync track edits in '" + path() + "' not read: " + c.problem +
                           "; the file is moved to '" + path() + ".unread'"),
                  std::string::npos)
            << log;
        EXPECT_FALSE(exists(path())) << "a later edit would overwrite it";
        // The moved file keeps exactly the bytes that were written, so nothing of the user's edits
        // is lost.
        EXPECT_EQ(readWholeFile(path() + ".unread"), c.text);
    }
}

}  // namespace
