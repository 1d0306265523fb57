#include <gtest/gtest.h>

#include <string>

#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// Script errors name the file and line where they arose, also when the failing code was reached
// from a text the engine generated (an effect's life-cycle call), and the error caption goes
// once the demo is rebuilt.

namespace {

class ScriptErrorLocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setVerbose(0);
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
        windowResetSettings();
        windowSetTitle("Demo");
    }
    void TearDown() override {
        jsDeinit();
        memoryDeinit();
        windowResetSettings();
    }
    // The error lines printed while the file is evaluated and then the text is run as the player
    // runs an effect's step.
    std::string errorsOf(const std::string &file, const std::string &source, const std::string &call) {
        writeFile(directory + "/" + file, source);
        testing::internal::CaptureStdout();
        jsEvalFile(file.c_str());
        int handle = jsCompileString(call.c_str());
        jsCallCompiled(handle);
        jsFreeCompiled(handle);
        return testing::internal::GetCapturedStdout();
    }
    std::string directory;
};

struct LocationCase {
    const char *what;
    const char *source;  // data/js/rays.js
    const char *line;    // the whole error line expected, after "ERROR: "
};

TEST_F(ScriptErrorLocationTest, ErrorInsideAnEffectsMethodNamesItsFileAndLine) {
    const std::string path = directory + "/data/js/rays.js";
    const LocationCase cases[] = {
        {"an unknown name", "function Rays() {\n  this.run = function() {\n    glow();\n  };\n}\n",
         "eval failed for 'new Rays().run();': ReferenceError: identifier 'glow' undefined (PATH:3)"},
        {"a property of null",
         "function Rays() {\n  this.run = function() {\n    var p = null;\n\n    p.x = 1;\n  };\n}\n",
         "eval failed for 'new Rays().run();': TypeError: cannot write property 'x' of null (PATH:5)"},
        {"a thrown error", "function Rays() {\n  this.run = function() { throw new Error('mine'); };\n}\n",
         "eval failed for 'new Rays().run();': Error: mine (PATH:2)"},
        {"an error raised inside a built-in function",
         "function Rays() {\n  this.run = function() {\n    return new Array(-1);\n  };\n}\n",
         "eval failed for 'new Rays().run();': RangeError: invalid length (PATH:3)"},
        {"a helper in another file is named where it failed",
         "evalFile('data/js/helper.js');\nfunction Rays() { this.run = function() { helper(); }; }\n",
         "eval failed for 'new Rays().run();': ReferenceError: identifier 'missing' undefined (HELPER:2)"},
        {"a thrown value that is no error has no place",
         "function Rays() { this.run = function() { throw 'text'; }; }\n",
         "eval failed for 'new Rays().run();': text\n"},
        {"a missing constructor lies in the engine's text", "function Ray() {}\n",
         "eval failed for 'new Rays().run();': ReferenceError: identifier 'Rays' undefined\n"},
    };
    writeFile(directory + "/data/js/helper.js", "function helper() {\n  missing();\n}\n");
    for (const LocationCase &c : cases) {
        SCOPED_TRACE(c.what);
        jsDeinit();
        ASSERT_EQ(jsInit(), 0);
        std::string expected = c.line;
        size_t at = expected.find("PATH");
        if (at != std::string::npos)
            expected.replace(at, 4, path);
        at = expected.find("HELPER");
        if (at != std::string::npos)
            expected.replace(at, 6, directory + "/data/js/helper.js");
        std::string log = errorsOf("data/js/rays.js", c.source, "new Rays().run();");
        EXPECT_NE(log.find("ERROR: " + expected), std::string::npos) << log;
        EXPECT_EQ(countOccurrences(log, "ERROR: "), 1) << log;
    }
}

TEST_F(ScriptErrorLocationTest, FileThatFailsWhileEvaluatedNamesItsLine) {
    const std::string path = directory + "/data/js/top.js";
    std::string log = errorsOf("data/js/top.js", "var a = 1;\nvar b = 2;\nstartsHere();\n", "");
    EXPECT_NE(log.find("ERROR: Error in '" + path + "': ReferenceError: identifier 'startsHere' undefined (" + path +
                       ":3)\n"),
              std::string::npos)
        << log;
    // A syntax error says its line itself.
    log = errorsOf("data/js/top.js", "var a = 1;\nvar b = ;\n", "");
    EXPECT_NE(log.find("ERROR: Error in '" + path + "': SyntaxError: empty expression not allowed (line 2)\n"),
              std::string::npos)
        << log;
}

// Duktape names a parse error's line only; the log adds the column and the line with a caret.
TEST_F(ScriptErrorLocationTest, ParseErrorShowsItsColumnAndTheLine) {
    const std::string path = directory + "/data/js/top.js";
    struct ParseCase {
        const char *what;
        const char *source;
        const char *place;  // after the path, up to the end of the caret line
    } const cases[] = {
        {"let", "var a = 1;\n  let x = 1;\n", ":2:7: SyntaxError: unterminated statement\n      let x = 1;\n          ^\n"},
        {"a template string", "var s = `t`;\n", ":1:9: SyntaxError: invalid token\n    var s = `t`;\n            ^\n"},
        {"a missing value", "var a = 1;\nvar b = ;\n",
         ":2:9: SyntaxError: empty expression not allowed\n    var b = ;\n            ^\n"},
        {"a tab before the fault keeps its width",
         "\tclass A {}\n", ":1:8: SyntaxError: parse error\n    \tclass A {}\n    \t      ^\n"},
        {"an unclosed function points at the end of its last line", "function f() {\n  var a = 1;",
         ":2:12: SyntaxError: parse error\n      var a = 1;\n               ^\n"},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string log = errorsOf("data/js/top.js", c.source, "");
        EXPECT_NE(log.find("\n" + path + c.place), std::string::npos) << log;
    }
}

TEST_F(ScriptErrorLocationTest, ErrorCaptionGoesWhenTheDemoIsRebuilt) {
    testing::internal::CaptureStdout();
    jsEvalString("undefinedFunction();");
    jsEvalString("stillUndefined();");
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(getWindowTitle(), "JS ERROR");
    windowClearErrorCaption();
    EXPECT_STREQ(getWindowTitle(), "Demo");
    // Nothing to take back: the title stays.
    windowClearErrorCaption();
    EXPECT_STREQ(getWindowTitle(), "Demo");
    // A title a script sets after the error is the title from then on.
    windowSetErrorCaption("OpenGL ERROR");
    windowSetTitle("Part two");
    windowClearErrorCaption();
    EXPECT_STREQ(getWindowTitle(), "Part two");
}

}  // namespace
