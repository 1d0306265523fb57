/*
 * Tests the functions scripts call on the engine by running script text through scriptValue and
 * checking either the string it yields or the state left on the C side: the playlist, the clear
 * color, scenes and texture records. ScriptApiTest gives each test a fresh temporary start path,
 * memory registry and script context; memoryInit and registerRecordKinds run before jsInit, and
 * teardown clears scenes before releasing the context and the memory. ScriptHandleTest pushes raw
 * pointers onto the Duktape stack and reads them back through jsGetTexture, which accepts only
 * live texture records. The traced-argument tests reveal the order in which each function converts
 * its arguments.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/javascript/jsEngine.h"
#include "system/javascript/jsObjects.h"
#include "system/mainScript.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

class ScriptApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        registerRecordKinds();
        ASSERT_EQ(jsInit(), 0);
    }
    void TearDown() override {
        // Scenes added by scripts are cleared so that getTopLevelScene and getSceneCount start
        // empty in the next test.
        playerClear();
        jsDeinit();
        memoryDeinit();
        // DebugPrintLogsEachArgument raises verbosity, so it is put back here to keep later tests'
        // output quiet.
        setVerbose(0);
    }
    std::string directory;
};

TEST_F(ScriptApiTest, InterpolateLinearClampsT) {
    struct Case {
        // t is clamped to 0..1 before interpolating: 1.5 gives 20, -3 gives 10, and 0.5 from 20 to
        // 10 gives 15, so a descending range works too.
        double t, from, to, expected;
    } cases[] = {{1.5, 10, 20, 20}, {0.25, 10, 20, 12.5}, {-3, 10, 20, 10}, {0.5, 20, 10, 15}};
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(interpolateLinear(c.t, c.from, c.to), c.expected) << c.t;
    }
    EXPECT_EQ(scriptValue("interpolateLinear(0.25, 10, 20)"), "12.5");
}

TEST_F(ScriptApiTest, RandomIsReproducibleFromItsSeed) {
    EXPECT_EQ(scriptValue("random(42) === random(42)"), "true");
    // Seeding with 7 twice restarts the same sequence, so the unseeded call after each seed gives
    // the same value as well.
    EXPECT_EQ(scriptValue("var a = random(7); var b = random(); var c = random(7); var d = random(); "
                          "a === c && b === d && a !== b"),
              "true");
    // Values lie between 0 and 0.9999 and have at most four decimals, so r * 10000 is a whole
    // number.
    EXPECT_EQ(scriptValue("var r = random(); r >= 0 && r <= 0.9999 && Math.round(r * 10000) === r * 10000"), "true");
}

TEST_F(ScriptApiTest, OnlyTheRegisteredArgumentsReachTheFunction) {
    // Extra arguments are dropped: only the first of each pair is used, and '1:30' becomes 90
    // seconds.
    scriptValue("setPlaylistMusic('first.ogg', 'second.ogg'); setPlaylistLength('1:30', '9:00');");
    EXPECT_STREQ(getPlaylistMusic(), "first.ogg");
    EXPECT_FLOAT_EQ(getPlaylistLength(), 90.0f);
}

TEST_F(ScriptApiTest, DebugPrintLogsEachArgument) {
    // Each argument is a statement of its own: the location lines on standard output show it.
    setVerbose(1);
    testing::internal::CaptureStdout();
    scriptValue("debugPrint('one', 2, undefined)");
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("\none\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\nundefined\n"), std::string::npos) << log;
    // One location line is printed per argument, so three arguments give exactly three.
    EXPECT_EQ(countOccurrences(log, "jsDebugPrint()"), 3) << log;

    setVerbose(0);
    testing::internal::CaptureStdout();
    scriptValue("debugPrint('quiet')");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ScriptApiTest, ReadFileGivesTheTextOrNothing) {
    writeFile(directory + "/data/notes.txt", "line one\nline two");
    writeFile(directory + "/data/empty.txt", "");
    EXPECT_EQ(scriptValue("readFile('notes.txt')"), "line one\nline two");
    // An empty file gives undefined, just like a missing one, rather than an empty string.
    EXPECT_EQ(scriptValue("readFile('empty.txt') === undefined"), "true");
    EXPECT_EQ(scriptValue("readFile('absent.txt') === undefined"), "true");
}

TEST_F(ScriptApiTest, ConvertTimeToSecondsForScripts) {
    EXPECT_EQ(scriptValue("convertTimeToSeconds('1:30.25')"), "90.25");
    EXPECT_EQ(scriptValue("convertTimeToSeconds('N/A')"), "-1");
    // Text that cannot be read and text that is malformed yield different negative results, -1 and
    // -2.
    EXPECT_EQ(scriptValue("convertTimeToSeconds('1:3x')"), "-2");
}

// Every example the reference gives ("1:02.5" is 62.5, "2" is 120) is what the function
// returns: the text authors read and the function cannot drift apart.
TEST_F(ScriptApiTest, ConvertTimeToSecondsDoesWhatItsReferenceSays) {
    const char *line = NULL;
    // Every registered function table is scanned for the convertTimeToSeconds entry, and its
    // reference text is taken from the line field.
    const JsFunctionTableList tables = getScriptFunctionTables();
    for (int t = 0; t < tables.count; t++) {
        for (int f = 0; f < tables.tables[t]->count; f++) {
            const JsFunction &function = tables.tables[t]->functions[f];
            if (strcmp(function.name, "convertTimeToSeconds") == 0) {
                line = function.line;
            }
        }
    }
    ASSERT_NE(line, nullptr);
    // Matches claims such as "1:02.5" is 62.5 or "a" and "b" are -1; the number has to end in a
    // digit so that a full stop ending the sentence is not captured as part of it.
    const std::regex claim("\"([^\"]*)\"(?: and \"([^\"]*)\")? (?:is|are) (-?[0-9.]*[0-9])");
    int claims = 0;
    const std::string text = line;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), claim); match != std::sregex_iterator();
         ++match) {
        // In an 'and' claim, both quoted texts are checked against the same number.
        for (int group : {1, 2}) {
            if ((*match)[group].matched) {
                std::string call = "convertTimeToSeconds('" + (*match)[group].str() + "')";
                EXPECT_EQ(scriptValue(call), (*match)[3].str()) << call;
                claims++;
            }
        }
    }
    // Malformed texts, the sign and the bare number are all among them.
    EXPECT_GE(claims, 10) << text;
}

TEST_F(ScriptApiTest, SceneGettersAreNeutralWithoutACurrentScene) {
    EXPECT_EQ(scriptValue("getSceneName()"), "");
    EXPECT_EQ(scriptValue("[getSceneStartTime(), getSceneEndTime(), getSceneTimeFromStart(), "
                          "getSceneProgressPercent()].join(',')"),
              "0,0,0,0");
}

TEST_F(ScriptApiTest, SceneWithUndefinedParentIsTopLevel) {
    scriptValue("addPlayerScene(undefined, 'solo', undefined, '0:01', '0:02')");
    PlayerScene *scene = getTopLevelScene("solo");
    ASSERT_NE(scene, nullptr);
    // The plain end '0:02' is added to the start, so the scene ends at 1 + 2 = 3; the '#'-prefixed
    // end in ConvertedArgumentsReachTheOperationInTheirPlaces gives 3 directly.
    EXPECT_FLOAT_EQ(scene->startTime, 1.0f);
    EXPECT_FLOAT_EQ(scene->endTime, 3.0f);
    scriptValue("addPlayerScene('solo', 'child', undefined, '0:01', '#0:02')");
    ASSERT_NE(scene->firstChild, nullptr);
    EXPECT_STREQ(scene->firstChild->name, "child");
    // The child hangs only under its parent and is not findable as a top-level scene.
    EXPECT_EQ(getTopLevelScene("child"), nullptr);
}

TEST_F(ScriptApiTest, WindowSettingsFromScripts) {
    scriptValue("setWindowScreenAreaAspectRatio(16, 9); setScreenDimensions(800, 600);");
    // 16 / 9 printed as a double by the script engine.
    EXPECT_EQ(scriptValue("getWindowScreenAreaAspectRatio()"), "1.7777777777777777");
    EXPECT_EQ(scriptValue("getScreenWidth() + 'x' + getScreenHeight()"), "800x600");
}

// Arguments whose conversion leaves a trace: the order in which a function reads them shows.
static const char *const TRACED_ARGUMENT =
    "var order = [];"
    "function traced(label, value) { return {"
    " valueOf: function() { order.push(label); return value; },"
    " toString: function() { order.push(label); return String(value); } }; }";

TEST_F(ScriptApiTest, EngineFunctionsConvertTheirArgumentsFirstToLast) {
    struct Case {
        const char *function;
        int arity;
    } cases[] = {
        {"setClearColor", 4},        {"setWindowScreenAreaAspectRatio", 2},
        {"setScreenDimensions", 2},  {"addPlayerEffect", 2},
        {"addPlayerScene", 5},       {"interpolateLinear", 3},
        {"setCameraPerspective", 4}, {"setCameraPosition", 3},
        {"setCameraLookAt", 3},      {"setCameraUpVector", 3},
        {"addTwVariable", 4},
    };
    // Defines traced and the global order once; each call below resets order.
    scriptValue(TRACED_ARGUMENT);
    for (const Case &c : cases) {
        std::string call = std::string("order = []; ") + c.function + "(";
        std::string expected;
        for (int i = 0; i < c.arity; i++) {
            // For arity 3, the built call is f(traced('0', 1), traced('1', 2), traced('2', 3));
            // order.join(',') and the expected result is "0,1,2".
            call += std::string(i > 0 ? ", " : "") + "traced('" + std::to_string(i) + "', " + std::to_string(i + 1) +
                ")";
            expected += std::string(i > 0 ? "," : "") + std::to_string(i);
        }
        call += "); order.join(',')";
        // A function that converts its arguments out of order, or skips one, produces a different
        // join.
        EXPECT_EQ(scriptValue(call), expected) << c.function;
    }
}

TEST_F(ScriptApiTest, ConvertedArgumentsReachTheOperationInTheirPlaces) {
    scriptValue(TRACED_ARGUMENT);
    // Each traced value converts to its number through valueOf, and the exact components show that
    // none was swapped.
    scriptValue("setClearColor(traced('r', 0.25), traced('g', 0.5), traced('b', 0.75), traced('a', 1));");
    float color[4];
    getClearColor(color);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
    EXPECT_FLOAT_EQ(color[3], 1.0f);

    // The parent is looked up after every argument is read, so a conversion that registers it counts.
    scriptValue("addPlayerScene('group', traced('name', 'child'), 'undefined', '0:01',"
                " { toString: function() { addPlayerScene(undefined, 'group', undefined, '0:00', '0:10');"
                " return '#0:03'; } });");
    PlayerScene *group = getTopLevelScene("group");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(group->firstChild, nullptr);
    EXPECT_STREQ(group->firstChild->name, "child");
    EXPECT_FLOAT_EQ(group->firstChild->startTime, 1.0f);
    EXPECT_FLOAT_EQ(group->firstChild->endTime, 3.0f);
}

TEST_F(ScriptApiTest, ThrowingConversionStopsBeforeTheLaterArgumentsAndTheCall) {
    scriptValue(TRACED_ARGUMENT);
    // Conversion stops at the throwing effect argument: start and end never appear in order, and
    // the exception reaches the script's catch.
    EXPECT_EQ(scriptValue("order = []; try { addPlayerScene(undefined, traced('name', 'never'),"
                          " { toString: function() { order.push('effect'); throw new Error('no effect'); } },"
                          " traced('start', '0:00'), traced('end', '0:01')); } catch (e) { order.push(e.message); }"
                          " order.join(',')"),
              "name,effect,no effect");
    EXPECT_EQ(getTopLevelScene("never"), nullptr);
    // The scene count proves that no scene was created under any name.
    EXPECT_EQ(getSceneCount(), 0);
}

// Handles: only pointers to live records of the expected kind are ever used.
class ScriptHandleTest : public ScriptApiTest {
  protected:
    // Pushes the pointer, reads it back as a texture and pops it, keeping the Duktape stack
    // balanced for each test.
    Texture *readTexture(void *pointer) {
        duk_context *ctx = jsGetContext();
        duk_push_pointer(ctx, pointer);
        Texture *texture = jsGetTexture(ctx, -1);
        duk_pop(ctx);
        return texture;
    }
};

TEST_F(ScriptHandleTest, LiveTextureIsAccepted) {
    Texture *texture = memoryAddTexture(NULL);
    EXPECT_EQ(readTexture(texture), texture);
}

TEST_F(ScriptHandleTest, HandleOfAnotherKindIsNone) {
    Fbo *fbo = memoryAddFbo(NULL);
    // The FBO is a live record, but it is of another kind, so it is refused with a logged reason.
    std::string log = logOf([&] { EXPECT_EQ(readTexture(fbo), nullptr); });
    EXPECT_NE(log.find("is not a live texture"), std::string::npos) << log;
}

TEST_F(ScriptHandleTest, StaleHandleAfterRegistryFreeIsNone) {
    Texture *texture = memoryAddTexture(NULL);
    // Freeing the registry makes the texture pointer stale, and it is refused even though its
    // address is unchanged.
    memoryDeinit();
    EXPECT_EQ(readTexture(texture), nullptr);
}

TEST_F(ScriptHandleTest, ForeignPointerAndNonPointersAreNone) {
    int local = 0;
    // The address of a stack variable was never registered as a record.
    EXPECT_EQ(readTexture(&local), nullptr);
    duk_context *ctx = jsGetContext();
    Texture *texture = memoryAddTexture(NULL);
    // An object with a ptr property is not itself a handle, and the author hears why.
    jsPushObject(ctx, jsTextureObject, texture);
    std::string log = logOf([&] { EXPECT_EQ(jsGetTexture(ctx, -1), nullptr); });
    EXPECT_NE(log.find("WARNING: An object where the texture's ptr was expected: ignored (pass its .ptr)"),
              std::string::npos)
        << log;
    duk_pop(ctx);
    duk_push_string(ctx, "logo.png");
    log = logOf([&] { EXPECT_EQ(jsGetTexture(ctx, -1), nullptr); });
    EXPECT_NE(log.find("WARNING: A plain value where the texture's ptr was expected: ignored"), std::string::npos)
        << log;
    duk_pop(ctx);
    // None, said quietly.
    for (auto push : {duk_push_undefined, duk_push_null}) {
        push(ctx);
        log = logOf([&] { EXPECT_EQ(jsGetTexture(ctx, -1), nullptr); });
        EXPECT_EQ(log, "");
        duk_pop(ctx);
    }
    // An integer 0 is also treated as none and logs nothing.
    duk_push_int(ctx, 0);
    log = logOf([&] { EXPECT_EQ(jsGetTexture(ctx, -1), nullptr); });
    EXPECT_EQ(log, "");
    duk_pop(ctx);
}

TEST_F(ScriptHandleTest, TextureObjectCarriesASnapshot) {
    Texture *texture = memoryAddTexture(NULL);
    texture->name = strdup("data/pic.png");
    texture->width = 64;
    texture->height = 32;
    // As the expected text shows, the object's x and y are whole numbers: 12.9 reads as 12, and
    // -3.7 reads as 4294967293, which is 2^32 - 3.
    texture->x = -3.7;
    texture->y = 12.9;
    texture->id = 5;
    duk_context *ctx = jsGetContext();
    duk_push_global_object(ctx);
    jsPushObject(ctx, jsTextureObject, texture);
    duk_put_prop_string(ctx, -2, "picture");
    duk_pop(ctx);
    // The object names its size fields w and h.
    EXPECT_EQ(scriptValue("[picture.name, picture.w, picture.h, picture.x, picture.y, picture.id].join(',')"),
              "data/pic.png,64,32,4294967293,12,5");
    // ptr is the handle of the record itself: it reads back as the texture.
    duk_push_global_object(ctx);
    duk_get_prop_string(ctx, -1, "picture");
    duk_get_prop_string(ctx, -1, "ptr");
    EXPECT_EQ(jsGetTexture(ctx, -1), texture);
    // Pops ptr, picture and the global object.
    duk_pop_3(ctx);
}
