#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/3dsWriter.h"
#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
// lib3ds defines an ASSERT of its own.
#undef ASSERT
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/object3d.h"
#include "system/graphics/object/vbo.h"
#include "system/io/io.h"

// The engine's own array draws after a script left a client array enabled that points at
// nothing: each draws from its own arrays only (OpenGL would otherwise read the script's stale
// pointer and end the program), and gives the script its state back as it was.

namespace {

struct LeftArray {
    const char *name;
    GLenum array;
    std::function<void()> point;  // at address 0, with no buffer bound
};

const LeftArray LEFT_ARRAYS[] = {
    {"colours", GL_COLOR_ARRAY, [] { glColorPointer(4, GL_FLOAT, 0, NULL); }},
    {"secondary colours", GL_SECONDARY_COLOR_ARRAY, [] { glSecondaryColorPointer(3, GL_FLOAT, 0, NULL); }},
    {"fog coordinates", GL_FOG_COORD_ARRAY, [] { glFogCoordPointer(GL_FLOAT, 0, NULL); }},
    {"texture coordinates", GL_TEXTURE_COORD_ARRAY, [] { glTexCoordPointer(2, GL_FLOAT, 0, NULL); }},
    {"edge flags", GL_EDGE_FLAG_ARRAY, [] { glEdgeFlagPointer(0, NULL); }},
};

class ClientArraysTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
    }
    void TearDown() override {
        setModel3dsDisplayLists(1);
        memoryDeinit();
        glDisable(GL_LIGHTING);
        glDisable(GL_POLYGON_SMOOTH);
        glClearColor(0, 0, 0, 1);
    }
    // A grey square seen through its default camera.
    Object3d *loadSquare() {
        // Below the start path's data folder, where the engine reads a demo's models.
        if (makeFolders(directory + "/data") != 0) {
            return NULL;
        }
        Lib3dsFile *file = lib3ds_file_new();
        addTestSquare(file, "square", "", {});
        std::string path = directory + "/data/square.3ds";
        if (!saveTestFile(file, path)) {
            return NULL;
        }
        return loadObject(path.c_str());
    }
    // Runs the draw with the array left enabled, then checks the draw showed and the array is
    // still the script's.
    void drawAfterScript(const LeftArray &left, const std::function<void()> &draw) {
        SCOPED_TRACE(left.name);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        left.point();
        glEnableClientState(left.array);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        EXPECT_TRUE(glIsEnabled(left.array));
        glDisableClientState(left.array);
        EXPECT_FALSE(pixelNear(readPixel(320, 240), 0, 0, 0)) << readPixel(320, 240);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    std::string directory;
};

TEST_F(ClientArraysTest, ModelsRecordedAndFromBuffersReadOnlyTheirOwnArrays) {
    for (int displayLists : {1, 0}) {
        SCOPED_TRACE(displayLists ? "display list" : "buffers");
        setModel3dsDisplayLists(displayLists);
        for (const LeftArray &left : LEFT_ARRAYS) {
            // A new model each time, so each draw prepares its meshes with the array left over.
            memoryDeinit();
            memoryInit();
            Object3d *object = loadSquare();
            ASSERT_NE(object, nullptr);
            object->useLighting = 0;
            drawAfterScript(left, [&] {
                glMatrixMode(GL_MODELVIEW);
                glPushMatrix();
                displayObject(object, "Camera_ISO", 0.0, 1);
                glPopMatrix();
            });
        }
    }
}

TEST_F(ClientArraysTest, BuffersDrawOnlyTheirOwnArrays) {
    const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0, -1, 1, 0, 1, -1, 0};
    Vbo vbo;
    vboCreate(&vbo);
    vboLoad(&vbo, 6, positions, NULL, NULL);
    for (const LeftArray &left : LEFT_ARRAYS) {
        drawAfterScript(left, [&] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            glColor3f(0, 1, 0);
            vboDraw(&vbo);
        });
    }
    vboDeinit(&vbo);
}

}  // namespace
