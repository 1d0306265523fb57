#include <GL/gl.h>
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>

#include <string>

#include "graphics/3dsWriter.h"
#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
// lib3ds defines an ASSERT of its own.
#undef ASSERT
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"
#include "system/io/io.h"
#include "system/ui/window/window.h"

// What drawing a 3DS model leaves behind: a red square seen face on by "Camera01" from -y, lit
// by one light of its own far to its side.
class ModelStateTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        windowResetSettings();
        graphicsResetState();
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        registerRecordKinds();
        Lib3dsFile *file = lib3ds_file_new();
        addTestMaterial(file, "Red", 1, 0, 0, NULL);
        addTestSquare(file, "Square", "Red", {});
        addTestLight(file, "Side", 40, -1, 0);
        Lib3dsCamera *camera = lib3ds_camera_new("Camera01");
        camera->position[1] = -4;
        camera->fov = 45;
        lib3ds_file_insert_camera(file, camera);
        // Below the start path's data folder, where the engine reads a demo's models.
        std::string path = directory + "/data/square.3ds";
        ASSERT_EQ(makeFolders(directory + "/data"), 0);
        ASSERT_TRUE(saveTestFile(file, path));
        model = loadObject(path.c_str());
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override {
        if (IsSkipped()) {
            return;
        }
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        graphicsResetState();
        windowResetSettings();
        glClearColor(0, 0, 0, 1);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_LIGHT0);
        glDisable(GL_POLYGON_SMOOTH);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    void draw(const char *cameraName) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        displayObject(model, cameraName, 0, 0);
        glFinish();
    }
    std::string directory;
    Object3d *model = NULL;
};

// Whether the camera is found or not, and whether the engine's lighting was on or off, the
// switches are as they were: lighting and its light 0 as before, polygon smoothing off.
TEST_F(ModelStateTest, SwitchesAreAsTheyWereAfterTheModel) {
    for (const char *camera : {"Camera01", "NoSuchCamera"}) {
        for (bool lit : {false, true}) {
            SCOPED_TRACE(std::string(camera) + (lit ? ", lighting on" : ", lighting off"));
            if (lit) {
                glEnable(GL_LIGHTING);
                glEnable(GL_LIGHT0);
            } else {
                glDisable(GL_LIGHTING);
                glDisable(GL_LIGHT0);
            }
            draw(camera);
            EXPECT_EQ(glIsEnabled(GL_LIGHTING), lit ? GL_TRUE : GL_FALSE);
            EXPECT_EQ(glIsEnabled(GL_LIGHT0), lit ? GL_TRUE : GL_FALSE);
            EXPECT_FALSE(glIsEnabled(GL_POLYGON_SMOOTH));
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

// Unlit, the model shows its material's colour as it is, even while the engine's lights are on;
// lit by its far light it is darker.
TEST_F(ModelStateTest, UnlitModelShowsItsColourWhileLightsAreOn) {
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    useObjectLighting(model, 0);
    draw("Camera01");
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 255, 0, 0)) << readPixel(320, 240);
    useObjectLighting(model, 1);
    draw("Camera01");
    Pixel lit = readPixel(320, 240);
    EXPECT_LT(lit.r, 250) << lit;
    EXPECT_GT(lit.r, 0) << lit;
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
}
