/*
 * Checks logging by capturing standard output around LOG statements and logPrint calls. With
 * verbose on, a LOG statement prints a location line (demo time, file, function and line) before
 * the level-prefixed message; with verbose off, only errors print, without the location line. The
 * fixture installs a time source that copies demoTimeText, so each test controls the time shown,
 * and it removes the source afterwards. Sinks hear messages whether verbose is on or not, and a
 * failing ASSERT exits with status 1.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"

#include <vector>

namespace {

// What the time source writes into the location line.
std::string demoTimeText;
// snprintf cuts the text to whatever buffer size the logger passes.
void writeDemoTime(char *buffer, size_t size) { snprintf(buffer, size, "%s", demoTimeText.c_str()); }

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demoTimeText = "0:00.000";
        logSetTimeSource(writeDemoTime);
        setVerbose(0);
    }
    void TearDown() override {
        setVerbose(0);
        // NULL restores the default source, which shows "[0:00.000]".
        logSetTimeSource(NULL);
    }
};

std::string logAt(int level, const char *message) {
    testing::internal::CaptureStdout();
    LOG(level, "%s", message);
    return testing::internal::GetCapturedStdout();
}

std::string printAt(int level, const char *message) {
    testing::internal::CaptureStdout();
    logPrint(level, "%s", message);
    return testing::internal::GetCapturedStdout();
}

// The location line: demo time, source path, function and line, ending in ": ".
const std::regex locationLine(R"(\[\d+:\d\d\.\d\d\d\] [^\n]*log_test\.cpp:\w+\(\):\d+: \n)");

struct LevelCase {
    int level;
    const char *messageLine;  // with verbose on
    bool shownWithoutVerbose;
};

// Only LEVEL_ERROR is printed with verbose off.
const LevelCase levelCases[] = {
    {LEVEL_PLAIN, "hello 1\n", false},
    {LEVEL_INFO, "INFO: hello 1\n", false},
    {LEVEL_WARNING, "WARNING: hello 1\n", false},
    {LEVEL_ERROR, "ERROR: hello 1\n", true},
};

TEST_F(LogTest, VerboseStatementIsLocationLineThenMessageLine) {
    setVerbose(1);
    for (const LevelCase &c : levelCases) {
        SCOPED_TRACE(c.level);
        testing::internal::CaptureStdout();
        LOG(c.level, "hello %d", 1);
        std::string output = testing::internal::GetCapturedStdout();
        // The output is split at the first newline: the location line before it, the message after
        // it.
        size_t firstLineEnd = output.find('\n');
        ASSERT_NE(firstLineEnd, std::string::npos);
        std::string location = output.substr(0, firstLineEnd + 1);
        EXPECT_TRUE(std::regex_match(location, locationLine)) << location;
        EXPECT_EQ(output.substr(firstLineEnd + 1), c.messageLine);
    }
}

TEST_F(LogTest, WithoutVerboseOnlyErrorsAppearWithoutLocation) {
    for (const LevelCase &c : levelCases) {
        SCOPED_TRACE(c.level);
        testing::internal::CaptureStdout();
        LOG(c.level, "hello %d", 1);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output, c.shownWithoutVerbose ? c.messageLine : "");
    }
}

TEST_F(LogTest, LocationLineShowsTheTimeSourcesText) {
    setVerbose(1);
    for (const char *text : {"0:00.000", "1:23.500", "60:00.250"}) {
        demoTimeText = text;
        std::string output = logAt(LEVEL_PLAIN, "tick");
        // rfind with position 0 checks only for a prefix: it returns 0 when the output starts with
        // the bracketed time.
        EXPECT_EQ(output.rfind("[" + demoTimeText + "] ", 0), 0u) << output;
    }
    // Without a source the line shows the clock's start.
    logSetTimeSource(NULL);
    EXPECT_EQ(logAt(LEVEL_PLAIN, "tick").rfind("[0:00.000] ", 0), 0u);
}

struct HeardLine {
    int level;
    std::string file;
    int line;
    std::string text;
};
// Sinks are plain functions with no user data, so what they hear goes into this global.
std::vector<HeardLine> heard;
void hear(int level, const char *file, const char *, int line, const char *text) {
    heard.push_back({level, file != nullptr ? file : "", line, text});
}

TEST_F(LogTest, SinksHearEveryMessageWithItsPlaceVerboseOrNot) {
    heard.clear();
    logAddSink(hear);
    // Adding the same sink a second time must not make it hear each message twice.
    logAddSink(hear);
    testing::internal::CaptureStdout();
    // The line number of the LOG statement on the next line, which the sink must report.
    int line = __LINE__ + 1;
    LOG(LEVEL_INFO, "quiet %d", 1);
    LOG(LEVEL_ERROR, "loud");
    logPrint(LEVEL_WARNING, "no place");
    // Level 7 is outside the table, so neither the sink nor the output sees it.
    LOG(7, "no level");
    logRemoveSink(hear);
    LOG(LEVEL_ERROR, "after");
    std::string printed = testing::internal::GetCapturedStdout();
    // Added twice, heard once; unprinted levels are heard too, levels outside the table are not.
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].level, LEVEL_INFO);
    EXPECT_EQ(heard[0].text, "quiet 1");
    EXPECT_NE(heard[0].file.find("log_test.cpp"), std::string::npos) << heard[0].file;
    EXPECT_EQ(heard[0].line, line);
    EXPECT_EQ(heard[1].text, "loud");
    EXPECT_EQ(heard[2].file, "");
    EXPECT_EQ(heard[2].line, 0);
    EXPECT_EQ(printed, "ERROR: loud\nERROR: after\n");
}

TEST_F(LogTest, LocationLineNamesTheSourceLine) {
    setVerbose(1);
    testing::internal::CaptureStdout();
    int line = __LINE__ + 1;
    LOG(LEVEL_WARNING, "where");
    std::string output = testing::internal::GetCapturedStdout();
    // Inside a test, the function is named TestBody.
    EXPECT_NE(output.find("log_test.cpp:TestBody():" + std::to_string(line) + ": \n"), std::string::npos) << output;
}

TEST_F(LogTest, LongMessagesArePrintedWhole) {
    setVerbose(1);
    // Lengths on both sides of 127 and 128, and far beyond, must all print in full.
    for (size_t length : {126u, 127u, 128u, 129u, 300u, 10000u}) {
        SCOPED_TRACE(length);
        std::string message(length, 'a');
        message[length - 1] = 'z';
        EXPECT_EQ(printAt(LEVEL_PLAIN, message.c_str()), message + "\n");
        EXPECT_EQ(printAt(LEVEL_ERROR, message.c_str()), "ERROR: " + message + "\n");
    }
    setVerbose(0);
    std::string longError(500, 'e');
    EXPECT_EQ(logAt(LEVEL_ERROR, longError.c_str()), "ERROR: " + longError + "\n");
}

TEST_F(LogTest, LevelsOutsideTheTablePrintNothing) {
    for (int verbose : {0, 1}) {
        setVerbose(verbose);
        // Levels outside the table print nothing through logPrint. A LOG statement still prints
        // its location line when verbose is on.
        for (int level : {-1, 4, 5, 100}) {
            SCOPED_TRACE(level);
            EXPECT_EQ(printAt(level, "nothing"), "");
            // A statement still prints its location line (at level 0), but no message.
            std::string output = logAt(level, "nothing");
            if (verbose) {
                EXPECT_TRUE(std::regex_match(output, locationLine)) << output;
            } else {
                EXPECT_EQ(output, "");
            }
        }
    }
}

TEST_F(LogTest, FormatsLikePrintf) {
    setVerbose(1);
    testing::internal::CaptureStdout();
    logPrint(LEVEL_WARNING, "%s=%d %.2f %%", "x", 42, 1.5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: x=42 1.50 %\n");
}

// Tool mode switches the flag while the program runs; every later statement follows it.
TEST_F(LogTest, VerboseFlagSwitchedBackHidesAllButErrorsAgain) {
    setVerbose(1);
    EXPECT_EQ(printAt(LEVEL_WARNING, "shown"), "WARNING: shown\n");
    setVerbose(0);
    EXPECT_EQ(logAt(LEVEL_PLAIN, "hidden"), "");
    EXPECT_EQ(logAt(LEVEL_WARNING, "hidden"), "");
    EXPECT_EQ(logAt(LEVEL_ERROR, "still shown"), "ERROR: still shown\n");
}

// The block runs in a child process, and the pattern is matched against that child's standard
// error.
TEST(LogDeathTest, AssertionNamesTheConditionAndExitsWithOne) {
    EXPECT_EXIT(
        {
            // The log is on standard output; the death test reads standard error.
            dup2(2, 1);
            int *record = NULL;
            ASSERT(record != NULL);
        },
        ::testing::ExitedWithCode(1), "ERROR: Assertion failed: record != NULL");
}

}  // namespace
