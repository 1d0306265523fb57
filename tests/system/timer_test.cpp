#include <gtest/gtest.h>

#include <SDL/SDL.h>
#include <dirent.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/fakeClock.h"
#include "support/logCapture.h"
#include "system/debug/debugOpenGl.h"
#include "system/timer/timer.h"

namespace {

// The clock on a tick counter the test moves; the demo starts 100 s after the counter.
class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { setVerbose(0); }
    void TearDown() override { setVerbose(0); }
    void startAt(float length) {
        fakeClock.set(100000);
        timerStart(length);
        timerUpdate();
    }
    // Moves the counter to the demo time (in milliseconds since the start) and updates.
    void updateAt(unsigned int demoMilliseconds) {
        fakeClock.set(100000 + demoMilliseconds);
        timerUpdate();
    }
    FakeClock fakeClock{100000};
};

struct TimeTextCase {
    const char *text;
    float seconds;
    bool logsFailure;
};

const TimeTextCase timeTextCases[] = {
    {"N/A", -1.0f, false},
    {NULL, -1.0f, false},
    {"1:30", 90.0f, false},
    {"1:30.25", 90.25f, false},
    {"2", 120.0f, false},
    {"#0:05", 5.0f, false},
    {"", 0.0f, false},
    {"0:75", 75.0f, false},
    {"-1:30", -30.0f, false},
    // As the reference states: the sign is the minutes', and a bare number counts whole minutes
    // but takes no fraction.
    {"-0:05", 5.0f, false},
    {"2.5", -2.0f, true},
    {"soon", -2.0f, true},
    {"0:01", 1.0f, false},
    {"3:20.5", 200.5f, false},
    {"1:3x", -2.0f, true},
    {"#1:3x", -2.0f, true},
    {"1:305", -2.0f, true},
    {"999999999", 999999999.0f * 60.0f, false},
    // Texts that only start like a time are no time.
    {"garbage", -2.0f, true},
    {"1garbage", -2.0f, true},
    {"1e9", -2.0f, true},
    {"5s", -2.0f, true},
    {"1:", -2.0f, true},
    {"1:30 and more", -2.0f, true},
    {"1:30.", -2.0f, true},
    {"1:30.5x", -2.0f, true},
    {"1:-5", -2.0f, true},
    {"1234567890", -2.0f, true},
    {"#", 0.0f, false},
};

TEST_F(TimerTest, ConvertTimeToSeconds) {
    for (const TimeTextCase &c : timeTextCases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        float seconds{};
        std::string output = logOf([&] { seconds = convertTimeToSeconds(c.text); });
        EXPECT_FLOAT_EQ(seconds, c.seconds);
        if (c.logsFailure) {
            EXPECT_EQ(output,
                      std::string("Function convertTimeToSeconds(%s) failed: time \"") + c.text +
                          "\" is not in format %d:%d.%d\n");
        } else {
            EXPECT_EQ(output, "");
        }
    }
}

TEST_F(TimerTest, ConversionFailureIsPlainLevel) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(convertTimeToSeconds("1:3x"), -2.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(TimerTest, BeforeStartTheClockReadsZeroAndHasEnded) {
    EXPECT_EQ(timerGetTime(), 0.0f);
    EXPECT_EQ(timerIsEnd(), 1);
    EXPECT_EQ(timerIsPaused(), 0);
}

TEST_F(TimerTest, StartMakesTheCurrentTickDemoTimeZero) {
    startAt(10);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    updateAt(2500);
    EXPECT_FLOAT_EQ(timerGetTime(), 2.5f);
}

TEST_F(TimerTest, GetTimeDoesNotUpdate) {
    startAt(10);
    fakeClock.advance(3000);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
}

TEST_F(TimerTest, EndTimes) {
    startAt(0);
    EXPECT_EQ(timerIsEnd(), 1);

    timerReset();
    startAt(-1);
    updateAt(1000u * 3600u * 24u);
    EXPECT_EQ(timerIsEnd(), 0);

    timerReset();
    startAt(10);
    updateAt(9990);
    EXPECT_EQ(timerIsEnd(), 0);
    updateAt(10000);
    EXPECT_EQ(timerIsEnd(), 1);
}

TEST_F(TimerTest, SeekBackwardsStopsAtZero) {
    startAt(-1);
    updateAt(4000);
    timerSeek(-10);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    updateAt(5000);
    EXPECT_FLOAT_EQ(timerGetTime(), 1.0f);
}

TEST_F(TimerTest, SeekForwardsAndByAMalformedTime) {
    startAt(-1);
    updateAt(1000);
    timerSeek(90);
    EXPECT_FLOAT_EQ(timerGetTime(), 91.0f);
    // A malformed start position converts to -2, which lands on the start.
    timerSeek(convertTimeToSeconds("1:3x") - 91.0f);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
}

TEST_F(TimerTest, PauseFreezesAndResumesFromThePauseTime) {
    startAt(-1);
    updateAt(12000);
    std::string output;
    output = logOf([&] { timerPause(); });
    EXPECT_TRUE(hasLogLine(output, "Demo paused.")) << output;
    EXPECT_EQ(timerIsPaused(), 1);

    updateAt(17000);
    EXPECT_FLOAT_EQ(timerGetTime(), 12.0f);

    output = logOf([&] { timerPause(); });
    EXPECT_TRUE(hasLogLine(output, "Demo unpaused.")) << output;
    EXPECT_EQ(timerIsPaused(), 0);
    EXPECT_FLOAT_EQ(timerGetTime(), 12.0f);

    updateAt(18000);
    EXPECT_FLOAT_EQ(timerGetTime(), 13.0f);
}

TEST_F(TimerTest, PausedClockNeverReachesItsEnd) {
    startAt(5);
    updateAt(4000);
    testing::internal::CaptureStdout();
    timerPause();
    updateAt(60000);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(timerIsEnd(), 0);
    EXPECT_FLOAT_EQ(timerGetTime(), 4.0f);
}

// Nothing draws or ends on a clock that reads NaN or infinity, so such a seek is refused,
// running or paused, and the demo goes on from where it was.
TEST_F(TimerTest, SeeksToNoFiniteTimeAreRefused) {
    const float huge = std::numeric_limits<float>::max();
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        timerReset();
        startAt(-1);
        updateAt(2000);
        if (paused) {
            timerPause();
        }
        for (float delta :
             {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
            timerSeek(delta);
            EXPECT_FLOAT_EQ(timerGetTime(), 2.0f) << delta;
        }
        timerSeek(huge);
        EXPECT_EQ(timerGetTime(), huge);
        timerSeek(huge);
        EXPECT_EQ(timerGetTime(), huge);
        updateAt(3000);
        EXPECT_TRUE(std::isfinite(timerGetTime()));
        EXPECT_EQ(timerIsEnd(), 0);
        if (paused) {
            timerPause();
        }
        updateAt(4000);
        EXPECT_TRUE(std::isfinite(timerGetTime()));
    }
}

TEST_F(TimerTest, SeekWhilePausedMovesTheFrozenTime) {
    startAt(-1);
    updateAt(10000);
    testing::internal::CaptureStdout();
    timerPause();
    timerSeek(5);
    EXPECT_FLOAT_EQ(timerGetTime(), 15.0f);
    updateAt(20000);
    EXPECT_FLOAT_EQ(timerGetTime(), 15.0f);
    timerSeek(-100);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    timerSeek(3);
    timerPause();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(timerGetTime(), 3.0f);
    updateAt(22500);
    EXPECT_FLOAT_EQ(timerGetTime(), 5.5f);
}

TEST_F(TimerTest, FormatTime) {
    struct {
        unsigned int milliseconds;
        const char *text;
    } cases[] = {
        {0, "0:00.000"}, {83500, "1:23.500"}, {59500, "0:59.500"}, {60000, "1:00.000"}, {3600250, "60:00.250"},
    };
    startAt(-1);
    for (const auto &c : cases) {
        updateAt(c.milliseconds);
        char text[32];
        timerFormatTime(text, sizeof(text));
        EXPECT_STREQ(text, c.text);
    }
    // A small buffer is cut, never overrun.
    updateAt(83500);
    char small[4] = {'x', 'x', 'x', 'x'};
    timerFormatTime(small, 3);
    EXPECT_STREQ(small, "1:");
    EXPECT_EQ(small[3], 'x');
}

TEST_F(TimerTest, HugeSeekFormatsWithoutOverflow) {
    startAt(-1);
    timerSeek(convertTimeToSeconds("999999999"));
    char text[64];
    timerFormatTime(text, sizeof(text));
    // Float seconds of that size are coarse; the text only has to stay well-formed.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{9,10}:\d\d\.000)"))) << text;
}

TEST_F(TimerTest, WaitFrameBringsTheTimeUpToDate) {
    startAt(-1);
    fakeClock.set(100000 + 7000);
    timerWaitFrame();
    EXPECT_FLOAT_EQ(timerGetTime(), 7.0f);
}

// The sleeps of the clock under test move the fake counter on, as real sleeps would.
struct FakeSleeps {
    FakeClock *clock = nullptr;
    unsigned int slept = 0;
};
FakeSleeps fakeSleeps;

void fakeSleep(unsigned int milliseconds) {
    fakeSleeps.clock->advance(milliseconds);
    fakeSleeps.slept += milliseconds;
}

// Frames that take `work` each, capped or not; the time the frames took and the time slept.
struct PacedFrames {
    unsigned int elapsed, slept;
};

PacedFrames runFrames(FakeClock &clock, int frames, unsigned int work) {
    fakeSleeps = FakeSleeps{&clock, 0};
    timerSetSleep(fakeSleep);
    unsigned int start = clock.ticks();
    for (int i = 0; i < frames; i++) {
        clock.advance(work);
        timerWaitFrame();
    }
    timerSetSleep(NULL);
    return PacedFrames{clock.ticks() - start, fakeSleeps.slept};
}

TEST_F(TimerTest, FrameCapSleepsOutEachFramesShare) {
    const struct {
        int cap;
        int fixedStep;
        unsigned int work;
        unsigned int elapsedAtLeast, elapsedAtMost;
    } cases[] = {
        // 30 frames of 5 ms at 30 per second fill a second (the first frame's start is not known).
        {30, 0, 5, 1000 - 34, 1000},
        {60, 0, 5, 500 - 17, 500},
        // Frames slower than the cap are never held back.
        {30, 0, 50, 1500, 1500},
        // A capture's fixed step is not paced.
        {30, 60, 5, 150, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "cap " << c.cap << ", step " << c.fixedStep << ", work " << c.work);
        timerReset();
        timerSetFixedStep(c.fixedStep);
        startAt(-1);
        timerSetFrameCap(c.cap);
        PacedFrames paced = runFrames(fakeClock, 30, c.work);
        EXPECT_GE(paced.elapsed, c.elapsedAtLeast);
        EXPECT_LE(paced.elapsed, c.elapsedAtMost);
        EXPECT_EQ(paced.slept, paced.elapsed - 30 * c.work);
    }
    timerSetFixedStep(0);
}

// One stalled frame does not make the next ones rush to catch up.
TEST_F(TimerTest, FrameCapStartsAgainAfterAStall) {
    startAt(-1);
    timerSetFrameCap(50);
    runFrames(fakeClock, 3, 1);
    fakeClock.advance(500);
    timerWaitFrame();
    PacedFrames paced = runFrames(fakeClock, 10, 1);
    EXPECT_EQ(paced.elapsed, 200u);
}

TEST_F(TimerTest, RealTicksAdvance) {
    timerSetTickSource(NULL);
    timerReset();
    timerStart(-1);
    timerUpdate();
    float first = timerGetTime();
    for (int i = 0; i < 10; i++) {
        timerWaitFrame();
    }
    timerUpdate();
    EXPECT_GE(first, 0.0f);
    EXPECT_GT(timerGetTime(), first);
    EXPECT_LT(timerGetTime(), first + 5.0f);
}

// A time read before the start, such as a song played while loading, is not demo time: the clock
// starts at 0, and a seek below zero right after the start lands on 0 without holding the clock there.
TEST_F(TimerTest, StartReadsZeroAfterATimeReadBeforeIt) {
    fakeClock.set(100000);
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 100.0f);
    fakeClock.set(103300);
    timerStart(-1);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    timerSeek(-1.0f);
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    fakeClock.advance(500);
    timerUpdate();
    EXPECT_NEAR(timerGetTime(), 0.5f, 0.001f);
}

int threadCount() {
    int count = 0;
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == NULL) {
        return -1;
    }
    while (struct dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] != '.') {
            count++;
        }
    }
    closedir(tasks);
    return count;
}

// SDL's timer subsystem runs a thread that wakes every millisecond; the clock needs only the fakeClock.ticks().
TEST_F(TimerTest, RealTicksNeedNoTimerThread) {
    timerSetTickSource(NULL);
    timerReset();
    int threadsBefore = threadCount();
    timerStart(-1);
    SDL_Delay(30);
    timerUpdate();
    EXPECT_GE(timerGetTime(), 0.025f);
    EXPECT_LT(timerGetTime(), 5.0f);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_TIMER), 0u);
    EXPECT_EQ(threadCount(), threadsBefore);
}

TEST_F(TimerTest, PlaylistLengthIsTheClocksLength) {
    EXPECT_EQ(getPlaylistLength(), 0.0f);
    struct {
        const char *text;
        float seconds;
    } cases[] = {{"0:01", 1}, {"3:20", 200}, {"N/A", -1}, {NULL, -1}, {"2", 120}, {"1:3x", -2}};
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        setPlaylistLength(c.text);
        testing::internal::GetCapturedStdout();
        EXPECT_FLOAT_EQ(getPlaylistLength(), c.seconds);
    }
    timerStart(30.0f);
    setPlaylistLength("0:05");
    EXPECT_FLOAT_EQ(getPlaylistLength(), 5.0f);
    timerReset();
    EXPECT_EQ(getPlaylistLength(), 0.0f);
}

}  // namespace

namespace {

std::vector<std::pair<TimerEvent, float>> heard;
void recordEvent(TimerEvent event, float value) { heard.emplace_back(event, value); }

TEST_F(TimerTest, ListenersHearPausesSeeksNewLengthsAndTheFrameRate) {
    heard.clear();
    timerAddListener(recordEvent);
    timerAddListener(recordEvent);
    startAt(-1);
    for (unsigned int ms = 100; ms <= 1000; ms += 100) {
        updateAt(ms);
    }
    timerPause();
    timerSeek(2.5f);
    fakeClock.advance(5000);
    timerPause();
    // A length is told when it changes: the same text again says nothing.
    setPlaylistLength("0:30");
    setPlaylistLength("0:30");
    setPlaylistLength("0:20");
    timerRemoveListener(recordEvent);
    timerSeek(1.0f);

    // Added twice, heard once; nothing after its removal. Ten updates at 0.1 s steps measure
    // 10 frames per second.
    std::vector<std::pair<TimerEvent, float>> clockEvents;
    for (const auto &event : heard) {
        if (event.first != TIMER_FRAME_RATE) {
            clockEvents.push_back(event);
        }
    }
    std::vector<std::pair<TimerEvent, float>> expected = {{TIMER_PAUSED, 1.0f},
                                                          {TIMER_SEEKED, 3.5f},
                                                          {TIMER_RESUMED, 3.5f},
                                                          {TIMER_LENGTH_SET, 30.0f},
                                                          {TIMER_LENGTH_SET, 20.0f}};
    ASSERT_EQ(clockEvents.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(clockEvents[i].first, expected[i].first) << i;
        EXPECT_NEAR(clockEvents[i].second, expected[i].second, 0.01f) << i;
    }
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0].first, TIMER_FRAME_RATE);
    EXPECT_NEAR(heard[0].second, 10.0f, 0.01f);
}

}  // namespace
