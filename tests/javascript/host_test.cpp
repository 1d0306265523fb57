#include <gtest/gtest.h>

#include <string>

#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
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
        memoryDeinit();
        setVerbose(0);
    }
    std::string directory;
};

TEST_F(ScriptHostTest, TextureUnitConstantsAreUnsignedNumbers) {
    EXPECT_EQ(scriptValue("GL_TEXTURE0"), "33984");
    EXPECT_EQ(scriptValue("GL_TEXTURE5 === 0x84C5"), "true");
    EXPECT_EQ(scriptValue("GL_TEXTURE31"), "34015");
    EXPECT_EQ(scriptValue("typeof GL_TEXTURE32"), "undefined");
}

TEST_F(ScriptHostTest, EngineFunctionsAreRegisteredInOrderBeforeOpenGl) {
    // The global object keeps insertion order: the engine's first and last functions frame the
    // texture units, which come before the OpenGL bindings.
    std::string keys = scriptValue("Object.keys(this).join(',')");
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
    EXPECT_EQ(scriptValue("afterError"), "7");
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
    EXPECT_EQ(scriptValue("outerAfter"), "3");
}

TEST_F(ScriptHostTest, VarDeclarationsOfEvaluatedTextAreDeletableGlobals) {
    jsEvalString("var scratch = 1;");
    EXPECT_EQ(scriptValue("delete scratch"), "true");
    EXPECT_EQ(scriptValue("typeof scratch"), "undefined");
}

TEST_F(ScriptHostTest, ErrorsNameWhereTheCodeCameFrom) {
    writeFile(directory + "/data/thrower.js", "function thrower() { throw new Error('boom'); }");
    jsEvalFile("thrower.js");
    testing::internal::CaptureStdout();
    jsEvalString("try { thrower(); } catch (e) { var thrownIn = e.fileName; }");
    jsEvalString("try { null.x; } catch (e) { var evaluatedIn = e.fileName; }");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scriptValue("thrownIn"), directory + "/data/thrower.js");
    EXPECT_EQ(scriptValue("evaluatedIn"), "system/javascript/javascript.cpp");
}

TEST_F(ScriptHostTest, CompiledTextRunsAsGlobalCodeEachTimeItIsCalled) {
    int handle = jsCompileString("var calls = (typeof calls === 'undefined') ? 1 : calls + 1;");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(scriptValue("typeof calls"), "undefined");
    jsCallCompiled(handle);
    jsCallCompiled(handle);
    jsCallCompiled(handle);
    EXPECT_EQ(scriptValue("calls"), "3");
    // Its var declarations are deletable globals, as with jsEvalString.
    EXPECT_EQ(scriptValue("delete calls"), "true");
    jsFreeCompiled(handle);
    jsCallCompiled(handle);
    EXPECT_EQ(scriptValue("typeof calls"), "undefined");
}

TEST_F(ScriptHostTest, CompiledTextErrorIsLoggedWithTheTextEveryTime) {
    int handle = jsCompileString("missingFunction();");
    ASSERT_GT(handle, 0);
    testing::internal::CaptureStdout();
    jsCallCompiled(handle);
    jsCallCompiled(handle);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(log, "ERROR: eval failed for 'missingFunction();': ReferenceError: identifier "
                                    "'missingFunction' undefined\n\n"),
              2)
        << log;

    testing::internal::CaptureStdout();
    EXPECT_EQ(jsCompileString("var = ;"), 0);
    log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("ERROR: eval failed for 'var = ;': SyntaxError"), std::string::npos) << log;
}

TEST_F(ScriptHostTest, HandlesAreTheirContextsOwn) {
    int freed = jsCompileString("var fromFreed = 1;");
    jsFreeCompiled(freed);
    // The slot is used again, under a handle of its own.
    int kept = jsCompileString("var fromKept = 1;");
    EXPECT_NE(kept, freed);
    jsCallCompiled(freed);
    EXPECT_EQ(scriptValue("typeof fromFreed"), "undefined");

    jsDeinit();
    jsCallCompiled(kept);
    ASSERT_EQ(jsInit(), 0);
    int fresh = jsCompileString("var fromFresh = 1;");
    EXPECT_NE(fresh, kept);
    // A handle of the earlier context names nothing in this one.
    jsCallCompiled(kept);
    EXPECT_EQ(scriptValue("typeof fromKept + typeof fromFresh"), "undefinedundefined");
    jsCallCompiled(fresh);
    EXPECT_EQ(scriptValue("fromFresh"), "1");
}
