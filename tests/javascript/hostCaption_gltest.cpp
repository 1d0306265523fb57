/*
 * Checks that a script failure changes the SDL window caption from the title set in SetUp to "JS
 * ERROR". The two triggers tested are a failing evaluated string and a script file that cannot be
 * read.
 */
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/ui/window/windowSdl.h"

// Script errors show in the window caption, so an author notices them without the log.
class ScriptErrorCaptionTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        // When the base fixture reports that setup has ended, no temp start path is set and no
        // script context is made.
        if (setUpEnded()) {
            return;
        }
        setStartPath((makeTempDir() + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
        windowSetTitle("Velmora");
    }
    void TearDown() override { jsDeinit(); }
    // Reads the caption back from SDL, turning a null title into an empty string so the
    // comparisons below never touch a null pointer.
    std::string caption() {
        char *title = NULL;
        SDL_WM_GetCaption(&title, NULL);
        return title ? title : "";
    }
};

TEST_F(ScriptErrorCaptionTest, FailedEvaluationSetsTheCaption) {
    // Stdout is captured around the evaluations so the logged script error stays out of the test
    // output.
    testing::internal::CaptureStdout();
    jsEvalString("var fine = 1;");
    EXPECT_EQ(caption(), "Velmora");
    jsEvalString("undefinedFunction();");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(caption(), "JS ERROR");
}

TEST_F(ScriptErrorCaptionTest, UnreadableFileSetsTheCaption) {
    testing::internal::CaptureStdout();
    jsEvalFile("missing.js");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(caption(), "JS ERROR");
}
