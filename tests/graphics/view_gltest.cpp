/*
 * Checks the camera and view set-up by comparing the matrices OpenGL holds with reference matrices
 * that OpenGL itself builds from gluPerspective, glOrtho and gluLookAt. Each reference helper
 * pushes the stack it uses, loads the reference, reads it back and pops. MatrixModeKeeper puts
 * back the caller's matrix mode, so building a reference changes neither a stack nor the mode that
 * the code under test reads. The tests cover viewReset from the camera record, setters that wait
 * for the next viewReset, object offsets, FBO viewports, the counted 2D mode and where its quads
 * land, texture deinit, and the same calls made from Duktape scripts.
 */
#include <GL/gl.h>
#include <GL/glu.h>
#include <duktape.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"
#include "system/javascript/javascript.h"
#include "system/ui/window/window.h"

// Wraps the 16 values so the helpers can return a matrix by value; they are in OpenGL's
// column-major order, so elements 12 to 14 hold the translation.
struct Matrix {
    GLdouble m[16];
};

// Reads GL_PROJECTION_MATRIX or GL_MODELVIEW_MATRIX, whichever is given, into a copy.
static Matrix currentMatrix(GLenum which) {
    Matrix matrix;
    glGetDoublev(which, matrix.m);
    return matrix;
}

// The reference matrices are built on the stacks and popped again; the matrix mode of the
// caller is restored, as the code under test depends on it.
class MatrixModeKeeper {
  public:
    MatrixModeKeeper() { glGetIntegerv(GL_MATRIX_MODE, &mode_); }
    ~MatrixModeKeeper() { glMatrixMode(mode_); }

  private:
    // The initializer only shows if the query writes nothing.
    GLint mode_ = GL_MODELVIEW;
};

// The matrix is read before glPopMatrix, which brings back whatever the projection stack held.
static Matrix perspectiveMatrix(double fov, double aspect, double zNear, double zFar) {
    MatrixModeKeeper keeper;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(fov, aspect, zNear, zFar);
    Matrix matrix = currentMatrix(GL_PROJECTION_MATRIX);
    glPopMatrix();
    return matrix;
}

// Origin at the lower left, w by h units and depth 0 to 1: the projection the 2D mode is compared
// with.
static Matrix orthoMatrix(double w, double h) {
    MatrixModeKeeper keeper;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, 0, 1);
    Matrix matrix = currentMatrix(GL_PROJECTION_MATRIX);
    glPopMatrix();
    return matrix;
}

static Matrix lookAtMatrix(double ex, double ey, double ez, double cx, double cy, double cz, double ux, double uy,
                           double uz) {
    MatrixModeKeeper keeper;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(ex, ey, ez, cx, cy, cz, ux, uy, uz);
    Matrix matrix = currentMatrix(GL_MODELVIEW_MATRIX);
    glPopMatrix();
    return matrix;
}

// Elements 0, 5, 10 and 15 form the diagonal of the 4x4 matrix.
static Matrix identityMatrix() {
    Matrix matrix = {};
    matrix.m[0] = matrix.m[5] = matrix.m[10] = matrix.m[15] = 1;
    return matrix;
}

// Each element is compared within 1e-6, and a miss names the matrix and the element's index.
static void expectMatrixNear(const Matrix &actual, const Matrix &expected, const char *what) {
    for (int i = 0; i < 16; i++) {
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-6) << what << " element " << i;
    }
}

static GLint matrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

static void expectViewport(int x, int y, int width, int height) {
    // -1 marks any value the query does not write.
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], x);
    EXPECT_EQ(viewport[1], y);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

// The fixture's 640x480 window with a 16/9 screen area: 640x360 at y 60.
// The screen area of a 640 x 480 window at the default aspect ratio.
class ViewTest : public ScreenAreaGlTest {};

TEST_F(ViewTest, DefaultsGivePerspectiveAndLookAtOfTheDefaults) {
    viewReset();
    // At 16/9 the 640-pixel width gives 640 × 9 / 16 = 360 rows, centred with (480 - 360) / 2 = 60
    // rows below.
    expectViewport(0, 60, 640, 360);
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    Matrix modelview = currentMatrix(GL_MODELVIEW_MATRIX);
    // 1.7777777777777777 is 16/9; fov 45, near 1 and far 1000, with the eye at z 2 looking at the
    // origin with y up.
    expectMatrixNear(projection, perspectiveMatrix(45, 1.7777777777777777, 1, 1000), "projection");
    expectMatrixNear(modelview, lookAtMatrix(0, 0, 2, 0, 0, 0, 0, 1, 0), "modelview");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewTest, CameraDefaultsTakeTheRatioInForce) {
    // The ratio is set before the defaults, which read it. Position 9,9,9 is set so that the
    // defaults can be seen putting z back at 2.
    setWindowScreenAreaAspectRatio(4, 3);
    setCameraPosition(9, 9, 9);
    setCameraDefaults();
    const Camera *camera = getCamera();
    EXPECT_EQ(camera->aspect, 4.0 / 3.0);
    EXPECT_EQ(camera->fov, 45.0);
    EXPECT_EQ(camera->zNear, 1.0);
    EXPECT_EQ(camera->zFar, 1000.0);
    EXPECT_EQ(camera->position.z, 2.0f);
    EXPECT_EQ(camera->positionObject, nullptr);
    EXPECT_EQ(camera->targetObject, nullptr);
    // A later ratio change waits for the next defaults.
    setWindowScreenAreaAspectRatio(16, 9);
    EXPECT_EQ(getCamera()->aspect, 4.0 / 3.0);
}

TEST_F(ViewTest, SettersActAtTheNextViewReset) {
    viewReset();
    setCameraPosition(1, 2, 3);
    setCameraLookAt(0, 1, 0);
    setCameraUpVector(1, 0, 0);
    setCameraPerspective(60, 2, 0.5, 50);
    // Nothing is applied until viewReset, so the modelview still holds the default look-at.
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAtMatrix(0, 0, 2, 0, 0, 0, 0, 1, 0), "untouched");
    viewReset();
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveMatrix(60, 2, 0.5, 50), "projection");
    // Eye (1,2,3), target (0,1,0) and up (1,0,0), as set above.
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAtMatrix(1, 2, 3, 0, 1, 0, 1, 0, 0), "modelview");
}

TEST_F(ViewTest, ObjectsOffsetTheEyeAndTheTarget) {
    Object3d target = {};
    target.position[0] = 5;
    Object3d mover = {};
    mover.position[0] = 1;
    mover.position[1] = 2;
    mover.position[2] = 3;
    setCameraLookAt(0, 1, 0);
    setCameraTargetObject(&target);
    viewReset();
    // The target object at x 5 moves the stored look-at (0,1,0) to (5,1,0).
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAtMatrix(0, 0, 2, 5, 1, 0, 0, 1, 0), "target");
    setCameraPositionObject(&mover);
    viewReset();
    // The mover's (1,2,3) adds to the stored eye (0,0,2), giving (1,2,5).
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAtMatrix(1, 2, 5, 5, 1, 0, 0, 1, 0), "both");
    // The record keeps the vectors without the offsets.
    EXPECT_EQ(getCamera()->position.z, 2.0f);
    EXPECT_EQ(getCamera()->lookAt.x, 0.0f);
    setCameraPositionObject(NULL);
    setCameraTargetObject(NULL);
    viewReset();
    // With both objects cleared, the stored look-at (0,1,0) is used as it stands.
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAtMatrix(0, 0, 2, 0, 1, 0, 0, 1, 0), "cleared");
}

TEST_F(ViewTest, ViewportFboSizesTheView) {
    Fbo fbo = {};
    fbo.width = 256;
    fbo.height = 128;
    setViewportFbo(&fbo, 256, 128);
    viewReset();
    // With an FBO set, the viewport covers its 256 by 128 from the origin instead of the screen
    // area.
    expectViewport(0, 0, 256, 128);
    setViewportFbo(NULL, 0, 0);
    viewReset();
    expectViewport(0, 60, 640, 360);
}

TEST_F(ViewTest, NestedTwoDimensionalModeSetsUpOnceAndRestoresOnce) {
    viewReset();
    glEnable(GL_DEPTH_TEST);
    // The references are built before 2D mode begins, as they are what the last end must bring
    // back.
    Matrix perspective = perspectiveMatrix(45, 1.7777777777777777, 1, 1000);
    Matrix lookAt = lookAtMatrix(0, 0, 2, 0, 0, 0, 0, 1, 0);

    perspective2dBegin(1280, 720);
    EXPECT_EQ(getPerspective2dCount(), 1);
    // Only the begin made at count 0 turns depth testing off and loads the 2D matrices.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), orthoMatrix(1280, 720), "first begin");
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), identityMatrix(), "first begin modelview");

    // The translation marks the modelview, so an inner begin that reset it would show at element
    // 12.
    glTranslatef(10, 20, 0);
    perspective2dBegin(800, 600);
    EXPECT_EQ(getPerspective2dCount(), 2);
    // The inner size of 800 by 600 is ignored, and the outer 1280 by 720 projection stays.
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), orthoMatrix(1280, 720), "inner begin keeps outer size");
    EXPECT_NEAR(currentMatrix(GL_MODELVIEW_MATRIX).m[12], 10, 1e-9);

    perspective2dEnd();
    EXPECT_EQ(getPerspective2dCount(), 1);
    // An end that leaves the count above 0 restores nothing.
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), orthoMatrix(1280, 720), "inner end");

    perspective2dEnd();
    EXPECT_EQ(getPerspective2dCount(), 0);
    // The end that reaches 0 turns depth testing back on and restores both matrices.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(matrixMode(), GL_MODELVIEW);
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), perspective, "outer end projection");
    expectMatrixNear(currentMatrix(GL_MODELVIEW_MATRIX), lookAt, "outer end modelview");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewTest, UnmatchedEndIsReportedAndTheNextBeginOnlyCountsBack) {
    viewReset();
    glEnable(GL_DEPTH_TEST);
    std::string log = logOf([&] { perspective2dEnd(); });
    // The count is lowered before the message is written, so the message reads -1.
    EXPECT_EQ(log, "ERROR: perspective2dBegin call missing! perspective2dCount:'-1'\n");
    EXPECT_EQ(getPerspective2dCount(), -1);

    perspective2dBegin(640, 480);
    // Begin only raises -1 back to 0 and sets nothing up.
    EXPECT_EQ(getPerspective2dCount(), 0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveMatrix(45, 1.7777777777777777, 1, 1000),
                     "no 2D set-up");

    // Only a Begin made at 0 enters 2D mode.
    perspective2dBegin(640, 480);
    EXPECT_EQ(getPerspective2dCount(), 1);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    perspective2dEnd();
    EXPECT_EQ(getPerspective2dCount(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ViewTest, RepeatedUnmatchedEndsKeepCountingDown) {
    std::string log = logOf([&] {
        perspective2dEnd();
        perspective2dEnd();
    });
    // Each unmatched end logs once, with its own count.
    EXPECT_EQ(countOccurrences(log, "perspective2dCount:'-1'"), 1) << log;
    EXPECT_EQ(countOccurrences(log, "perspective2dCount:'-2'"), 1) << log;
    EXPECT_EQ(getPerspective2dCount(), -2);
}

// One quad drawn in 2D mode: the screen-area ratio a:b, the 2D space size, the quad's corners, one
// window pixel that must be white and one that must be black.
struct QuadCase {
    const char *name;
    double a, b;  // screen area ratio in the 640x480 window
    int spaceWidth, spaceHeight;
    float x0, y0, x1, y1;    // quad in 2D units
    int insideX, insideY;    // window pixels expected white
    int outsideX, outsideY;  // window pixels expected black
};

// Runs on the ViewTest fixture, once per QuadCase.
class TwoDimensionalQuadTest : public ViewTest, public ::testing::WithParamInterface<QuadCase> {};

TEST_P(TwoDimensionalQuadTest, LandsAtTheExpectedPixels) {
    const QuadCase &c = GetParam();
    setWindowScreenAreaAspectRatio(c.a, c.b);
    // The area is computed and placed for the 640x480 window, and the camera defaults and
    // viewReset take up the new ratio before drawing.
    ScreenArea area = computeScreenArea(640, 480, getWindowScreenAreaAspectRatio());
    setScreenAreaPosition(area.x, area.y);
    setCameraDefaults();
    viewReset();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The 2D space of spaceWidth by spaceHeight units is mapped onto the screen area.
    perspective2dBegin(c.spaceWidth, c.spaceHeight);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(c.x0, c.y0);
    glVertex2f(c.x1, c.y0);
    glVertex2f(c.x1, c.y1);
    glVertex2f(c.x0, c.y1);
    glEnd();
    perspective2dEnd();
    // glFinish waits for the quad to be drawn before its pixels are read.
    glFinish();
    Pixel inside = readPixel(c.insideX, c.insideY);
    Pixel outside = readPixel(c.outsideX, c.outsideY);
    EXPECT_TRUE(pixelNear(inside, 255, 255, 255)) << inside;
    EXPECT_TRUE(pixelNear(outside, 0, 0, 0)) << outside;
}

INSTANTIATE_TEST_SUITE_P(
    Quads, TwoDimensionalQuadTest,
    ::testing::Values(
        // Full window: 2D units are pixels from the lower left.
        QuadCase{"LowerLeftCorner", 4, 3, 640, 480, 100, 50, 200, 150, 100, 50, 99, 50},
        QuadCase{"RightEdgeExclusive", 4, 3, 640, 480, 100, 50, 200, 150, 199, 149, 200, 149},
        QuadCase{"BelowTheQuad", 4, 3, 640, 480, 100, 50, 200, 150, 150, 100, 150, 49},
        // Half-size space: each unit covers two pixels.
        QuadCase{"ScaledSpace", 4, 3, 320, 240, 10, 10, 20, 20, 39, 39, 41, 41},
        // Letterboxed 16/9: the 2D origin is the area's corner at y 60.
        QuadCase{"LetterboxOrigin", 16, 9, 1280, 720, 0, 0, 1280, 360, 320, 60, 320, 59},
        QuadCase{"LetterboxHalf", 16, 9, 1280, 720, 0, 0, 1280, 360, 320, 239, 320, 240}),
    [](const ::testing::TestParamInfo<QuadCase> &info) { return info.param.name; });

TEST_F(ViewTest, TextureDeinitDeletesTheTextureAndTheName) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    unsigned char pixel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_TRUE(glIsTexture(id));

    Texture texture = {};
    texture.id = id;
    // The name is copied with strdup because deinit frees it.
    texture.name = strdup("data/picture.png");
    textureDeinit(&texture);
    EXPECT_FALSE(glIsTexture(id));
    EXPECT_EQ(texture.name, nullptr);
    EXPECT_EQ(texture.id, 0u);

    // Nothing to delete: neither OpenGL nor the name is touched.
    Texture empty = {};
    textureDeinit(&empty);
    textureDeinit(NULL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The script functions as the engine's script host registers them: a function left out of the
// host, or given fewer arguments than it reads, fails these.
class ViewScriptTest : public ViewTest {
  protected:
    // The script engine starts only if the window fixture's set-up went through; its context is
    // kept for eval.
    void SetUp() override {
        ViewTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        ASSERT_EQ(jsInit(), 0);
        ctx = jsGetContext();
    }
    void TearDown() override {
        // jsDeinit runs only when SetUp reached the engine.
        if (ctx != NULL) {
            jsDeinit();
        }
        ViewTest::TearDown();
    }
    // Evaluates the text; the result as a string, or the error text.
    std::string eval(const char *text) {
        // duk_peval_string leaves either the result or the error on the stack top. It is popped in
        // both paths so the value stack stays balanced across calls.
        if (duk_peval_string(ctx, text) != 0) {
            std::string error = std::string("error: ") + duk_safe_to_string(ctx, -1);
            duk_pop(ctx);
            return error;
        }
        std::string result = duk_safe_to_string(ctx, -1);
        duk_pop(ctx);
        return result;
    }
    duk_context *ctx = NULL;
};

TEST_F(ViewScriptTest, SettersReachTheCamera) {
    // Every argument differs, so one that does not arrive (read as NaN) or lands in another field shows.
    EXPECT_EQ(eval("setCameraPosition(1, '2', 3.5); setCameraLookAt(4, 5, 6); setCameraUpVector(0.25, 0.5, 1);"
                   "setCameraPerspective(60, 2, 0.5, 50);"),
              "undefined");
    // '2' arrived as 2, so the string was coerced to a number.
    const Camera *camera = getCamera();
    EXPECT_EQ(camera->position.x, 1.0f);
    EXPECT_EQ(camera->position.y, 2.0f);
    EXPECT_EQ(camera->position.z, 3.5f);
    EXPECT_EQ(camera->lookAt.x, 4.0f);
    EXPECT_EQ(camera->lookAt.y, 5.0f);
    EXPECT_EQ(camera->lookAt.z, 6.0f);
    EXPECT_EQ(camera->up.x, 0.25f);
    EXPECT_EQ(camera->up.y, 0.5f);
    EXPECT_EQ(camera->up.z, 1.0f);
    EXPECT_EQ(camera->fov, 60.0);
    EXPECT_EQ(camera->aspect, 2.0);
    EXPECT_EQ(camera->zNear, 0.5);
    EXPECT_EQ(camera->zFar, 50.0);
}

TEST_F(ViewScriptTest, GetCameraGivesTheStoredVectors) {
    eval("setCameraPosition(1, 2, 3); setCameraLookAt(4, 5, 6);");
    // up.y is 1 from the default up vector, and ptr is a pointer to the record.
    EXPECT_EQ(eval("var c = getCamera(); [c.position.x, c.position.y, c.position.z, c.lookAt.x, c.lookAt.z,"
                   " c.up.y, typeof c.ptr].join(',')"),
              "1,2,3,4,6,1,pointer");
}

TEST_F(ViewScriptTest, ObjectHandlesSetAndNoArgumentClears) {
    // The memory store and its record kinds must be set up before an object can be added to it.
    memoryInit();
    registerRecordKinds();
    Object3d *object = memoryAddObject(NULL);
    ASSERT_NE(object, nullptr);
    object->position[0] = 5;
    // The object is handed to scripts as a raw pointer in the global objectPtr.
    duk_push_pointer(ctx, object);
    duk_put_global_string(ctx, "objectPtr");

    eval("setCameraTargetObject(objectPtr); setCameraPositionObject(objectPtr);");
    EXPECT_EQ(getCamera()->targetObject, object);
    EXPECT_EQ(getCamera()->positionObject, object);
    // Leaving the argument out clears the target only; null clears the position object in the same
    // way.
    eval("setCameraTargetObject();");
    EXPECT_EQ(getCamera()->targetObject, nullptr);
    EXPECT_EQ(getCamera()->positionObject, object);
    eval("setCameraPositionObject(null);");
    EXPECT_EQ(getCamera()->positionObject, nullptr);
    memoryDeinit();
}

TEST_F(ViewScriptTest, TwoDimensionalModeFromScripts) {
    viewReset();
    // The first begin truncates 800.9 to 800; the second only counts, so the projection keeps 800
    // by 600.
    EXPECT_EQ(eval("perspective2dBegin(800.9, 600); perspective2dBegin(10, 10);"), "undefined");
    EXPECT_EQ(getPerspective2dCount(), 2);
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), orthoMatrix(800, 600), "truncated to int");
    eval("perspective2dEnd(); perspective2dEnd();");
    EXPECT_EQ(getPerspective2dCount(), 0);
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveMatrix(45, 1.7777777777777777, 1, 1000),
                     "3D again");
    // The projection is overwritten so that viewReset from the script must rebuild it.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    eval("viewReset();");
    expectMatrixNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveMatrix(45, 1.7777777777777777, 1, 1000),
                     "viewReset");
}
