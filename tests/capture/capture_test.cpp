/*
 * Tests the capture settings and the clock they drive. The fixed-step timer derives time from a
 * frame count, ignoring the wall clock. The setters for frame rate, length and target accept or
 * refuse text. capturePlan turns start, demo length, length and rate into a frame total, and
 * capturePrepare reseeds Math.random. captureReset runs before and after each test, and inside
 * loops, so settings from one case never carry into the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakeClock.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/capture/capture.h"
#include "system/debug/debugOpenGl.h"
#include "system/javascript/javascript.h"
#include "system/timer/timer.h"

namespace {

class CaptureTest : public ::testing::Test {
  protected:
    void SetUp() override { captureReset(); }
    void TearDown() override { captureReset(); }
    // A fake wall clock the test can move by hand, to show that fixed-step time does not follow
    // it.
    FakeClock fakeClock{5000};
};

TEST_F(CaptureTest, FixedStepShowsTheStartPlusTheFrameNumberOverTheRateWhateverTheTicks) {
    timerSetFixedStep(60);
    timerStart(40.0f);
    timerSeek(1.5f);
    for (int k = 0; k < 600; k++) {
        timerUpdate();
        // Expected time is start plus k over the rate, worked in double and then rounded to float,
        // so the comparison can be exact: frame 30 shows 1.5 + 30/60 = 2.0.
        ASSERT_EQ(timerGetTime(), static_cast<float>(1.5 + k / 60.0)) << "frame " << k;
        fakeClock.advance(977);  // the wall clock runs at its own pace
        timerStepFrame();
    }
}

TEST_F(CaptureTest, FixedStepPausesAndSeeksLikeTheLiveClock) {
    timerSetFixedStep(10);
    timerStart(-1.0f);
    timerUpdate();
    for (int k = 0; k < 5; k++) {
        timerStepFrame();
    }
    timerUpdate();
    // Five steps at 10 frames per second give 5/10 = 0.5 s.
    EXPECT_FLOAT_EQ(timerGetTime(), 0.5f);
    timerPause();
    // While paused, a stepped frame does not move the time.
    timerStepFrame();
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.5f);
    // A second pause resumes, and the next step moves the time one tenth of a second on, to 0.6.
    timerPause();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.5f);
    timerStepFrame();
    timerUpdate();
    EXPECT_FLOAT_EQ(timerGetTime(), 0.6f);
    timerSeek(-10.0f);
    // Seeking before the start holds at zero.
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    timerSetFixedStep(0);
    EXPECT_EQ(timerGetFixedStep(), 0);
}

struct ValueCase {
    const char *text;
    bool accepted;
};

TEST_F(CaptureTest, FramesPerSecondAreWholeNumbersFromOneTo240) {
    const ValueCase cases[] =
        {{"1", true},   {"60", true},    {"240", true},    {"0", false}, {"241", false},
         {"-5", false}, {"30.5", false}, {"30fps", false}, {"", false},  {"99999999999999999999", false}};
    for (const ValueCase &c : cases) {
        captureReset();
        EXPECT_EQ(captureSetFramesPerSecond(c.text), c.accepted ? 0 : -1) << c.text;
        // Each refusal leaves the rate at CAPTURE_DEFAULT_FPS, because of the reset before each
        // case. An accepted text sets its whole-number value, and a number too large to hold is
        // refused.
        EXPECT_EQ(getCaptureFramesPerSecond(), c.accepted ? atoi(c.text) : CAPTURE_DEFAULT_FPS) << c.text;
    }
    EXPECT_EQ(captureSetFramesPerSecond(NULL), -1);
}

TEST_F(CaptureTest, LengthsAreTimesAboveZero) {
    // Minutes, a colon and seconds with an optional fraction are accepted, as is a bare "2". A
    // zero length, a sign or any trailing text is refused.
    const ValueCase cases[] =
        {{"0:01", true},
         {"1:30.5", true},
         {"0:00.1", true},
         {"0:00", false},
         {"N/A", false},
         {"1:3x", false},
         {"-1:00", false},
         // Texts that only start like a time: not 1, 1000 or 5 minutes.
         {"1garbage", false},
         {"1e9", false},
         {"5s", false},
         {"2", true}};
    for (const ValueCase &c : cases) {
        EXPECT_EQ(captureSetLength(c.text), c.accepted ? 0 : -1) << c.text;
    }
    EXPECT_EQ(captureSetLength(NULL), -1);
}

TEST_F(CaptureTest, TargetsEndingInAVideoSuffixAreVideos) {
    const struct {
        const char *path;
        int video;
    } cases[] = {{"out.mp4", 1},     {"a/b.mkv", 1}, {"clip.webm", 1}, {"frames", 0},
                 {"frames.mp4/", 0}, {".mp4", 0},    {"x.MP4", 0}};
    for (const auto &c : cases) {
        ASSERT_EQ(captureSetTarget(c.path), 0) << c.path;
        EXPECT_EQ(isCaptureMode(), 1);
        EXPECT_EQ(isCaptureVideo(), c.video) << c.path;
    }
    captureReset();
    EXPECT_EQ(captureSetTarget(""), -1);
    EXPECT_EQ(isCaptureMode(), 0);
}

struct PlanCase {
    const char *name;
    float start;
    float demoLength;
    const char *length;  // NULL: to the demo's end
    const char *fps;
    long long frames;  // -1: refused
};

TEST_F(CaptureTest, PlanCountsTheFramesThatStartBeforeTheEnd) {
    const PlanCase cases[] = {
        {"WholeDemo", 0.0f, 40.0f, NULL, "60", 2400},
        {"FromTheStartPosition", 1.5f, 3.0f, NULL, "4", 6},
        {"GivenLength", 0.5f, 3.0f, "0:01", "10", 10},
        {"FloatLengthGainsNoFrame", 0.0f, 10.0f, "0:01.1", "60", 66},
        {"PartFrameCounts", 0.0f, 10.0f, "0:00.01", "60", 1},
        {"NoEndWithLength", 0.0f, -1.0f, "0:02", "30", 60},
        {"NoEndWithoutLength", 0.0f, -1.0f, NULL, "30", -1},
        {"StartAtTheEnd", 3.0f, 3.0f, NULL, "60", -1},
        {"LengthPastTheEndIsCut", 2.0f, 3.0f, "0:05", "60", 60},
        {"ZeroLengthDemo", 0.0f, 0.0f, NULL, "60", -1},
        {"NegativeStartCountsFromZero", -2.0f, 1.0f, NULL, "10", 10},
    };
    for (const PlanCase &c : cases) {
        SCOPED_TRACE(c.name);
        captureReset();
        ASSERT_EQ(captureSetTarget("frames"), 0);
        ASSERT_EQ(captureSetFramesPerSecond(c.fps), 0);
        if (c.length != NULL) {
            ASSERT_EQ(captureSetLength(c.length), 0);
        }
        int result = capturePlan(c.start, c.demoLength, "");
        EXPECT_EQ(result, c.frames < 0 ? -1 : 0);
        if (c.frames >= 0) {
            EXPECT_EQ(getCaptureFrameTotal(), c.frames);
        }
    }
}

TEST_F(CaptureTest, MathRandomRepeatsItsSequenceInEveryCapture) {
    ASSERT_EQ(jsInit(), 0);
    std::string folder = makeTempDir() + "/frames";
    ASSERT_EQ(captureSetTarget(folder.c_str()), 0);
    std::vector<std::string> runs;
    for (int run = 0; run < 2; run++) {
        // Each prepare reseeds Math.random, so both runs draw the same three numbers.
        ASSERT_EQ(capturePrepare(), 0);
        runs.push_back(scriptValue("[Math.random(), Math.random(), Math.random()].join(',')"));
    }
    jsDeinit();
    EXPECT_EQ(runs[0], runs[1]);
    double first = atof(runs[0].c_str());
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);
    // The first two numbers differ, so a constant generator would not pass.
    EXPECT_NE(runs[0].substr(0, runs[0].find(',')), runs[0].substr(runs[0].find(',') + 1));
}

}  // namespace
