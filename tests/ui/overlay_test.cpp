/*
 * Drives the overlay's error list directly, with no window, and reads it back as 'text#count'
 * strings so that each case compares as one vector. Each test starts from overlayReset and
 * overlayInit, and each table case clears the list first so the cases stay independent. The cases
 * fix the order (newest message first, its lines top to bottom), the merging of repeats, the cap
 * of eight, the cleaning of control bytes, the size limit and the status and enable switches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/ui/overlay/overlay.h"

// The error panel's lines: what the log hands over and how repeats and old lines are kept.

static std::vector<std::string> panelLines() {
    std::vector<std::string> lines;
    // Index 0 is the newest line, and the count says how often the same text was added.
    for (int i = 0; i < overlayGetErrorCount(); i++) {
        const OverlayError *error = overlayGetError(i);
        lines.push_back(std::string(error->text) + "#" + std::to_string(error->count));
    }
    return lines;
}

class OverlayErrorsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        overlayReset();
        overlayInit();
    }
    void TearDown() override { overlayReset(); }
};

TEST_F(OverlayErrorsTest, OnlyErrorLinesOfTheLogReachThePanel) {
    testing::internal::CaptureStdout();
    LOG(LEVEL_WARNING, "missing picture");
    LOG(LEVEL_PLAIN, "progress");
    // Only this LEVEL_ERROR line arrives, with its format arguments filled in; the warning and the
    // plain line are dropped.
    LOG(LEVEL_ERROR, "Script error in '%s' line %d", "data/js/a.js", 7);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(panelLines(), std::vector<std::string>({"Script error in 'data/js/a.js' line 7#1"}));
}

struct ErrorSequenceCase {
    const char *name;
    std::vector<std::string> messages;
    std::vector<std::string> expected;
};

TEST_F(OverlayErrorsTest, NewestFirstEachLineOnceWithItsCountAtMostEight) {
    // A repeat is moved to the front and counted rather than added again, so at eight lines it
    // drops nothing. For example, adding '1' again after '1' to '8' gives 1#2 and keeps 2 to 8.
    const ErrorSequenceCase cases[] = {
        {"newest first", {"a", "b"}, {"b#1", "a#1"}},
        {"a repeat moves to the front with its count", {"a", "b", "a", "a"}, {"a#3", "b#1"}},
        {"a message of several lines gives a line each, read top to bottom",
         {"compile failed\n0:1: bad\n\n0:2: worse\n"},
         {"compile failed#1", "0:1: bad#1", "0:2: worse#1"}},
        {"the newest message first, each in its own order",
         {"a1\na2", "b1\nb2"},
         {"b1#1", "b2#1", "a1#1", "a2#1"}},
        {"tabs become blanks, other bytes a question mark", {"x\ty\x01z"}, {"x y?z#1"}},
        {"the oldest goes beyond eight",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"},
         {"9#1", "8#1", "7#1", "6#1", "5#1", "4#1", "3#1", "2#1"}},
        {"a repeat when full keeps the others",
         {"1", "2", "3", "4", "5", "6", "7", "8", "1"},
         {"1#2", "8#1", "7#1", "6#1", "5#1", "4#1", "3#1", "2#1"}},
        {"empty messages add nothing", {"", "\n"}, {}},
    };
    for (const ErrorSequenceCase &c : cases) {
        overlayClearErrors();
        for (const std::string &message : c.messages)
            overlayAddError(message.c_str());
        EXPECT_EQ(panelLines(), c.expected) << c.name;
    }
}

TEST_F(OverlayErrorsTest, LongLinesAreCutNotOverflowed) {
    std::string longLine(1000, 'e');
    overlayAddError(longLine.c_str());
    ASSERT_EQ(overlayGetErrorCount(), 1);
    // The text field is a fixed array, so a 1000-byte line is cut to the array's size minus one
    // for the terminator.
    EXPECT_EQ(std::string(overlayGetError(0)->text), std::string(sizeof(OverlayError::text) - 1, 'e'));
    // An index out of range on either side gives nullptr.
    EXPECT_EQ(overlayGetError(1), nullptr);
    EXPECT_EQ(overlayGetError(-1), nullptr);
}

TEST_F(OverlayErrorsTest, StatusToggleAndEnableSwitch) {
    // After overlayReset the status starts hidden and the overlay starts enabled.
    EXPECT_EQ(overlayIsStatusShown(), 0);
    overlayToggleStatus();
    EXPECT_EQ(overlayIsStatusShown(), 1);
    overlayToggleStatus();
    EXPECT_EQ(overlayIsStatusShown(), 0);
    EXPECT_EQ(overlayIsEnabled(), 1);
    overlaySetEnabled(0);
    EXPECT_EQ(overlayIsEnabled(), 0);
}
