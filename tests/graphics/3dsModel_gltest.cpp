/*
 * Tests the 3DS model loader and drawer in a real OpenGL window. Each test builds a 3DS file, or
 * takes one from test data, and loads it through load_model_3ds or model3dsLoadObject into an
 * object record. It then draws frames and checks the pixels read back from the 16:9 screen area,
 * the GL state and the captured log text. The fixture gives each test a temporary start path and
 * fresh memory and player state, and restores display-list mode and the GL state the drawer may
 * leave behind. Its helpers go in order: loadModel, then drawModel, then coverage or centre.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/matrix.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/3dsWriter.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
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
// coverage and centre read only this band of rows, so the black bars above and below never count
// as drawn.
static const int AREA_WIDTH = 640;
static const int AREA_HEIGHT = 360;

// Fixture for every model test: one window per test, a temporary folder, fresh memory and player
// state, and display lists on by default.
class Model3dsTest : public ScreenAreaGlTest {
  protected:
    // Temporary folder for the test: the start path points inside it, and pictures and the data
    // link go to <directory>/data.
    std::string directory;

    void SetUp() override {
        // Nothing below runs once the base set-up reports that it has ended the test.
        ScreenAreaGlTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        // coverage and centre hard-code AREA_Y, so the window's screen area must start there.
        ASSERT_EQ(area.y, AREA_Y);
        directory = makeTempDir();
        setStartPath((directory + "/velmora").c_str());
        // Each test starts with an empty object registry and player state, and with display lists
        // on, since some tests switch them off.
        memoryInit();
        playerReset();
        setModel3dsDisplayLists(1);
    }
    void TearDown() override {
        // Display-list mode is global, so a test that turned it off must not leak that into the
        // next test.
        setModel3dsDisplayLists(1);
        playerReset();
        memoryDeinit();
        // The drawer may leave smoothing, lighting and another clear colour behind, so these are
        // reset before the window is handed back.
        glClearColor(0, 0, 0, 1);
        glDisable(GL_POLYGON_SMOOTH);
        glDisable(GL_LIGHTING);
        ScreenAreaGlTest::TearDown();
    }

    // Texture names of a model resolve below <start>/data: point it at the model's folder.
    void linkDataFolder(const std::string &folder) {
        // symlink fails when <directory>/data already exists, so a caller that links again must
        // unlink first, as the third-party loop does.
        ASSERT_EQ(symlink(folder.c_str(), (directory + "/data").c_str()), 0) << folder;
    }

    // A registered model record, as the object module makes it; NULL when refused.
    Object3d *loadModel(const std::string &path) {
        // The record starts zeroed, with the camera and lighting on, unit scale and white colour.
        // A refused file leaves only this stack copy behind, so nothing is registered.
        Object3d loaded = {};
        loaded.useCamera = 1;
        loaded.useLighting = 1;
        for (int i = 0; i < 3; i++) {
            loaded.scale[i] = 1;
        }
        for (int i = 0; i < 4; i++) {
            loaded.color[i] = 1;
        }
        if (!load_model_3ds(&loaded, path.c_str())) {
            return NULL;
        }
        // Only a loaded model is copied into a record from objectNewRecord; the tests never free
        // these records themselves.
        Object3d *object = objectNewRecord();
        *object = loaded;
        return object;
    }

    // One frame as the object module draws a model: clear, view, frame, push, draw, pop.
    void drawModel(Object3d *object, double time) {
        // Clearing to black is what lets coverage count every non-black pixel as model.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        viewReset();
        // The frame is set after viewReset and before drawing, so display3ds draws the node
        // matrices of this time.
        model3dsSetFrame(object, time);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_DEPTH_TEST);
        // The push and pop keep the matrix changes of display3ds from building up from one frame
        // to the next.
        glPushMatrix();
        display3ds(object);
        glPopMatrix();
        glDisable(GL_POLYGON_SMOOTH);
    }

    // The share of the screen area that is not the black background.
    double coverage() {
        // RGBA for the 640 x 360 area only, read from row AREA_Y of the window.
        std::vector<unsigned char> pixels(AREA_WIDTH * AREA_HEIGHT * 4);
        glReadPixels(0, AREA_Y, AREA_WIDTH, AREA_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int covered = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            // A pixel counts when any colour channel passes 8, which allows for near-black noise.
            // An alpha channel alone never counts.
            if (pixels[i] > 8 || pixels[i + 1] > 8 || pixels[i + 2] > 8) {
                covered++;
            }
        }
        // Share of 230400 pixels. For example, 2304 covered pixels give 0.01, the least any
        // third-party file must reach.
        return static_cast<double>(covered) / (AREA_WIDTH * AREA_HEIGHT);
    }

    // Length of the file's mesh list. It needs a loaded model, since it follows object->data.file
    // without a check.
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
        // mkdir fails harmlessly when the folder already exists, so several pictures can share it.
        mkdir(folder.c_str(), 0755);
        unsigned char pixels[2 * 2 * 3];
        for (int i = 0; i < 4; i++) {
            pixels[i * 3] = r;
            pixels[i * 3 + 1] = g;
            pixels[i * 3 + 2] = b;
        }
        // libpng's simplified writer: a row stride of 0 means rows are packed, here 2 pixels x 3
        // bytes.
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

// Expected outcome for one file from test data.
struct RealFile {
    const char *path;
    int meshes;  // -1: refused
    // Lower bound on the largest coverage over all drawn times; 0 for files that are refused.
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
    {"3ds/broken/test1_truncated_6000.3ds", -1, 0},
    {"3ds/broken/test1_truncated_9000.3ds", -1, 0},
    {"3ds/broken/jeep1_truncated_40000.3ds", -1, 0},
};

// Every file gets its own data link so that its texture names resolve. A refused file must log the
// failure and leave nothing registered under its path.
TEST_F(Model3dsTest, EveryThirdPartyFileLoadsOrIsRefusedAndDraws) {
    SKIP_WITHOUT_TESTDATA();
    for (const RealFile &entry : REAL_FILES) {
        SCOPED_TRACE(entry.path);
        std::string path = testDataPath(entry.path);
        std::string folder = path.substr(0, path.rfind('/'));
        // Drops the previous file's link; symlink would fail on an existing one.
        unlink((directory + "/data").c_str());
        linkDataFolder(folder);

        Object3d *object{};

        std::string log = logOf([&] { object = loadModel(path); });
        if (entry.meshes < 0) {
            EXPECT_EQ(object, nullptr);
            EXPECT_NE(log.find("Loading of 3DS file '" + path + "' failed."), std::string::npos) << log;
            EXPECT_EQ(getObjectFromMemory(path.c_str()), nullptr);
            continue;
        }
        ASSERT_NE(object, nullptr) << log;
        EXPECT_EQ(meshCount(object), entry.meshes);
        // Every loaded model gets a camera name and nodes, even when the file has no keyframer of
        // its own.
        EXPECT_NE(object->cameraName, nullptr);
        EXPECT_NE(object->data.file->nodes, nullptr);

        Lib3dsFile *file = object->data.file;
        // Start of the animation, a fractional time, the middle (150 for 300 frames) and a time
        // far past the end that has to wrap.
        double times[] = {0.0, 1.5, file->frames * 0.5, 1e6};
        double drawn = 0;
        int prepared = 0;
        for (double time : times) {
            // Counts the meshes prepared during this frame; the sum over all four frames is
            // checked below.
            prepared += countOccurrences(logOf([&] { drawModel(object, time); }), "Generating vertex data");
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "time " << time;
            // The largest coverage is kept, since some frames may look away from the model.
            drawn = std::max(drawn, coverage());
        }
        int named = 0, loaded = 0, lights = 0;
        for (Lib3dsMaterial *material = file->materials; material != NULL; material = material->next) {
            // named counts materials with a texture1 name; loaded counts those whose picture was
            // attached to user.p while drawing.
            named += material->texture1_map.name[0] != '\0';
            loaded += material->texture1_map.user.p != NULL;
        }
        for (Lib3dsLight *light = file->lights; light != NULL; light = light->next) {
            lights++;
        }
        printf("%-56s loaded: %d meshes, %d frames, camera '%s', %d lights, %d of %d textures, covers %.1f%%\n",
               entry.path, meshCount(object), file->frames, object->cameraName, lights, loaded, named,
               drawn * 100.0);
        EXPECT_GE(drawn, entry.minCoverage);
        // Each mesh is prepared at most once, however many nodes and frames draw it.
        EXPECT_LE(prepared, entry.meshes);
        // A model that fills every pixel of the area fails as well as one that draws nothing.
        EXPECT_LT(drawn, 1.0);
    }
}

// A red square seen face on by the camera "Camera01" from -y: a file without lights.
static Lib3dsFile *squareFile(const char *material, const char *texture, const std::vector<float> &texels) {
    // The material, when given, is red in ambient and diffuse, with an optional texture1 name.
    // Without a material the faces name none. The camera stands at y -4 with a 45 degree field of
    // view.
    Lib3dsFile *file = lib3ds_file_new();
    if (material != NULL) {
        addTestMaterial(file, material, 1, 0, 0, texture);
    }
    addTestSquare(file, "Square", material != NULL ? material : "", texels);
    Lib3dsCamera *camera = lib3ds_camera_new("Camera01");
    camera->position[1] = -4;
    camera->fov = 45;
    lib3ds_file_insert_camera(file, camera);
    return file;
}

// A file with only meshes must get one unparented node per mesh, four default cameras framing the
// bounding box, and three default lights.
TEST_F(Model3dsTest, FileWithoutKeyframerGetsNodesDefaultCamerasAndLights) {
    Lib3dsFile *file = lib3ds_file_new();
    addTestSquare(file, "First", "", {});
    // A triangle from z 2 to 3 beside the square, which raises the box's top from z 1 to z 3.
    addTestMesh(file, "Second", {0, 0, 2, 1, 0, 2, 1, 0, 3}, {}, {{0, 1, 2, ""}});
    std::string path = directory + "/plain.3ds";
    ASSERT_TRUE(saveTestFile(file, path));

    Object3d *object{};

    std::string log = logOf([&] { object = loadModel(path); });
    ASSERT_NE(object, nullptr) << log;
    EXPECT_NE(log.find("Loading object '" + path + "'"), std::string::npos);
    EXPECT_NE(log.find(path + " bounding box - min x:-1.00, y:0.00, z:-1.00 max x:1.00, y:0.00, z:3.00"),
              std::string::npos)
        << log;

    file = object->data.file;
    std::vector<std::string> nodes;
    for (Lib3dsNode *node = file->nodes; node != NULL; node = node->next) {
        nodes.push_back(node->name);
        // Without a keyframer no hierarchy exists, so every node is a root.
        EXPECT_EQ(node->parent_id, LIB3DS_NO_PARENT);
    }
    EXPECT_EQ(nodes, (std::vector<std::string>{"First", "Second"}));

    // Box (-1, 0, -1) to (1, 0, 3): centre (0, 0, 1), extents 2, 0, 4, size 4.
    struct {
        const char *name;
        float x, y, z;
    } cameras[] = {{"Camera_X", 1 + 1.5f * 4, 0, 1},
                   {"Camera_Y", 0, 0 - 1.5f * 4, 1},
                   {"Camera_Z", 0, 0, 3 + 1.5f * 2},
                   {"Camera_ISO", 1 + 3, 0 - 3, 3 + 3}};
    for (const auto &expected : cameras) {
        Lib3dsCamera *camera = lib3ds_file_camera_by_name(file, expected.name);
        ASSERT_NE(camera, nullptr) << expected.name;
        EXPECT_NEAR(camera->position[0], expected.x, 1e-5f) << expected.name;
        EXPECT_NEAR(camera->position[1], expected.y, 1e-5f) << expected.name;
        EXPECT_NEAR(camera->position[2], expected.z, 1e-5f) << expected.name;
        // Every default camera aims at the box centre, whose z is 1.
        EXPECT_NEAR(camera->target[2], 1.0f, 1e-5f) << expected.name;
        EXPECT_FLOAT_EQ(camera->fov, 45.0f) << expected.name;
    }
    // The model looks through the first camera of the file's list (lib3ds keeps it sorted by name).
    EXPECT_STREQ(object->cameraName, file->cameras->name);
    // One brighter grey light, then two dimmer ones, none of them a spot.
    float greys[] = {0.6f, 0.3f, 0.3f};
    int i = 0;
    for (Lib3dsLight *light = file->lights; light != NULL; light = light->next, i++) {
        ASSERT_LT(i, 3);
        EXPECT_FLOAT_EQ(light->color[0], greys[i]);
        EXPECT_FALSE(light->spot_light);
    }
    EXPECT_EQ(i, 3);

    // cameraName is heap text, so it is freed before a copy from memoryCopyText replaces it.
    free(object->cameraName);
    object->cameraName = memoryCopyText("Camera_ISO");
    drawModel(object, 0);
    EXPECT_GT(coverage(), 0.01);
    // The script's default camera name is not among the defaults: nothing is drawn.
    free(object->cameraName);
    object->cameraName = memoryCopyText("Camera01");
    drawModel(object, 0);
    // Exactly zero: an unknown camera draws nothing at all, not even a partial frame.
    EXPECT_EQ(coverage(), 0.0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Three frames must build the mesh's vertex data and material once. The display list is deleted
// when memoryDeinit releases the registry.
TEST_F(Model3dsTest, MeshesArePreparedOnceAndReleasedWithTheRegistry) {
    std::string path = directory + "/square.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Red", NULL, {}), path));
    Object3d *object = loadModel(path);
    ASSERT_NE(object, nullptr);
    // With lighting off the centre shows the material's plain red.
    object->useLighting = 0;

    std::string log = logOf([&] {
        for (int frame = 0; frame < 3; frame++) {
            drawModel(object, frame);
            EXPECT_TRUE(pixelNear(centre(), 255, 0, 0)) << centre();
        }
    });
    EXPECT_EQ(countOccurrences(log, "Generating vertex data '" + path + "' 'Square'"), 1) << log;
    EXPECT_EQ(countOccurrences(log, "material 'Red':"), 1) << log;

    // The mesh's user pointer holds its MeshCache. In list mode the cache has a list and no vertex
    // buffer.
    MeshCache *cache = static_cast<MeshCache *>(object->data.file->meshes->user.p);
    ASSERT_NE(cache, nullptr);
    unsigned int list = cache->list;
    EXPECT_NE(list, 0u);
    EXPECT_EQ(cache->vbo, nullptr);
    EXPECT_TRUE(glIsList(list));
    // Captures stdout only to keep deinit output out of the test log.
    testing::internal::CaptureStdout();
    memoryDeinit();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(glIsList(list));
}

// Draws one textured square with display lists and another with vertex buffers, and checks that
// both look the same.
TEST_F(Model3dsTest, WithoutDisplayListsMeshesDrawFromVertexBuffers) {
    writePicture("red.png", 255, 0, 0);
    std::string path = directory + "/textured.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Red", "RED.PNG", {0, 0, 1, 0, 1, 1, 0, 1}), path));

    // Loaded twice so that the buffered record has its own unprepared meshes; the list check on it
    // below shows no list was shared.
    Object3d *listed = loadModel(path);
    Object3d *buffered = loadModel(path);
    ASSERT_NE(listed, nullptr);
    ASSERT_NE(buffered, nullptr);
    drawModel(listed, 0);
    Pixel expected = centre();
    double expectedCoverage = coverage();

    // From here meshes are prepared into vertex buffers instead of display lists.
    setModel3dsDisplayLists(0);
    std::string log = logOf([&] {
        drawModel(buffered, 0);
        drawModel(buffered, 1);
    });
    // Two frames, one preparation: the buffer is reused like the list.
    EXPECT_EQ(countOccurrences(log, "Generating vertex data"), 1) << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(centre(), expected.r, expected.g, expected.b, 2)) << centre() << " vs " << expected;
    EXPECT_GT(expected.r, 100);
    EXPECT_NEAR(coverage(), expectedCoverage, 0.01);

    MeshCache *cache = static_cast<MeshCache *>(buffered->data.file->meshes->user.p);
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->list, 0u);
    ASSERT_NE(cache->vbo, nullptr);
    // Two triangles of three vertices each.
    EXPECT_EQ(cache->vbo->count, 6);
    EXPECT_NE(cache->vbo->normalBuffer, 0u);
    // The square has texels, so a texture-coordinate buffer is made along with the normals.
    EXPECT_NE(cache->vbo->texCoordBuffer, 0u);
    // The buffer path leaves no array enabled or buffer bound behind.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
}

// One texel layout for the square.
struct TexelCase {
    const char *name;
    std::vector<float> texels;  // for the square's 4 points
};

// A textured square with no texels, or with 2 of 4, must log the shortfall and still draw. The
// missing coordinates become zero, which the picture shows as green in both draw paths.
TEST_F(Model3dsTest, TexturedMeshWithFewerTexelsThanPointsGivesTheRestZero) {
    // A 4 x 4 picture, blue with green corners: the repeating linear filter at (0, 0) takes the
    // four corner texels only, so green shows the coordinate (0, 0).
    std::string folder = directory + "/data";
    mkdir(folder.c_str(), 0755);
    unsigned char pixels[4 * 4 * 3];
    for (int i = 0; i < 16; i++) {
        // Row and column 0 or 3: the four corners of the 4 x 4 grid.
        bool corner = (i % 4 == 0 || i % 4 == 3) && (i / 4 == 0 || i / 4 == 3);
        pixels[i * 3] = 0;
        pixels[i * 3 + 1] = corner ? 255 : 0;
        pixels[i * 3 + 2] = corner ? 0 : 255;
    }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.format = PNG_FORMAT_RGB;
    image.width = 4;
    image.height = 4;
    ASSERT_TRUE(png_image_write_to_file(&image, (folder + "/halves.png").c_str(), 0, pixels, 0, NULL));

    // "none" writes no texel list. "two" writes two (0, 0) pairs, so all four points land on (0,
    // 0) once the rest are zero.
    const TexelCase cases[] = {{"none", {}}, {"two", {0, 0, 0, 0}}};
    for (int bufferPath = 0; bufferPath < 2; bufferPath++) {
        for (const TexelCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (bufferPath ? " buffers" : " lists"));
            std::string path = directory + "/" + c.name + std::to_string(bufferPath) + ".3ds";
            ASSERT_TRUE(saveTestFile(squareFile("Tiles", "halves.png", c.texels), path));
            Object3d *object = loadModel(path);
            ASSERT_NE(object, nullptr);
            object->useLighting = 0;
            // Lists on the first pass, buffers on the second.
            setModel3dsDisplayLists(!bufferPath);
            std::string log = logOf([&] { drawModel(object, 0); });
            // texels.size() / 2 gives 0 for "none" and 2 for "two".
            EXPECT_NE(log.find("mesh 'Square' is textured but has " + std::to_string(c.texels.size() / 2) +
                               " texture coordinates for 4 points"),
                      std::string::npos)
                << log;
            EXPECT_TRUE(pixelNear(centre(), 0, 255, 0, 2)) << centre();
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

// A face that names a point beyond the point list must make the loader refuse the whole file and
// name the face and the point.
TEST_F(Model3dsTest, FacesPastThePointListAreRefusedAtLoad) {
    Lib3dsFile *file = squareFile("Red", NULL, {});
    // A third face naming point 9 of 4.
    Lib3dsMesh *mesh = file->meshes;
    // A new face list replaces the old faces, so the two good faces are saved first and copied
    // back.
    Lib3dsFace kept[2] = {mesh->faceL[0], mesh->faceL[1]};
    lib3ds_mesh_new_face_list(mesh, 3);
    mesh->faceL[0] = kept[0];
    mesh->faceL[1] = kept[1];
    mesh->faceL[2] = kept[1];
    // Points run 0 to 3, so 9 is out of range.
    mesh->faceL[2].points[2] = 9;
    std::string path = directory + "/bad.3ds";
    ASSERT_TRUE(saveTestFile(file, path));

    Object3d *object = nullptr;
    std::string log = logOf([&] { object = loadModel(path); });
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(log.find("Loading of 3DS file '" + path +
                       "' failed. It is refused: face 2 of mesh 'Square' names point "
                       "9 of 4."),
              std::string::npos)
        << log;
}

// A file with two lights more than GL_MAX_LIGHTS loads with a warning and draws with the first
// maxLights lights. Those lights are switched off again afterwards.
TEST_F(Model3dsTest, LightsPastTheImplementationLimitAreIgnored) {
    GLint maxLights = 0;
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    ASSERT_GT(maxLights, 0);
    Lib3dsFile *file = squareFile("Red", NULL, {});
    // Shininess 1 asks for an exponent of 1024, past what OpenGL accepts.
    file->materials->shininess = 1.0f;
    // Two more than the implementation allows.
    int count = maxLights + 2;
    for (int i = 0; i < count; i++) {
        char name[16];
        snprintf(name, sizeof(name), "Omni%02d", i);
        Lib3dsLight *light = addTestLight(file, name, 0, -3, static_cast<float>(i));
        // Each light's red is 0.01 times its index, so light i can be told apart in the GL state
        // below.
        light->color[0] = 0.01f * i;
    }
    std::string path = directory + "/lights.3ds";
    ASSERT_TRUE(saveTestFile(file, path));

    Object3d *object{};

    std::string log = logOf([&] { object = loadModel(path); });
    ASSERT_NE(object, nullptr);
    EXPECT_NE(log.find("Object '" + path + "' has " + std::to_string(count) + " lights but OpenGL offers " +
                       std::to_string(maxLights) + ": the lights past light " + std::to_string(maxLights) +
                       " are ignored"),
              std::string::npos)
        << log;

    drawModel(object, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Lighting stays on here, so some light must reach the red square.
    EXPECT_GT(centre().r, 0);
    // The lights the model used are set up from its lights and switched off again.
    for (int i = 0; i < maxLights; i++) {
        float diffuse[4];
        glGetLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse);
        EXPECT_FLOAT_EQ(diffuse[0], 0.01f * i) << i;
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i)) << i;
    }
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    float shininess = 0;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    // The material's exponent is clamped to 128, the largest OpenGL accepts.
    EXPECT_FLOAT_EQ(shininess, 128.0f);
}

// With zero frames, every time, including NaN and infinity, must give finite node matrices and
// still draw.
TEST_F(Model3dsTest, FramesWrapAroundAndZeroFramesGiveFrameZero) {
    std::string path = directory + "/square.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Red", NULL, {}), path));
    Object3d *object = loadModel(path);
    ASSERT_NE(object, nullptr);
    Lib3dsFile *file = object->data.file;
    // Zero frames would make a modulo by the frame count divide by zero.
    file->frames = 0;
    const double times[] = {0.0, 12.5, 1e9, NAN, INFINITY};
    for (double time : times) {
        model3dsSetFrame(object, time);
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 4; j++) {
                EXPECT_TRUE(std::isfinite(file->nodes->matrix[i][j])) << time;
            }
        }
    }
    drawModel(object, NAN);
    EXPECT_GT(coverage(), 0.01);
}

// 700 wraps to 100 in a 300-frame animation, so both times must give the same node matrix.
TEST_F(Model3dsTest, AnimationIsEvaluatedAtTheTimeModuloTheFrameCount) {
    SKIP_WITHOUT_TESTDATA();
    Object3d *object = loadModel(testDataPath("3ds/assimp/RotatingCube.3DS"));
    ASSERT_NE(object, nullptr);
    Lib3dsFile *file = object->data.file;
    // The wrap arithmetic below assumes exactly 300 frames.
    ASSERT_EQ(file->frames, 300);
    model3dsSetFrame(object, 100);
    Lib3dsMatrix at100;
    lib3ds_matrix_copy(at100, file->nodes->matrix);
    model3dsSetFrame(object, 700);
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            EXPECT_NEAR(file->nodes->matrix[i][j], at100[i][j], 1e-5f);
        }
    }
    // Frame 0 must differ from frame 100, or the match above would prove nothing.
    model3dsSetFrame(object, 0);
    EXPECT_GT(std::fabs(file->nodes->matrix[0][0] - at100[0][0]) + std::fabs(file->nodes->matrix[0][1] - at100[0][1]),
              1e-3f);
}

// With useCamera off, the engine camera set by setCameraPosition and setCameraLookAt views the
// model instead of the file's camera.
TEST_F(Model3dsTest, WithoutItsCameraTheModelIsSeenThroughTheEngineCamera) {
    std::string path = directory + "/square.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Red", NULL, {}), path));
    Object3d *object = loadModel(path);
    ASSERT_NE(object, nullptr);
    object->useLighting = 0;
    object->useCamera = 0;
    // The model's z is up; the engine camera stands on -y and looks at the square's centre.
    setCameraPosition(0, -4, 0);
    setCameraLookAt(0, 0, 0);
    drawModel(object, 0);
    double near = coverage();
    EXPECT_TRUE(pixelNear(centre(), 255, 0, 0)) << centre();
    // Ten times as far away, the square's area shrinks by about a hundred times, well under the
    // tenth checked.
    setCameraPosition(0, -40, 0);
    drawModel(object, 0);
    double far = coverage();
    EXPECT_GT(far, 0.0);
    EXPECT_LT(far, near / 10);
    // Looking away from it, nothing is seen.
    setCameraLookAt(0, -80, 0);
    drawModel(object, 0);
    EXPECT_EQ(coverage(), 0.0);
}

TEST_F(Model3dsTest, BundledSculptureDrawsTexturedAndLitThroughItsCamera) {
    // The source tree's start path lets the bundled model's textures resolve.
    setStartPath(VELMORA_SOURCE_DIR "/velmora");
    std::string path = VELMORA_SOURCE_DIR "/data/models/sculpture.3ds";
    Object3d *object = loadModel(path);
    ASSERT_NE(object, nullptr);
    Lib3dsFile *file = object->data.file;
    EXPECT_EQ(meshCount(object), 2);
    EXPECT_STREQ(object->cameraName, "Camera01");
    for (Lib3dsMaterial *material = file->materials; material != NULL; material = material->next) {
        EXPECT_NE(material->texture1_map.user.p, nullptr) << material->name;
    }
    drawModel(object, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    double covered = coverage();
    // Between 10% and 80%: drawn, but not filling the area.
    EXPECT_GT(covered, 0.1);
    EXPECT_LT(covered, 0.8);
}

// Unsupported material settings and maps must each be logged once, naming the mesh, path and
// material, when the mesh is prepared. A second frame adds no repeats.
TEST_F(Model3dsTest, UnsupportedMaterialFeaturesAndMapsAreReportedOnceWhenPrepared) {
    std::string path = directory + "/square.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Odd", NULL, {}), path));
    Object3d *object = loadModel(path);
    ASSERT_NE(object, nullptr);
    Lib3dsMaterial *m = object->data.file->materials;
    m->use_blur = 1;
    m->blur = 0.25f;
    m->self_illum = 1;
    m->self_ilpct = 0.5f;
    // The texture names are copied into fixed-size name fields of the material.
    strcpy(m->self_illum_map.name, "glow.png");
    m->soften = 1;
    m->use_wire = 1;
    m->wire_size = 2;
    strcpy(m->texture1_map.name, "missing.png");
    strcpy(m->texture1_mask.name, "mask.png");
    strcpy(m->bump_map.name, "bump.png");
    object->useLighting = 0;

    std::string log = logOf([&] {
        drawModel(object, 0);
        drawModel(object, 1);
    });
    std::string names = "Object 'Square' ('" + path + "'), material 'Odd'";
    const std::string expected[] = {
        names + " - Blur is not supported! value:'0.25'",
        names + " - Self illumination is not supported! value:'0.50'",
        names + ": self_illum texture not supported! name:'glow.png', mask:''",
        names + " - Soften is not supported!",
        names + " - Wire is not supported! value:'2.00'",
        names + ": texture1 texture mask not supported! name:'missing.png', mask:'mask.png'",
        names + " - loading texture1 texture name:'missing.png'",
        names + ": bump texture not supported! name:'bump.png', mask:''",
    };
    for (const std::string &line : expected) {
        // Exactly once over two frames: the warnings come from preparation, not from each draw.
        EXPECT_EQ(countOccurrences(log, line), 1) << line << "\n" << log;
    }
    // No face map was set, so none may be reported.
    EXPECT_EQ(log.find("Face map"), std::string::npos);
    // The texture1 picture was never loaded: the material's ambient red is drawn, untextured.
    EXPECT_TRUE(pixelNear(centre(), 255, 0, 0)) << centre();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// model3dsLoadObject keeps one record per path and copies the given defaults into it. A refused or
// NULL path gives NULL and registers nothing.
TEST_F(Model3dsTest, AModelIsLoadedOncePerPathAndARefusedFileRegistersNothing) {
    std::string path = directory + "/square.3ds";
    ASSERT_TRUE(saveTestFile(squareFile("Red", NULL, {}), path));
    Object3d defaults = {};
    defaults.useCamera = 1;
    defaults.useLighting = 1;
    // A non-white colour shows that the defaults reach the record.
    defaults.color[0] = 0.5f;

    LogCapture capture;
    Object3d *first = model3dsLoadObject(path.c_str(), &defaults);
    Object3d *second = model3dsLoadObject(path.c_str(), &defaults);
    std::string log = capture.take();
    ASSERT_NE(first, nullptr);
    // The second call finds the first record by path and logs no second load.
    EXPECT_EQ(first, second);
    EXPECT_EQ(getObjectFromMemory(path.c_str()), first);
    EXPECT_EQ(countOccurrences(log, "Loading object '" + path + "'"), 1) << log;
    EXPECT_STREQ(first->name, path.c_str());
    EXPECT_EQ(first->type, OBJECT_3DS);
    EXPECT_FLOAT_EQ(first->color[0], 0.5f);
    EXPECT_STREQ(first->cameraName, "Camera01");

    std::string broken = directory + "/broken.3ds";
    writeFile(broken, "not a 3ds file");
    log = logOf([&] { EXPECT_EQ(model3dsLoadObject(broken.c_str(), &defaults), nullptr); });
    EXPECT_NE(log.find("ERROR: Loading of 3DS file '" + broken + "' failed."), std::string::npos) << log;
    EXPECT_EQ(getObjectFromMemory(broken.c_str()), nullptr);
    // A NULL path is refused before any file is read.
    EXPECT_EQ(model3dsLoadObject(NULL, &defaults), nullptr);
}

// An all-zero mesh matrix cannot be inverted; the square must still draw in place, red at the
// centre, in both draw paths.
TEST_F(Model3dsTest, AMeshMatrixThatCannotBeInvertedLeavesThePointsInPlace) {
    Lib3dsFile *file = squareFile("Red", NULL, {});
    memset(file->meshes->matrix, 0, sizeof(file->meshes->matrix));
    std::string path = directory + "/singular.3ds";
    ASSERT_TRUE(saveTestFile(file, path));
    for (int bufferPath = 0; bufferPath < 2; bufferPath++) {
        SCOPED_TRACE(bufferPath ? "buffers" : "lists");
        Object3d *object = loadModel(path);
        ASSERT_NE(object, nullptr);
        // Shows that loading kept the singular matrix rather than replacing it.
        ASSERT_EQ(object->data.file->meshes->matrix[0][0], 0.0f);
        object->useLighting = 0;
        // Lists on the first pass, buffers on the second.
        setModel3dsDisplayLists(!bufferPath);
        drawModel(object, 0);
        EXPECT_TRUE(pixelNear(centre(), 255, 0, 0)) << centre();
    }
}
