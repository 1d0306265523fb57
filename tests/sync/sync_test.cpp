/*
 * Checks the sync track core: how a value is interpolated between keys, the cap on the number of
 * tracks, lookup in long tracks, and how the demo clock and tempo turn into a row. It also covers
 * key replacement and refusal, and the script functions syncGetValue and syncSetBpm. Every test
 * starts from SyncTest's state: no tracks, and the fake clock at the demo's start at 120 beats a
 * minute and 8 rows a beat. SyncScriptTest also starts memory and the script engine, and stops
 * them in reverse order before the base teardown resets sync.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "sync/syncTest.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/javascript/javascript.h"
#include "system/sync/sync.h"

namespace {

// Builds a row-keyed map from a list of keys; a later key with the same row replaces an earlier
// one.
SyncKeys keysOf(std::initializer_list<SyncKey> keys) {
    SyncKeys byRow;
    for (const SyncKey &key : keys) {
        byRow[key.row] = key;
    }
    return byRow;
}

// The key at or before the row picks the curve towards the next key. Linear between rows 10 and
// 20, from 2 to 6: row 12.5 gives t 0.25 and 2 + 4 * 0.25 = 3, and row 15.5 gives t 0.55 and 4.2.
// Smooth uses 3t² - 2t³, so t 0.5 gives 4. Ramp uses t², so t 0.75 gives 2 + 4 * 0.5625. Before
// the first key and after the last, the nearest key's value holds.
TEST_F(SyncTest, InterpolationTable) {
    const SyncKeys twoKeys[4] = {
        keysOf({{10, 2.0f, SYNC_STEP}, {20, 6.0f, SYNC_LINEAR}}),
        keysOf({{10, 2.0f, SYNC_LINEAR}, {20, 6.0f, SYNC_STEP}}),
        keysOf({{10, 2.0f, SYNC_SMOOTH}, {20, 6.0f, SYNC_STEP}}),
        keysOf({{10, 2.0f, SYNC_RAMP}, {20, 6.0f, SYNC_STEP}}),
    };
    struct Case {
        const char *what;
        SyncKeys keys;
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
        {"the type of the key before counts",
         keysOf({{0, 0.0f, SYNC_LINEAR}, {10, 10.0f, SYNC_STEP}, {20, 0.0f, SYNC_LINEAR}}), 15.0, 10.0f},
    };
    for (const Case &c : cases) {
        // A tolerance of 1e-5 lets float rounding in the curves pass while still catching a wrong
        // curve.
        EXPECT_NEAR(syncInterpolate(c.keys, c.row), c.expected, 1e-5) << c.what;
    }
}

// A long track is searched, not walked: every key of 10,000 is found where it is.
TEST_F(SyncTest, TracksPastTheCapAreRefusedByName) {
    // Exactly SYNC_MAX_TRACKS distinct names must all be accepted before the next new name is
    // refused.
    for (int i = 0; i < SYNC_MAX_TRACKS; i++) {
        ASSERT_NE(syncGetTrack(("t" + std::to_string(i)).c_str()), nullptr) << i;
    }
    std::string log = logOf([] {
        // A refused name yields a null track, and its value reads as 0 rather than failing.
        EXPECT_EQ(syncGetTrack("oneTooMany"), nullptr);
        EXPECT_EQ(syncGetValue("oneTooMany"), 0.0f);
    });
    EXPECT_EQ(log, "ERROR: Sync track 'oneTooMany' refused: there are 4096 tracks already, the most a demo may have\n");
    EXPECT_EQ(syncGetTrackCount(), SYNC_MAX_TRACKS);
    // An existing name is still found after the cap is reached; only new names are refused.
    EXPECT_NE(syncGetTrack("t17"), nullptr);
}

// Keys sit every 3 rows with step interpolation, so row i*3 + 2.5 lies inside key i's span and
// must read i; every seventh key is checked across the 10,000.
TEST_F(SyncTest, LongTrackFindsEveryKey) {
    SyncKeys keys;
    for (uint32_t i = 0; i < 10000; i++) {
        keys[i * 3] = SyncKey{i * 3, static_cast<float>(i), SYNC_STEP};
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
    // At 2.5 seconds and 16 rows a second the row is 40; linear from 0 at row 0 to 100 at row 160
    // gives 25.
    setTime(2.5);
    EXPECT_NEAR(syncGetValue("camera:roll"), 25.0f, 1e-3);
    // At 60 beats and 4 rows a beat the rate is 4 rows a second, so the same 2.5 seconds is row
    // 10, and the value is 100 * 10 / 160 = 6.25.
    EXPECT_TRUE(syncSetBpm(60, 4));
    EXPECT_NEAR(syncGetRow(), 10.0, 1e-3);
    EXPECT_NEAR(syncGetValue("camera:roll"), 6.25f, 1e-3);
    // Asking again for an existing name returns the same track and adds none.
    EXPECT_EQ(syncGetTrack("camera:roll"), track);
    EXPECT_EQ(syncGetTrackCount(), 1);
}

TEST_F(SyncTest, KeysAreReplacedAndDeletedByRow) {
    SyncTrack *track = syncGetTrack("a");
    // The third call replaces the key at row 5, value and interpolation both. The map is ordered
    // by row, so its first entry is row 1.
    syncSetKey(track, 5, 1.0f, SYNC_STEP);
    syncSetKey(track, 1, 2.0f, SYNC_STEP);
    syncSetKey(track, 5, 3.0f, SYNC_RAMP);
    ASSERT_EQ(track->keys.size(), 2u);
    EXPECT_EQ(track->keys.begin()->second.row, 1u);
    EXPECT_EQ(track->keys.at(5).value, 3.0f);
    EXPECT_EQ(track->keys.at(5).interpolation, SYNC_RAMP);
    // Deleting returns 0 when the row has no key and 1 when a key was removed.
    EXPECT_EQ(syncDeleteKey(track, 4), 0);
    EXPECT_EQ(syncDeleteKey(track, 1), 1);
    ASSERT_EQ(track->keys.size(), 1u);
    std::string output = logOf([&] {
        // A NaN value and an interpolation of 4 are each refused with 0 and a warning, and the
        // track keeps its one key.
        EXPECT_EQ(syncSetKey(track, 9, std::numeric_limits<float>::quiet_NaN(), SYNC_STEP), 0);
        EXPECT_EQ(syncSetKey(track, 9, 1.0f, 4), 0);
    });
    EXPECT_EQ(countOccurrences(output, "WARNING: Sync key refused on track 'a' row 9"), 2) << output;
    EXPECT_EQ(track->keys.size(), 1u);
}

// An editor may send a track's keys in any order, descending ones too; each lands in its row.
TEST_F(SyncTest, KeysSetInDescendingOrderAreKeptByRow) {
    SyncTrack *track = syncGetTrack("descending");
    // Rows 100000 down to 2 in steps of 2 are set, highest first; iteration must then yield 2, 4,
    // 6 and so on.
    for (uint32_t row = 50000; row > 0; row--) {
        ASSERT_TRUE(syncSetKey(track, row * 2, static_cast<float>(row), SYNC_LINEAR));
    }
    ASSERT_EQ(track->keys.size(), 50000u);
    uint32_t expected = 2;
    for (const auto &entry : track->keys) {
        ASSERT_EQ(entry.first, expected);
        ASSERT_EQ(entry.second.row, expected);
        expected += 2;
    }
    // Row 5 lies between the key at row 4 (value 2) and the key at row 6 (value 3), linear, so it
    // reads 2.5.
    EXPECT_FLOAT_EQ(syncInterpolate(track->keys, 5.0), 2.5f);
}

// Adds the memory system and script engine around the sync fixture; both are stopped before the
// base TearDown resets sync.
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

// At 1 second and 16 rows a second the row is 16, halfway along the linear span from 1 to 3, which
// gives 2.
TEST_F(SyncScriptTest, ScriptFunctions) {
    SyncTrack *track = syncGetTrack("fx:flash");
    syncSetKey(track, 0, 1.0f, SYNC_LINEAR);
    syncSetKey(track, 32, 3.0f, SYNC_STEP);
    setTime(1.0);
    EXPECT_EQ(scriptValue("syncGetValue('fx:flash')"), "2");
    // Reading an unknown name still creates the track, which is why the count below is 2.
    EXPECT_EQ(scriptValue("syncGetValue('never:used')"), "0");
    EXPECT_EQ(syncGetTrackCount(), 2);
    // Rows per beat left out are 8.
    EXPECT_EQ(scriptValue("syncSetBpm(240); syncGetValue('fx:flash')"), "3");
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 32.0);
    // At 60 beats and 16 rows a beat the rate is again 16 rows a second, so the value returns to
    // 2.
    EXPECT_EQ(scriptValue("syncSetBpm(60, 16); syncGetValue('fx:flash')"), "2");
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 16.0);
}

TEST_F(SyncScriptTest, WrongArgumentsAreRefusedWithAReason) {
    struct Case {
        const char *script;
        const char *expected;
        // An empty expected value means only the log line is checked; each log line is matched as
        // a substring.
        std::string logLine;
    } cases[] = {
        {"syncSetBpm(0, 8); syncGetRowRate", "",
         "WARNING: syncSetBpm(0, 8) refused: the bpm must be above 0 and the rows per beat at least 1"},
        {"syncSetBpm('fast')", "undefined", "WARNING: syncSetBpm(nan, 8) refused"},
        {"syncSetBpm(120, 0)", "undefined", "WARNING: syncSetBpm(120, 0) refused"},
        // Rows per second of 0 (an editor's row would be 0/0 seconds), of infinity, and so few
        // that the last row lies past the clock's range.
        {"syncSetBpm(Number.MIN_VALUE, 1)", "undefined", "WARNING: syncSetBpm(4.94066e-324, 1) refused"},
        {"syncSetBpm(Number.MAX_VALUE, 100)", "undefined", "WARNING: syncSetBpm(1.79769e+308, 100) refused"},
        {"syncSetBpm(1e-30, 1)", "undefined", "WARNING: syncSetBpm(1e-30, 1) refused"},
        {"syncGetValue('')", "0", "WARNING: Sync track name '' refused: a name has 1 to 80 characters"},
        {"syncGetValue(new Array(200).join('n'))", "0",
         "WARNING: Sync track name '" + std::string(80, 'n') + "...' refused"},
    };
    for (const Case &c : cases) {
        std::string value{};
        std::string output = logOf([&] { value = scriptValue(c.script); });
        if (c.expected[0] != '\0') {
            EXPECT_EQ(value, c.expected) << c.script;
        }
        EXPECT_NE(output.find(c.logLine), std::string::npos) << c.script << "\n" << output;
    }
    // After every refusal the rate is still the default 16, and no refused name made a track.
    EXPECT_DOUBLE_EQ(syncGetRowRate(), 16.0);
    EXPECT_EQ(syncGetTrackCount(), 0);
    // A refused name asked for every frame is logged once.
    testing::internal::CaptureStdout();
    // The empty name was already refused and logged in the loop above, so five more reads print
    // nothing.
    scriptValue("for (var i = 0; i < 5; i++) syncGetValue('');");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
