/*
 * Builds a small demo folder for each entry of the case table, runs the real program once per
 * entry to capture a single frame, and checks that frame against a committed PNG. Each GoldenCase
 * supplies the script bodies and data files. engineScript wraps the bodies into engine.js, and the
 * test writes that file, the case files, the shared test picture and any copied source-tree files
 * before starting the program. The comparison tolerance comes from the two constants below. The
 * update switch in the environment turns a run into one that rewrites the expected pictures and
 * then skips.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/demoRun.h"
#include "support/pngImage.h"
#include "support/testSupport.h"

// Golden images: small demos of our own, each captured as one 320x240 frame by the real program
// and compared with the expected picture committed in tests/golden/<name>.png.
//
// Tolerance: a pixel matches when each of its channels is within 3 levels of the expected one;
// at most 0.5% of the pixels (384 of 76800) may miss it. A failing comparison writes
// golden-<name>.actual.png and golden-<name>.difference.png into the test's working folder.
// VELMORA_UPDATE_GOLDEN=1 writes the expected pictures instead (for a change that is meant to
// alter what is drawn, or a new golden image).
//
// Every change that adds something that draws adds a case here.
namespace {

// Passed to compareImages as the per-channel difference a pixel may have and still count as
// matching.
const int TOLERANCE_LEVELS = 3;
// Share of the captured frame's pixel count that may miss the tolerance; it is multiplied by the
// actual image's width and height, not the expected one's.
const double MAX_SHARE_OFF = 0.005;

// One text file of a case, written verbatim at a path relative to the demo folder; writeFile is
// given paths whose folders are not made beforehand.
struct GoldenFile {
    std::string path;
    std::string text;
};

// One golden picture. The name also names the expected PNG, the failure files and the generated
// test, so names must be unique and may use only letters, digits and underscores, as gtest
// requires of parameter names.
struct GoldenCase {
    const char *name;
    // Passed unchanged to --changePosition, in the same time syntax as the scripts use.
    const char *time;                  // the captured moment
    // Appended inside processDemoScript after the fixed playlist length and aspect ratio calls.
    std::string demoScript;            // processDemoScript's body
    std::string playerScript;          // processPlayer's body
    std::vector<GoldenFile> files;     // effects, shaders
    // Read from the same relative path under VELMORA_SOURCE_DIR and written under the demo folder,
    // after data/gfx exists.
    std::vector<std::string> bundled;  // files copied from the bundled demo's data
};

// gtest calls this overload to show a parameter in messages; without it a failing case would be
// printed as raw bytes.
void PrintTo(const GoldenCase &c, std::ostream *out) { *out << c.name; }

// A 16 x 16 picture: a red-to-green gradient across, blue rising upwards, the left half opaque and
// the right half at a quarter alpha, so placement, orientation and blending all show.
std::vector<unsigned char> testPicture() {
    std::vector<unsigned char> rgba;
    for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) {
            // Red falls by 17 per column: column 0 gets 255 and column 15 gets 0.
            rgba.push_back(static_cast<unsigned char>(255 - x * 17));
            // Green rises by 17 per column, so column 15 reaches 255.
            rgba.push_back(static_cast<unsigned char>(x * 17));
            // Blue depends on the row only: row 0 gets 255 and row 15 gets 0.
            rgba.push_back(static_cast<unsigned char>((15 - y) * 17));
            // Columns 0 to 7 are opaque; columns 8 to 15 get alpha 64.
            rgba.push_back(x < 8 ? 255 : 64);
        }
    }
    return rgba;
}

// Each entry lists, in order, the name, the captured time, the demo script, the player script, the
// files to write and the files to copy. Only model_3ds copies files; it takes the model and its
// two textures from the source tree.
const GoldenCase goldenCases[] = {
    {"raw_opengl",
     "0:00.5",
     "setClearColor(0.1, 0.1, 0.15, 1.0);",
     "addPlayerEffect(\"Raw\", \"data/js/effects/raw.js\");\n"
     "addPlayerScene(undefined, \"raw\", \"Raw\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/raw.js",
       "// Smooth-shaded and depth-tested 3D geometry, lines and points under the engine's view.\n"
       "function Raw() {\n"
       "    this.run = function() {\n"
       "        var t = getSceneTimeFromStart();\n"
       "        glTranslatef(0, 0, -6);\n"
       "        glPushMatrix();\n"
       "        glRotatef(t * 90, 0, 1, 0);\n"
       "        glBegin(GL_TRIANGLES);\n"
       "        glColor3f(1, 0, 0); glVertex3f(-1.5, -1, 0);\n"
       "        glColor3f(0, 1, 0); glVertex3f(1.5, -1, 0);\n"
       "        glColor3f(0, 0, 1); glVertex3f(0, 1.5, 0);\n"
       "        glEnd();\n"
       "        glPopMatrix();\n"
       "        // A quad behind the triangle's plane, partly hidden by it.\n"
       "        glColor3f(1, 1, 0);\n"
       "        glBegin(GL_QUADS);\n"
       "        glVertex3f(0.2, 0.2, -1); glVertex3f(2.5, 0.2, -1); glVertex3f(2.5, 2, -1); glVertex3f(0.2, 2, -1);\n"
       "        glEnd();\n"
       "        glLineWidth(3);\n"
       "        glColor3f(1, 1, 1);\n"
       "        glBegin(GL_LINE_LOOP);\n"
       "        glVertex3f(-2.8, -1.6, 0); glVertex3f(-1.8, -1.6, 0); glVertex3f(-1.8, -0.6, 0); glVertex3f(-2.8, -0.6, 0);\n"
       "        glEnd();\n"
       "        glLineWidth(1);\n"
       "        glPointSize(6);\n"
       "        glColor3f(0, 1, 1);\n"
       "        glBegin(GL_POINTS);\n"
       "        for (var i = 0; i < 5; i++) { glVertex3f(-2.5 + i * 0.4, 1.6, 0); }\n"
       "        glEnd();\n"
       "        glPointSize(1);\n"
       "        glColor3f(1, 1, 1);\n"
       "    };\n"
       "}\n"}},
     {}},
    {"pictures",
     "0:00",
     "setClearColor(0.2, 0.2, 0.2, 1.0);\nsetScreenDimensions(320, 180);",
     "addPlayerEffect(\"Pictures\", \"data/js/effects/pictures.js\");\n"
     "addPlayerScene(undefined, \"pictures\", \"Pictures\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/pictures.js",
       "// One picture placed, scaled, turned, centred and blended in the 320 x 180 canvas.\n"
       "function Pictures() {\n"
       "    this.init = function() { this.picture = imageLoadImage(\"data/gfx/test.png\"); };\n"
       "    this.run = function() {\n"
       "        var p = this.picture.ptr;\n"
       "        setTextureDefaults(p);\n"
       "        setTexturePositionPixel(p, 10, 10);\n"
       "        showImage(p);\n"
       "        setTextureDefaults(p);\n"
       "        setTexturePositionPixel(p, 40, 10);\n"
       "        scaleTexture(p, 4, 2);\n"
       "        showImage(p);\n"
       "        setTextureDefaults(p);\n"
       "        setTexturePositionPixel(p, 130, 90);\n"
       "        scaleTexture(p, 3, 3);\n"
       "        setTextureAngle(p, 30);\n"
       "        showImage(p);\n"
       "        setTextureDefaults(p);\n"
       "        alignTextureCenter(p, 2);\n"
       "        setTexturePositionPixel(p, 0, 140);\n"
       "        scaleTexture(p, 2, 2);\n"
       "        showImage(p);\n"
       "        setTextureDefaults(p);\n"
       "        setTextureBlendFunc(p, GL_SRC_ALPHA, GL_ONE);\n"
       "        setTexturePositionPercent(p, 0.8, 0.2);\n"
       "        scaleTexture(p, 3, 3);\n"
       "        glColor4f(1, 1, 1, 0.5);\n"
       "        showImage(p);\n"
       "        glColor4f(1, 1, 1, 1);\n"
       "    };\n"
       "}\n"}},
     {}},
    {"text",
     "0:00",
     "setClearColor(0.0, 0.0, 0.2, 1.0);\nsetScreenDimensions(320, 180);",
     "addPlayerEffect(\"Words\", \"data/js/effects/words.js\");\n"
     "addPlayerScene(undefined, \"words\", \"Words\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/words.js",
       "// Bitmap text: sizes, colours, a line centred on its measured width and a turned line.\n"
       "function Words() {\n"
       "    this.run = function() {\n"
       "        setTextDefaults();\n"
       "        setDrawTextString(\"Velmora 0123\");\n"
       "        setTextPosition(8, 150, 0);\n"
       "        glColor4f(1, 1, 1, 1);\n"
       "        drawText2d();\n"
       "        setTextSize(2, 2);\n"
       "        setDrawTextString(\"BIG text!\");\n"
       "        setTextPosition(8, 110, 0);\n"
       "        glColor4f(1, 0.8, 0.2, 1);\n"
       "        drawText2d();\n"
       "        setTextDefaults();\n"
       "        setTextSize(1.5, 1.5);\n"
       "        setDrawTextString(\"centred\");\n"
       "        setTextPosition((320 - getTextStringWidth()) / 2, 70, 0);\n"
       "        glColor4f(0.4, 1, 0.6, 1);\n"
       "        drawText2d();\n"
       "        setTextDefaults();\n"
       "        setTextRotation(0, 0, 20);\n"
       "        setDrawTextString(\"turned\");\n"
       "        setTextPosition(200, 20, 0);\n"
       "        glColor4f(1, 0.5, 1, 1);\n"
       "        drawText2d();\n"
       "        glColor4f(1, 1, 1, 1);\n"
       "    };\n"
       "}\n"}},
     {}},
    {"fbo_shader",
     "0:00.25",
     "setClearColor(0.0, 0.0, 0.0, 1.0);",
     "addShaderProgram(\"wave\");\n"
     "addShaderToProgramByName(\"wave\", \"waveFragment\", \"data/shaders/wave.fs\");\n"
     "addPlayerEffect(\"Into\", \"data/js/effects/into.js\");\n"
     "addPlayerEffect(\"Out\", \"data/js/effects/out.js\");\n"
     "addPlayerScene(undefined, \"into\", \"Into\", \"0:00\", \"#0:02\");\n"
     "addPlayerScene(undefined, \"out\", \"Out\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/into.js",
       "// Draws coloured bars into the off-screen frame.\n"
       "function Into() {\n"
       "    this.run = function() {\n"
       "        var frame = fboInit(\"pass\");\n"
       "        fboBind(frame.ptr);\n"
       "        fboUpdateViewport(frame.ptr);\n"
       "        perspective2dBegin(1, 1);\n"
       "        var colors = [[1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]];\n"
       "        for (var i = 0; i < 4; i++) {\n"
       "            glColor3f(colors[i][0], colors[i][1], colors[i][2]);\n"
       "            glBegin(GL_QUADS);\n"
       "            glVertex2f(i * 0.25, 0); glVertex2f(i * 0.25 + 0.2, 0);\n"
       "            glVertex2f(i * 0.25 + 0.2, 1); glVertex2f(i * 0.25, 1);\n"
       "            glEnd();\n"
       "        }\n"
       "        glColor3f(1, 1, 1);\n"
       "        perspective2dEnd();\n"
       "    };\n"
       "}\n"},
      {"data/js/effects/out.js",
       "// Puts the off-screen frame on the window through the wave shader.\n"
       "function Out() {\n"
       "    this.run = function() {\n"
       "        var frame = fboInit(\"pass\");\n"
       "        fboBind();\n"
       "        fboUpdateViewport();\n"
       "        activateShaderProgram(\"wave\");\n"
       "        setUniformInt(getUniformLocation(\"scene\"), 0);\n"
       "        setUniformFloat(getUniformLocation(\"time\"), getSceneTimeFromStart());\n"
       "        glColor4f(1, 1, 1, 1);\n"
       "        fboBindTextures(frame.ptr);\n"
       "        fboDrawFullScreen(frame.ptr);\n"
       "        fboBindTextures();\n"
       "        disableShaderProgram();\n"
       "    };\n"
       "}\n"},
      {"data/shaders/wave.fs",
       "// Bends the frame sideways along a wave, darkens every other row and swaps red and blue.\n"
       "#version 120\n"
       "uniform sampler2D scene;\n"
       "uniform float time;\n"
       "void main() {\n"
       "    vec2 st = gl_TexCoord[0].st;\n"
       "    st.x += 0.05 * sin(st.y * 12.0 + time * 6.2831853);\n"
       "    vec3 color = texture2D(scene, st).bgr;\n"
       "    float row = mod(floor(gl_FragCoord.y), 2.0);\n"
       "    gl_FragColor = vec4(color * (0.6 + 0.4 * row), 1.0);\n"
       "}\n"}},
     {}},
    {"shapes_lights",
     "0:00.5",
     "setClearColor(0.05, 0.05, 0.1, 1.0);",
     "addPlayerEffect(\"Shapes\", \"data/js/effects/shapes.js\");\n"
     "addPlayerScene(undefined, \"shapes\", \"Shapes\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/shapes.js",
       "// The four basic shapes in their colours, turned, under one white light with a highlight.\n"
       "function Shapes() {\n"
       "    this.init = function() {\n"
       "        this.sphere = setObjectSphereData(\"goldenSphere\", 0.8, 24, 16);\n"
       "        setObjectColor(this.sphere.ptr, 1, 0.3, 0.2, 1);\n"
       "        this.cube = setObjectCubeData(\"goldenCube\");\n"
       "        setObjectColor(this.cube.ptr, 0.2, 0.9, 0.3, 1);\n"
       "        this.cylinder = setObjectCylinderData(\"goldenCylinder\", 0.5, 0.2, 1.2, 20, 4);\n"
       "        setObjectColor(this.cylinder.ptr, 0.3, 0.4, 1, 1);\n"
       "        this.disk = setObjectDiskData(\"goldenDisk\", 0.25, 0.7, 24, 3);\n"
       "        setObjectColor(this.disk.ptr, 1, 0.9, 0.2, 1);\n"
       "        lightSetDiffuseColor(0, 1, 1, 1, 1);\n"
       "        lightSetAmbientColor(0, 0.1, 0.1, 0.15, 1);\n"
       "        lightSetSpecularColor(0, 1, 1, 1, 1);\n"
       "    };\n"
       "    this.run = function() {\n"
       "        var t = getSceneTimeFromStart();\n"
       "        setCameraPosition(0, 0, 6);\n"
       "        setCameraLookAt(0, 0, 0);\n"
       "        setCameraUpVector(0, 1, 0);\n"
       "        viewReset();\n"
       "        lightSetPosition(0, 3, 4, 5);\n"
       "        lightSetOn(0);\n"
       "        glEnable(GL_COLOR_MATERIAL);\n"
       "        setObjectPosition(this.sphere.ptr, -1.7, 0.9, 0);\n"
       "        displayObject(this.sphere.ptr);\n"
       "        setObjectPosition(this.cube.ptr, 1.7, 0.9, 0);\n"
       "        setObjectScale(this.cube.ptr, 0.6, 0.6, 0.6);\n"
       "        setObjectRotation(this.cube.ptr, t * 60, t * 80, 0, 1, 1, 0);\n"
       "        displayObject(this.cube.ptr);\n"
       "        setObjectPosition(this.cylinder.ptr, -1.7, -1.2, 0);\n"
       "        setObjectRotation(this.cylinder.ptr, -60, 0, 0, 1, 0, 0);\n"
       "        displayObject(this.cylinder.ptr);\n"
       "        setObjectPosition(this.disk.ptr, 1.7, -1.0, 0);\n"
       "        setObjectRotation(this.disk.ptr, -30, 20, 0, 1, 1, 0);\n"
       "        displayObject(this.disk.ptr);\n"
       "        glDisable(GL_COLOR_MATERIAL);\n"
       "        lightSetOff(0);\n"
       "    };\n"
       "}\n"}},
     {}},
    {"model_3ds",
     "0:01",
     "setClearColor(0.0, 0.0, 0.0, 1.0);",
     "addPlayerEffect(\"Model\", \"data/js/effects/model.js\");\n"
     "addPlayerScene(undefined, \"model\", \"Model\", \"0:00\", \"#0:02\");",
     {{"data/js/effects/model.js",
       "// The bundled sculpture, textured and lit by its own lights, seen through its own camera.\n"
       "function Model() {\n"
       "    this.init = function() { this.model = loadObject(\"data/models/sculpture.3ds\"); };\n"
       "    this.run = function() {\n"
       "        displayObject(this.model.ptr, \"Camera01\", getSceneTimeFromStart() * 30, 1);\n"
       "    };\n"
       "}\n"}},
     {"data/models/sculpture.3ds", "data/gfx/tiles.png", "data/gfx/nebula.png"}},
};

// Example: for raw_opengl, processDemoScript holds setPlaylistLength("0:02"),
// setWindowScreenAreaAspectRatio(16, 9) and setClearColor(0.1, 0.1, 0.15, 1.0) in that order.
// processPlayer holds the two player lines that register the effect and its scene.
std::string engineScript(const GoldenCase &c) {
    return "function processDemoScript() {\nsetPlaylistLength(\"0:02\");\nsetWindowScreenAreaAspectRatio(16, 9);\n" +
        c.demoScript + "\n}\nfunction processPlayer() {\n" + c.playerScript + "\n}\n";
}

// No setup or teardown of its own; each element of goldenCases becomes one instance of the test
// below.
class GoldenImageTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenImageTest, CapturedFrameMatchesTheExpectedPicture) {
    REQUIRE_DISPLAY();
    const GoldenCase &c = GetParam();
    // A fresh folder per case, so files of one case cannot leak into another.
    std::string demo = makeTempDir();
    writeFile(demo + "/data/js/engine.js", engineScript(c));
    for (const GoldenFile &file : c.files) {
        writeFile(demo + "/" + file.path, file.text);
    }
    // The return value is ignored, so an existing data/gfx folder is not an error.
    mkdir((demo + "/data/gfx").c_str(), 0755);
    // The test picture is written for every case, although only the pictures effect loads it.
    ASSERT_TRUE(writePngRgba(demo + "/data/gfx/test.png", 16, 16, testPicture()));
    for (const std::string &path : c.bundled) {
        writeFile(demo + "/" + path, readWholeFile(std::string(VELMORA_SOURCE_DIR) + "/" + path));
    }

    // At 1 frame a second over one second of capture starting at the case's time, exactly one
    // frame is expected, named frame_000000.png in the frames folder.
    DemoResult result = runDemo(demo,
                                {"--verbose", "--resolution", "320x240", "--capture", "frames", "--captureFps", "1",
                                 "--captureLength", "0:01", "--changePosition", c.time});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    // A golden image of a demo that fails is no golden image.
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    // Warnings fail the case as errors do, through the non-fatal EXPECT, so the picture is still
    // compared.
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;

    RgbImage actual;
    // The program's output is shown if the frame is missing, since that usually means the capture
    // did not run.
    ASSERT_TRUE(readPng(demo + "/frames/frame_000000.png", actual)) << result.output;
    std::string expectedPath = std::string(VELMORA_GOLDEN_DIR) + "/" + c.name + ".png";
    // Only the exact value "1" switches to update mode; any other value, or none, compares.
    const char *update = getenv("VELMORA_UPDATE_GOLDEN");
    if (update != NULL && std::string(update) == "1") {
        // ASSERT makes a failed write a failure rather than a skip.
        ASSERT_TRUE(writePng(expectedPath, actual));
        // GTEST_SKIP returns from the test body, so nothing is compared after the expected picture
        // is rewritten.
        GTEST_SKIP() << "wrote " << expectedPath;
    }

    RgbImage expected;
    // A missing expected picture fails here, before any comparison; a new case needs one run in
    // update mode first.
    ASSERT_TRUE(readPng(expectedPath, expected)) << "no golden image " << expectedPath;
    // compareImages reports whether the sizes agree, how many pixels miss the tolerance and the
    // largest difference seen.
    ImageDifference difference = compareImages(expected, actual, TOLERANCE_LEVELS);
    // The cast truncates. At 320x240 this gives 0.005 * 76800 = 384; at 100x99 it would give 49.5,
    // truncated to 49.
    long long allowed = static_cast<long long>(MAX_SHARE_OFF * actual.width * actual.height);
    // A size mismatch fails on its own, whatever the count of differing pixels.
    if (!difference.sameSize || difference.pixelsOff > allowed) {
        char folder[4096];
        // If getcwd fails, for example with a path longer than the buffer, the files go to the
        // relative folder ".".
        std::string here = getcwd(folder, sizeof(folder)) != NULL ? folder : ".";
        std::string actualPath = here + "/golden-" + c.name + ".actual.png";
        std::string differencePath = here + "/golden-" + c.name + ".difference.png";
        writePng(actualPath, actual);
        // A per-pixel difference picture needs both images at one size, so it is written only
        // then.
        if (difference.sameSize) {
            writePng(differencePath, differenceImage(expected, actual));
        }
        // Non-fatal, so the message is reported with every number after the files are written.
        ADD_FAILURE() << c.name << ": " << difference.pixelsOff << " pixels differ by more than " << TOLERANCE_LEVELS
                      << " levels (at most " << allowed << " may), largest difference " << difference.largest
                      << (difference.sameSize ? "" : ", and the sizes differ") << "; see " << actualPath << " and "
                      << differencePath;
    }
}

// The name generator gives tests such as
// Demos/GoldenImageTest.CapturedFrameMatchesTheExpectedPicture/raw_opengl instead of a numeric
// index.
INSTANTIATE_TEST_SUITE_P(Demos, GoldenImageTest, ::testing::ValuesIn(goldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase> &info) { return info.param.name; });

}  // namespace
