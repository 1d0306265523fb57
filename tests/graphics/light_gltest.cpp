/*
 * Tests the light table against a live OpenGL context. The setters change only the in-memory
 * record that getLightPtr returns, and lightSetOn sends the whole record to OpenGL. lightSetOff
 * puts the OpenGL light back to its initial values and switches lighting off once no light is on.
 * Results are read back with glGetLightfv and glIsEnabled and compared with the record. LightTest
 * starts each test with fresh memory, a fresh table and an identity modelview matrix, and its
 * TearDown clears both the lights and the OpenGL error queue so that nothing carries over into the
 * next test.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/lighting.h"
#include "system/graphics/object/object3d.h"

// Everything OpenGL holds for one light, read back with glGetLightfv.
struct GlLight {
    // position holds four values because OpenGL also returns w, where 0 marks a directional light.
    GLfloat position[4], spotDirection[3], ambient[4], diffuse[4], specular[4];
    GLfloat constantAttenuation, linearAttenuation, quadraticAttenuation, spotExponent, spotCutoff;
    GLboolean enabled;
};

// GL_LIGHT0 + number is valid because OpenGL numbers the light enums consecutively. The position
// read back is in eye coordinates, as transformed when it was set.
static GlLight readGlLight(int number) {
    GLenum id = GL_LIGHT0 + number;
    GlLight light;
    glGetLightfv(id, GL_POSITION, light.position);
    glGetLightfv(id, GL_SPOT_DIRECTION, light.spotDirection);
    glGetLightfv(id, GL_AMBIENT, light.ambient);
    glGetLightfv(id, GL_DIFFUSE, light.diffuse);
    glGetLightfv(id, GL_SPECULAR, light.specular);
    glGetLightfv(id, GL_CONSTANT_ATTENUATION, &light.constantAttenuation);
    glGetLightfv(id, GL_LINEAR_ATTENUATION, &light.linearAttenuation);
    glGetLightfv(id, GL_QUADRATIC_ATTENUATION, &light.quadraticAttenuation);
    glGetLightfv(id, GL_SPOT_EXPONENT, &light.spotExponent);
    glGetLightfv(id, GL_SPOT_CUTOFF, &light.spotCutoff);
    light.enabled = glIsEnabled(id);
    return light;
}

// Only as many values as expected holds are compared, so a four-value array can be checked against
// three values when w does not matter.
static void expectFloats(const GLfloat *actual, std::vector<float> expected, const char *what) {
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << "[" << i << "]";
    }
}

// OpenGL's own initial values of a light, with white for light 0.
static void expectGlDefaults(const GlLight &light, int number) {
    // OpenGL starts only GL_LIGHT0 with white diffuse and specular; every other light starts
    // black.
    float white = number == 0 ? 1.0f : 0.0f;
    expectFloats(light.position, {0, 0, 1, 0}, "position");
    expectFloats(light.spotDirection, {0, 0, -1}, "spot direction");
    expectFloats(light.ambient, {0, 0, 0, 1}, "ambient");
    expectFloats(light.diffuse, {white, white, white, 1}, "diffuse");
    expectFloats(light.specular, {white, white, white, 1}, "specular");
    EXPECT_FLOAT_EQ(light.constantAttenuation, 1);
    EXPECT_FLOAT_EQ(light.linearAttenuation, 0);
    EXPECT_FLOAT_EQ(light.quadraticAttenuation, 0);
    EXPECT_FLOAT_EQ(light.spotExponent, 0);
    EXPECT_FLOAT_EQ(light.spotCutoff, 180);
}

class LightTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        // Returns early when setUpEnded reports true, so neither memory nor lighting is started.
        if (setUpEnded()) {
            return;
        }
        memoryInit();
        // Lights take the modelview matrix in force when they are switched on, so a matrix left
        // over from another test would move every position.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // quiet keeps the "Initializing lighting" line out of the test output.
        quiet([] { lightingInit(); });
    }
    void TearDown() override {
        // lightingInit switches the OpenGL lights and lighting off before memoryDeinit frees the
        // objects that lights may point at.
        quiet([] {
            lightingInit();
            memoryDeinit();
        });
        glDisable(GL_DEPTH_TEST);
        glLoadIdentity();
        // Drains every pending error so that the glGetError checks of the next test see only
        // errors of their own.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Runs the code with the log captured (verbose) and returns what it printed.
    template <typename Code>
    std::string logged(Code code) {
        // logOf captures everything the code prints at verbose level.
        std::string log = logOf([&] { code(); });
        return log;
    }
    template <typename Code>
    void quiet(Code code) {
        logged(code);
    }
};

TEST_F(LightTest, InitFillsTheTableWithOpenGlDefaults) {
    std::string log = logged([] { lightingInit(); });
    EXPECT_TRUE(hasLogLine(log, "Initializing lighting")) << log;
    for (int number = 0; number < MAX_LIGHTS; number++) {
        const Light *light = getLightPtr(number);
        ASSERT_NE(light, nullptr);
        float white = number == 0 ? 1.0f : 0.0f;
        // Each entry's id is GL_LIGHT0 plus its number, which is the enum that lightSetOn and
        // lightSetOff use.
        EXPECT_EQ(light->id, static_cast<GLenum>(0x4000 + number));
        EXPECT_EQ(light->enabled, 0);
        // Only x, y and z of the record are checked; the directional w appears only in what OpenGL
        // receives.
        expectFloats(light->position, {0, 0, 1}, "position");
        expectFloats(light->spotDirection, {0, 0, -1}, "spot direction");
        expectFloats(light->ambient, {0, 0, 0, 1}, "ambient");
        expectFloats(light->diffuse, {white, white, white, 1}, "diffuse");
        expectFloats(light->specular, {white, white, white, 1}, "specular");
        EXPECT_EQ(light->constantAttenuation, 1);
        EXPECT_EQ(light->linearAttenuation, 0);
        EXPECT_EQ(light->quadraticAttenuation, 0);
        EXPECT_EQ(light->spotExponent, 0);
        EXPECT_EQ(light->spotCutoff, 180);
        EXPECT_EQ(light->positionObject, nullptr);
    }
    EXPECT_EQ(isLightingEnabled(), 0);
}

TEST_F(LightTest, SwitchingOnSendsTheWholeEntry) {
    Object3d *ball = setObjectSphereData("ball", 1, 8, 8);
    setObjectPosition(ball, 10, 0, 0);
    // The light position (0, 1, 0) is added to the ball's (10, 0, 0), so OpenGL should receive
    // (10, 1, 0) with w 0.
    lightSetPosition(2, 0, 1, 0);
    lightSetPositionObject(2, ball);
    lightSetAmbientColor(2, 0.1f, 0.2f, 0.3f, 0.4f);
    lightSetDiffuseColor(2, 0.5f, 0.6f, 0.7f, 0.8f);
    lightSetSpecularColor(2, 0.9f, 0.8f, 0.7f, 0.6f);
    Light *light = getLightPtr(2);
    // These fields have no setters, so they are written straight into the record that lightSetOn
    // sends.
    light->spotDirection[0] = 1;
    light->constantAttenuation = 2;
    light->linearAttenuation = 0.5f;
    light->quadraticAttenuation = 0.25f;
    light->spotExponent = 4;
    light->spotCutoff = 45;
    // Nothing reaches OpenGL before the light is switched on.
    expectGlDefaults(readGlLight(2), 2);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    // Both the light and GL_LIGHTING become enabled in OpenGL and in the record.
    lightSetOn(2);
    GlLight sent = readGlLight(2);
    EXPECT_TRUE(sent.enabled);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(light->enabled, 1);
    EXPECT_EQ(isLightingEnabled(), 1);
    // The object's position is added, and the light is directional.
    expectFloats(sent.position, {10, 1, 0, 0}, "position");
    expectFloats(sent.spotDirection, {1, 0, -1}, "spot direction");
    expectFloats(sent.ambient, {0.1f, 0.2f, 0.3f, 0.4f}, "ambient");
    expectFloats(sent.diffuse, {0.5f, 0.6f, 0.7f, 0.8f}, "diffuse");
    expectFloats(sent.specular, {0.9f, 0.8f, 0.7f, 0.6f}, "specular");
    EXPECT_FLOAT_EQ(sent.constantAttenuation, 2);
    EXPECT_FLOAT_EQ(sent.linearAttenuation, 0.5f);
    EXPECT_FLOAT_EQ(sent.quadraticAttenuation, 0.25f);
    EXPECT_FLOAT_EQ(sent.spotExponent, 4);
    EXPECT_FLOAT_EQ(sent.spotCutoff, 45);
    // Only that light.
    EXPECT_FALSE(readGlLight(0).enabled);
    EXPECT_FALSE(readGlLight(3).enabled);
}

TEST_F(LightTest, ChangesWhileOnWaitForTheNextSwitchOn) {
    Object3d *ball = setObjectSphereData("ball", 1, 8, 8);
    lightSetPositionObject(1, ball);
    lightSetOn(1);
    // The light is already on, so these changes stay in the record and in the ball until the next
    // lightSetOn.
    lightSetDiffuseColor(1, 0, 1, 0, 1);
    setObjectPosition(ball, 0, 5, 0);
    expectFloats(readGlLight(1).diffuse, {0, 0, 0, 1}, "diffuse before");
    expectFloats(readGlLight(1).position, {0, 0, 1, 0}, "position before");
    // Sending again gives the position (0, 0, 1) + (0, 5, 0) = (0, 5, 1) with w 0, and the green
    // diffuse colour.
    lightSetOn(1);
    expectFloats(readGlLight(1).diffuse, {0, 1, 0, 1}, "diffuse after");
    expectFloats(readGlLight(1).position, {0, 5, 1, 0}, "position after");
}

// The position is a direction in the frame of the modelview matrix at the switch-on.
TEST_F(LightTest, PositionTakesTheModelviewMatrixInForce) {
    // A 90 degree turn about y maps the default direction (0, 0, 1) to (1, 0, 0). Loading the
    // identity afterwards leaves the stored position alone, because OpenGL transforms it only when
    // it is set.
    glRotatef(90, 0, 1, 0);
    lightSetOn(0);
    glLoadIdentity();
    expectFloats(readGlLight(0).position, {1, 0, 0, 0}, "position");
}

TEST_F(LightTest, SwitchingOffResetsOpenGlButKeepsTheEntry) {
    // A light never switched on: its OpenGL parameters were changed directly.
    setLight4f(GL_LIGHT5, GL_DIFFUSE, 0.5f, 0.5f, 0.5f, 1);
    setLight4f(GL_LIGHT5, GL_POSITION, 3, 4, 5, 1);
    glEnable(GL_LIGHT5);
    glEnable(GL_LIGHTING);
    lightSetDiffuseColor(5, 1, 0, 0, 1);
    lightSetPosition(5, 7, 8, 9);
    // OpenGL is reset even though the table never sent this light. GL_LIGHTING goes off because no
    // other light is on.
    lightSetOff(5);
    GlLight reset = readGlLight(5);
    EXPECT_FALSE(reset.enabled);
    expectGlDefaults(reset, 5);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    expectFloats(getLightPtr(5)->diffuse, {1, 0, 0, 1}, "kept diffuse");
    expectFloats(getLightPtr(5)->position, {7, 8, 9}, "kept position");
}

TEST_F(LightTest, LightingStaysOnUntilTheLastLightGoesOff) {
    lightSetOn(0);
    lightSetOn(3);
    // Light 3 is still on, so GL_LIGHTING must stay enabled.
    lightSetOff(0);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(isLightingEnabled(), 1);
    EXPECT_TRUE(readGlLight(3).enabled);
    expectGlDefaults(readGlLight(0), 0);
    lightSetOff(3);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(isLightingEnabled(), 0);
}

// lightInit resets the record only; the OpenGL light stays as it was.
TEST_F(LightTest, LightInitResetsTheRecordOnly) {
    lightSetDiffuseColor(4, 0, 0, 1, 1);
    lightSetOn(4);
    // Only the record returns to its initial values; OpenGL keeps the blue light that lightSetOn
    // sent.
    lightInit(4);
    EXPECT_EQ(getLightPtr(4)->enabled, 0);
    expectFloats(getLightPtr(4)->diffuse, {0, 0, 0, 1}, "record");
    EXPECT_TRUE(readGlLight(4).enabled);
    expectFloats(readGlLight(4).diffuse, {0, 0, 1, 1}, "OpenGL");
}

// A refresh starts from what a fresh start has: every light and lighting off.
TEST_F(LightTest, LightingInitSwitchesOpenGlLightsOff) {
    lightSetOn(0);
    lightSetOn(7);
    // quiet hides the initialisation log line.
    quiet([] { lightingInit(); });
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(readGlLight(0).enabled);
    EXPECT_FALSE(readGlLight(7).enabled);
    EXPECT_EQ(isLightingEnabled(), 0);
}

TEST_F(LightTest, RawParametersGoStraightToOpenGl) {
    // Byte values are scaled to floats: 255 becomes 1 and 128 becomes 128/255, about 0.502.
    setLight4ub(GL_LIGHT0, GL_DIFFUSE, 255, 128, 0, 255);
    expectFloats(readGlLight(0).diffuse, {1, 128 / 255.0f, 0, 1}, "ub diffuse");
    setLight4f(GL_LIGHT1, GL_AMBIENT, 0.25f, 0.5f, 0.75f, 1);
    expectFloats(readGlLight(1).ambient, {0.25f, 0.5f, 0.75f, 1}, "f ambient");
    // The table is untouched.
    expectFloats(getLightPtr(0)->diffuse, {1, 1, 1, 1}, "table diffuse");
    expectFloats(getLightPtr(1)->ambient, {0, 0, 0, 1}, "table ambient");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A number outside 0 to 7 is refused by every operation, which then changes nothing.
TEST_F(LightTest, NumbersOutsideTheTableAreRefused) {
    Object3d *ball = setObjectSphereData("ball", 1, 8, 8);
    struct Operation {
        const char *name;
        void (*run)(int number, Object3d *object);
    } operations[] = {
        {"lightSetOn", [](int n, Object3d *) { lightSetOn(n); }},
        {"lightSetOff", [](int n, Object3d *) { lightSetOff(n); }},
        {"lightInit", [](int n, Object3d *) { lightInit(n); }},
        {"lightSetAmbientColor", [](int n, Object3d *) { lightSetAmbientColor(n, 1, 1, 1, 1); }},
        {"lightSetDiffuseColor", [](int n, Object3d *) { lightSetDiffuseColor(n, 1, 1, 1, 1); }},
        {"lightSetSpecularColor", [](int n, Object3d *) { lightSetSpecularColor(n, 1, 1, 1, 1); }},
        {"lightSetPosition", [](int n, Object3d *) { lightSetPosition(n, 1, 1, 1); }},
        {"lightSetPositionObject", [](int n, Object3d *o) { lightSetPositionObject(n, o); }},
    };
    // One light on, so that switching lighting off would show.
    lightSetOn(6);
    // A bytewise copy of each record, so the memcmp after the loop catches a change to any field.
    Light table[MAX_LIGHTS];
    for (int i = 0; i < MAX_LIGHTS; i++) {
        memcpy(&table[i], getLightPtr(i), sizeof(Light));
    }
    // Includes the extremes of int as well as values just past either end of the table.
    for (int number : {8, 9, -1, 1000, INT_MAX, INT_MIN}) {
        for (const Operation &operation : operations) {
            std::string log = logOf([&] { operation.run(number, ball); });
            // Each refusal prints exactly this one line, which gives the number as passed and the
            // table size 8.
            EXPECT_EQ(log, "ERROR: Incorrect light id '" + std::to_string(number) + "'! Maximum lights:'8'\n")
                << operation.name;
        }
    }
    for (int i = 0; i < MAX_LIGHTS; i++) {
        EXPECT_EQ(memcmp(&table[i], getLightPtr(i), sizeof(Light)), 0) << "light " << i;
        // Only light 6 remains enabled, which shows that no refused call switched a light on or
        // off.
        EXPECT_EQ(readGlLight(i).enabled, i == 6) << "light " << i;
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A deep refresh frees the object a light was attached to; the light then goes without it.
TEST_F(LightTest, AttachedObjectFreedByADeepRefreshIsLeftOut) {
    Object3d *ball = setObjectSphereData("ball", 1, 8, 8);
    setObjectPosition(ball, 10, 0, 0);
    lightSetPositionObject(0, ball);
    // Frees the ball while light 0 still points at it.
    quiet([] { memoryDeinit(); });
    std::string log = logged([] { lightSetOn(0); });
    EXPECT_NE(log.find("WARNING: The object attached to light 0 is gone, its position is left out"),
              std::string::npos)
        << log;
    // Without the ball's offset, only the default position (0, 0, 1) is sent, as a direction.
    expectFloats(readGlLight(0).position, {0, 0, 1, 0}, "position");
}

// Lit shapes: a sphere lit from the viewer is bright in the middle; lit from behind it shows
// only the ambient light. The face of a cube towards the light is lit, the one away is not.
TEST_F(LightTest, ShapesAreLitThroughTheirNormals) {
    // The orthographic box is 4 units wide across 400 pixels, so pixel (200, 200) sees x = y = 0,
    // where the unit sphere and the cube's front face point straight at the viewer.
    glViewport(0, 0, 400, 400);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    Object3d *sphere = setObjectSphereData("sphere", 1, 32, 32);
    Object3d *cube = setObjectCubeData("cube");
    struct Case {
        float z;
        bool lit;
    } cases[] = {{1, true}, {-1, false}};
    for (const Case &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With z = 1 the light comes from the viewer's side, so the normal (0, 0, 1) at the centre
        // gets full diffuse light and red passes 150. With z = -1 the diffuse term is 0 and only
        // ambient light is left.
        lightSetPosition(0, 0, 0, c.z);
        lightSetOn(0);
        displayObject(sphere, "Camera01", 0, 0);
        glFinish();
        Pixel centre = readPixel(200, 200);
        EXPECT_EQ(centre.r > 150, c.lit) << "sphere, light z " << c.z << ": " << centre;
        EXPECT_GT(centre.r, 0) << "ambient light";

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        displayObject(cube, "Camera01", 0, 0);
        glFinish();
        Pixel face = readPixel(200, 200);
        EXPECT_EQ(face.r > 150, c.lit) << "cube, light z " << c.z << ": " << face;
        // Switching off puts OpenGL back to its initial values, so the second case starts from the
        // same state as the first.
        lightSetOff(0);
    }
}
