#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/glWindow.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/lighting.h"
#include "system/graphics/object/object3d.h"
#include "system/javascript/javascript.h"

// Basic shapes as the guide makes them, by type text, in a 400 x 400 viewport looking down -z
// at the square -4..4: one unit is 50 pixels and the world origin is pixel (200, 200).
static const int VIEW_SIZE = 400;
static const float WORLD_HALF = 4;
static const float PIXELS_PER_UNIT = VIEW_SIZE / (2 * WORLD_HALF);

static Pixel worldPixel(float x, float y) {
    return readPixel(static_cast<int>(VIEW_SIZE / 2 + x * PIXELS_PER_UNIT),
                     static_cast<int>(VIEW_SIZE / 2 + y * PIXELS_PER_UNIT));
}

static bool isBlack(const Pixel &pixel) { return pixelNear(pixel, 0, 0, 0); }

class BasicShapeTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        memoryInit();
        registerRecordKinds();
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        lightingInit();
        glViewport(0, 0, VIEW_SIZE, VIEW_SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-WORLD_HALF, WORLD_HALF, -WORLD_HALF, WORLD_HALF, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBlendFunc(GL_ONE, GL_ZERO);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        lightingInit();
        glDisable(GL_LIGHT0);
        glDisable(GL_LIGHTING);
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // The shape the guide's call makes, through the script function.
    Object3d *scriptShape(const std::string &name, const std::string &type) {
        scriptValue("loadObjectBasicShape('" + name + "', '" + type + "')");
        return getObjectFromMemory(name.c_str());
    }
    // Light 0 shining along -z, straight at the viewer's side of every shape.
    void lightFromTheViewer() {
        lightSetPosition(0, 0, 0, 1);
        lightSetOn(0);
    }
    void draw(Object3d *object) {
        displayObject(object, "Camera01", 0, 0);
        glFinish();
    }
};

// Where each shape made without a setter covers the view: points inside and outside, in world
// units, scaled by 4 so a unit shape spans 200 pixels.
struct UnitShapeCase {
    const char *type;
    float rotationX;  // degrees, factor -1: the cylinder is turned to hang along -y
    float inside[4][2];
    float outside[4][2];
};

static void PrintTo(const UnitShapeCase &c, std::ostream *out) { *out << c.type; }

class UnitShapeTest : public BasicShapeTest, public ::testing::WithParamInterface<UnitShapeCase> {};

TEST_P(UnitShapeTest, ShapeMadeByTypeTextHasUnitSize) {
    const UnitShapeCase &c = GetParam();
    Object3d *shape = scriptShape(std::string("unit ") + c.type, c.type);
    ASSERT_NE(shape, nullptr);
    setObjectScale(shape, 4, 4, 4);
    setObjectRotation(shape, c.rotationX, 0, 0, -1, 0, 0);
    draw(shape);
    for (const auto &point : c.inside) {
        EXPECT_TRUE(pixelNear(worldPixel(point[0], point[1]), 255, 255, 255))
            << c.type << " at " << point[0] << ", " << point[1] << ": " << worldPixel(point[0], point[1]);
    }
    for (const auto &point : c.outside) {
        EXPECT_TRUE(isBlack(worldPixel(point[0], point[1])))
            << c.type << " at " << point[0] << ", " << point[1] << ": " << worldPixel(point[0], point[1]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Diameter 1 (4 here): a round outline, its edge between 1.93 and 2.07 in every direction, so
// a shape of few slices would miss the inner points between its corners.
INSTANTIATE_TEST_SUITE_P(
    GuideShapes, UnitShapeTest,
    ::testing::Values(UnitShapeCase{"SPHERE",
                                    0,
                                    {{0, 0}, {1.93f, 0}, {1.37f, 1.37f}, {-0.5f, -1.86f}},
                                    {{2.07f, 0}, {1.46f, 1.46f}, {0, -2.07f}, {3, 3}}},
                      UnitShapeCase{"DISK",
                                    0,
                                    {{0, 0}, {-1.93f, 0}, {1.37f, -1.37f}, {0.5f, 1.86f}},
                                    {{-2.07f, 0}, {-1.46f, 1.46f}, {0, 2.07f}, {3, 3}}},
                      // Along z from 0 to 1, turned to hang from the origin down to y -4.
                      UnitShapeCase{"CYLINDER",
                                    90,
                                    {{0, -0.1f}, {0, -3.9f}, {1.93f, -2}, {-1.93f, -2}},
                                    {{0, 0.1f}, {0, -4.1f}, {2.07f, -2}, {-2.07f, -2}}}),
    [](const ::testing::TestParamInfo<UnitShapeCase> &info) { return info.param.type; });

// Lit, a shape takes its own colour as its material: the colour times the light's diffuse 1
// plus OpenGL's model ambient 0.2 where it faces the light.
TEST_F(BasicShapeTest, LitShapeTakesItsColour) {
    Object3d *ball = scriptShape("ball", "SPHERE");
    setObjectScale(ball, 4, 4, 4);
    setObjectColor(ball, 0.75f, 0.25f, 0, 1);
    lightFromTheViewer();
    draw(ball);
    EXPECT_TRUE(pixelNear(worldPixel(0, 0), 230, 77, 0, 2)) << worldPixel(0, 0);
    // Lit: darker towards the outline, where it turns away from the light.
    Pixel edge = worldPixel(1.9f, 0);
    EXPECT_LT(edge.r, 120) << edge;
    EXPECT_GT(edge.r, 0) << edge;
}

// Unlit, a shape is its colour everywhere, with the lights on or off.
TEST_F(BasicShapeTest, UnlitShapeIsItsColourWhileLightsAreOn) {
    Object3d *ball = scriptShape("ball", "SPHERE");
    setObjectScale(ball, 4, 4, 4);
    setObjectColor(ball, 0.2f, 0.6f, 1, 1);
    scriptValue("useObjectLighting(getObjectFromMemory('ball').ptr, 0)");
    lightFromTheViewer();
    draw(ball);
    for (float x : {0.0f, 1.0f, 1.9f}) {
        EXPECT_TRUE(pixelNear(worldPixel(x, 0), 51, 153, 255)) << x << ": " << worldPixel(x, 0);
    }
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << "the lights stay on for what is drawn next";
}

// The brightness from the centre of a lit sphere towards its outline, one pixel at a time: per
// vertex normals change it a few levels per pixel; facets would step by tens of levels where
// one ring of the sphere meets the next.
TEST_F(BasicShapeTest, LitSphereShadesSmoothlyWithoutBands) {
    Object3d *ball = scriptShape("ball", "SPHERE");
    setObjectScale(ball, 6, 6, 6);
    setObjectColor(ball, 0.7f, 0.7f, 0.7f, 1);
    lightFromTheViewer();
    draw(ball);
    const int centre = VIEW_SIZE / 2, radius = static_cast<int>(3 * PIXELS_PER_UNIT);
    int largestStep = 0, previous = readPixel(centre, centre + 3).r;
    for (int x = centre + 1; x < centre + radius * 8 / 10; x++) {
        int value = readPixel(x, centre + 3).r;
        largestStep = std::max(largestStep, std::abs(value - previous));
        previous = value;
    }
    EXPECT_LE(largestStep, 6);
    EXPECT_GT(readPixel(centre, centre).r, previous + 40) << "brighter in the middle";
}

// Its pole turned to the viewer and lit from there, the sphere is bright all round the pole:
// no dark sliver where the rings close in on it.
TEST_F(BasicShapeTest, LitSphereHasNoDarkSliverAtItsPole) {
    Object3d *ball = scriptShape("ball", "SPHERE");
    setObjectScale(ball, 6, 6, 6);
    setObjectColor(ball, 0.7f, 0.7f, 0.7f, 1);
    lightFromTheViewer();
    draw(ball);
    const int centre = VIEW_SIZE / 2, reach = static_cast<int>(0.6f * PIXELS_PER_UNIT);
    const int brightest = readPixel(centre, centre).r;
    int darkest = 255;
    for (int y = centre - reach; y <= centre + reach; y++) {
        for (int x = centre - reach; x <= centre + reach; x++) {
            darkest = std::min(darkest, readPixel(x, y).r);
        }
    }
    EXPECT_GT(brightest, 200);
    EXPECT_GE(darkest, brightest - 12);
}

// What a shape switches on to draw lit is off again afterwards, and unlit it does not switch
// the lights off for later drawing.
TEST_F(BasicShapeTest, DrawingLeavesTheSwitchesAsItFoundThem) {
    Object3d *ball = scriptShape("ball", "SPHERE");
    lightFromTheViewer();
    draw(ball);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    useObjectLighting(ball, 0);
    draw(ball);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    // A script's own colour material stays on.
    glEnable(GL_COLOR_MATERIAL);
    useObjectLighting(ball, 1);
    draw(ball);
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    glDisable(GL_COLOR_MATERIAL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The colour a lit shape takes as its material is its own: the script's lit drawing after it
// keeps the material it had.
TEST_F(BasicShapeTest, LitShapeLeavesTheMaterialAsItFoundIt) {
    const GLfloat material[4] = {0.1f, 0.2f, 0.3f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    Object3d *ball = scriptShape("ball", "SPHERE");
    setObjectColor(ball, 1, 0, 0, 1);
    lightFromTheViewer();
    draw(ball);
    for (GLenum parameter : {GL_AMBIENT, GL_DIFFUSE}) {
        GLfloat after[4] = {};
        glGetMaterialfv(GL_FRONT, parameter, after);
        for (int i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(after[i], material[i]) << parameter << " " << i;
        }
    }
    const GLfloat openGlDefault[4] = {0.8f, 0.8f, 0.8f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, openGlDefault);
    const GLfloat ambientDefault[4] = {0.2f, 0.2f, 0.2f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambientDefault);
}
