/*
 * Runs demos whose effect loops forever in run, init or deinit, with --scriptTimeout 0.2. It
 * checks that the log names the stopped call, that a later scene still runs, and that the program
 * deinitialises and exits with 0. A last test leaves the flag out in tool mode and checks that
 * Escape is still answered while the effect spins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/demoRun.h"
#include "support/testSupport.h"

// The real program with effects that never return: each call is stopped at the limit, reported
// like a script error, and the demo goes on to its end.

static const std::vector<std::string> arguments = {"--noMenu", "--verbose", "--muteSound", "--resolution", "640x360",
                                                   "--scriptTimeout", "0.2"};

// One case: which function of Spin loops, the whole constructor body, and a line that the log must
// contain.
struct EndlessStep {
    const char *step;
    const char *body;   // the Spin effect's constructor
    const char *error;  // what the log says
};

// Init runs while loading, which has ten times the time.
const EndlessStep endlessSteps[] = {
    {"run", "this.run = function() { while (true) {} };",
     "eval failed for '_playerEffectSpin.run();': RangeError: ran longer than 0.2 s and was stopped "
     "(data/js/Spin.js:2)"},
    {"init", "this.init = function() { while (true) {} }; this.run = function() {};",
     "RangeError: ran longer than 2 s and was stopped (data/js/Spin.js:2)"},
    {"deinit", "this.deinit = function() { while (true) {} }; this.run = function() {};",
     "RangeError: ran longer than 0.2 s and was stopped (data/js/Spin.js:2)"},
};

TEST(ScriptLimitsEndToEnd, EndlessEffectIsStoppedAndTheDemoEndsNormally) {
    REQUIRE_DISPLAY();
    // Each case gets its own folder and run, traced by the name of its step.
    for (const EndlessStep &c : endlessSteps) {
        SCOPED_TRACE(c.step);
        DemoFolder demo("0:01",
                        "addPlayerEffect('Spin', 'data/js/Spin.js');"
                        "addPlayerEffect('Later', 'data/js/Later.js');"
                        "addPlayerScene(undefined, 'spin', 'Spin', '0:00', '0:10');"
                        "addPlayerScene(undefined, 'later', 'Later', '0:00.5', '0:10');");
        demo.effect("Spin", c.body);
        demo.effect("Later",
                    "this.run = function() { if (!this.seen) { this.seen = true; debugPrint('later runs'); } };");
        // A hang shows as timedOut rather than as a stuck test.
        DemoResult result = runDemo(demo.path(), arguments, 60);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_NE(result.output.find(c.error), std::string::npos) << result.output;
        // Later starts at 0.5 s, so it runs only if the player carries on after Spin is stopped.
        EXPECT_NE(result.output.find("later runs"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("System deinitialized successfully"), std::string::npos) << result.output;
    }
}

TEST(ScriptLimitsEndToEnd, ToolModeAnswersEscapeWhileAnEffectSpins) {
    REQUIRE_DISPLAY();
    DemoFolder demo("N/A",
                    "addPlayerEffect('Spin', 'data/js/Spin.js');"
                    "addPlayerScene(undefined, 'spin', 'Spin', '0:00', '#99:00');");
    demo.effect("Spin", "this.run = function() { while (true) {} };");
    DemoProcess process(demo.path(), {"--noMenu", "--tool", "--muteSound", "--resolution", "640x360"});
    // Without --scriptTimeout, the limit reported in tool mode is 1 s.
    ASSERT_TRUE(process.waitForOutput("RangeError: ran longer than 1 s and was stopped", 60)) << process.output();
    ASSERT_TRUE(process.sendKeys("Escape"));
    // Escape has to be handled between the stopped calls for the program to end within this wait.
    DemoResult result = process.finish(30);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_NE(result.output.find("User requested exit."), std::string::npos) << result.output;
}
