/*
 * Tests the shader module end to end in a real OpenGL window. Scripts declare programs and their
 * shader files, `initShaders` compiles and links them while logging each step, and
 * `activateShaderProgram` makes one program current. Uniforms set from scripts then decide the
 * colour of a rectangle that fills the window, which is read back as pixels. `ShaderTest` gives
 * each test empty shader tables, a demo folder whose data directory holds `flat.vs` and
 * `uniform.fs`, and a released program at teardown. Other tests check the log's order, the current
 * GL program, loading-bar progress, and recompiles triggered by the file watch.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/shader.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/ui/window/window.h"

// Shaders declared by scripts, compiled and linked, used and given uniforms in a real window.

static const char *const FLAT_VERTEX = "void main() { gl_Position = ftransform(); }\n";
// Tests set the uniforms to 0.2, 0.8 and 0.4 and expect the pixel 51, 204, 102: each value times
// 255, so 0.2 * 255 = 51.
static const char *const UNIFORM_FRAGMENT = "uniform float red;\nuniform float green;\nuniform float blue;\n"
                                            "void main() { gl_FragColor = vec4(red, green, blue, 1.0); }\n";
// Each point becomes a square of 2 * size in clip space around it.
static const char *const QUAD_GEOMETRY =
    "#version 150\n"
    "layout(points) in;\n"
    "layout(triangle_strip, max_vertices = 4) out;\n"
    "uniform float size;\n"
    "void main() {\n"
    "    vec4 centre = gl_in[0].gl_Position;\n"
    "    gl_Position = centre + vec4(-size, -size, 0.0, 0.0); EmitVertex();\n"
    "    gl_Position = centre + vec4(size, -size, 0.0, 0.0); EmitVertex();\n"
    "    gl_Position = centre + vec4(-size, size, 0.0, 0.0); EmitVertex();\n"
    "    gl_Position = centre + vec4(size, size, 0.0, 0.0); EmitVertex();\n"
    "    EndPrimitive();\n"
    "}\n";

// Formats a pointer with %p so expected messages match the module's own pointer output; glibc
// prints a null pointer as "(nil)", which the attach and link tests spell out.
static std::string pointerText(const void *pointer) {
    char text[32];
    snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Starts at -1 so a query that writes nothing cannot pass for 0 or for a program id.
static GLint currentGlProgram() {
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

// Fixture that gives every test a JavaScript context, reset window and player state, empty shader
// tables and a demo folder holding the two shared shader files.
class ShaderTest : public GlWindowTest {
  protected:
    void SetUp() override {
        GlWindowTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        // The JavaScript context is created once and reused by later tests.
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        windowResetSettings();
        playerReset();
        // Clears programs and shaders left by an earlier test, so counts such as `getShaderCount`
        // start at zero.
        deinitShaders();
        ASSERT_TRUE(demo.enter());
        memoryInit();
        // Bare names given to `addShaderToProgramByName` resolve under the demo's data directory,
        // which is why expected messages are built with `dataPath`.
        writeData("flat.vs", FLAT_VERTEX);
        writeData("uniform.fs", UNIFORM_FRAGMENT);
    }
    // `glUseProgram(0)` follows `deinitShaders` so the next test starts on the fixed-function
    // pipeline; verbose output, which some tests turn on, is switched off again.
    void TearDown() override {
        deinitShaders();
        glUseProgram(0);
        playerReset();
        setVerbose(0);
        memoryFreeGeneral();
    }
    void writeData(const std::string &name, const std::string &text) { writeFile(dataPath(name), text); }
    std::string dataPath(const std::string &name) { return demo.path() + "/data/" + name; }
    // The program "tint": the flat vertex shader and the uniform colour.
    void declareTint() {
        scriptValue("addShaderProgram('tint');"
                    "addShaderToProgramByName('tint', 'tintVertex', 'flat.vs');"
                    "addShaderToProgramByName('tint', 'tintFragment', 'uniform.fs');");
    }
    // Clears the window to a view where vertices are clip coordinates, after the loading bar
    // changed the view.
    void clearToClipView() {
        // With identity matrices `ftransform` passes each vertex through unchanged, so coordinates
        // in -1..1 map straight onto the 640x480 window.
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Depth testing and blending are off, so a drawn pixel is exactly the colour the fragment
        // shader writes.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Fills the window with one rectangle.
    void fillWindow() {
        clearToClipView();
        // The corners -1 and 1 in clip space cover every pixel of the viewport.
        glRectf(-1, -1, 1, 1);
    }
    DemoFolder demo;
};

TEST_F(ShaderTest, UniformColourIsDrawnAndEachStepIsLogged) {
    declareTint();
    int result = 0;
    // `logOf` captures everything printed while `initShaders` runs, so the order of steps can be
    // checked.
    std::string log = logOf([&] { result = initShaders(); });
    ASSERT_EQ(result, 1) << log;
    ShaderProgram *tint = getShaderProgram("tint");
    ASSERT_NE(tint, nullptr);
    ASSERT_EQ(tint->shaderCount, 2u);
    Shader *vertex = tint->shaders[0];
    Shader *fragment = tint->shaders[1];
    // Type 1 is a vertex shader and 2 a fragment shader, matching the mapping checked in
    // `ShaderTypeComesFromTheExtensionWhateverItsCase`.
    EXPECT_EQ(vertex->type, 1);
    EXPECT_EQ(fragment->type, 2);
    // Three resources: two compiles and one link, the same steps that move the loading bar in
    // `EachCompileAndLinkMovesTheLoadingBar`.
    EXPECT_EQ(getPlayerResourceTotal(), 3);
    const std::vector<std::string> lines = {
        "Initializing shaders\n",
        "Shader 'tintVertex' (" + std::to_string(vertex->id) + ") compiled! type:'1', log: ",
        "Shader 'tintFragment' (" + std::to_string(fragment->id) + ") compiled! type:'2', log: ",
        "Attaching shader 'tintVertex' (" + std::to_string(vertex->id) + ") to program 'tint' (" +
            std::to_string(tint->id) + ")\n",
        "Attaching shader 'tintFragment' (" + std::to_string(fragment->id) + ") to program 'tint' (" +
            std::to_string(tint->id) + ")\n",
        "Linking 'tint' (" + std::to_string(tint->id) + ") (attached shaders:2)\n",
    };
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order.
    size_t position = 0;
    for (const std::string &line : lines) {
        size_t found = log.find(line, position);
        ASSERT_NE(found, std::string::npos) << line << " in order in\n" << log;
        position = found;
    }

    scriptValue("activateShaderProgram('tint');"
                "setUniformFloat(getUniformLocation('red'), 0.2);"
                "setUniformFloat(getUniformLocation('green'), 0.8);"
                "setUniformFloat(getUniformLocation('blue'), 0.4);");
    EXPECT_EQ(getCurrentShaderProgram(), tint);
    EXPECT_EQ(currentGlProgram(), static_cast<GLint>(tint->id));
    fillWindow();
    // Both the centre and the corner (0, 0) are checked, so the rectangle covers the whole window.
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 51, 204, 102)) << readPixel(320, 240);
    EXPECT_TRUE(pixelNear(readPixel(0, 0), 51, 204, 102)) << readPixel(0, 0);
    // Disabling clears both the module's current program and the GL binding.
    scriptValue("disableShaderProgram()");
    EXPECT_EQ(getCurrentShaderProgram(), nullptr);
    EXPECT_EQ(currentGlProgram(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Locations travel through scripts as unsigned numbers: -1 is 4294967295 and comes back as -1.
TEST_F(ShaderTest, MissingLocationsRoundTripAsMinusOneWithoutAnOpenGlError) {
    declareTint();
    ASSERT_EQ(initShaders(), 1);
    // With no current program the lookup yields -1, which reaches the script as the unsigned
    // 4294967295.
    EXPECT_EQ(scriptValue("getUniformLocation('red')"), "4294967295") << "no program is current";
    scriptValue("activateShaderProgram('tint')");
    EXPECT_EQ(scriptValue("getUniformLocation('absent')"), "4294967295");
    std::string red = scriptValue("getUniformLocation('red')");
    // Compared with the driver's own answer, so the script sees the real location rather than a
    // made-up one.
    EXPECT_EQ(red, std::to_string(glGetUniformLocation(getShaderProgram("tint")->id, "red")));
    // OpenGL silently ignores `glUniform` calls at location -1, so the setters for 'absent' and
    // for 4294967295 must leave no GL error. Red 1 with green and blue 0 gives the pixel 255, 0,
    // 0.
    scriptValue("setUniformFloat(getUniformLocation('red'), 1);"
                "setUniformFloat(getUniformLocation('green'), 0);"
                "setUniformFloat(getUniformLocation('blue'), 0);"
                "setUniformFloat(getUniformLocation('absent'), 0.5);"
                "setUniformInt(4294967295, 3);");
    fillWindow();
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 255, 0, 0)) << readPixel(320, 240);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, BrokenSecondShaderOfThreeIsAnErrorAndItsProgramIsNotLinked) {
    // The missing semicolon after `vec4(1.0)` makes this shader fail to compile.
    writeData("broken.fs", "void main() { gl_FragColor = vec4(1.0) }\n");
    scriptValue("addShaderProgram('p');"
                "addShaderToProgramByName('p', 'good', 'flat.vs');"
                "addShaderToProgramByName('p', 'broken', 'broken.fs');"
                "addShaderToProgramByName('p', 'later', 'uniform.fs');");
    // Starts at 1 so the expected 0 can only come from `initShaders`.
    int result = 1;
    std::string log = logOf([&] { result = initShaders(); });
    EXPECT_EQ(result, 0);
    ShaderProgram *program = getShaderProgram("p");
    ASSERT_EQ(program->shaderCount, 3u);
    // The failed shader keeps id 0, while the shaders before and after it still compile.
    EXPECT_NE(program->shaders[0]->id, 0u);
    EXPECT_EQ(program->shaders[1]->id, 0u);
    EXPECT_NE(program->shaders[2]->id, 0u);
    EXPECT_EQ(program->id, 0u);
    EXPECT_NE(log.find("Shader 'good' ("), std::string::npos) << log;
    // The failing shader is named as its script name, a slash, and its resolved file path.
    const std::string failure = "ERROR! Failed to compile shader 'broken/" + dataPath("broken.fs") + "', log: ";
    size_t failed = log.find(failure);
    ASSERT_NE(failed, std::string::npos) << log;
    // The driver's own words follow.
    EXPECT_NE(log[failed + failure.size()], '\n') << log;
    EXPECT_NE(log.find("ERROR! Could not compile all shaders...\n"), std::string::npos) << log;
    // Every shader is tried; a program with a broken one is not linked.
    EXPECT_NE(log.find("Shader 'later' ("), std::string::npos) << log;
    EXPECT_EQ(log.find("Linking"), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR! Shader program 'p' is not linked: its shader 'broken' did not compile"),
              std::string::npos)
        << log;
    // Failures are errors, printed without the verbose flag too.
    EXPECT_NE(log.find("ERROR: ERROR! Failed to compile shader 'broken/"), std::string::npos) << log;

    // The unlinked program falls back to the fixed-function pipeline, without OpenGL errors.
    glColor4f(1, 1, 1, 1);
    scriptValue("activateShaderProgram('p'); setUniformFloat(getUniformLocation('red'), 0.5);");
    EXPECT_EQ(currentGlProgram(), 0);
    // With no GL program bound the location lookup yields -1.
    EXPECT_EQ(scriptValue("getUniformLocation('red')"), "4294967295");
    fillWindow();
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 255, 255, 255)) << readPixel(320, 240);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One file case: `compiles` is the value `initShaders` must return, and `text` is what gets
// written.
struct ShaderFileCase {
    const char *name;
    const char *file;     // as the script names it
    const char *written;  // where the test writes it, relative to the working directory; NULL: nowhere
    const char *text;
    int compiles;
    const char *message;  // expected in the log, with <path> for the resolved path
};

// gtest prints the case by its name instead of dumping the struct's bytes.
void PrintTo(const ShaderFileCase &c, std::ostream *out) { *out << c.name; }

class ShaderFileTest : public ShaderTest, public ::testing::WithParamInterface<ShaderFileCase> {};

TEST_P(ShaderFileTest, KindAndTextDecideTheCompile) {
    const ShaderFileCase &c = GetParam();
    // A NULL `written` leaves no file, which covers the missing-file case.
    if (c.written != NULL) {
        demo.write(c.written, c.text);
    }
    scriptValue(std::string("addShaderProgram('p'); addShaderToProgramByName('p', 's', '") + c.file + "');");
    ASSERT_EQ(getShaderCount(), 1u);
    // The path comes from the shader record, so `<path>` is replaced by the name exactly as the
    // module resolved it.
    std::string path = getShaderProgram("p")->shaders[0]->filename;
    int result = -1;
    std::string log = logOf([&] { result = initShaders(); });
    EXPECT_EQ(result, c.compiles) << log;
    std::string message = c.message;
    size_t placeholder = message.find("<path>");
    if (placeholder != std::string::npos) {
        // 6 is the length of "<path>".
        message.replace(placeholder, 6, path);
    }
    EXPECT_NE(log.find(message), std::string::npos) << message << "\nin\n" << log;
}

// Capitalised .FS, .VS and .GS files compile with their types. A .glsl file is refused by type and
// then fails with an empty log, and so do a missing file and an empty one.
INSTANTIATE_TEST_SUITE_P(
    Files, ShaderFileTest,
    ::testing::Values(
        ShaderFileCase{"CapitalFragmentExtension", "LOUD.FS", "LOUD.FS",
                       "void main() { gl_FragColor = vec4(1.0); }\n", 1, "Shader 's' ("},
        ShaderFileCase{"CapitalVertexExtension", "LOUD.VS", "LOUD.VS", FLAT_VERTEX, 1, ") compiled! type:'1'"},
        ShaderFileCase{"CapitalGeometryExtension", "LOUD.GS", "LOUD.GS", QUAD_GEOMETRY, 1, ") compiled! type:'3'"},
        ShaderFileCase{"OtherExtension", "shade.glsl", "data/shade.glsl", FLAT_VERTEX, 0,
                       "ERROR! Shader type not recognized for file '<path>'. Please use file extension '.vs' or "
                       "'.fs'.\n"},
        ShaderFileCase{"OtherExtensionFailsWithAnEmptyLog", "shade.glsl", "data/shade.glsl", FLAT_VERTEX, 0,
                       "ERROR! Failed to compile shader 's/<path>', log: \n"},
        ShaderFileCase{"MissingFile", "missing.fs", NULL, "", 0,
                       "ERROR! Failed to compile shader 's/<path>', log: \n"},
        ShaderFileCase{"EmptyFile", "empty.fs", "data/empty.fs", "", 0,
                       "ERROR! Failed to compile shader 's/<path>', log: \n"}),
    [](const ::testing::TestParamInfo<ShaderFileCase> &info) { return info.param.name; });

TEST_F(ShaderTest, ShaderTypeComesFromTheExtensionWhateverItsCase) {
    const struct {
        const char *file;
        int type;
        unsigned int kind;
    } cases[] = {
        {"a.VS", 1, GL_VERTEX_SHADER},
        {"b.Fs", 2, GL_FRAGMENT_SHADER},
        {"c.gS", 3, GL_GEOMETRY_SHADER},
        {"d.glsl", -1, 0},
        {"e.gsx", -1, 0},
    };
    for (const auto &c : cases) {
        // Starts at 1, which matches no expected value, so every case shows that `getShaderType`
        // wrote `kind`: 0 for a refused file.
        unsigned int kind = 1;
        std::string log = logOf([&] { EXPECT_EQ(getShaderType(c.file, &kind), c.type) << c.file; });
        EXPECT_EQ(kind, c.kind) << c.file;
        std::string refused = std::string("ERROR! Shader type not recognized for file '") + c.file + "'.";
        // The refusal message appears exactly for the cases whose type is -1; "e.gsx" shows the
        // extension must match the whole suffix.
        EXPECT_EQ(log.find(refused) != std::string::npos, c.type == -1) << c.file << "\n" << log;
    }
}

// Vertex, geometry and fragment stages in one program: the geometry shader makes a square of
// each point, far larger than the point itself would be.
TEST_F(ShaderTest, GeometryShaderTurnsEachPointIntoASquare) {
    writeData("square.gs", QUAD_GEOMETRY);
    scriptValue("addShaderProgram('squares');"
                "addShaderToProgramByName('squares', 'squaresVertex', 'flat.vs');"
                "addShaderToProgramByName('squares', 'squaresGeometry', 'square.gs');"
                "addShaderToProgramByName('squares', 'squaresFragment', 'uniform.fs');");
    int result = 0;
    std::string log = logOf([&] { result = initShaders(); });
    ASSERT_EQ(result, 1) << log;
    ShaderProgram *squares = getShaderProgram("squares");
    ASSERT_EQ(squares->shaderCount, 3u);
    // The geometry file, declared second, keeps its place as shaders[1] with type 3.
    EXPECT_EQ(squares->shaders[1]->type, 3);
    EXPECT_NE(log.find("Shader 'squaresGeometry' (" + std::to_string(squares->shaders[1]->id) +
                       ") compiled! type:'3'"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Linking 'squares' (" + std::to_string(squares->id) + ") (attached shaders:3)"),
              std::string::npos)
        << log;
    // Drawing would test nothing if the three-stage program failed to link.
    ASSERT_NE(squares->id, 0u) << log;

    // The clip view is set before the script draws, so the two points land at pixels (160, 240)
    // and (480, 240).
    clearToClipView();
    // Half a side of 0.25 in clip space is 80 by 60 pixels in the 640x480 window.
    scriptValue("activateShaderProgram('squares');"
                "setUniformFloat(getUniformLocation('size'), 0.25);"
                "setUniformFloat(getUniformLocation('red'), 0.2);"
                "setUniformFloat(getUniformLocation('green'), 0.8);"
                "setUniformFloat(getUniformLocation('blue'), 0.4);"
                "glBegin(GL_POINTS); glVertex2f(-0.5, 0); glVertex2f(0.5, 0); glEnd();"
                "disableShaderProgram();");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // With squares spanning 80..240 and 400..560 across and 180..300 up, (230, 290) is inside.
    // (250, 240) is outside by x, (160, 310) by y, (320, 240) lies between the squares and (570,
    // 240) lies past the second.
    const struct {
        int x, y;
        bool inside;
    } places[] = {
        {160, 240, true},  {230, 290, true},  {90, 190, true},   {480, 240, true},  {410, 190, true},
        {250, 240, false}, {160, 310, false}, {320, 240, false}, {570, 240, false},
    };
    for (const auto &place : places) {
        Pixel pixel = readPixel(place.x, place.y);
        // Points inside must have the uniform colour; points outside must be 0, 0, 0, the cleared
        // background.
        int lit = place.inside ? 1 : 0;
        EXPECT_TRUE(pixelNear(pixel, 51 * lit, 204 * lit, 102 * lit)) << place.x << "," << place.y << ": " << pixel;
    }
}

TEST_F(ShaderTest, FailedLinkIsReportedAndTheProgramIsNotUsed) {
    // Without `main` the shader compiles but the program cannot link.
    writeData("nomain.fs", "uniform float red;\nfloat shade() { return red; }\n");
    scriptValue("addShaderProgram('nomain'); addShaderToProgramByName('nomain', 'partial', 'nomain.fs');");
    int result = 0;
    std::string log = logOf([&] { result = initShaders(); });
    // A failed link still lets `initShaders` return 1; only compile failures make it 0.
    EXPECT_EQ(result, 1) << log;
    EXPECT_NE(log.find("Linking 'nomain' ("), std::string::npos) << log;
    size_t failed = log.find("ERROR! Failed to link shader program 'nomain', log: ");
    ASSERT_NE(failed, std::string::npos) << log;
    // After a failed link the program's id stays 0, so activating it binds nothing and the draw is
    // white.
    EXPECT_EQ(getShaderProgram("nomain")->id, 0u);
    glColor4f(1, 1, 1, 1);
    scriptValue("activateShaderProgram('nomain'); setUniformFloat(getUniformLocation('red'), 0.5);");
    EXPECT_EQ(currentGlProgram(), 0);
    fillWindow();
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 255, 255, 255)) << readPixel(320, 240);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, ProgramWithoutShadersAndUnknownProgramAreReported) {
    declareTint();
    // The unknown program 'nosuch' gets no shader, yet the shader itself is registered: tint's two
    // plus 'stray' make 3.
    scriptValue("addShaderProgram('empty'); addShaderToProgramByName('nosuch', 'stray', 'flat.fs');");
    ASSERT_EQ(getShaderCount(), 3u) << "the shader is registered all the same";
    // The file is written after the declaration but before `initShaders`, when it is actually
    // read.
    writeData("flat.fs", "void main() { gl_FragColor = vec4(1.0); }\n");
    ShaderProgram *empty = getShaderProgram("empty");
    std::string log = logOf([&] { initShaders(); });
    std::string noShaders = "ERROR! No shaders belong to the program 'empty'!\n";
    // The link refusal prints the program's pointer and its shader count of 0.
    std::string noLink = "ERROR! Shader program '" + pointerText(empty) +
        "' must contain shaders '0' before linking!\n";
    size_t first = log.find(noShaders);
    ASSERT_NE(first, std::string::npos) << log;
    // The link message must come after the no-shaders message.
    EXPECT_NE(log.find(noLink, first), std::string::npos) << log;
    EXPECT_EQ(empty->id, 0u);
}

TEST_F(ShaderTest, NullProgramOrShaderIsReportedWhenAttaching) {
    // `addShader` registers a shader that belongs to no program yet.
    Shader *shader = addShader("lonely", "flat.vs");
    // 'nosuch' resolves to a null program, so the attach is refused with "(nil)" in the message.
    std::string log = logOf([&] { addShaderToProgramByName("nosuch", "lonely", "flat.vs"); });
    EXPECT_NE(log.find("ERROR! Shader program '(nil)' or shader '" + pointerText(shader) +
                       "' must not be NULL when attaching shader!\n"),
              std::string::npos)
        << log;
    ShaderProgram *program = addShaderProgram("p");
    log = logOf([&] { shaderProgramLink(NULL); });
    EXPECT_NE(log.find("ERROR! Shader program '(nil)' must not be NULL when linking!\n"), std::string::npos) << log;
    log = logOf([&] { shaderProgramAttachShader(program, NULL); });
    EXPECT_NE(log.find("ERROR! Shader program '" + pointerText(program) +
                       "' or shader '(nil)' must not be NULL when attaching shader!\n"),
              std::string::npos)
        << log;
    // Attaching a null shader leaves the program's count at 0.
    EXPECT_EQ(program->shaderCount, 0u);
}

TEST_F(ShaderTest, SharedFileIsOneShaderCompiledOnceAndAttachedToEachProgram) {
    std::string log = logOf([&] {
        scriptValue("addShaderProgram('one'); addShaderProgram('two');"
                    "addShaderToProgramByName('one', 'flatVertex', 'flat.vs');"
                    "addShaderToProgramByName('one', 'tintFragment', 'uniform.fs');"
                    "addShaderToProgramByName('two', 'otherName', 'flat.vs');"
                    "addShaderToProgramByName('two', 'tintFragment', 'uniform.fs');"
                    // Declarations repeat when the demo script is evaluated again.
                    "addShaderToProgramByName('one', 'flatVertex', 'flat.vs');");
        initShaders();
    });
    // Two shaders: `flat.vs` and `uniform.fs`, whatever name they were declared under.
    EXPECT_EQ(getShaderCount(), 2u);
    ShaderProgram *one = getShaderProgram("one");
    ShaderProgram *two = getShaderProgram("two");
    EXPECT_EQ(one->shaders[0], two->shaders[0]);
    // A shared file keeps the name it was first declared with, so the second program's shader is
    // still 'flatVertex'.
    EXPECT_STREQ(two->shaders[0]->name, "flatVertex");
    // The repeated declaration does not add a third shader to 'one'.
    EXPECT_EQ(one->shaderCount, 2u);
    // The shared file is compiled once but attached once to each program.
    EXPECT_EQ(countOccurrences(log, "Shader 'flatVertex' ("), 1) << log;
    EXPECT_EQ(countOccurrences(log, "Attaching shader 'flatVertex'"), 2) << log;
    EXPECT_NE(log.find("Linking 'one' (" + std::to_string(one->id) + ") (attached shaders:2)"), std::string::npos)
        << log;
    EXPECT_NE(one->id, 0u);
    EXPECT_NE(two->id, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderTest, RecordsKeepTheirPlaceWhileTheTablesGrow) {
    ShaderProgram *first = addShaderProgram("first");
    Shader *shader = addShader("firstShader", "flat.vs");
    addShaderToProgram(first, shader);
    activateShaderProgram("first");
    // 300 more programs and shaders make the tables grow; the pointers taken before the loop must
    // still be valid and unchanged afterwards.
    for (int i = 0; i < 300; i++) {
        std::string name = "program" + std::to_string(i);
        addShaderToProgram(addShaderProgram(name.c_str()), addShader(name.c_str(), ("file" + name + ".fs").c_str()));
    }
    EXPECT_EQ(getShaderProgramCount(), 301u);
    EXPECT_EQ(getShaderCount(), 301u);
    EXPECT_EQ(getShaderProgram("first"), first);
    EXPECT_EQ(getCurrentShaderProgram(), first);
    ASSERT_EQ(first->shaderCount, 1u);
    EXPECT_EQ(first->shaders[0], shader);
    EXPECT_STREQ(shader->name, "firstShader");
    // Adding a file that is already known returns the existing record, whatever name is passed.
    EXPECT_EQ(addShader("again", "flat.vs"), shader);
}

TEST_F(ShaderTest, NothingDeclaredMeansNothingDoneOrSaid) {
    std::string log = logOf([&] {
        EXPECT_EQ(initShaders(), 1);
        EXPECT_EQ(deinitShaders(), 1);
    });
    EXPECT_EQ(log, "");
    // With nothing declared, not a single loading step is counted.
    EXPECT_EQ(getPlayerResourceTotal(), 0);
}

TEST_F(ShaderTest, DeinitReleasesEverythingAndStopsUsingTheProgram) {
    declareTint();
    // A program with no shaders is released too.
    scriptValue("addShaderProgram('quiet');");
    ASSERT_EQ(initShaders(), 1);
    activateShaderProgram("tint");
    ASSERT_NE(currentGlProgram(), 0);
    GLuint programId = getShaderProgram("tint")->id;
    std::string log = logOf([&] { EXPECT_EQ(deinitShaders(), 1); });
    EXPECT_NE(log.find("Deinitializing shaders\n"), std::string::npos) << log;
    EXPECT_EQ(currentGlProgram(), 0);
    // The GL program object itself was deleted, not just unbound.
    EXPECT_EQ(glIsProgram(programId), GL_FALSE);
    EXPECT_EQ(getShaderProgramCount(), 0u);
    EXPECT_EQ(getShaderCount(), 0u);
    EXPECT_EQ(getCurrentShaderProgram(), nullptr);
    EXPECT_EQ(getShaderProgram("tint"), nullptr);
}

TEST_F(ShaderTest, UnknownProgramNameDisablesShaders) {
    declareTint();
    ASSERT_EQ(initShaders(), 1);
    // An unknown name clears the current program rather than keeping 'tint'.
    scriptValue("activateShaderProgram('tint'); activateShaderProgram('nosuch');");
    EXPECT_EQ(getCurrentShaderProgram(), nullptr);
    EXPECT_EQ(currentGlProgram(), 0);
}

// The watch of a program in use: each change of one of its files recompiles that file once and
// relinks the program, which stays the one in use.
TEST_F(ShaderTest, ToolModeWatchRecompilesOncePerChange) {
    declareTint();
    ASSERT_EQ(initShaders(), 1);
    std::string fragment = dataPath("uniform.fs");
    std::string vertex = dataPath("flat.vs");
    std::string modified = "Shader '" + fragment + "' has been modified, recompiling it and its programs\n";
    // One step of the watch scenario: its tool mode, its change to the files, and the expected
    // recompiles.
    struct Step {
        const char *what;
        int toolMode;
        std::function<void()> change;
        int recompiles;  // "has been modified" lines, each with one compile and one link
    };
    // "seen already" shows a change is handled only once. Changing both files gives two recompiles
    // and links. A deleted file recompiles nothing, and its return counts as a change. Outside
    // tool mode changes are ignored.
    const std::vector<Step> steps = {
        {"unchanged", 1, [] {}, 0},
        {"rewritten", 1, [&] { writeFile(fragment, std::string(UNIFORM_FRAGMENT) + "\n"); }, 1},
        {"seen already", 1, [] {}, 0},
        {"both files", 1,
         [&] {
             writeFile(fragment, UNIFORM_FRAGMENT);
             writeFile(vertex, std::string(FLAT_VERTEX) + "\n");
         },
         2},
        {"deleted", 1, [&] { unlink(fragment.c_str()); }, 0},
        {"back again", 1, [&] { writeFile(fragment, UNIFORM_FRAGMENT); }, 1},
        {"outside tool mode", 0, [&] { writeFile(fragment, std::string(UNIFORM_FRAGMENT) + "\n\n"); }, 0},
    };
    for (const Step &step : steps) {
        // The tool mode is set before the change so the watch sees it in the mode under test.
        setToolMode(step.toolMode);
        step.change();
        // A frame of the main loop reads the file notifications before the scenes run.
        fileWatchPoll();
        // Recompiling happens when the program is activated, so only that call's output is
        // counted.
        std::string log = logOf([] { activateShaderProgram("tint"); });
        EXPECT_EQ(countOccurrences(log, "has been modified, recompiling it and its programs"), step.recompiles)
            << step.what << "\n"
            << log;
        EXPECT_EQ(countOccurrences(log, "Linking 'tint'"), step.recompiles) << step.what << "\n" << log;
        if (step.recompiles == 1) {
            EXPECT_NE(log.find(modified), std::string::npos) << step.what << "\n" << log;
        }
        // After every step, including a deletion, the program is still linked and still the one in
        // use.
        ASSERT_NE(getShaderProgram("tint")->id, 0u) << step.what;
        EXPECT_EQ(currentGlProgram(), static_cast<GLint>(getShaderProgram("tint")->id)) << step.what;
    }
}

// A post-processing pass: the FBO's colour texture, on unit 0, read by a shader that inverts it.
TEST_F(ShaderTest, ShaderReadsTheFboColourTexture) {
    // The window and screen-area settings make the default framebuffer's viewport the whole
    // 640x480 window at the origin.
    setWindowDimensions(640, 480);
    setWindowScreenAreaAspectRatio(4, 3);
    setScreenAreaPosition(0, 0);
    graphicsResetState();
    writeData("invert.vs", "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n");
    writeData("invert.fs",
              "uniform sampler2D scene;\n"
              "void main() { gl_FragColor = vec4(1.0 - texture2D(scene, gl_TexCoord[0].st).rgb, 1.0); }\n");
    scriptValue("addShaderProgram('invert');"
                "addShaderToProgramByName('invert', 'invertVertex', 'invert.vs');"
                "addShaderToProgramByName('invert', 'invertFragment', 'invert.fs');");
    ASSERT_EQ(initShaders(), 1);
    // The uniform 'scene' is 0, which is texture unit 0 where the FBO's colour texture is bound.
    // The green quad (0, 1, 0) inverts to 255, 0, 255 at x 160, and the black part inverts to
    // white at x 480.
    scriptValue(
        "var post = fboInit('post');"
        "glClearColor(0, 0, 0, 1);"
        "fboBind(post.ptr); fboUpdateViewport(post.ptr);"
        "perspective2dBegin(2, 1); glColor4f(0, 1, 0, 1);"
        "glBegin(GL_QUADS); glVertex2f(0, 0); glVertex2f(1, 0); glVertex2f(1, 1); glVertex2f(0, 1); glEnd();"
        "glColor4f(1, 1, 1, 1); perspective2dEnd();"
        "fboBind(); fboUpdateViewport();"
        "activateShaderProgram('invert');"
        "setUniformInt(getUniformLocation('scene'), 0);"
        "fboBindTextures(post.ptr); fboDrawFullScreen(post.ptr); fboBindTextures();"
        "disableShaderProgram();");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(pixelNear(readPixel(160, 240), 255, 0, 255)) << readPixel(160, 240);
    EXPECT_TRUE(pixelNear(readPixel(480, 240), 255, 255, 255)) << readPixel(480, 240);
    memoryDeinit();
}

// Kept at file scope so the plain function passed to `setPlayerBeforeSwap` can append to it.
static std::vector<double> barProgress;

// Records the bar's progress each time the player is about to swap buffers.
static void recordBarProgress() { barProgress.push_back(getPlayerLoadingProgress()); }

// With only "GLOBALS" the bar's whole track is the shaders': one step per compile and per link.
TEST_F(ShaderTest, EachCompileAndLinkMovesTheLoadingBar) {
    // The engine script declares 'tint' when the demo script is processed, so `playerInit`
    // compiles and links it.
    demo.engine("function processDemoScript() { addShaderProgram('tint');"
                " addShaderToProgramByName('tint', 'tintVertex', 'flat.vs');"
                " addShaderToProgramByName('tint', 'tintFragment', 'uniform.fs'); }\n"
                "function processPlayer() {}\n");
    barProgress.clear();
    setPlayerBeforeSwap(recordBarProgress);
    // The player's OpenGL set-up would stay for the tests that follow.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    playerInit();
    glPopAttrib();
    setPlayerBeforeSwap(NULL);
    ASSERT_NE(getShaderProgram("tint"), nullptr);
    EXPECT_NE(getShaderProgram("tint")->id, 0u);
    // Three steps, two compiles and one link, move the bar by 1/3 each, from 0 through 1/3 and 2/3
    // to 1. The final 1 comes from one more swap after the work is done.
    const std::vector<double> expected = {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0, 1.0};
    ASSERT_EQ(barProgress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_DOUBLE_EQ(barProgress[i], expected[i]) << i;
    }
    playerReset();
    EXPECT_EQ(getShaderCount(), 0u) << "GLOBALS deinitialises the shaders";
}
