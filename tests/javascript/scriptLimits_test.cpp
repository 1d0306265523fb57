#include <gtest/gtest.h>

#include <string>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"

// A script context whose calls may take 0.05 s of processor time (0.5 s while loading).
class ScriptLimitsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        loadingReset();
        jsSetCallTimeLimit(0.05);
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        jsDeinit();
        memoryDeinit();
        jsSetCallTimeLimit(JS_DEFAULT_CALL_SECONDS);
        jsSetHeapCeiling(JS_DEFAULT_HEAP_CEILING);
        loadingReset();
    }
    std::string directory;
};

struct EndlessCase {
    const char *text;
    bool loadingOver;
    const char *limit;  // as the error line gives it
};

// Neither a catch nor a finally keeps a stopped call going.
const EndlessCase endlessCases[] = {
    {"while (true) {}", true, "0.05"},
    {"while (true) {}", false, "0.5"},
    {"try { while (true) {} } catch (e) { while (true) {} }", true, "0.05"},
    {"for (;;) { try { while (true) {} } finally { continue; } }", true, "0.05"},
    {"[1, 2].forEach(function () { for (;;) {} })", true, "0.05"},
};

TEST_F(ScriptLimitsTest, EndlessCallIsStoppedWithAnErrorAndTheContextGoesOn) {
    for (const EndlessCase &c : endlessCases) {
        SCOPED_TRACE(c.text);
        loadingReset();
        if (c.loadingOver) {
            loadingFinish();
        }
        std::string log = logOf([&] { jsEvalString(c.text); });
        EXPECT_TRUE(hasLogLine(log, std::string("ERROR: eval failed for '") + c.text +
                                        "': RangeError: ran longer than " + c.limit +
                                        " s and was stopped"))
            << log;
        EXPECT_EQ(scriptValue("1 + 1"), "2");
        EXPECT_EQ(logOf([] { jsEvalString("var later = 3;"); }), "");
        EXPECT_EQ(scriptValue("later"), "3");
    }
}

TEST_F(ScriptLimitsTest, EndlessEffectFunctionIsStoppedInACompiledCall) {
    loadingFinish();
    jsEvalString("function Spin() { this.run = function () { while (true) {} }; } var spin = new Spin();");
    int run = jsCompileString("spin.run();");
    ASSERT_NE(run, 0);
    std::string log = logOf([&] { jsCallCompiled(run); });
    EXPECT_NE(log.find("ERROR: eval failed for 'spin.run();': RangeError: ran longer than 0.05 s and was stopped"),
              std::string::npos)
        << log;
    jsFreeCompiled(run);
}

TEST_F(ScriptLimitsTest, LoopOverHeavyBuiltInsIsStoppedByTheTimeLimitBeforeTheHeapFills) {
    loadingFinish();
    // Each turn is a few instructions and a join of 20000 elements: 64 MB fill in about 3000 turns,
    // far past the time limit yet under the instructions Duktape's own check interval waits for.
    jsSetHeapCeiling(jsGetHeapBytes() + (64u << 20));
    const char *text = "var kept = []; for (;;) { kept.push(new Array(20000).join('x')); }";
    std::string log = logOf([&] { jsEvalString(text); });
    EXPECT_TRUE(hasLogLine(log, std::string("ERROR: eval failed for '") + text +
                                    "': RangeError: ran longer than 0.05 s and was stopped"))
        << log;
}

TEST_F(ScriptLimitsTest, TimeIsMeasuredPerCall) {
    loadingFinish();
    jsSetCallTimeLimit(0.3);
    // Each call takes at most 0.15 s of processor time (its clock time); together they take more
    // than the limit.
    std::string log = logOf([] {
        for (int i = 0; i < 3; i++) {
            jsEvalString("var start = Date.now(); while (Date.now() - start < 150) {}");
        }
    });
    EXPECT_EQ(log, "");
}

TEST_F(ScriptLimitsTest, AllocatingWithoutEndIsOutOfMemoryAndTheContextGoesOn) {
    // Room for the refusal, not the time limit, to end it.
    jsSetCallTimeLimit(60);
    jsSetHeapCeiling(jsGetHeapBytes() + (8u << 20));
    const char *text =
        "(function () { var kept = []; for (;;) { kept.push(new Array(10000).join('x') + kept.length); } })()";
    std::string log = logOf([&] { jsEvalString(text); });
    EXPECT_NE(log.find(std::string("ERROR: eval failed for '") + text +
                       "': Error: out of memory (scripts may hold"),
              std::string::npos)
        << log;
    EXPECT_LE(jsGetHeapBytes(), jsGetHeapCeiling());
    EXPECT_EQ(scriptValue("[1, 2, 3].join('-')"), "1-2-3");
}

TEST_F(ScriptLimitsTest, OneHugeAllocationIsRefused) {
    jsSetHeapCeiling(jsGetHeapBytes() + (16u << 20));
    std::string log = logOf([] { jsEvalString("var big = new ArrayBuffer(64 * 1024 * 1024);"); });
    EXPECT_NE(log.find("Error: out of memory (scripts may hold"), std::string::npos) << log;
    EXPECT_EQ(scriptValue("typeof big"), "undefined");
}
