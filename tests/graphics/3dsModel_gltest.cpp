#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <png.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/3dsWriter.h"
#include "support/glWindow.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
// lib3ds defines an ASSERT of its own.
#undef ASSERT
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/object3d.h"
#include "system/graphics/object/vbo.h"
#include "system/io/io.h"
#include "system/player/player.h"
#include "system/ui/window/window.h"

// Models in a real window: the 640 x 480 window shows a 16:9 screen area of 640 x 360 at y 60.
static const int AREA_Y = 60;
static const int AREA_WIDTH = 640;
static const int AREA_HEIGHT = 360;

class Model3dsTest : public GlWindowTest {
  protected:
    std::string directory;

    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        windowResetSettings();
        setWindowDimensions(640, 480);
        ScreenArea area = computeScreenArea(640, 480, getWindowScreenAreaAspectRatio());
        ASSERT_EQ(area.y, AREA_Y);
        setScreenAreaPosition(area.x, area.y);
        graphicsResetState();
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        memoryInit();
        playerReset();
        setModel3dsDisplayLists(1);
    }
    void TearDown() override {
        setModel3dsDisplayLists(1);
        playerReset();
        setVerbose(0);
        testing::internal::CaptureStdout();
        memoryDeinit();
        testing::internal::GetCapturedStdout();
        graphicsResetState();
        windowResetSettings();
        glClearColor(0, 0, 0, 1);
        glDisable(GL_POLYGON_SMOOTH);
        glDisable(GL_LIGHTING);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Texture names of a model resolve below <start>/data: point it at the model's folder.
    void linkDataFolder(const std::string &folder) {
        ASSERT_EQ(symlink(folder.c_str(), (directory + "/data").c_str()), 0) << folder;
    }

    // A registered model record, as the object module makes it; NULL when refused.
    Object3d *loadModel(const std::string &path) {
        Object3d *object = static_cast<Object3d *>(calloc(1, sizeof(Object3d)));
        object->useCamera = 1;
        object->useLighting = 1;
        for (int i = 0; i < 3; i++) {
            object->scale[i] = 1;
        }
        for (int i = 0; i < 4; i++) {
            object->color[i] = 1;
        }
        if (!load_model_3ds(object, path.c_str())) {
            free(object);
            return NULL;
        }
        return memoryAddObject(object);
    }

    // One frame as the object module draws a model: clear, view, frame, push, draw, pop.
    void drawModel(Object3d *object, double time) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        model3dsSetFrame(object, time);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        glPushMatrix();
        display3ds(object);
        glPopMatrix();
        glDisable(GL_POLYGON_SMOOTH);
    }

    // The share of the screen area that is not the black background.
    double coverage() {
        std::vector<unsigned char> pixels(AREA_WIDTH * AREA_HEIGHT * 4);
        glReadPixels(0, AREA_Y, AREA_WIDTH, AREA_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int covered = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            if (pixels[i] > 8 || pixels[i + 1] > 8 || pixels[i + 2] > 8) {
                covered++;
            }
        }
        return static_cast<double>(covered) / (AREA_WIDTH * AREA_HEIGHT);
    }

    static int meshCount(const Object3d *object) {
        int count = 0;
        for (Lib3dsMesh *mesh = object->data.file->meshes; mesh != NULL; mesh = mesh->next) {
            count++;
        }
        return count;
    }

    // A 2 x 2 RGB picture of one colour under data/ of the start path.
    void writePicture(const std::string &name, unsigned char r, unsigned char g, unsigned char b) {
        std::string folder = directory + "/data";
        mkdir(folder.c_str(), 0755);
        unsigned char pixels[2 * 2 * 3];
        for (int i = 0; i < 4; i++) {
            pixels[i * 3] = r;
            pixels[i * 3 + 1] = g;
            pixels[i * 3 + 2] = b;
        }
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        image.format = PNG_FORMAT_RGB;
        image.width = 2;
        image.height = 2;
        ASSERT_TRUE(png_image_write_to_file(&image, (folder + "/" + name).c_str(), 0, pixels, 0, NULL));
    }

    // The screen-area pixel in the middle.
    Pixel centre() { return readPixel(AREA_WIDTH / 2, AREA_Y + AREA_HEIGHT / 2); }
};

struct RealFile {
    const char *path;
    int meshes;         // -1: refused
    double minCoverage;
};

// Every third-party file: loads or is refused, and draws at several frames without an error.
static const RealFile REAL_FILES[] = {
    {"3ds/assimp/RotatingCube.3DS", 1, 0.01},
    {"3ds/assimp/CameraRollAnim.3ds", 1, 0.01},
    {"3ds/assimp/CameraRollAnimWithChildObject.3ds", 2, 0.01},
    {"3ds/assimp/TargetCameraAnim.3ds", 1, 0.01},
    {"3ds/assimp/test1.3ds", 9, 0.01},
    {"3ds/assimp/cube_with_diffuse_texture.3DS", 1, 0.01},
    {"3ds/assimp/cubes_with_alpha.3DS", 5, 0.01},
    {"3ds/assimp/fels.3ds", 1, 0.01},
    {"3ds/assimp-nonbsd/jeep1.3ds", 7, 0.01},
    {"3ds/assimp-nonbsd/mp5_sil.3ds", 1, 0.01},
    {"3ds/assimp-nonbsd/pyramob.3DS", 1, 0.01},
    {"3ds/online3dviewer/cube_hierarchy.3ds", 1, 0.01},
    {"3ds/online3dviewer/cube_four_instances.3ds", 1, 0.01},
    {"3ds/online3dviewer/cube_with_texture_transformations.3ds", 1, 0.01},
    {"3ds/broken/empty.3ds", -1, 0},
    {"3ds/broken/wrong.3ds", -1, 0},
    {"3ds/broken/test1_truncated_6000.3ds", 6, 0.0},
    {"3ds/broken/test1_truncated_9000.3ds", -1, 0},
    {"3ds/broken/jeep1_truncated_40000.3ds", 7, 0.0},
};

TEST_F(Model3dsTest, EveryThirdPartyFileLoadsOrIsRefusedAndDraws) {
    SKIP_WITHOUT_TESTDATA();
    for (const RealFile &entry : REAL_FILES) {
        SCOPED_TRACE(entry.path);
        std::string path = testDataPath(entry.path);
        std::string folder = path.substr(0, path.rfind('/'));
        unlink((directory + "/data").c_str());
        linkDataFolder(folder);

        setVerbose(1);
        testing::internal::CaptureStdout();
        Object3d *object = loadModel(path);
        std::string log = testing::internal::GetCapturedStdout();
        setVerbose(0);
        if (entry.meshes < 0) {
            EXPECT_EQ(object, nullptr);
            EXPECT_NE(log.find("Loading of 3DS file '" + path + "' failed."), std::string::npos) << log;
            EXPECT_EQ(getObjectFromMemory(path.c_str()), nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr) << log;
        EXPECT_EQ(meshCount(object), entry.meshes);
        EXPECT_NE(object->cameraName, nullptr);
        EXPECT_NE(object->data.file->nodes, nullptr);

        Lib3dsFile *file = object->data.file;
        double times[] = {0.0, 1.5, file->frames * 0.5, 1e6};
        double drawn = 0;
        for (double time : times) {
            testing::internal::CaptureStdout();
            drawModel(object, time);
            std::string drawLog = testing::internal::GetCapturedStdout();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "time " << time;
            drawn = std::max(drawn, coverage());
            if (getenv("MODEL_DUMP") && time == 0.0) {
                std::vector<unsigned char> px(640 * 480 * 3);
                glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, px.data());
                std::string name = std::string("/tmp/dump_") + std::to_string(&entry - REAL_FILES) + ".ppm";
                FILE *f = fopen(name.c_str(), "wb");
                fprintf(f, "P6 640 480 255\n");
                for (int y = 479; y >= 0; y--) fwrite(&px[y * 640 * 3], 1, 640 * 3, f);
                fclose(f);
            }
        }
        printf("%-58s loaded, %d meshes, %d frames, camera '%s', covers %.1f%%\n", entry.path, meshCount(object),
               file->frames, object->cameraName, drawn * 100.0);
        EXPECT_GE(drawn, entry.minCoverage);
        EXPECT_LT(drawn, 1.0);
    }
}
