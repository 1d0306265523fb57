/*
 * Tests of the object and light functions that scripts call. Each test runs script text through
 * scriptValue, most of them through run(), which captures the log, and then checks the engine's
 * own records (getObjectFromMemory, getLightPtr) or the OpenGL state directly. ObjectScriptTest
 * gives every test fresh object memory, a reset player and a script context that is made once and
 * then reused. TearDown resets the player and the lights before it frees the memory, and only then
 * hands the window back to the base fixture. ObjectPlayerTest adds a demo folder and the real
 * player, and a before-swap hook copies the centre pixel into a static so tests can check it after
 * the frame.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/demoFolder.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/lighting.h"
#include "system/graphics/object/object3d.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

// The object and light script functions as the engine's script host registers them, in the
// fixture's 640 x 480 window with its 16:9 screen area of 640 x 360 at y 60.
class ObjectScriptTest : public ScreenAreaGlTest {
  protected:
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        // If the base set-up has already ended the test, nothing below is prepared.
        if (setUpEnded()) {
            return;
        }
        memoryInit();
        playerReset();
        // The script context outlives the test. jsInit runs only when no context exists yet, so
        // later tests reuse the first one.
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
    }
    void TearDown() override {
        playerReset();
        // Puts the light table back so that a light a test switched on or tied to an object does
        // not carry into the next test.
        lightingInit();
        memoryDeinit();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        ScreenAreaGlTest::TearDown();
    }
    // Evaluates the script text with the verbose log captured into log; returns its value.
    std::string run(const std::string &text) {
        std::string value{};
        // Each call replaces log, so every log check in a test looks only at the most recent run.
        log = logOf([&] { value = scriptValue(text); });
        return value;
    }
    std::string log;
};

// Every setter is checked against the record's fields. A value that lands in the wrong field shows
// up as a mismatch.
TEST_F(ObjectScriptTest, SettersReachTheRecord) {
    // Every argument differs, so one that does not arrive or lands in another field shows.
    run("var box = setObjectCubeData('box');"
        "setObjectScale(box.ptr, 1, 2, 3); setObjectPosition(box.ptr, 4, 5, '6');"
        "setObjectPivot(box.ptr, 7, 8, 9); setObjectRotation(box.ptr, 10, 11, 12, 13, 14, 15);"
        "setObjectColor(box.ptr, 0.1, 0.2, 0.3, 0.4); useObjectLighting(box.ptr, 0); useObjectCamera(box.ptr, 2.9);");
    Object3d *box = getObjectFromMemory("box");
    ASSERT_NE(box, nullptr);
    // Position z was passed as the string '6', and the record is expected to hold the number 6.
    const float expected[][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
    const float *actual[] = {box->scale, box->position, box->pivot, box->rotation, box->rotationAxis};
    for (int vector = 0; vector < 5; vector++) {
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(actual[vector][i], expected[vector][i]) << vector << "/" << i;
        }
    }
    EXPECT_EQ(box->color[0], 0.1f);
    EXPECT_EQ(box->color[1], 0.2f);
    EXPECT_EQ(box->color[2], 0.3f);
    EXPECT_EQ(box->color[3], 0.4f);
    EXPECT_EQ(box->useLighting, 0);
    // useObjectCamera was given 2.9, and the record holds 2 with the fraction dropped.
    EXPECT_EQ(box->useCamera, 2);

    // The argument orders are disk (inner, outer, slices, loops), cylinder (base, top, height,
    // slices, stacks) and sphere (radius, slices, stacks), as the checks below read them.
    run("setObjectDiskData('disk', 0.5, 1.5, 7, 3); setObjectCylinderData('tube', 1, 2, 3, 9, 4);"
        "setObjectSphereData('ball', 2.5, 11, 6);");
    Object3d *disk = getObjectFromMemory("disk");
    Object3d *tube = getObjectFromMemory("tube");
    Object3d *ball = getObjectFromMemory("ball");
    ASSERT_TRUE(disk && tube && ball);
    EXPECT_EQ(disk->type, OBJECT_DISK);
    EXPECT_EQ(disk->shape.disk.inner, 0.5);
    EXPECT_EQ(disk->shape.disk.outer, 1.5);
    EXPECT_EQ(disk->shape.disk.slices, 7);
    EXPECT_EQ(disk->shape.disk.loops, 3);
    EXPECT_EQ(tube->type, OBJECT_CYLINDER);
    EXPECT_EQ(tube->shape.cylinder.base, 1);
    EXPECT_EQ(tube->shape.cylinder.top, 2);
    EXPECT_EQ(tube->shape.cylinder.height, 3);
    EXPECT_EQ(tube->shape.cylinder.slices, 9);
    EXPECT_EQ(tube->shape.cylinder.stacks, 4);
    EXPECT_EQ(ball->type, OBJECT_SPHERE);
    EXPECT_EQ(ball->shape.sphere.radius, 2.5);
    EXPECT_EQ(ball->shape.sphere.slices, 11);
    EXPECT_EQ(ball->shape.sphere.stacks, 6);
    // This log comes from the second run only, because run replaces it.
    EXPECT_NE(log.find("Loading basic 3D shape 'tube'"), std::string::npos) << log;
}

// A handle from a creation call has three keys, but one from getObjectFromMemory has only ptr and
// filename.
TEST_F(ObjectScriptTest, HandlesCarryTheirNameAndTypeText) {
    EXPECT_EQ(run("var s = setObjectSphereData('ball', 1, 8, 8);"
                  "[Object.keys(s).join(), typeof s.ptr, s.filename, s.objectTypeString].join(';')"),
              "ptr,filename,objectTypeString;pointer;ball;SPHERE");
    EXPECT_EQ(run("[setObjectDiskData('d', 0, 1, 8, 1).objectTypeString, setObjectCylinderData('c', 1, 1, 1, 8, 1)"
                  ".objectTypeString, setObjectCubeData('q').objectTypeString].join()"),
              "DISK,CYLINDER,CUBE");
    // A second creation under the name returns the first record, whatever its type.
    EXPECT_EQ(run("var again = loadObjectBasicShape('ball', 'CUBE');"
                  "[again.ptr === s.ptr, again.filename, again.objectTypeString].join()"),
              "true,ball,CUBE");
    // The record is still a sphere, even though the second handle echoed the requested type text
    // CUBE.
    EXPECT_EQ(getObjectFromMemory("ball")->type, OBJECT_SPHERE);
    EXPECT_EQ(run("var found = getObjectFromMemory('ball');"
                  "[Object.keys(found).join(), found.ptr === s.ptr, found.filename].join(';')"),
              "ptr,filename;true;ball");
}

// Both MATRIX and CUSTOM are expected to give OBJECT_MATRIX.
TEST_F(ObjectScriptTest, TypeTextsGiveTheirCodes) {
    struct Case {
        const char *text;
        int type;
    } cases[] = {{"CYLINDER", OBJECT_CYLINDER}, {"DISK", OBJECT_DISK},     {"SPHERE", OBJECT_SPHERE},
                 {"CUBE", OBJECT_CUBE},         {"MATRIX", OBJECT_MATRIX}, {"CUSTOM", OBJECT_MATRIX}};
    for (const Case &c : cases) {
        // Each case gets its own name, so each call makes a new record instead of returning an
        // earlier one.
        std::string name = std::string("shape ") + c.text;
        EXPECT_EQ(run("loadObjectBasicShape('" + name + "', '" + c.text + "').objectTypeString"), c.text);
        ASSERT_NE(getObjectFromMemory(name.c_str()), nullptr) << c.text;
        EXPECT_EQ(getObjectFromMemory(name.c_str())->type, c.type) << c.text;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
}

// An unknown type text is an error and makes no record: the handle's ptr is none.
TEST_F(ObjectScriptTest, UnknownTypeTextIsAnErrorAndAHandleOfNone) {
    // Stdout is captured directly rather than through logOf, so the whole output is compared and
    // must be exactly the one error line.
    testing::internal::CaptureStdout();
    std::string value = scriptValue(
        "var odd = loadObjectBasicShape('odd', 'cube'); [!odd.ptr, odd.filename, odd.objectTypeString].join()");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Unknown type object type! name:'odd', type:'cube'\n");
    // The handle keeps the name and type text as given, even though no record was made. Lower-case
    // 'cube' is not matched to CUBE.
    EXPECT_EQ(value, "true,odd,cube");
    EXPECT_EQ(getObjectFromMemory("odd"), nullptr);
}

TEST_F(ObjectScriptTest, UnknownNameIsAnErrorAndAHandleOfNone) {
    testing::internal::CaptureStdout();
    std::string value = scriptValue("var none = getObjectFromMemory('nowhere'); [!none.ptr, none.filename].join()");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Could not find object by name 'nowhere'\n");
    EXPECT_EQ(value, "true,nowhere");
    // Handing it on changes nothing, and each call says so.
    EXPECT_EQ(run("setObjectPosition(none.ptr, 1, 2, 3); setObjectColor(none.ptr, 1, 0, 0, 1);"
                  "displayObject(none.ptr); 'went on'"),
              "went on");
    EXPECT_NE(log.find("WARNING: setObjectPosition called without an object, nothing changed"), std::string::npos)
        << log;
    EXPECT_NE(log.find("WARNING: setObjectColor called without an object, nothing changed"), std::string::npos);
    EXPECT_NE(log.find("WARNING: displayObject called without an object, nothing changed"), std::string::npos);
}

TEST_F(ObjectScriptTest, DisplayObjectFillsInItsDefaults) {
    run("var box = setObjectCubeData('box');");
    Object3d *box = getObjectFromMemory("box");
    // clearDepth is set to 1 beforehand so that the default call's reset to 0 can be seen.
    box->clearDepth = 1;
    run("displayObject(box.ptr);");
    ASSERT_NE(box->cameraName, nullptr);
    EXPECT_STREQ(box->cameraName, "Camera01");
    EXPECT_EQ(box->clearDepth, 0);
    // The arguments here are the camera name, the time 12.5 and clearDepth 1.
    run("displayObject(box.ptr, 'Camera02', 12.5, 1);");
    EXPECT_STREQ(box->cameraName, "Camera02");
    EXPECT_EQ(box->clearDepth, 1);
    // Without any argument there is nothing to draw, and the script goes on.
    EXPECT_EQ(run("displayObject(); 'went on'"), "went on");
    EXPECT_NE(log.find("WARNING: displayObject called without an object, nothing changed"), std::string::npos)
        << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A handle argument must be the ptr property: the object itself is refused.
TEST_F(ObjectScriptTest, ObjectInsteadOfItsPtrIsRefused) {
    // box is passed instead of box.ptr, so the position must stay at 0.
    run("var box = setObjectCubeData('box'); setObjectPosition(box, 1, 2, 3);");
    EXPECT_EQ(getObjectFromMemory("box")->position[0], 0);
    EXPECT_NE(log.find("An object where the object's ptr was expected: ignored (pass its .ptr)"), std::string::npos)
        << log;
}

TEST_F(ObjectScriptTest, SettersUseTheFirst127CharactersOfTheName) {
    // The 200-character name is stored under its first 127 characters. A lookup by the cut name
    // finds the record, and a lookup by the full name does not.
    std::string longName(200, 'n');
    std::string cut(127, 'n');
    EXPECT_EQ(run("setObjectCubeData('" + longName + "').filename.length"), "127");
    EXPECT_NE(getObjectFromMemory(cut.c_str()), nullptr);
    EXPECT_EQ(getObjectFromMemory(longName.c_str()), nullptr);
}

// Parameters of another kind go into the record's storage for that kind: the cylinder keeps
// drawing as the cylinder it was.
TEST_F(ObjectScriptTest, SphereDataOnACylinderLeavesItACylinder) {
    // The second call finds the existing 'tube' record and writes the sphere values into its
    // sphere storage without changing its type.
    run("var tube = setObjectCylinderData('tube', 1, 0.5, 2, 12, 3); var same = setObjectSphereData('tube', 4, 5, 6);");
    Object3d *tube = getObjectFromMemory("tube");
    EXPECT_EQ(tube->type, OBJECT_CYLINDER);
    // The radius and all five cylinder values hold at the same time in this record.
    EXPECT_EQ(tube->shape.sphere.radius, 4);
    EXPECT_EQ(tube->shape.cylinder.base, 1);
    EXPECT_EQ(tube->shape.cylinder.top, 0.5);
    EXPECT_EQ(tube->shape.cylinder.height, 2);
    EXPECT_EQ(tube->shape.cylinder.slices, 12);
    EXPECT_EQ(tube->shape.cylinder.stacks, 3);
    // The handle's type text still reports the requested SPHERE.
    EXPECT_EQ(run("same.objectTypeString"), "SPHERE");
}

TEST_F(ObjectScriptTest, ModelThatCannotBeLoadedGivesAHandleOfNone) {
    // The failed load still returns a handle, with no ptr but with the path it was given.
    EXPECT_EQ(run("var model = loadObject('models/missing.3ds'); [!model.ptr, model.filename].join()"),
              "true,models/missing.3ds");
    EXPECT_NE(log.find("ERROR: "), std::string::npos) << log;
    // Drawing or setting a camera through the empty handle does not stop the script.
    EXPECT_EQ(run("displayObject(model.ptr, 'Camera01', 3, 0); useObjectCamera(model.ptr, 0); 'went on'"), "went on");
}

// A deep refresh frees every object; a handle a script kept across it is refused, not used.
TEST_F(ObjectScriptTest, HandleKeptAcrossADeepRefreshIsRefused) {
    run("var kept = setObjectCubeData('kept');");
    // Stdout is captured here only to keep the cleaning messages out of the test output.
    testing::internal::CaptureStdout();
    memoryDeinit();
    testing::internal::GetCapturedStdout();
    // memoryDeinit followed by viewReset stands in for a deep refresh, leaving kept.ptr pointing
    // at a freed record.
    viewReset();
    EXPECT_EQ(run("setObjectPosition(kept.ptr, 1, 1, 1); displayObject(kept.ptr); lightSetPositionObject(0, kept.ptr);"
                  "'went on'"),
              "went on");
    // Each of the three calls refuses the dead handle with its own message.
    EXPECT_EQ(countOccurrences(log, "is not a live object, ignored"), 3) << log;
    // The light was not tied to the freed record.
    EXPECT_EQ(getLightPtr(0)->positionObject, nullptr);
    glFinish();
    // Nothing was drawn, so the centre of the window stays black.
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 0, 0, 0));
}

TEST_F(ObjectScriptTest, LightFunctionsReachTheTable) {
    // Light 3 is used here, away from the light 0 that other tests enable.
    run("var ball = setObjectSphereData('ball', 1, 8, 8);"
        "lightSetAmbientColor(3, 0.1, 0.2, 0.3, 0.4); lightSetDiffuseColor(3, 0.5, 0.6, 0.7, 0.8);"
        "lightSetSpecularColor(3, 0.9, 1, 0.15, 0.25); lightSetPosition(3, 1, 2, 3);"
        "lightSetPositionObject(3, ball.ptr);");
    const Light *light = getLightPtr(3);
    const float expected[][4] = {{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.9f, 1, 0.15f, 0.25f}};
    const float *actual[] = {light->ambient, light->diffuse, light->specular};
    for (int colour = 0; colour < 3; colour++) {
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(actual[colour][i], expected[colour][i]) << colour << "/" << i;
        }
    }
    EXPECT_EQ(light->position[0], 1);
    EXPECT_EQ(light->position[1], 2);
    EXPECT_EQ(light->position[2], 3);
    EXPECT_EQ(light->positionObject, getObjectFromMemory("ball"));
    // Fewer than two arguments detach the object.
    run("lightSetPositionObject(3);");
    EXPECT_EQ(light->positionObject, nullptr);
    EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;

    // Lighting counts as enabled only while a light is on. Switching light 3 on and then off gives
    // 0, 1 and back to 0.
    EXPECT_EQ(run("var before = isLightingEnabled(); lightSetOn(3); var during = isLightingEnabled(); lightSetOff(3);"
                  "[before, during, isLightingEnabled()].join()"),
              "0,1,0");
    // lightInit clears light 3's table entry (enabled 0, diffuse 0), but the OpenGL switch
    // GL_LIGHT3 set by lightSetOn stays enabled.
    run("lightSetOn(3); lightInit(3);");
    EXPECT_EQ(light->enabled, 0);
    EXPECT_EQ(light->diffuse[0], 0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT3));

    // setLight4ub takes bytes and scales them to 0..1, so 128 becomes 128 / 255, about 0.502.
    // setLight4f passes floats through as they are.
    run("setLight4ub(GL_LIGHT0, GL_DIFFUSE, 255, 128, 0, 255); setLight4f(GL_LIGHT1, GL_AMBIENT, 0.5, 0.25, 1, 1);");
    GLfloat diffuse[4], ambient[4];
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glGetLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    EXPECT_FLOAT_EQ(diffuse[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(diffuse[2], 0);
    EXPECT_FLOAT_EQ(ambient[0], 0.5f);
    EXPECT_FLOAT_EQ(ambient[1], 0.25f);
}

// Numbers a script gives outside 0 to 7, negative ones included, are refused as they are.
TEST_F(ObjectScriptTest, ScriptLightNumbersOutsideTheTableAreRefused) {
    // The number is first turned into an integer. 4294967296 ends up as 2147483647, the largest
    // int, and -0.5 is truncated to 0, which is a valid light.
    struct Case {
        const char *number;
        const char *logged;
    } cases[] = {{"8", "8"}, {"-1", "-1"}, {"4294967296", "2147483647"}, {"-0.5", "0"}};
    for (const Case &c : cases) {
        std::string output = logOf([&] { scriptValue(std::string("lightSetOn(") + c.number + ");"); });
        // Only the case logged as "0" is expected to succeed, so it switches light 0 on without
        // any output.
        if (std::string(c.logged) == "0") {
            // Truncated toward zero: light 0, a number of the table.
            EXPECT_EQ(output, "") << c.number;
            EXPECT_EQ(getLightPtr(0)->enabled, 1);
        } else {
            EXPECT_EQ(output, std::string("ERROR: Incorrect light id '") + c.logged + "'! Maximum lights:'8'\n")
                << c.number;
        }
    }
    // None of the refused numbers switched on any other light.
    for (int i = 1; i < MAX_LIGHTS; i++) {
        EXPECT_EQ(getLightPtr(i)->enabled, 0) << i;
    }
}

// Through the player: every start resets the lights, and an effect draws lit shapes.
class ObjectPlayerTest : public ObjectScriptTest {
  protected:
    void SetUp() override {
        ObjectScriptTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        // The demo folder is entered before the timer and the hook are set up, so the player reads
        // that folder's scripts.
        ASSERT_TRUE(demo.enter());
        // With no tick source the timer is reset, started and updated once, so the scene starts
        // from a fixed time.
        timerSetTickSource(NULL);
        timerReset();
        timerStart(-1);
        timerUpdate();
        // Negative components mark a pixel that was never sampled, so a frame the hook missed
        // cannot pass as black.
        sampled = Pixel{-1, -1, -1, -1};
        setPlayerBeforeSwap(sampleCentre);
    }
    void TearDown() override {
        // The hook is removed first, so no later swap writes into the static during teardown.
        setPlayerBeforeSwap(NULL);
        ObjectScriptTest::TearDown();
        // These are switches a demo effect may leave on, turned off here so they do not carry into
        // the next test.
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        glDisable(GL_ALPHA_TEST);
        setToolMode(0);
        timerReset();
    }
    void writeDemo(const std::string &effect) {
        // The engine script registers one effect, Shapes, loaded from data/shapes.js, and one
        // scene that plays it from 0:00 to 1:00.
        demo.engine("function processDemoScript() {}\n"
                    "function processPlayer() { addPlayerEffect('Shapes', 'data/shapes.js');"
                    " addPlayerScene(undefined, 'shapes', 'Shapes', '0:00', '1:00'); }\n");
        demo.write("data/shapes.js", effect);
    }
    // Runs just before the player swaps buffers. glFinish makes sure the frame has finished
    // drawing before the centre pixel is read.
    static void sampleCentre() {
        glFinish();
        sampled = readPixel(320, 240);
    }
    static Pixel sampled;
    DemoFolder demo;
};

// The one definition of the static pixel that the hook writes.
Pixel ObjectPlayerTest::sampled;

// The lit-shapes example of the report, drawn by the real player.
static const char LIT_SHAPES[] =
    "function Shapes() {\n"
    "  this.init = function() {\n"
    "    this.ball = setObjectSphereData('ball', 0.5, 32, 32);\n"
    "    this.box = setObjectCubeData('box');\n"
    "    setObjectScale(this.box.ptr, 0.4, 0.4, 0.4);\n"
    "    setObjectPosition(this.box.ptr, 1.2, 0, 0);\n"
    "    setObjectColor(this.ball.ptr, 1, 0.5, 0.2, 1);\n"
    "    lightSetDiffuseColor(0, 1, 1, 1, 1);\n"
    "    lightSetAmbientColor(0, 0.1, 0.1, 0.1, 1);\n"
    "  };\n"
    "  this.run = function() {\n"
    "    lightSetPosition(0, 0, 0, 1);\n"
    "    lightSetOn(0);\n"
    "    glEnable(GL_COLOR_MATERIAL);\n"
    "    setObjectRotation(this.box.ptr, 0, getSceneProgressPercent() * 360, 0, 0, 1, 0);\n"
    "    displayObject(this.ball.ptr);\n"
    "    displayObject(this.box.ptr);\n"
    "    glDisable(GL_COLOR_MATERIAL);\n"
    "    lightSetOff(0);\n"
    "  };\n"
    "}\n";

TEST_F(ObjectPlayerTest, EffectDrawsLitShapes) {
    writeDemo(LIT_SHAPES);
    // A light left on before the start is off once the player has started.
    lightSetOn(5);
    std::string output = logOf(playerInit);
    EXPECT_NE(output.find("Initializing lighting"), std::string::npos) << output;
    EXPECT_FALSE(glIsEnabled(GL_LIGHT5));
    EXPECT_EQ(isLightingEnabled(), 0);
    // One frame is drawn, and the hook samples it. 1.3 times orange gives 1.3 (clamped to 255),
    // 0.65 × 255 = 165.75 and 0.26 × 255 = 66.3, so the expected pixel is 255, 166, 66 with a
    // tolerance of 3.
    output = logOf(playerRefresh);
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The ball's orange (1, 0.5, 0.2) lit head-on: diffuse 1, the light's ambient 0.1 and
    // OpenGL's model ambient 0.2 give 1.3 times the colour.
    EXPECT_TRUE(pixelNear(sampled, 255, 166, 66, 3)) << sampled;
    // The effect switched its own light off, which leaves lighting disabled after the frame.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(ObjectPlayerTest, DeepRefreshRefusesAKeptHandleAndAShallowOneKeepsIt) {
    writeDemo("function Shapes() { this.run = function() {}; }\n");
    logOf(playerInit);
    setToolMode(1);
    run("var kept = setObjectCubeData('kept');");
    Object3d *kept = getObjectFromMemory("kept");
    // A shallow refresh keeps every record, so the same pointer is still found and the script
    // handle still works.
    playerRequestRefresh(REFRESH_SHALLOW);
    logOf(playerRefresh);
    EXPECT_EQ(getObjectFromMemory("kept"), kept);
    run("setObjectPosition(kept.ptr, 1, 2, 3);");
    EXPECT_EQ(kept->position[1], 2);

    // A deep refresh frees the record and logs its cleaning, but the script variable kept still
    // holds the old ptr.
    playerRequestRefresh(REFRESH_DEEP);
    std::string output = logOf(playerRefresh);
    EXPECT_NE(output.find("Cleaning 'kept'"), std::string::npos) << output;
    EXPECT_EQ(getObjectFromMemory("kept"), nullptr);
    run("setObjectPosition(kept.ptr, 4, 5, 6); displayObject(kept.ptr);");
    // Both calls through the stale handle are refused, one message each.
    EXPECT_EQ(countOccurrences(log, "is not a live object, ignored"), 2) << log;
}
