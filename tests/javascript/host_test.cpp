/*
 * Tests the script host through a fresh context per test, built on a temp start path and read back
 * as strings through scriptValue. The tests cover registered constants and engine functions, with
 * their order on the global object. They also cover swapping the Math.random source, logging of
 * evaluation errors, and resolving files into the start path's data folder. The rest cover
 * compiled-text handles, their lifetime across contexts, repeated-error counting, and hidden marks
 * on global functions. Script files written to directory/data are named to jsEvalFile by bare
 * name, which resolves them there.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/mainScript.h"

// A script context for one test.
class ScriptHostTest : public ::testing::Test {
  protected:
    // Each test gets its own temp directory, so files written under its data folder never leak
    // into another test.
    void SetUp() override {
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        ASSERT_EQ(jsInit(), 0);
    }
    // The context is ended before memoryDeinit runs, so each test starts with neither left over.
    void TearDown() override {
        jsDeinit();
        memoryDeinit();
    }
    std::string directory;
};

// GL_TEXTURE0 is 0x84C0, which is 33984; adding 31 gives 34015. The units stop at 31, so
// GL_TEXTURE32 is not defined at all.
TEST_F(ScriptHostTest, TextureUnitConstantsAreUnsignedNumbers) {
    EXPECT_EQ(scriptValue("GL_TEXTURE0"), "33984");
    EXPECT_EQ(scriptValue("GL_TEXTURE5 === 0x84C5"), "true");
    EXPECT_EQ(scriptValue("GL_TEXTURE31"), "34015");
    EXPECT_EQ(scriptValue("typeof GL_TEXTURE32"), "undefined");
}

// Every engine function scripts see, in registration order, with its argument count; each run
// of the program's list on a line. VARIABLE: any number of arguments.
const int VARIABLE = DUK_VARARGS;
// Pairs each expected global name with its declared arity; VARIABLE is Duktape's negative varargs
// marker.
const struct {
    const char *name;
    int arity;
} ENGINE_FUNCTIONS[] = {
    {"soundLoadPlaylist", 1},
    {"soundAddSongToPlaylist", VARIABLE},
    {"soundLoadSong", 1},
    {"soundGetSongCurrentPlayTime", 0},
    {"soundPlaySong", 1},
    {"soundPause", 0},
    {"soundStop", 0},
    {"soundMute", 1},
    {"soundIsMute", 0},
    {"soundPreviousTrack", 0},
    {"soundNextTrack", 0},
    {"soundGetPlaylistSize", 0},
    {"soundGetCurrentSong", 0},
    {"soundGetSongLength", 1},
    {"soundGetSongFilename", 1},
    {"soundGetSongName", 1},
    {"soundGetTrackNumber", 1},
    {"soundIsPlaying", 0},
    {"soundClearPlaylist", 0},
    {"soundSetPosition", 1},
    {"soundGetLevel", 0},
    {"soundGetSpectrum", 1},
    {"addShaderProgram", 1},
    {"addShaderToProgramByName", 3},
    {"getSceneName", 1},
    {"getSceneStartTime", 1},
    {"getSceneEndTime", 1},
    {"convertTimeToSeconds", 1},
    {"getSceneTimeFromStart", 0},
    {"getSceneProgressPercent", 0},
    {"getObjectFromMemory", 1},
    {"useObjectLighting", 2},
    {"useObjectCamera", 2},
    {"setObjectScale", 4},
    {"setObjectPosition", 4},
    {"setObjectPivot", 4},
    {"setObjectRotation", 7},
    {"setObjectColor", 5},
    {"setObjectDiskData", 5},
    {"setObjectCylinderData", 6},
    {"setObjectSphereData", 4},
    {"setObjectCubeData", 1},
    {"loadObjectBasicShape", 2},
    {"loadObject", 1},
    {"displayObject", VARIABLE},
    {"setResourceCount", 1},
    {"setMenuComponentSelected", 1},
    {"setMenuResolution", 2},
    {"setClearColor", 4},
    {"windowSetTitle", 1},
    {"setWindowScreenAreaAspectRatio", 2},
    {"getWindowScreenAreaAspectRatio", 0},
    {"setScreenDimensions", 2},
    {"setWindowMultisample", 1},
    {"setCameraPositionObject", VARIABLE},
    {"setCameraTargetObject", VARIABLE},
    {"setCameraPerspective", 4},
    {"setCameraPosition", 3},
    {"setCameraLookAt", 3},
    {"setCameraUpVector", 3},
    {"getCamera", 0},
    {"fboInit", 3},
    {"fboBind", VARIABLE},
    {"fboDeinit", 1},
    {"fboUpdateViewport", VARIABLE},
    {"fboBindTextures", VARIABLE},
    {"fboDrawFullScreen", VARIABLE},
    {"imageLoadImage", 1},
    {"showImage", 1},
    {"alignTextureCenter", 2},
    {"setTextureDefaults", 1},
    {"setTextureBlendFunc", 3},
    {"setTexturePivotPixel", 3},
    {"setTexturePositionPixel", 3},
    {"setTextureAngle", 2},
    {"scaleTexture", 3},
    {"setTexturePositionPercent", 3},
    {"addPlayerEffect", 2},
    {"addPlayerScene", 5},
    {"setPlaylistMusic", 1},
    {"setPlaylistLength", 1},
    {"debugPrint", VARIABLE},
    {"readFile", 1},
    {"evalFile", 1},
    {"getScreenWidth", 0},
    {"getScreenHeight", 0},
    {"perspective2dBegin", 2},
    {"perspective2dEnd", 0},
    {"viewReset", 0},
    {"interpolateLinear", 3},
    {"setLight4f", 6},
    {"setLight4ub", 6},
    {"lightInit", 1},
    {"lightSetOn", 1},
    {"lightSetOff", 1},
    {"lightSetAmbientColor", 5},
    {"lightSetDiffuseColor", 5},
    {"lightSetSpecularColor", 5},
    {"lightSetPosition", 4},
    {"lightSetPositionObject", VARIABLE},
    {"isLightingEnabled", 0},
    {"setTextPivot", 3},
    {"setTextRotation", 3},
    {"setTextSize", 2},
    {"setTextDefaults", 0},
    {"setTextPosition", 3},
    {"alignTextCenter", 1},
    {"setDrawTextString", 1},
    {"getTextStringWidth", 0},
    {"getTextStringHeight", 0},
    {"drawText2d", 0},
    {"drawText3d", 0},
    {"loadFontFace", 2},
    {"setTextFace", VARIABLE},
    {"random", VARIABLE},
    {"addTwVariable", 4},
    {"getUniformLocation", 1},
    {"setUniformFloat", 2},
    {"setUniformInt", 2},
    {"setUniformVec2", 3},
    {"setUniformVec3", 4},
    {"setUniformVec4", 5},
    {"setUniformMat4", 2},
    {"disableShaderProgram", 0},
    {"activateShaderProgram", 1},
    {"glActiveTexture", 1},
    {"syncSetBpm", 2},
    {"syncGetValue", 1},
};

// Flattens every run of every table, in list order, into "name:arity," pairs; for example
// "soundLoadPlaylist:1,soundAddSongToPlaylist:" followed by the varargs value. The result must
// equal ENGINE_FUNCTIONS exactly, so adding, removing or reordering a registration means editing
// that list.
TEST_F(ScriptHostTest, EngineFunctionsAreRegisteredInTheirOrderBeforeTheTextureUnitsAndOpenGl) {
    std::string tables, expected;
    const JsFunctionTableList &list = getScriptFunctionTables();
    for (int run = 0; run < list.count; run++) {
        for (int i = 0; i < list.tables[run]->count; i++) {
            const JsFunction &function = list.tables[run]->functions[i];
            tables += std::string(function.name) + ":" + std::to_string(function.arity) + ",";
        }
    }
    for (const auto &function : ENGINE_FUNCTIONS) {
        expected += std::string(function.name) + ":" + std::to_string(function.arity) + ",";
    }
    EXPECT_EQ(tables, expected);

    // The global object keeps insertion order; a function's length shows 0 for any number.
    expected.clear();
    for (const auto &function : ENGINE_FUNCTIONS) {
        expected += std::string(function.name) + ":" + std::to_string(function.arity < 0 ? 0 : function.arity) + ",";
    }
    // Collects only the function-valued keys that come before GL_TEXTURE0. Any other function
    // defined ahead of the texture constants would show up here and break the match.
    EXPECT_EQ(scriptValue("var keys = Object.keys(this), registered = '';"
                          "keys.slice(0, keys.indexOf('GL_TEXTURE0')).forEach(function(k) {"
                          " if (typeof this[k] === 'function') { registered += k + ':' + this[k].length + ','; }"
                          "}, this); registered"),
              expected);
    // The OpenGL bindings must start right after the last texture unit constant, with glAccum as
    // the first key.
    EXPECT_EQ(scriptValue("keys.indexOf('GL_TEXTURE31') + 1 === keys.indexOf('glAccum')"), "true");
}

// next is static so the captureless lambda can reach it and still convert to a plain function
// pointer. Each call adds 0.25, so the first two calls give 0.25 and 0.5.
TEST_F(ScriptHostTest, RandomSourceReplacesMathRandomUntilTheContextEnds) {
    static double next;
    double (*source)() = [] { return next += 0.25; };
    next = 0;
    jsSetRandomSource(source);
    EXPECT_EQ(scriptValue("[Math.random(), Math.random()].join()"), "0.25,0.5");
    jsSetRandomSource(NULL);
    // With the source cleared, a value other than the next step of 0.75 shows the built-in
    // generator is back.
    EXPECT_EQ(scriptValue("var r = Math.random(); r !== 0.75 && r >= 0 && r < 1"), "true");

    // Given before the context is made, it serves that context, and only that one.
    jsDeinit();
    // A source set while no context exists is taken by the next jsInit, so the third step, 0.75,
    // appears.
    jsSetRandomSource(source);
    ASSERT_EQ(jsInit(), 0);
    EXPECT_EQ(scriptValue("Math.random()"), "0.75");
    jsDeinit();
    ASSERT_EQ(jsInit(), 0);
    // Had the source carried over to this second context, the call would return 1.0. next staying
    // at 0.75 confirms it was never called.
    EXPECT_EQ(scriptValue("Math.random() !== 1"), "true");
    EXPECT_EQ(next, 0.75);
}

// The log line quotes the failing text and the error, followed by a blank line. The second
// evaluation still runs and sets its global, so the error does not stop later code.
TEST_F(ScriptHostTest, EvalStringErrorIsLoggedWithTheTextAndSwallowed) {
    std::string log = logOf([&] {
        jsEvalString("processDemoScript();");
        jsEvalString("var afterError = 7;");
    });
    EXPECT_NE(log.find("ERROR: eval failed for 'processDemoScript();': ReferenceError: identifier "
                       "'processDemoScript' undefined\n\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(scriptValue("afterError"), "7");
}

TEST_F(ScriptHostTest, EvalFileErrorNamesTheResolvedPath) {
    writeFile(directory + "/data/broken.js", "var a = ;");
    std::string log = logOf([&] { jsEvalFile("broken.js"); });
    std::string path = directory + "/data/broken.js";
    // The message names the file by its full resolved path under data, not by the bare name that
    // was passed in.
    EXPECT_NE(log.find("ERROR: Error in '" + path + "': SyntaxError"), std::string::npos) << log;
}

TEST_F(ScriptHostTest, MissingFileIsReportedNotFatal) {
    std::string log = logOf([&] { jsEvalFile("missing.js"); });
    EXPECT_NE(log.find("Couldn't find file 'missing.js'!"), std::string::npos) << log;
    // A missing file gives two messages: a not-found notice with the bare name, then an error
    // naming the resolved path.
    EXPECT_NE(log.find("ERROR: Error in '" + directory + "/data/missing.js': "), std::string::npos) << log;
}

// Zero bytes of input must evaluate without any logged error.
TEST_F(ScriptHostTest, EmptyFileEvaluatesAsAnEmptyProgram) {
    writeFile(directory + "/data/empty.js", "");
    std::string log = logOf([&] { jsEvalFile("empty.js"); });
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(ScriptHostTest, EvaluationsNestThroughEvalFile) {
    writeFile(directory + "/data/inner.js", "var inner = outerBefore + 1;");
    // The inner file sees the outer global, and the outer text sees the inner result after
    // evalFile returns: 1 becomes 2, then 3.
    jsEvalString("var outerBefore = 1; evalFile('inner.js'); var outerAfter = inner + 1;");
    EXPECT_EQ(scriptValue("outerAfter"), "3");
}

// Vars from evaluated text are configurable properties of the global object, so delete succeeds
// and leaves nothing behind.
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
    // A function defined in a file reports that file's resolved path, while text run through
    // jsEvalString reports the host's source file.
    EXPECT_EQ(scriptValue("thrownIn"), directory + "/data/thrower.js");
    EXPECT_EQ(scriptValue("evaluatedIn"), "system/javascript/javascript.cpp");
}

// Compiling does not run the text; each call runs it again at global scope, so calls goes 1, 2, 3.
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
    // After the free, the handle runs nothing: calls, deleted just above, stays undefined.
    jsCallCompiled(handle);
    EXPECT_EQ(scriptValue("typeof calls"), "undefined");
}

// An error that repeats (a run text every frame) is logged once; its count follows when the
// text runs without it, or goes.
TEST_F(ScriptHostTest, CompiledTextErrorIsLoggedWithTheTextOnceThenCounted) {
    int handle = jsCompileString("missingFunction();");
    // A handle of 0 means compilation failed, as the syntax error at the end shows.
    ASSERT_GT(handle, 0);
    // Printed once; the sinks (the error panel) hear each, to count them.
    testing::internal::CaptureStdout();
    // Stdout and the log sinks are caught at the same time, so one run can check both: the error
    // is printed once, and sinks still receive all three.
    std::string heard = logOf([&] {
        jsCallCompiled(handle);
        jsCallCompiled(handle);
        jsCallCompiled(handle);
    });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOccurrences(printed,
                               "ERROR: eval failed for 'missingFunction();': ReferenceError: identifier "
                               "'missingFunction' undefined\n"),
              1)
        << printed;
    EXPECT_EQ(countOccurrences(printed, "eval failed"), 1) << printed;
    EXPECT_EQ(countOccurrences(heard, "eval failed for 'missingFunction();'"), 3) << heard;
    // Once the text runs cleanly, the two repeats after the first print are reported in one line.
    // The second clean call adds nothing, which leaves a single "eval failed".
    std::string log = logOf([&] {
        scriptValue("missingFunction = function() {};");
        jsCallCompiled(handle);
        jsCallCompiled(handle);
    });
    EXPECT_EQ(countOccurrences(log, "…(repeated 2 times) eval failed for 'missingFunction();': ReferenceError: "
                                    "identifier 'missingFunction' undefined"),
              1)
        << log;
    EXPECT_EQ(countOccurrences(log, "eval failed"), 1) << log;
    // The global and the handle are removed so later compilations start from a clean state.
    scriptValue("delete missingFunction;");
    jsFreeCompiled(handle);

    // A syntax error is caught at compile time: no handle comes back, and the error is logged with
    // the text.
    log = logOf([&] { EXPECT_EQ(jsCompileString("var = ;"), 0); });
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
    // Calling a handle while no context exists must return without effect.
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

TEST_F(ScriptHostTest, MarkedGlobalFunctionIsToldFromANewOne) {
    jsEvalString("function Effect() {} function Unmarked() {} var plain = 1;");
    jsMarkGlobalFunction("Effect");
    EXPECT_TRUE(jsGlobalFunctionIsMarked("Effect"));
    EXPECT_FALSE(jsGlobalFunctionIsMarked("Unmarked"));
    // The mark is not a property any script can see.
    EXPECT_EQ(scriptValue("Reflect.ownKeys(Effect).join()"), scriptValue("Reflect.ownKeys(Unmarked).join()"));
    // Redeclaring the name puts a new function object under it, and the new object carries no
    // mark.
    jsEvalString("function Effect() {}");
    EXPECT_FALSE(jsGlobalFunctionIsMarked("Effect"));

    // Whatever the name holds, nothing throws out of the host: a getter that throws and a frozen
    // function are left unmarked, and a proxy's traps never see the hidden mark.
    jsEvalString("Object.defineProperty(this, 'Throwing', { get: function() { throw new Error('no'); } });"
                 "var Frozen = Object.freeze(function() {});"
                 "var Proxied = new Proxy(function() {}, { has: function() { throw 1; },"
                 "  set: function() { throw 2; }, defineProperty: function() { throw 3; } });");
    // A throwing getter, a frozen function, a non-function and a missing name must each come back
    // unmarked. Marking them must not throw out of the host.
    for (const char *name : {"Throwing", "Frozen", "plain", "missing"}) {
        jsMarkGlobalFunction(name);
        EXPECT_FALSE(jsGlobalFunctionIsMarked(name)) << name;
    }
    // The proxy is still marked, even though its has, set and defineProperty traps all throw.
    jsMarkGlobalFunction("Proxied");
    EXPECT_TRUE(jsGlobalFunctionIsMarked("Proxied"));
}
