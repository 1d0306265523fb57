#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/node.h>
#include <malloc.h>
// lib3ds brings an ASSERT of its own; the engine's takes its place.
#undef ASSERT

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/basic3dshapes.h"
#include "system/graphics/object/object3d.h"

// Objects drawn in a 400 x 400 viewport looking down -z at the square -4..4: one unit is 50
// pixels and the world origin is pixel (200, 200).
static const int VIEW_SIZE = 400;
static const float WORLD_HALF = 4;

static Pixel worldPixel(float x, float y) {
    float perUnit = VIEW_SIZE / (2 * WORLD_HALF);
    return readPixel(static_cast<int>(VIEW_SIZE / 2 + x * perUnit), static_cast<int>(VIEW_SIZE / 2 + y * perUnit));
}

static bool isWhite(const Pixel &pixel) { return pixelNear(pixel, 255, 255, 255); }
static bool isBlack(const Pixel &pixel) { return pixelNear(pixel, 0, 0, 0); }

struct Matrix {
    GLfloat m[16];
};

static Matrix modelviewMatrix() {
    Matrix matrix;
    glGetFloatv(GL_MODELVIEW_MATRIX, matrix.m);
    return matrix;
}

static GLint modelviewDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    return depth;
}

static void expectMatrixNear(const Matrix &actual, const Matrix &expected) {
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5) << "element " << i;
    }
}

class ObjectTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        memoryInit();
        registerRecordKinds();
        glViewport(0, 0, VIEW_SIZE, VIEW_SIZE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-WORLD_HALF, WORLD_HALF, -WORLD_HALF, WORLD_HALF, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glDisable(GL_ALPHA_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
    }
    void TearDown() override {
        setVerbose(0);
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_TEXTURE_2D);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Draws the object with the script's defaults and returns what the log said, verbose.
    std::string display(Object3d *object, const char *cameraName = "Camera01", double time = 0, int clearDepth = 0) {
        std::string log = logOf([&] { displayObject(object, cameraName, time, clearDepth); });
        glFinish();
        return log;
    }
};

TEST_F(ObjectTest, FreshCubeIsAWhiteUnitCubeAtTheOrigin) {
    Object3d *cube = setObjectCubeData("cube");
    ASSERT_NE(cube, nullptr);
    display(cube);
    EXPECT_TRUE(isWhite(worldPixel(0, 0))) << worldPixel(0, 0);
    EXPECT_TRUE(isWhite(worldPixel(0.45f, 0.45f))) << worldPixel(0.45f, 0.45f);
    EXPECT_TRUE(isWhite(worldPixel(-0.45f, -0.45f)));
    EXPECT_TRUE(isBlack(worldPixel(0.55f, 0))) << worldPixel(0.55f, 0);
    EXPECT_TRUE(isBlack(worldPixel(0, -0.55f)));
    // Drawn objects leave the matrix as they found it, blending off and depth testing on.
    EXPECT_EQ(modelviewDepth(), 1);
    Matrix identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    expectMatrixNear(modelviewMatrix(), identity);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Where the transformed unit cube lands: points inside it and points outside it, in world units.
struct TransformCase {
    const char *name;
    float position[3], pivot[3], rotation[3], axis[3], scale[3];
    float inside[2][2];
    float outside[2][2];
};

static void PrintTo(const TransformCase &c, std::ostream *out) { *out << c.name; }

class ObjectTransformTest : public ObjectTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(ObjectTransformTest, CubeLandsWhereTheOrderPutsIt) {
    const TransformCase &c = GetParam();
    Object3d *cube = setObjectCubeData("cube");
    setObjectPosition(cube, c.position[0], c.position[1], c.position[2]);
    setObjectPivot(cube, c.pivot[0], c.pivot[1], c.pivot[2]);
    setObjectRotation(cube, c.rotation[0], c.rotation[1], c.rotation[2], c.axis[0], c.axis[1], c.axis[2]);
    setObjectScale(cube, c.scale[0], c.scale[1], c.scale[2]);
    display(cube);
    for (const auto &point : c.inside) {
        EXPECT_TRUE(isWhite(worldPixel(point[0], point[1]))) << point[0] << ", " << point[1];
    }
    for (const auto &point : c.outside) {
        EXPECT_TRUE(isBlack(worldPixel(point[0], point[1]))) << point[0] << ", " << point[1];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cubes, ObjectTransformTest,
    ::testing::Values(
        TransformCase{"Moved",
                      {2, -1, 0},
                      {0, 0, 0},
                      {0, 0, 0},
                      {0, 0, 0},
                      {1, 1, 1},
                      {{2, -1}, {2.4f, -0.6f}},
                      {{0, 0}, {2.6f, -1}}},
        // Turned about a pivot one unit to the right by 180 degrees (factor -1 turns positively).
        TransformCase{"PivotHalfTurn",
                      {0, 0, 0},
                      {1, 0, 0},
                      {0, 0, 180},
                      {0, 0, -1},
                      {1, 1, 1},
                      {{2, 0}, {2.4f, 0.4f}},
                      {{0, 0}, {1.4f, 0}}},
        // Scale acts in the object's own axes, before the rotation: the long side ends vertical.
        TransformCase{"ScaleBeforeRotation",
                      {1, 0, 0},
                      {0, 0, 0},
                      {0, 0, 90},
                      {0, 0, -1},
                      {2, 1, 1},
                      {{1, 0.9f}, {1, -0.9f}},
                      {{1.8f, 0}, {0.2f, 0}}},
        // A factor of 1 turns by the negative angle: a long thin bar along x, turned by -30
        // degrees about z, runs from the upper left to the lower right.
        TransformCase{"PositiveFactorTurnsNegatively",
                      {0, 0, 0},
                      {0, 0, 0},
                      {0, 0, 30},
                      {0, 0, 1},
                      {3, 0.2f, 1},
                      {{1.2f, -0.7f}, {-1.2f, 0.7f}},
                      {{1.2f, 0.7f}, {-1.2f, -0.7f}}},
        // A factor of 0 is a null axis: the angle has no effect.
        TransformCase{"NullAxisDoesNothing",
                      {0, 0, 0},
                      {0, 0, 0},
                      {0, 0, 45},
                      {0, 0, 0},
                      {3, 0.4f, 1},
                      {{1.4f, 0}, {-1.4f, 0}},
                      {{0, 0.4f}, {1, 1}}}),
    [](const ::testing::TestParamInfo<TransformCase> &info) { return info.param.name; });

// The whole order, read back from a MATRIX object, which leaves its transform applied.
TEST_F(ObjectTest, MatrixObjectLeavesTheTransformInItsExactOrder) {
    Object3d *matrix = loadObjectBasicShape("frame", OBJECT_MATRIX);
    setObjectPosition(matrix, 1, -2, 3);
    setObjectPivot(matrix, 0.5f, 0.25f, -1);
    setObjectRotation(matrix, 30, -60, 75, 1, 0.5f, -2);
    setObjectScale(matrix, 2, 3, 0.5f);
    setObjectColor(matrix, 0.25f, 0.5f, 0.75f, 1);
    glTranslatef(0.5f, 0, 0);
    display(matrix);

    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.5f, 0, 0);
    glTranslatef(1, -2, 3);
    glTranslatef(0.5f, 0.25f, -1);
    glRotatef(30, -1, 0, 0);
    glRotatef(-60, 0, -0.5f, 0);
    glRotatef(75, 0, 0, 2);
    glTranslatef(-0.5f, -0.25f, 1);
    glScalef(2, 3, 0.5f);
    Matrix expected = modelviewMatrix();
    glPopMatrix();

    expectMatrixNear(modelviewMatrix(), expected);
    // No push: the stack is as deep as before, and the script pops or resets it itself.
    EXPECT_EQ(modelviewDepth(), 1);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    EXPECT_FLOAT_EQ(color[0], 0.25f);
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_FLOAT_EQ(color[2], 0.75f);
}

TEST_F(ObjectTest, UnitFactorOnXTurnsByTheNegativeAngle) {
    Object3d *matrix = loadObjectBasicShape("turn", OBJECT_MATRIX);
    setObjectRotation(matrix, 90, 0, 0, 1, 0, 0);
    display(matrix);
    // -90 degrees about x takes +y to -z and +z to +y.
    Matrix m = modelviewMatrix();
    EXPECT_NEAR(m.m[5], 0, 1e-6);
    EXPECT_NEAR(m.m[6], -1, 1e-6);
    EXPECT_NEAR(m.m[9], 1, 1e-6);
}

TEST_F(ObjectTest, ScriptDrawingAfterAMatrixObjectFollowsItsTransform) {
    Object3d *custom = loadObjectBasicShape("custom", OBJECT_MATRIX);
    setObjectPosition(custom, -2, 2, 0);
    display(custom);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(-0.5f, -0.5f);
    glVertex2f(0.5f, -0.5f);
    glVertex2f(0.5f, 0.5f);
    glVertex2f(-0.5f, 0.5f);
    glEnd();
    glFinish();
    EXPECT_TRUE(isWhite(worldPixel(-2, 2)));
    EXPECT_TRUE(isBlack(worldPixel(0, 0)));
}

TEST_F(ObjectTest, ColourIsSetBeforeDrawing) {
    Object3d *cube = setObjectCubeData("cube");
    setObjectColor(cube, 0, 1, 0, 1);
    display(cube);
    EXPECT_TRUE(pixelNear(worldPixel(0, 0), 0, 255, 0)) << worldPixel(0, 0);
}

// A depth buffer cleared to the near plane hides the cube, unless the call clears it.
TEST_F(ObjectTest, ClearDepthFlagClearsTheDepthBufferFirst) {
    Object3d *cube = setObjectCubeData("cube");
    for (int clearDepth : {0, 1}) {
        glClearDepth(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        display(cube, "Camera01", 0, clearDepth);
        EXPECT_EQ(cube->clearDepth, clearDepth);
        EXPECT_EQ(isWhite(worldPixel(0, 0)), clearDepth == 1) << "clearDepth " << clearDepth;
    }
}

TEST_F(ObjectTest, CameraNameStaysReadableAfterTheCall) {
    Object3d *cube = setObjectCubeData("cube");
    {
        std::string name = "Camera02";
        display(cube, name.c_str());
        name.assign(40, 'x');
    }
    ASSERT_NE(cube->cameraName, nullptr);
    EXPECT_STREQ(cube->cameraName, "Camera02");
}

// A script that names its camera anew each frame (long names, made on the fly) must not make
// the program keep every name it was ever given.
TEST_F(ObjectTest, CameraNamesGivenFrameAfterFrameAreNotAllKept) {
    Object3d *cube = setObjectCubeData("cube");
    display(cube, "warm-up");
    glFinish();
    const size_t before = mallinfo2().uordblks;
    // 32 MB of names; the drawing itself may hold a little for the driver.
    const size_t nameLength = 64 * 1024;
    for (int frame = 0; frame < 500; frame++) {
        std::string name = std::to_string(frame) + std::string(nameLength, 'c');
        displayObject(cube, name.c_str(), 0, 0);
    }
    glFinish();
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, before + 4 * 1024 * 1024) << "bytes kept: " << after - before;
    EXPECT_EQ(std::string(cube->cameraName), std::to_string(499) + std::string(nameLength, 'c'));
}

TEST_F(ObjectTest, QuadricShapesDrawWithTheirParameters) {
    Object3d *sphere = setObjectSphereData("sphere", 1, 24, 24);
    display(sphere);
    EXPECT_TRUE(isWhite(worldPixel(0, 0)));
    EXPECT_TRUE(isWhite(worldPixel(0.9f, 0)));
    EXPECT_TRUE(isBlack(worldPixel(1.1f, 0)));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Object3d *disk = setObjectDiskData("disk", 0.5, 1, 24, 2);
    display(disk);
    EXPECT_TRUE(isBlack(worldPixel(0, 0))) << "the hole";
    EXPECT_TRUE(isWhite(worldPixel(0.75f, 0)));
    EXPECT_TRUE(isBlack(worldPixel(1.1f, 0)));

    // A cylinder runs along z; turned +90 degrees about x it hangs from the origin down to y -2.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Object3d *cylinder = setObjectCylinderData("cylinder", 1, 1, 2, 24, 1);
    setObjectRotation(cylinder, 90, 0, 0, -1, 0, 0);
    display(cylinder);
    EXPECT_TRUE(isWhite(worldPixel(0, -1)));
    EXPECT_TRUE(isWhite(worldPixel(0.9f, -1.9f)));
    EXPECT_TRUE(isBlack(worldPixel(0, 0.5f)));
    EXPECT_TRUE(isBlack(worldPixel(0, -2.1f)));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Records of types with nothing to draw draw nothing and leave the matrix stack balanced.
TEST_F(ObjectTest, RecordsWithoutKnownTypeDrawNothing) {
    struct Case {
        const char *name;
        int type;
        const char *log;
    } cases[] = {
        {"typeless", OBJECT_3DS, "WARNING: Object 'typeless' holds no 3DS model, nothing drawn\n"},
        {"odd", 42, "ERROR: 3d object type incorrect! name:'odd', type:'42'\n"},
        {"negative", -1, "ERROR: 3d object type incorrect! name:'negative', type:'-1'\n"},
    };
    for (const Case &c : cases) {
        Object3d *object = loadObjectBasicShape(c.name, c.type);
        ASSERT_NE(object, nullptr);
        EXPECT_NE(object->data.quadric, nullptr) << c.name;
        EXPECT_EQ(object->data.file, nullptr) << c.name;
        setObjectScale(object, 50, 50, 50);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        std::string log = display(object);
        EXPECT_TRUE(isBlack(worldPixel(0, 0))) << c.name;
        EXPECT_TRUE(isBlack(worldPixel(0.3f, 0.3f))) << c.name;
        EXPECT_EQ(modelviewDepth(), 1) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << c.name;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
    }
    // The unknown type is an error even without the verbose flag.
    testing::internal::CaptureStdout();
    displayObject(getObjectFromMemory("odd"), "Camera01", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: 3d object type incorrect! name:'odd', type:'42'\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GLU caps the slices of every shape but not a cylinder's stacks or a disk's loops; a script's
// huge count draws like the largest GLU allows instead of stalling the frame.
TEST_F(ObjectTest, HugeDivisionCountsDrawLikeTheLargestAllowed) {
    static GLfloat feedback[1 << 20];
    auto feedbackValues = [](Object3d *object) {
        glFeedbackBuffer(sizeof(feedback) / sizeof(feedback[0]), GL_3D, feedback);
        glRenderMode(GL_FEEDBACK);
        displayObject(object, "Camera01", 0, 0);
        return glRenderMode(GL_RENDER);
    };
    Object3d *cylinder = setObjectCylinderData("cylinder", 1, 1, 1, 8, 239);
    GLint capped = feedbackValues(cylinder);
    setObjectCylinderData("cylinder", 1, 1, 1, 8, 2000000000);
    EXPECT_EQ(feedbackValues(cylinder), capped);
    EXPECT_EQ(cylinder->shape.cylinder.stacks, 2000000000) << "the record keeps what was given";

    Object3d *disk = setObjectDiskData("disk", 0.5, 1, 8, 239);
    capped = feedbackValues(disk);
    setObjectDiskData("disk", 0.5, 1, 8, 2000000000);
    EXPECT_EQ(feedbackValues(disk), capped);
    EXPECT_GT(capped, 0);
}

// The cube's texture coordinates reach their corners: a 2 x 2 picture shows one texel per
// quarter of the front face, upright.
TEST_F(ObjectTest, CubeFaceCarriesItsTextureCoordinates) {
    const unsigned char texels[] = {255, 0, 0,   255, 0,   255, 0,   255,   // bottom row: red, green
                                    0,   0, 255, 255, 255, 255, 255, 255};  // top row: blue, white
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    Object3d *cube = setObjectCubeData("cube");
    setObjectScale(cube, 4, 4, 4);
    display(cube);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(pixelNear(worldPixel(-1, -1), 255, 0, 0)) << worldPixel(-1, -1);
    EXPECT_TRUE(pixelNear(worldPixel(1, -1), 0, 255, 0)) << worldPixel(1, -1);
    EXPECT_TRUE(pixelNear(worldPixel(-1, 1), 0, 0, 255)) << worldPixel(-1, 1);
    EXPECT_TRUE(pixelNear(worldPixel(1, 1), 255, 255, 255)) << worldPixel(1, 1);
}

// Every face of the table lies on its plane, faces outwards with counter-clockwise corners and
// runs its texture coordinates (1, 1), (0, 1), (0, 0), (1, 0).
TEST(CubeTableTest, FacesAreOutwardQuadsInTheirOrder) {
    const float normals[6][3] = {{0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}};
    const float texCoords[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    for (int face = 0; face < 6; face++) {
        const CubeVertex *v = &cubeVertices[face * 4];
        for (int corner = 0; corner < 4; corner++) {
            float onPlane = 0;
            for (int axis = 0; axis < 3; axis++) {
                EXPECT_EQ(v[corner].normal[axis], normals[face][axis]) << face << "/" << corner;
                EXPECT_EQ(std::fabs(v[corner].position[axis]), 0.5f) << face << "/" << corner;
                onPlane += v[corner].position[axis] * normals[face][axis];
            }
            EXPECT_EQ(onPlane, 0.5f) << face << "/" << corner;
            EXPECT_EQ(v[corner].texCoord[0], texCoords[corner][0]) << face << "/" << corner;
            EXPECT_EQ(v[corner].texCoord[1], texCoords[corner][1]) << face << "/" << corner;
        }
        float e1[3], e2[3];
        for (int axis = 0; axis < 3; axis++) {
            e1[axis] = v[1].position[axis] - v[0].position[axis];
            e2[axis] = v[2].position[axis] - v[1].position[axis];
        }
        float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
        for (int axis = 0; axis < 3; axis++) {
            EXPECT_EQ(cross[axis], normals[face][axis]) << "winding of face " << face;
        }
    }
    // The first corner of each face, as listed.
    EXPECT_EQ(cubeVertices[0].position[0], 0.5f);
    EXPECT_EQ(cubeVertices[4].position[2], 0.5f);
    EXPECT_EQ(cubeVertices[12].position[1], -0.5f);
    EXPECT_EQ(cubeVertices[16].position[0], -0.5f);
    EXPECT_EQ(cubeVertices[20].position[2], -0.5f);
}

// The animation frame shown is the time modulo the model's frame count; a model without frames,
// or a time that is not finite, shows frame 0 rather than NaN. A camera node moving from x 0 at
// frame 0 to x 100 at frame 100 tells which frame was evaluated.
TEST_F(ObjectTest, ModelIsEvaluatedAtTheTimeModuloItsFrames) {
    Lib3dsFile *file = lib3ds_file_new();
    Lib3dsNode *node = lib3ds_node_new_camera();
    strcpy(node->name, "Camera01");
    node->parent_id = 65535;
    Lib3dsLin3Track *track = &node->data.camera.pos_track;
    for (int frame : {0, 100}) {
        Lib3dsLin3Key *key = lib3ds_lin3_key_new();
        key->tcb.frame = frame;
        key->value[0] = static_cast<float>(frame);
        lib3ds_lin3_track_insert(track, key);
    }
    lib3ds_lin3_track_setup(track);
    lib3ds_file_insert_node(file, node);

    Object3d *model = memoryAddObject(NULL);
    objectSetDefaults(model);
    model->name = strdup("model.3ds");
    model->type = OBJECT_3DS;
    model->data.file = file;
    struct Case {
        int frames;
        double time;
        float x;
    } cases[] = {
        {100, 250, 50},
        {100, 30, 30},
        {100, 100, 0},
        {0, 250, 0},
        {100, std::numeric_limits<double>::quiet_NaN(), 0},
        {100, std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case &c : cases) {
        file->frames = c.frames;
        node->data.camera.pos[0] = -1;
        display(model, "Camera01", c.time);
        EXPECT_NEAR(node->data.camera.pos[0], c.x, 1e-3) << c.frames << " frames, time " << c.time;
        EXPECT_EQ(modelviewDepth(), 1);
    }
}
