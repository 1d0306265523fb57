#include <gtest/gtest.h>

#include <string>

#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"

// A script context for one test, with the log captured.
class ScriptHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setVerbose(1);
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        jsDeinit();
        setVerbose(0);
    }
    // The value of a global after evaluating text, as a string.
    std::string evalToString(const std::string &text) {
        duk_context *ctx = jsGetContext();
        duk_push_string(ctx, text.c_str());
        duk_peval(ctx);
        std::string value = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        return value;
    }
    std::string directory;
};

TEST_F(ScriptHostTest, TextureUnitConstantsAreUnsignedNumbers) {
    EXPECT_EQ(evalToString("GL_TEXTURE0"), "33984");
    EXPECT_EQ(evalToString("GL_TEXTURE5 === 0x84C5"), "true");
    EXPECT_EQ(evalToString("GL_TEXTURE31"), "34015");
    EXPECT_EQ(evalToString("typeof GL_TEXTURE32"), "undefined");
}

TEST_F(ScriptHostTest, EngineFunctionsAreRegisteredInOrderBeforeOpenGl) {
    // The global object keeps insertion order: the engine's first and last functions frame the
    // texture units, which come before the OpenGL bindings.
    std::string keys = evalToString("Object.keys(this).join(',')");
    size_t first = keys.find("soundLoadPlaylist");
    size_t scenes = keys.find("getSceneName");
    size_t player = keys.find("addPlayerEffect");
    size_t last = keys.find("glActiveTexture");
    size_t units = keys.find("GL_TEXTURE0");
    size_t openGl = keys.find("glAccum");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, scenes);
    EXPECT_LT(scenes, player);
    EXPECT_LT(player, last);
    EXPECT_LT(last, units);
    EXPECT_LT(units, openGl);
}

TEST_F(ScriptHostTest, EvalStringErrorIsLoggedWithTheTextAndSwallowed) {
    testing::internal::CaptureStdout();
    jsEvalString("processDemoScript();");
    jsEvalString("var afterError = 7;");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: eval failed for 'processDemoScript();': ReferenceError: identifier "
                       "'processDemoScript' undefined\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(evalToString("afterError"), "7");
}

TEST_F(ScriptHostTest, EvalFileErrorNamesTheResolvedPath) {
    writeFile(directory + "/data/broken.js", "var a = ;");
    testing::internal::CaptureStdout();
    jsEvalFile("broken.js");
    std::string log = testing::internal::GetCapturedStdout();
    std::string path = directory + "/data/broken.js";
    EXPECT_NE(log.find("ERROR: Error in '" + path + "': SyntaxError"), std::string::npos) << log;
}

TEST_F(ScriptHostTest, MissingFileIsReportedNotFatal) {
    testing::internal::CaptureStdout();
    jsEvalFile("missing.js");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Couldn't find file 'missing.js'!"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR: Error in '" + directory + "/data/missing.js': "), std::string::npos) << log;
}

TEST_F(ScriptHostTest, EmptyFileEvaluatesAsAnEmptyProgram) {
    writeFile(directory + "/data/empty.js", "");
    testing::internal::CaptureStdout();
    jsEvalFile("empty.js");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(ScriptHostTest, EvaluationsNestThroughEvalFile) {
    writeFile(directory + "/data/inner.js", "var inner = outerBefore + 1;");
    jsEvalString("var outerBefore = 1; evalFile('inner.js'); var outerAfter = inner + 1;");
    EXPECT_EQ(evalToString("outerAfter"), "3");
}

TEST_F(ScriptHostTest, VarDeclarationsOfEvaluatedTextAreDeletableGlobals) {
    jsEvalString("var scratch = 1;");
    EXPECT_EQ(evalToString("delete scratch"), "true");
    EXPECT_EQ(evalToString("typeof scratch"), "undefined");
}
