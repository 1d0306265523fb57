/*
 * Tests the script bindings for OpenGL that are registered into a Duktape context. It checks the
 * function and constant tables against the prototypes and values in gl.h. It also checks how each
 * parameter type converts script arguments and what type each result has in the script. A
 * client-array guard must refuse reads of an enabled array that has no pointer, log the refusal,
 * and never query OpenGL while drawing. Most state tests run the native call, read the state back,
 * reset it, run the script call and compare the two readings. The tests share one window, so each
 * restores any state it leaves changed.
 */
#include <GL/gl.h>
#include <duktape.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/glBindingsTest.h"
#include "support/glQueryCounter.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "system/debug/debugOpenGl.h"
#include "system/javascript/javascript.h"
#include "system/javascript/openGl.h"
#include "system/javascript/openGlTables.inc"

namespace {

// The script functions in registration order; the expected argument count of each comes from
// its C prototype in gl.h (glext.h for the buffer objects).
// clang-format off
#define EXPECTED_GL_FUNCTIONS(F) \
    F(glAccum) F(glAlphaFunc) F(glArrayElement) F(glBegin) F(glBindBuffer) F(glBindTexture) F(glBlendFunc) \
    F(glBufferData) F(glBufferSubData) F(glCallList) F(glClear) F(glClearAccum) F(glClearColor) \
    F(glClearDepth) F(glClearIndex) F(glClearStencil) F(glColor3b) F(glColor3d) F(glColor3f) F(glColor3i) \
    F(glColor3s) F(glColor3ub) F(glColor3ui) F(glColor3us) F(glColor4b) F(glColor4d) F(glColor4f) F(glColor4i) \
    F(glColor4s) F(glColor4ub) F(glColor4ui) F(glColor4us) F(glColorMask) F(glColorMaterial) F(glColorPointer) \
    F(glCopyPixels) F(glCopyTexImage1D) F(glCopyTexImage2D) F(glCopyTexSubImage1D) F(glCopyTexSubImage2D) \
    F(glCullFace) F(glDeleteBuffers) F(glDeleteLists) F(glDeleteTextures) F(glDepthFunc) F(glDepthMask) F(glDepthRange) \
    F(glDisable) F(glDisableClientState) F(glDrawArrays) F(glDrawBuffer) F(glDrawElements) F(glEdgeFlag) \
    F(glEnable) F(glEnableClientState) F(glEnd) F(glEndList) F(glEvalCoord1d) F(glEvalCoord1f) \
    F(glEvalCoord2d) F(glEvalCoord2f) F(glEvalMesh1) F(glEvalMesh2) F(glEvalPoint1) F(glEvalPoint2) \
    F(glFinish) F(glFlush) F(glFogf) F(glFogfv) F(glFogi) F(glFrontFace) F(glFrustum) F(glGenBuffers) \
    F(glGenLists) F(glGenTextures) F(glGetError) F(glGetFloatv) F(glGetIntegerv) F(glGetString) F(glHint) F(glIndexMask) F(glIndexd) \
    F(glIndexf) F(glIndexi) F(glIndexs) F(glIndexub) F(glInitNames) F(glInterleavedArrays) F(glIsEnabled) \
    F(glIsList) F(glIsTexture) F(glLightModelf) F(glLightModeli) F(glLightf) F(glLightfv) F(glLighti) \
    F(glLineStipple) F(glLineWidth) F(glListBase) F(glLoadIdentity) F(glLoadMatrixf) F(glLoadName) \
    F(glLogicOp) F(glMapGrid1d) F(glMapGrid1f) F(glMapGrid2d) F(glMapGrid2f) F(glMaterialf) F(glMaterialfv) \
    F(glMateriali) F(glMatrixMode) F(glMultMatrixf) F(glNewList) F(glNormal3b) F(glNormal3d) F(glNormal3f) \
    F(glNormal3i) F(glNormal3s) F(glNormalPointer) F(glOrtho) F(glPassThrough) F(glPixelStoref) \
    F(glPixelStorei) F(glPixelTransferf) F(glPixelTransferi) F(glPixelZoom) F(glPointSize) F(glPolygonMode) \
    F(glPolygonOffset) F(glPopAttrib) F(glPopClientAttrib) F(glPopMatrix) F(glPopName) F(glPushAttrib) \
    F(glPushClientAttrib) F(glPushMatrix) F(glPushName) F(glRasterPos2d) F(glRasterPos2f) F(glRasterPos2i) \
    F(glRasterPos2s) F(glRasterPos3d) F(glRasterPos3f) F(glRasterPos3i) F(glRasterPos3s) F(glRasterPos4d) \
    F(glRasterPos4f) F(glRasterPos4i) F(glRasterPos4s) F(glReadBuffer) F(glReadPixels) F(glRectd) F(glRectf) \
    F(glRecti) F(glRects) F(glRenderMode) F(glRotated) F(glRotatef) F(glScaled) F(glScalef) F(glScissor) \
    F(glShadeModel) F(glStencilFunc) F(glStencilMask) F(glStencilOp) F(glTexCoord1d) F(glTexCoord1f) \
    F(glTexCoord1i) F(glTexCoord1s) F(glTexCoord2d) F(glTexCoord2f) F(glTexCoord2i) F(glTexCoord2s) \
    F(glTexCoord3d) F(glTexCoord3f) F(glTexCoord3i) F(glTexCoord3s) F(glTexCoord4d) F(glTexCoord4f) \
    F(glTexCoord4i) F(glTexCoord4s) F(glTexCoordPointer) F(glTexEnvf) F(glTexEnvi) F(glTexGend) F(glTexGenf) \
    F(glTexGeni) F(glTexImage1D) F(glTexImage2D) F(glTexParameterf) F(glTexParameteri) F(glTexSubImage2D) F(glTranslated) \
    F(glTranslatef) F(glVertex2d) F(glVertex2f) F(glVertex2i) F(glVertex2s) F(glVertex3d) F(glVertex3f) \
    F(glVertex3i) F(glVertex3s) F(glVertex4d) F(glVertex4f) F(glVertex4i) F(glVertex4s) F(glVertexPointer) \
    F(glViewport)
// clang-format on

template <typename Result, typename... Params>
constexpr int parameterCount(Result (*)(Params...)) {
    // The count is deduced from the function pointer's type at compile time, so each arity comes
    // from the real prototype. For example, glCopyTexImage2D has eight parameters, so it gives 8.
    return static_cast<int>(sizeof...(Params));
}

// One expected script function: its name as a string, and the arity that its script `length` must
// equal.
struct FunctionCase {
    const char *name;
    int arity;
};

// Stringizes the name and takes the address of the real OpenGL function. A name that no included
// header declares therefore stops the build instead of failing at run time.
#define FUNCTION_CASE(name) {#name, parameterCount(name)},
// The entries keep the macro's order, which the order test compares with the global object's keys.
const FunctionCase functionCases[] = {EXPECTED_GL_FUNCTIONS(FUNCTION_CASE)};
#undef FUNCTION_CASE

// Where the engine's value differs from the system header's.
struct ValueOverride {
    const char *name;
    uint32_t value;
};
// Where a name appears here, its value wins over the header's. GL_ALL_ATTRIB_BITS is expected as
// 0x000FFFFF whatever gl.h defines.
const ValueOverride valueOverrides[] = {
    {"GL_ALL_ATTRIB_BITS", 0x000FFFFFu},
};

struct ConstantCase {
    const char *name;
    uint32_t headerValue;  // as the compiler sees gl.h
};

// The value that the table gives is ignored and the header macro's own value is taken. A table
// entry that disagrees with gl.h is therefore caught unless it is listed in valueOverrides.
#define CONSTANT_CASE(name, value) {#name, static_cast<uint32_t>(name)},
const ConstantCase constantCases[] = {VELMORA_GL_CONSTANTS(CONSTANT_CASE)};
#undef CONSTANT_CASE

// Searches the overrides by name, comparing contents rather than pointers, and falls back to the
// header value when no override matches.
uint32_t expectedConstant(const ConstantCase &constant) {
    for (const ValueOverride &override : valueOverrides) {
        if (std::string(override.name) == constant.name) {
            return override.value;
        }
    }
    return constant.headerValue;
}

// Adds a numeric evaluation to the base fixture, whose eval results are compared as strings.
class OpenGlBindingsTest : public GlBindingsTest {
  protected:
    // Starts as NaN so that a throwing script also fails any numeric comparison made by the
    // caller, besides the failure recorded here.
    double evalNumber(const std::string &script) {
        double value = NAN;
        if (duk_peval_string(ctx, script.c_str()) != 0) {
            ADD_FAILURE() << script << " -> " << duk_safe_to_string(ctx, -1);
        } else {
            EXPECT_TRUE(duk_is_number(ctx, -1)) << script << " -> " << duk_safe_to_string(ctx, -1);
            value = duk_get_number(ctx, -1);
        }
        // Pops the result or the error in both branches, so repeated calls leave the value stack
        // balanced.
        duk_pop(ctx);
        return value;
    }
};

// Reserves 16 floats because the largest query, a 4x4 matrix, writes 16, then trims to count. The
// -12345 fill shows up in describe's output if a query wrote fewer values than expected.
std::vector<float> getFloats(GLenum name, int count) {
    std::vector<float> values(16, -12345.0f);
    glGetFloatv(name, values.data());
    values.resize(count);
    return values;
}

// Equal, or both NaN.
bool sameFloats(const std::vector<float> &a, const std::vector<float> &b) {
    // Vectors of different lengths never match.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        // NaN compares unequal to itself, so it needs its own clause. The glTranslatef(1, 2) case
        // leaves a NaN in the matrix on both sides.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) {
            return false;
        }
    }
    return true;
}

// Builds text only for failure messages; std::to_string prints six decimals, so values differing
// further down look equal here.
std::string describe(const std::vector<float> &values) {
    std::string text;
    for (float value : values) {
        text += std::to_string(value) + " ";
    }
    return text;
}

TEST_F(OpenGlBindingsTest, FunctionTableHasEveryNameWithItsArityInOrder) {
    // An ASSERT, so the loop below never runs on a table of the wrong size. The engine's own count
    // must also be 208.
    ASSERT_EQ(sizeof(functionCases) / sizeof(functionCases[0]), 208u);
    EXPECT_EQ(jsGetGlFunctionCount(), 208);
    std::string expectedOrder;
    for (const FunctionCase &function : functionCases) {
        SCOPED_TRACE(function.name);
        EXPECT_EQ(eval(std::string("typeof ") + function.name), "function");
        EXPECT_EQ(evalNumber(std::string(function.name) + ".length"), function.arity);
        // Builds the comma-joined name list, e.g. "glAccum,glAlphaFunc,…", to compare with the
        // script's view.
        expectedOrder += std::string(expectedOrder.empty() ? "" : ",") + function.name;
    }
    // Object.keys lists string keys in insertion order, so an equal join proves registration
    // order. The /^gl/ filter also catches any other gl-prefixed global.
    EXPECT_EQ(eval("Object.keys(this).filter(function (k) { return /^gl/.test(k); }).join()"), expectedOrder);
    // Registered by the engine's own API, never by this table.
    EXPECT_EQ(eval("typeof glActiveTexture"), "undefined");
    EXPECT_EQ(eval("typeof glGetPointerv"), "undefined");
    // Spot-checks arities by literal numbers, independent of parameterCount, so a faulty template
    // would still be caught.
    EXPECT_EQ(eval("glBegin.length + ',' + glCopyTexImage2D.length + ',' + glMapGrid2d.length + "
                   "',' + glEnd.length + ',' + glTexImage2D.length + ',' + glBufferData.length"),
              "1,8,6,0,9,4");
}

TEST_F(OpenGlBindingsTest, ConstantTableHasTheHeaderValuesInOrder) {
    // The constant table must hold 542 entries, both as this file compiles it and as the engine
    // counts it.
    ASSERT_EQ(sizeof(constantCases) / sizeof(constantCases[0]), 542u);
    EXPECT_EQ(jsGetGlConstantCount(), 542);
    std::string expectedOrder;
    for (const ConstantCase &constant : constantCases) {
        SCOPED_TRACE(constant.name);
        EXPECT_EQ(eval(std::string("typeof ") + constant.name), "number");
        EXPECT_EQ(evalNumber(constant.name), static_cast<double>(expectedConstant(constant)));
        if (!expectedOrder.empty()) {
            // Each name must sort after the previous one, so the table stays sorted. On the second
            // entry the list has no comma, rfind gives npos, and npos + 1 wraps to 0, so substr
            // takes the whole first name.
            EXPECT_LT(expectedOrder.substr(expectedOrder.rfind(',') + 1), constant.name);
        }
        expectedOrder += std::string(expectedOrder.empty() ? "" : ",") + constant.name;
    }
    EXPECT_EQ(eval("Object.keys(this).filter(function (k) { return /^GL_/.test(k); }).join()"), expectedOrder);
    // Digits sort before letters, so GL_2D comes first.
    EXPECT_EQ(expectedOrder.substr(0, expectedOrder.find(',')), "GL_2D");
}

// The script may be an expression: summing names whose values are all 0 catches any one that is
// nonzero.
struct ConstantValueCase {
    const char *script;
    double value;
};

// Pairs of aliases must share a value. The client bits must arrive as 4294967295, an unsigned
// number, not as -1.
TEST_F(OpenGlBindingsTest, ConstantsOfNote) {
    const ConstantValueCase cases[] = {
        {"GL_TRIANGLES", 4},
        {"GL_ALL_ATTRIB_BITS", 0x000FFFFF},
        {"GL_ALL_CLIENT_ATTRIB_BITS", 4294967295.0},
        {"GL_CLIENT_ALL_ATTRIB_BITS", 4294967295.0},
        {"GL_LOGIC_OP", 0x0BF1},
        {"GL_INDEX_LOGIC_OP", 0x0BF1},
        {"GL_TEXTURE_COMPONENTS", 0x1003},
        {"GL_TEXTURE_INTERNAL_FORMAT", 0x1003},
        {"GL_FALSE + GL_NONE + GL_NO_ERROR + GL_POINTS + GL_ZERO", 0},
        {"GL_VERSION_1_1 + GL_VERSION_1_2 + GL_VERSION_1_3", 3},
        {"GL_2D", 0x0600},
        {"GL_ZOOM_Y", 0x0D17},
        // The buffer objects' names, from OpenGL 1.5.
        {"GL_ARRAY_BUFFER", 0x8892},
        {"GL_ELEMENT_ARRAY_BUFFER", 0x8893},
        {"GL_STATIC_DRAW + GL_DYNAMIC_DRAW + GL_STREAM_DRAW", 0x88E4 + 0x88E8 + 0x88E0},
        // A script's own textures and point sprites.
        {"GL_CLAMP_TO_EDGE", 0x812F},
        {"GL_POINT_SPRITE", 0x8861},
        {"GL_COORD_REPLACE", 0x8862},
        {"GL_PROGRAM_POINT_SIZE", 0x8642},
        {"GL_VERTEX_PROGRAM_POINT_SIZE", 0x8642},
    };
    for (const ConstantValueCase &c : cases) {
        // Compared as doubles, so 0x88E4 + 0x88E8 + 0x88E0 is checked as a single exact sum.
        EXPECT_EQ(evalNumber(c.script), c.value) << c.script;
    }
    // Other OpenGL 1.2 and later names, the extension marker and the engine's own texture units
    // are not in the table.
    for (const char *absent : {"GL_BGRA", "GL_BGR", "GL_RESCALE_NORMAL", "GL_ARB_imaging",
                               "GL_TEXTURE0", "GL_TEXTURE31", "GL_MULTISAMPLE"}) {
        // typeof on an undeclared name gives "undefined" without throwing, so no ReferenceError
        // needs catching.
        EXPECT_EQ(eval(std::string("typeof ") + absent), "undefined") << absent;
    }
}

// A script call and the native call it must amount to, compared through the OpenGL state.
struct StateCase {
    // The script and native fields are run in turn, and query and count say which state both are
    // judged by and how many floats to read.
    const char *script;
    std::function<void()> native;
    GLenum query;
    int count;
};

TEST_F(OpenGlBindingsTest, ArgumentsAreConvertedByParameterType) {
    // The masks are computed in C so the expected bytes and shorts for 3e9 are exact. For example,
    // 300 as an unsigned byte keeps its low bits: 300 & 0xFF = 44, the value the first native call
    // uses.
    const uint32_t big = 3000000000u;
    const StateCase cases[] = {
        // Unsigned bytes and shorts: clamped at 0, then the low bits.
        {"glColor3ub(300, 0, 0)", [] { glColor3ub(44, 0, 0); }, GL_CURRENT_COLOR, 4},
        {"glColor4ub(-5, 256, '255', 3e9)", [&] { glColor4ub(0, 0, 255, static_cast<GLubyte>(big & 0xFF)); },
         GL_CURRENT_COLOR, 4},
        {"glColor3us(65537, -1, 3e9)", [&] { glColor3us(1, 0, static_cast<GLushort>(big & 0xFFFF)); },
         GL_CURRENT_COLOR, 4},
        // Unsigned ints: clamped, not wrapped.
        {"glColor3ui(-1, 5e9, '7')", [] { glColor3ui(0, 0xFFFFFFFFu, 7); }, GL_CURRENT_COLOR, 4},
        // Ints: ToInteger and clamped; missing ones are 0.
        {"glColor3i(-3e9, 3e9, 12.9)", [] { glColor3i(INT32_MIN, INT32_MAX, 12); }, GL_CURRENT_COLOR, 4},
        {"glTexCoord2i(1)", [] { glTexCoord2i(1, 0); }, GL_CURRENT_TEXTURE_COORDS, 4},
        {"glTexCoord4i('3', null, true, -2.5)", [] { glTexCoord4i(3, 0, 1, -2); }, GL_CURRENT_TEXTURE_COORDS, 4},
        // Signed bytes and shorts: the low bits of the int.
        {"glNormal3b(129, -129, 1.9)", [] { glNormal3b(-127, 127, 1); }, GL_CURRENT_NORMAL, 3},
        {"glNormal3s(32768, -32769, '7')", [] { glNormal3s(-32768, 32767, 7); }, GL_CURRENT_NORMAL, 3},
        {"glTexCoord4s(65535, 65536, -1, 40000)", [] { glTexCoord4s(-1, 0, -1, -25536); }, GL_CURRENT_TEXTURE_COORDS,
         4},
        // Floats from numeric strings; missing ones are NaN.
        {"glColor4f('0.5', 0.25, '1', 1)", [] { glColor4f(0.5f, 0.25f, 1.0f, 1.0f); }, GL_CURRENT_COLOR, 4},
        {"glColor4d(0.1, '0.2', null, true)", [] { glColor4d(0.1, 0.2, 0.0, 1.0); }, GL_CURRENT_COLOR, 4},
        {"glTexCoord2f(1e300, '-1e300')", [] { glTexCoord2f(INFINITY, -INFINITY); }, GL_CURRENT_TEXTURE_COORDS, 4},
        {"glTranslatef(1, 2)", [] { glTranslatef(1.0f, 2.0f, NAN); }, GL_MODELVIEW_MATRIX, 16},
        {"glScaled('2', 3, 4)", [] { glScaled(2.0, 3.0, 4.0); }, GL_MODELVIEW_MATRIX, 16},
        {"glRotatef(90, 0, 0, '1')", [] { glRotatef(90.0f, 0.0f, 0.0f, 1.0f); }, GL_MODELVIEW_MATRIX, 16},
        {"glLineWidth('3')", [] { glLineWidth(3.0f); }, GL_LINE_WIDTH, 1},
        {"glLineStipple(2.7, 65536 + 0xF0F0)", [] { glLineStipple(2, 0xF0F0); }, GL_LINE_STIPPLE_PATTERN, 1},
        {"glClearColor(0.25, '0.5', 0.75, 1)", [] { glClearColor(0.25f, 0.5f, 0.75f, 1.0f); }, GL_COLOR_CLEAR_VALUE,
         4},
        {"glDepthRange('0.25', 0.75)", [] { glDepthRange(0.25, 0.75); }, GL_DEPTH_RANGE, 2},
        {"glViewport('10', 20.8, 100, -0)", [] { glViewport(10, 20, 100, 0); }, GL_VIEWPORT, 4},
        {"glStencilFunc(GL_LEQUAL, -7, -1)", [] { glStencilFunc(GL_LEQUAL, -7, 0); }, GL_STENCIL_VALUE_MASK, 1},
    };
    for (const StateCase &c : cases) {
        SCOPED_TRACE(c.script);
        // Both sides start from an identity modelview, so the matrix cases compare like with like.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        c.native();
        const std::vector<float> expected = getFloats(c.query, c.count);
        // Resets to values that differ from most native results. A script call that did nothing
        // would leave these values and fail the comparison.
        glLoadIdentity();
        glColor4f(0.3f, 0.3f, 0.3f, 0.3f);
        glTexCoord4f(9, 9, 9, 9);
        glNormal3f(9, 9, 9);
        glLineWidth(1);
        glClearColor(0, 0, 0, 1);
        // The viewport reset also undoes the glViewport case before the next script runs.
        glViewport(0, 0, windowWidth(), windowHeight());
        eval(c.script);
        const std::vector<float> actual = getFloats(c.query, c.count);
        EXPECT_TRUE(sameFloats(actual, expected))
            << "script gave " << describe(actual) << ", native " << describe(expected);
        // Neither call may leave an OpenGL error, so the comparison is not between two equally
        // failed calls.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glLoadIdentity();
    // The NaN really reaches z.
    eval("glTranslatef(1, 2)");
    // The matrix is column-major, so element 14 is the translation's z.
    EXPECT_TRUE(std::isnan(getFloats(GL_MODELVIEW_MATRIX, 16)[14]));
    // Back to the defaults for the tests that share the window.
    glLoadIdentity();
    glViewport(0, 0, windowWidth(), windowHeight());
    glColor4f(1, 1, 1, 1);
    glTexCoord4f(0, 0, 0, 1);
    glNormal3f(0, 0, 1);
    // Restores a stipple of factor 1 and pattern 0xFFFF after the glLineStipple case.
    glLineStipple(1, 0xFFFF);
    glDepthRange(0, 1);
    glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
}

TEST_F(OpenGlBindingsTest, ArgumentsAreConvertedFirstToLast) {
    // Each argument is an object whose valueOf logs its position, so the join shows the conversion
    // order.
    EXPECT_EQ(eval("var order = [];"
                   "function arg(n) { return { valueOf: function () { order.push(n); return 0.5; } }; }"
                   "glColor4f(arg(1), arg(2), arg(3), arg(4)); order.join()"),
              "1,2,3,4");
    // Each valueOf returns 0.5, so all four color components must be 0.5.
    EXPECT_TRUE(sameFloats(getFloats(GL_CURRENT_COLOR, 4), {0.5f, 0.5f, 0.5f, 0.5f}));
    // Extra arguments are dropped without being converted.
    EXPECT_EQ(eval("order = []; glColor3ub(arg(1), arg(2), arg(3), arg(4), arg(5)); order.join()"), "1,2,3");
}

struct BooleanCase {
    const char *argument;
    GLboolean expected;
};

TEST_F(OpenGlBindingsTest, BooleanParametersFollowToBoolean) {
    // The cases pick values where ToBoolean differs from a numeric view. '0' and 'false' are true,
    // NaN is false, and 256 is true rather than truncated to a zero byte.
    const BooleanCase cases[] = {
        {"0", GL_FALSE},   {"''", GL_FALSE},        {"'0'", GL_TRUE},  {"1", GL_TRUE},
        {"NaN", GL_FALSE}, {"null", GL_FALSE},      {"-0.5", GL_TRUE}, {"'false'", GL_TRUE},
        {"({})", GL_TRUE}, {"undefined", GL_FALSE}, {"256", GL_TRUE},
    };
    for (const BooleanCase &c : cases) {
        SCOPED_TRACE(c.argument);
        // Sets the opposite value first, so each case must actually change the state.
        glDepthMask(c.expected ? GL_FALSE : GL_TRUE);
        eval(std::string("glDepthMask(") + c.argument + ")");
        // 2 is neither GL_TRUE nor GL_FALSE, so an unwritten value shows.
        GLboolean mask = 2;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_EQ(mask, c.expected);
    }
    // A missing argument is undefined, which converts to false.
    eval("glDepthMask()");
    GLboolean mask = 2;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    glDepthMask(GL_TRUE);

    // 'x' is a non-empty string, so true; '' is false.
    eval("glColorMask(1, 0, 'x', '')");
    GLboolean colorMask[4] = {2, 2, 2, 2};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_EQ(colorMask[0], GL_TRUE);
    EXPECT_EQ(colorMask[1], GL_FALSE);
    EXPECT_EQ(colorMask[2], GL_TRUE);
    EXPECT_EQ(colorMask[3], GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

TEST_F(OpenGlBindingsTest, NegativeClearMaskClearsNothing) {
    glClearColor(1, 0, 0, 1);
    // -1 is clamped to 0 for the bitfield: a valid call that clears nothing.
    EXPECT_EQ(eval("glClear(-1); glGetError()"), "0");
    // The pixel stays black although the clear color is red, so nothing was cleared.
    Pixel pixel = readPixel(320, 240);
    EXPECT_TRUE(pixelNear(pixel, 0, 0, 0)) << pixel;
    // The same value as an unsigned number is rejected by OpenGL, so nothing was wrapped.
    EXPECT_EQ(evalNumber("glClear(4294967295); glGetError()"), GL_INVALID_VALUE);
    EXPECT_EQ(eval("glClear(GL_COLOR_BUFFER_BIT); glGetError()"), "0");
    pixel = readPixel(320, 240);
    // Clearing with the real bit then shows the red clear color set at the start was in effect.
    EXPECT_TRUE(pixelNear(pixel, 255, 0, 0)) << pixel;
    glClearColor(0, 0, 0, 1);
}

TEST_F(OpenGlBindingsTest, ResultsHaveTheirScriptTypes) {
    EXPECT_EQ(eval("var e = glGetError(); typeof e + ':' + e"), "number:0");
    // 0x1234 is no valid capability; 1280 is GL_INVALID_ENUM (0x0500) in decimal.
    EXPECT_EQ(eval("glEnable(0x1234); glGetError()"), "1280");
    // Reading the error cleared it.
    EXPECT_EQ(eval("glGetError()"), "0");

    EXPECT_EQ(eval("glEnable(GL_BLEND); var on = glIsEnabled(GL_BLEND);"
                   "glDisable(GL_BLEND); var off = glIsEnabled(GL_BLEND);"
                   "typeof on + ':' + on + ':' + typeof off + ':' + off"),
              "boolean:true:boolean:false");

    // Two lists are generated and only the first is compiled. first + 100 was never allocated, and
    // deleting both makes glIsList(first) false.
    EXPECT_EQ(eval("var first = glGenLists(2); glNewList(first, GL_COMPILE); glEndList();"
                   "var result = [typeof first, first > 0, glIsList(first), glIsList(first + 100)];"
                   "glDeleteLists(first, 2); result.push(glIsList(first)); result.join()"),
              "number,true,true,false,false");
    // A negative range gives 0 and records GL_INVALID_VALUE, which the next line reads.
    EXPECT_EQ(eval("glGenLists(-1)"), "0");
    EXPECT_EQ(evalNumber("glGetError()"), GL_INVALID_VALUE);

    // Binding an unused name creates the texture, so glIsTexture turns true.
    EXPECT_EQ(eval("var before = glIsTexture(4242); glBindTexture(GL_TEXTURE_2D, 4242);"
                   "var after = glIsTexture(4242); glBindTexture(GL_TEXTURE_2D, 0);"
                   "typeof before + ':' + before + ':' + after"),
              "boolean:false:true");
    GLuint texture = 4242;
    // Deletes the texture natively so later tests do not see name 4242.
    glDeleteTextures(1, &texture);

    // Functions that return void give undefined in the script.
    EXPECT_EQ(eval("typeof glEnd() + ':' + typeof glFlush()"), "undefined:undefined");
}

TEST_F(OpenGlBindingsTest, RenderModeResultAndMissingVertexCoordinate) {
    // glVertex2i(1) feeds y 0: seen in feedback mode, whose value count glRenderMode returns.
    GLfloat feedback[16] = {0};
    // The feedback buffer must be given before GL_FEEDBACK mode is entered.
    glFeedbackBuffer(16, GL_3D, feedback);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The window's x range maps onto 0..10 and its y range onto -5..5. Vertex (1, 0) lands at a
    // tenth of the width and half the height, e.g. x 64 in a window 640 wide.
    glOrtho(0, 10, -5, 5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // In GL_3D each point writes a token plus x, y and z, so leaving feedback gives 4. Entering
    // gives 0 because the previous mode was render.
    EXPECT_EQ(eval("var entering = glRenderMode(GL_FEEDBACK);"
                   "glBegin(GL_POINTS); glVertex2i(1); glEnd();"
                   "var values = glRenderMode(GL_RENDER); typeof values + ':' + entering + ':' + values"),
              "number:0:4");
    EXPECT_EQ(feedback[0], static_cast<GLfloat>(GL_POINT_TOKEN));
    EXPECT_NEAR(feedback[1], windowWidth() / 10.0f, 0.01f);
    EXPECT_NEAR(feedback[2], windowHeight() / 2.0f, 0.01f);
    // An overflowing feedback buffer gives -1: the result is signed.
    glFeedbackBuffer(1, GL_3D, feedback);
    EXPECT_EQ(eval("glRenderMode(GL_FEEDBACK); glBegin(GL_POINTS); glVertex2i(1); glEnd();"
                   "glRenderMode(GL_RENDER)"),
              "-1");
    // Resets the projection set above for the tests that share the window.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST_F(OpenGlBindingsTest, ClientAttribBitsPassAllThirtyTwoBits) {
    // Sets a known alignment before the push, so the pop's restore can be told apart from the
    // value changed afterwards.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The mask sets every one of the 32 bits, and the push must accept it without error.
    EXPECT_EQ(eval("glPushClientAttrib(GL_ALL_CLIENT_ATTRIB_BITS); glGetError()"), "0");
    GLint depth = -1;
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    // One entry on the client attribute stack shows the push happened.
    EXPECT_EQ(depth, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    eval("glPopClientAttrib()");
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);  // restored: the pixel store bit was in the mask
}

TEST_F(OpenGlBindingsTest, ScriptDrawsATriangle) {
    // The glOrtho ranges are meant to line up with the window's pixels. glColor3ub(300, …) wraps
    // red to 44, and the string '300' converts to a float coordinate.
    eval("glClearColor(0, 0, 0, 1); glClear(GL_COLOR_BUFFER_BIT);"
         "glMatrixMode(GL_PROJECTION); glLoadIdentity(); glOrtho(0, 640, 0, 480, -1, 1);"
         "glMatrixMode(GL_MODELVIEW); glLoadIdentity();"
         "glColor3ub(300, 128, 0);"
         "glBegin(GL_TRIANGLES); glVertex2i(100, 100); glVertex2f('300', 100); glVertex2d(200, 300); glEnd();"
         "glColor3f(0, 0, 1); glRecti(400, 400, 420, 420);");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const struct {
        int x, y, r, g, b;
    } expected[] = {
        {200, 150, 44, 128, 0}, {150, 110, 44, 128, 0}, {50, 50, 0, 0, 0},
        {200, 320, 0, 0, 0},    {410, 410, 0, 0, 255},  {430, 410, 0, 0, 0},
    };
    for (const auto &e : expected) {
        const Pixel pixel = readPixel(e.x, e.y);
        EXPECT_TRUE(pixelNear(pixel, e.r, e.g, e.b)) << "at " << e.x << "," << e.y << ": " << pixel;
    }
    // Resets the projection so that later tests start from identity.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// A read of an enabled client array that no pointer call gave an array would follow a null
// pointer, so the reads are refused then. The engine's own drawing leaves every array disabled
// (the model tests check it), so the bindings follow the calls that change the arrays instead of
// asking OpenGL.
class ClientArrayTest : public OpenGlBindingsTest {
  protected:
    // Runs the script with the log captured; gives the log and the OpenGL error it left.
    std::string evalLogged(const std::string &script, GLenum *error) {
        setVerbose(0);
        // Captures only what the script writes to the log.
        std::string log = logOf([&] { eval(script); });
        *error = glGetError();
        return log;
    }
    // Disables the vertex array and drains every pending error flag, so a failing test does not
    // leak state into the next. The guard skips this when no context exists to run the script.
    void TearDown() override {
        if (ctx != NULL) {
            eval("glDisableClientState(GL_VERTEX_ARRAY); while (glGetError()) {}");
        }
        OpenGlBindingsTest::TearDown();
    }
};

// The refusal of a read of the enabled array that has none.
std::string refused(const std::string &function, const std::string &array) {
    // Names the pointer call that can give each array. The index, edge flag, fog coordinate and
    // secondary color arrays have none, so they get the other message. For example,
    // refused("glDrawArrays", "GL_INDEX_ARRAY") ends with "is enabled, and scripts cannot give it
    // an array".
    const std::string setter = array == "GL_VERTEX_ARRAY" ? "glVertexPointer"
        : array == "GL_NORMAL_ARRAY"                      ? "glNormalPointer"
        : array == "GL_COLOR_ARRAY"                       ? "glColorPointer"
        : array == "GL_TEXTURE_COORD_ARRAY"
        ? "glTexCoordPointer"
        : "";
    return "ERROR: " + function + " refused: " + array +
        (setter.empty() ? " is enabled, and scripts cannot give it an array\n"
                        : " is enabled but has no array: give one with " + setter + "\n");
}

TEST_F(ClientArrayTest, TheThreeLineScriptIsRefusedAndLogged) {
    GLenum error = GL_NO_ERROR;
    std::string log =
        evalLogged("glEnableClientState(GL_VERTEX_ARRAY); glBegin(GL_POINTS); glArrayElement(5); glEnd();", &error);
    // The log holds exactly one refusal line for the read.
    EXPECT_EQ(log, refused("glArrayElement", "GL_VERTEX_ARRAY"));
    // The refusal is a log line, not an OpenGL error, and it leaves the array enabled.
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
}

// Runs every array against every read, 8 by 6, for 48 combinations.
TEST_F(ClientArrayTest, EveryArrayKindRefusesEveryRead) {
    const struct {
        const char *script, *name;
    } arrays[] = {{"GL_VERTEX_ARRAY", "GL_VERTEX_ARRAY"},
                  {"GL_NORMAL_ARRAY", "GL_NORMAL_ARRAY"},
                  {"GL_COLOR_ARRAY", "GL_COLOR_ARRAY"},
                  {"GL_INDEX_ARRAY", "GL_INDEX_ARRAY"},
                  {"GL_EDGE_FLAG_ARRAY", "GL_EDGE_FLAG_ARRAY"},
                  {"GL_TEXTURE_COORD_ARRAY", "GL_TEXTURE_COORD_ARRAY"},
                  {"0x8457", "GL_FOG_COORD_ARRAY"},
                  {"0x845E", "GL_SECONDARY_COLOR_ARRAY"}};
    const struct {
        const char *read;
        const char *name;
    } reads[] = {
        {"glBegin(GL_POINTS); glArrayElement(5); glEnd();", "glArrayElement"},
        {"glArrayElement(7);", "glArrayElement"},
        {"glDrawArrays(GL_POINTS, 0, 100);", "glDrawArrays"},
        {"glDrawArrays(GL_TRIANGLES, 3, 9000);", "glDrawArrays"},
        {"glDrawElements(GL_POINTS, 2, GL_UNSIGNED_SHORT, new Uint16Array([0, 1]));", "glDrawElements"},
        // Compiling a list reads the arrays at once.
        {"var list = glGenLists(1); glNewList(list, GL_COMPILE); glArrayElement(2); glEndList();"
         "glDeleteLists(list, 1);",
         "glArrayElement"},
    };
    for (const auto &array : arrays) {
        for (const auto &read : reads) {
            SCOPED_TRACE(std::string(array.script) + ": " + read.read);
            GLenum error = GL_NO_ERROR;
            // Each script disables its array again, so the next combination starts with all arrays
            // off.
            std::string log = evalLogged(std::string("glEnableClientState(") + array.script + ");" + read.read +
                                             "glDisableClientState(" + array.script + ");",
                                         &error);
            EXPECT_EQ(log, refused(read.name, array.name));
            EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
        }
    }
}

// Each case changes the enabled arrays other than by a plain call, and the guard must still see
// the result.
TEST_F(ClientArrayTest, ArraysEnabledOutsideTheChangingCallsAreSeenToo) {
    const struct {
        const char *script;
        const char *name;
        const char *array;
        GLenum error;
    } cases[] = {
        // Restored by the attribute stack.
        {"glEnableClientState(GL_VERTEX_ARRAY); glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);"
         "glDisableClientState(GL_VERTEX_ARRAY); glPopClientAttrib();"
         "glBegin(GL_POINTS); glArrayElement(1); glEnd(); glDisableClientState(GL_VERTEX_ARRAY);",
         "glArrayElement", "GL_VERTEX_ARRAY", GL_NO_ERROR},
        // Enabled by an argument's conversion, after the state was looked at.
        {"glDrawArrays(GL_POINTS, 0, { valueOf: function () {"
         " glEnableClientState(GL_NORMAL_ARRAY); return 50; } });"
         "glDisableClientState(GL_NORMAL_ARRAY);",
         "glDrawArrays", "GL_NORMAL_ARRAY", GL_NO_ERROR},
        // Disabled between glBegin and glEnd, where OpenGL refuses it.
        {"glEnableClientState(GL_COLOR_ARRAY); glBegin(GL_POINTS); glDisableClientState(GL_COLOR_ARRAY);"
         "glArrayElement(3); glEnd(); glDisableClientState(GL_COLOR_ARRAY);",
         "glArrayElement", "GL_COLOR_ARRAY", GL_INVALID_OPERATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        GLenum error = GL_NO_ERROR;
        std::string log = evalLogged(c.script, &error);
        // A refusal is logged in every case. The third case's GL_INVALID_OPERATION comes from the
        // disable inside glBegin, which OpenGL rejects, so the array stayed enabled.
        EXPECT_EQ(log, refused(c.name, c.array));
        EXPECT_EQ(error, c.error);
        // Every script ends by disabling its array. GL_COLOR_ARRAY is checked because the third
        // case enables it.
        EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    }
}

// Bindings registered on a context start from its state, whatever enabled the arrays.
TEST_F(ClientArrayTest, ArraysEnabledBeforeRegistrationAreSeen) {
    // The array is enabled natively, then the functions are registered again on the global object.
    // That registration must read the context's current state.
    glEnableClientState(GL_COLOR_ARRAY);
    duk_push_global_object(ctx);
    jsRegisterGlFunctions(ctx);
    // Pops the global object pushed for the registration.
    duk_pop(ctx);
    GLenum error = GL_NO_ERROR;
    std::string log =
        evalLogged("glBegin(GL_POINTS); glArrayElement(3); glEnd(); glDisableClientState(GL_COLOR_ARRAY);", &error);
    EXPECT_EQ(log, refused("glArrayElement", "GL_COLOR_ARRAY"));
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

// Drawing asks OpenGL nothing: the guard costs no query per glBegin, vertex or draw.
TEST_F(ClientArrayTest, DrawingMakesNoStateQueries) {
    // The cases draw without arrays, with one enabled but empty, and with a real vertex array. The
    // last holds 9 floats, three vertices of three components each, and indices 0 to 2.
    const char *scripts[] = {
        "glBegin(GL_QUADS); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(1, 1, 0); glVertex3f(0, 1, 0); glEnd();",
        "glBegin(GL_POINTS); glArrayElement(2); glEnd(); glDrawArrays(GL_POINTS, 0, 3);",
        "glEnableClientState(GL_VERTEX_ARRAY); glBegin(GL_POINTS); glArrayElement(2); glEnd();"
        "glDrawArrays(GL_POINTS, 0, 3); glDisableClientState(GL_VERTEX_ARRAY);",
        // With arrays given: every check runs on the kept state.
        "var v = new Float32Array(9); var i = new Uint16Array([0, 1, 2]);"
        "glVertexPointer(3, GL_FLOAT, 0, v); glEnableClientState(GL_VERTEX_ARRAY);"
        "glBegin(GL_POINTS); glArrayElement(2); glEnd(); glDrawArrays(GL_POINTS, 0, 3);"
        "glDrawElements(GL_POINTS, 3, GL_UNSIGNED_SHORT, i); glDisableClientState(GL_VERTEX_ARRAY);",
    };
    for (const char *script : scripts) {
        SCOPED_TRACE(script);
        setVerbose(0);
        glQueryCountStart();
        logOf([&] { eval(script); });
        // Between the start and the stop, the count must stay at zero.
        EXPECT_EQ(glQueryCountStop(), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(ClientArrayTest, WithoutEnabledArraysTheReadsReachOpenGl) {
    GLenum error = GL_NO_ERROR;
    // An invalid mode reaches OpenGL and comes back as its error: the call was made.
    EXPECT_EQ(evalLogged("glDrawArrays(99, 0, 3);", &error), "");
    // GL_INVALID_ENUM proves the call reached OpenGL, because the bindings logged nothing.
    EXPECT_EQ(error, static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(evalLogged("glDrawArrays(GL_POINTS, 0, -1);", &error), "");
    // A negative count is likewise passed through and rejected by OpenGL.
    EXPECT_EQ(error, static_cast<GLenum>(GL_INVALID_VALUE));
    EXPECT_EQ(evalLogged("glDrawArrays(GL_POINTS, 0, 3); glBegin(GL_POINTS); glArrayElement(5); glEnd();", &error),
              "");
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    // Refused while enabled, allowed again once disabled.
    EXPECT_NE(evalLogged("glEnableClientState(GL_VERTEX_ARRAY); glDrawArrays(99, 0, 3);", &error), "");
    EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(evalLogged("glDisableClientState(GL_VERTEX_ARRAY); glDrawArrays(99, 0, 3);", &error), "");
    // Once the array is disabled, the same invalid call reaches OpenGL again.
    EXPECT_EQ(error, static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST_F(OpenGlBindingsTest, RegistersOnTheObjectOnTopOfTheStack) {
    duk_push_object(ctx);
    // Both tables register onto the pushed object rather than the global one.
    jsRegisterGlFunctions(ctx);
    jsRegisterGlConstants(ctx);
    // Stores the object as the global gl and pops it from the stack.
    duk_put_global_string(ctx, "gl");
    // 750 is the 208 functions plus the 542 constants.
    EXPECT_EQ(eval("Object.keys(gl).length"), "750");
    EXPECT_EQ(eval("gl.GL_TRIANGLES + ':' + typeof gl.glBegin"), "4:function");
}

// The host registers the table right after the engine's own functions and texture units;
// no name of the table replaces one of those.
class OpenGlHostTest : public GlWindowTest {};

TEST_F(OpenGlHostTest, StartUpRegistersTheBindings) {
    // Starts the whole host, which registers the engine's own functions and texture units along
    // with the table.
    ASSERT_EQ(jsInit(), 0);
    duk_context *ctx = jsGetContext();
    ASSERT_NE(ctx, nullptr);
    const char *script = "var keys = Object.keys(this);"
                         "[typeof glBegin, GL_TRIANGLES, typeof glActiveTexture, GL_TEXTURE0, GL_TEXTURE31,"
                         " keys.filter(function (k) { return /^gl[A-Z]/.test(k); }).length,"
                         " keys.filter(function (k) { return /^GL_/.test(k); }).length].join()";
    ASSERT_EQ(duk_peval_string(ctx, script), 0) << duk_safe_to_string(ctx, -1);
    // 209 is one more than the table's 208 functions. 574 is 32 more than its 542 constants, the
    // span from GL_TEXTURE0 (33984) to GL_TEXTURE31 (34015).
    EXPECT_STREQ(duk_safe_to_string(ctx, -1), "function,4,function,33984,34015,209,574");
    duk_pop(ctx);
    // Shuts the host down after the result is popped, so the next test can start it again.
    jsDeinit();
}

}  // namespace
