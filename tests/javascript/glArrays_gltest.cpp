/*
 * Runs OpenGL calls that take typed arrays from scripts in a real window and checks both the
 * pixels drawn and the log. SetUp defines join and fill and sets an orthographic projection in
 * window pixels, so vertex coordinates equal pixel positions. TearDown disables every client
 * array, unbinds both buffer targets and resets the matrices through the script, then restores the
 * colour and drains the OpenGL error queue. Draw cases must log nothing and colour only the
 * triangle around (200,150). Refusal cases must log their line, draw nothing and raise no OpenGL
 * error. The last tests tie buffers and script textures to the memory registry, whose memoryDeinit
 * frees what scripts left.
 */
#include <GL/gl.h>
#include <duktape.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/glBindingsTest.h"
#include "support/logCapture.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"

namespace {

// The OpenGL calls that take typed arrays, drawn in a real window: what they draw, and what they
// refuse (logged, nothing drawn, no OpenGL error).
class GlArraysTest : public GlBindingsTest {
  protected:
    void SetUp() override {
        GlBindingsTest::SetUp();
        // The scripts below run only when the base set-up went through.
        if (setUpEnded()) {
            return;
        }
        setVerbose(0);
        // Pixels in window coordinates. Duktape's typed arrays have no join or fill of their own.
        eval("function join(a) { return Array.prototype.join.call(a); }"
             "function fill(a, value) { for (var i = 0; i < a.length; i++) { a[i] = value; } return a; }"
             "glMatrixMode(GL_PROJECTION); glLoadIdentity(); glOrtho(0, 640, 0, 480, -1, 1);"
             "glMatrixMode(GL_MODELVIEW); glLoadIdentity(); glColor3f(1, 1, 1);");
    }

    void TearDown() override {
        // No context means the set-up ended before scripts could run, so there is nothing in them
        // to undo.
        if (ctx == NULL) {
            return;
        }
        // Every client array is disabled and both buffer targets unbound, so the next test starts
        // with none.
        eval("[GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_INDEX_ARRAY,"
             " GL_EDGE_FLAG_ARRAY].forEach(glDisableClientState);"
             "glBindBuffer(GL_ARRAY_BUFFER, 0); glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);"
             "glMatrixMode(GL_PROJECTION); glLoadIdentity(); glMatrixMode(GL_MODELVIEW); glLoadIdentity();");
        GlBindingsTest::TearDown();
        // Put back after the base teardown, as the scripts change the current colour.
        glColor4f(1, 1, 1, 1);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // Clears to black, runs the script and gives what it logged.
    std::string drawLogged(const std::string &script) {
        // Cleared to black first, so a refused draw leaves (200,150) black.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return logOf([&] { eval(script); });
    }
};

// The triangle (100,100) (300,100) (200,300) holds (200,150); (50,50) and (400,400) lie outside.
const char *const TRIANGLE = "var triangle = new Float32Array([100, 100, 300, 100, 200, 300]);";

// One script that must draw the triangle in the colour r, g, b.
struct DrawCase {
    const char *name;
    const char *script;
    int r, g, b;
};

TEST_F(GlArraysTest, TypedArraysDrawWhatTheyHold) {
    // In the stride case, padded holds 3 floats per vertex, so a 12-byte stride skips each 9, and
    // first 1 skips the (0,0) vertex. In the buffer case, indices 1, 2, 3 are written 2 bytes into
    // the element buffer and read from offset 2. Offset 8 skips the (7,7) pair. GL_C4UB_V3F takes
    // 16 bytes per vertex, 4 colour bytes then 3 floats, so the floats go to float index i × 4 +
    // 1.
    const DrawCase cases[] = {
        {"glDrawArrays from a Float32Array",
         "glColor3f(1, 0, 0); glVertexPointer(2, GL_FLOAT, 0, triangle); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawArrays(GL_TRIANGLES, 0, 3);",
         255, 0, 0},
        {"a stride and a first vertex",
         "var padded = new Float32Array([0, 0, 9, 100, 100, 9, 300, 100, 9, 200, 300, 9]);"
         "glColor3f(0, 1, 0); glVertexPointer(2, GL_FLOAT, 12, padded); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawArrays(GL_TRIANGLES, 1, 3);",
         0, 255, 0},
        {"glDrawElements with Uint16Array indices",
         "var corners = new Float32Array([0, 0, 200, 300, 100, 100, 300, 100]);"
         "glColor3f(0, 0, 1); glVertexPointer(2, GL_FLOAT, 0, corners); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, new Uint16Array([2, 3, 1]));",
         0, 0, 255},
        {"glDrawElements with Uint8Array and Uint32Array indices",
         "glColor3f(1, 1, 0); glVertexPointer(2, GL_FLOAT, 0, triangle); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, new Uint8Array([0, 1, 2]));"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, new Uint32Array([2, 1, 0]));",
         255, 255, 0},
        {"colours from a Uint8Array",
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glEnableClientState(GL_VERTEX_ARRAY);"
         "glColorPointer(3, GL_UNSIGNED_BYTE, 0, new Uint8Array([0, 255, 255, 0, 255, 255, 0, 255, 255]));"
         "glEnableClientState(GL_COLOR_ARRAY); glDrawArrays(GL_TRIANGLES, 0, 3);",
         0, 255, 255},
        {"buffer objects for vertices and indices",
         "var names = new Uint32Array(2); glGenBuffers(2, names);"
         "glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 32, new Float32Array([0, 0, 100, 100, 300, 100, 200, 300]), GL_STATIC_DRAW);"
         "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[1]);"
         "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 8, null, GL_STATIC_DRAW);"
         "glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 2, 6, new Uint16Array([1, 2, 3]));"
         "glColor3f(1, 0, 1); glVertexPointer(2, GL_FLOAT, 0, 0); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 2); glDrawArrays(GL_TRIANGLES, 1, 3);"
         "glDeleteBuffers(2, names);",
         255, 0, 255},
        {"a buffer with an offset",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 32, new Float32Array([7, 7, 100, 100, 300, 100, 200, 300]), GL_STATIC_DRAW);"
         "glColor3f(1, 0, 0); glVertexPointer(2, GL_FLOAT, 0, 8); glEnableClientState(GL_VERTEX_ARRAY);"
         "glDrawArrays(GL_TRIANGLES, 0, 3); glDeleteBuffers(1, names);",
         255, 0, 0},
        {"interleaved colours and vertices",
         "glInterleavedArrays(GL_C3F_V3F, 0, new Float32Array([0, 1, 0, 100, 100, 0, 0, 1, 0, 300, 100, 0,"
         " 0, 1, 0, 200, 300, 0])); glDrawArrays(GL_TRIANGLES, 0, 3);",
         0, 255, 0},
        {"interleaved bytes of colour in a buffer",
         "var bytes = new ArrayBuffer(48); var f = new Float32Array(bytes); var u = new Uint8Array(bytes);"
         "[[100, 100], [300, 100], [200, 300]].forEach(function (p, i) {"
         " u.set([255, 128, 0, 255], i * 16); f.set([p[0], p[1], 0], i * 4 + 1); });"
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 48, bytes, GL_STATIC_DRAW);"
         "glInterleavedArrays(GL_C4UB_V3F, 0, 0); glDrawArrays(GL_TRIANGLES, 0, 3); glDeleteBuffers(1, names);",
         255, 128, 0},
        {"glArrayElement between glBegin and glEnd",
         "glColor3f(0, 0, 1); glVertexPointer(2, GL_FLOAT, 0, triangle); glEnableClientState(GL_VERTEX_ARRAY);"
         "glBegin(GL_TRIANGLES); glArrayElement(0); glArrayElement(1); glArrayElement(2); glEnd();",
         0, 0, 255},
    };
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The triangle is put in front of every case's script.
        EXPECT_EQ(drawLogged(std::string(TRIANGLE) + c.script), "");
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Inside the triangle, below-left of it and above-right of it.
        Pixel inside = readPixel(200, 150), outside = readPixel(50, 50), above = readPixel(400, 400);
        EXPECT_TRUE(pixelNear(inside, c.r, c.g, c.b)) << inside;
        EXPECT_TRUE(pixelNear(outside, 0, 0, 0)) << outside;
        EXPECT_TRUE(pixelNear(above, 0, 0, 0)) << above;
        // Arrays and buffers are reset so that one case's state does not carry into the next.
        eval("glDisableClientState(GL_VERTEX_ARRAY); glDisableClientState(GL_COLOR_ARRAY);"
             "glBindBuffer(GL_ARRAY_BUFFER, 0); glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);");
    }
}

// The bound array is kept by the bindings, not by the script.
TEST_F(GlArraysTest, ABoundArrayOutlivesTheScriptsReferences) {
    // The typed array is made inside a function, and no script variable keeps it.
    eval("(function () { glVertexPointer(2, GL_FLOAT, 0, new Float32Array([100, 100, 300, 100, 200, 300])); })();"
         "glEnableClientState(GL_VERTEX_ARRAY);");
    // Two collections run, so the unreferenced array would be freed if only the script held it.
    duk_gc(ctx, 0);
    duk_gc(ctx, 0);
    // New arrays filled with 9999 can reuse freed memory, so a freed vertex array would not draw
    // the white triangle.
    EXPECT_EQ(drawLogged("for (var i = 0; i < 100; i++) { fill(new Float32Array(6), 9999); }"
                         "glDrawArrays(GL_TRIANGLES, 0, 3);"),
              "");
    EXPECT_TRUE(pixelNear(readPixel(200, 150), 255, 255, 255)) << readPixel(200, 150);
}

struct RefusalCase {
    const char *name;
    const char *script;
    const char *line;
};

TEST_F(GlArraysTest, WhatDoesNotFitIsRefusedAndNothingIsDrawn) {
    const char *const VERTICES = "glEnableClientState(GL_VERTEX_ARRAY);";
    // Two floats make 8 bytes per vertex, so vertex 2 ends at 24 bytes and vertex 3 at 32. With a
    // 12-byte stride, vertex 2 ends at 24 + 8 = 32. Three-float colours end vertex 2 at 36. Vertex
    // 65535 ends at 65536 × 8 = 524288. Three shorts from offset 2 need 8 bytes of a 6-byte
    // buffer. A vertex offset of 8 moves vertex 2's end to 32.
    const RefusalCase cases[] = {
        {"array too short for the count",
         "glVertexPointer(2, GL_FLOAT, 0, new Float32Array(4)); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glDrawArrays refused: vertex 2 needs 24 bytes of the GL_VERTEX_ARRAY array, which holds 16"},
        {"first vertex past the array",
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glDrawArrays(GL_TRIANGLES, 1, 3);",
         "ERROR: glDrawArrays refused: vertex 3 needs 32 bytes of the GL_VERTEX_ARRAY array, which holds 24"},
        {"a stride past the array", "glVertexPointer(2, GL_FLOAT, 12, triangle); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glDrawArrays refused: vertex 2 needs 32 bytes of the GL_VERTEX_ARRAY array, which holds 24"},
        {"a colour array shorter than the vertices",
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glColorPointer(3, GL_FLOAT, 0, new Float32Array(6));"
         "glEnableClientState(GL_COLOR_ARRAY); glDrawArrays(GL_TRIANGLES, 0, 3);"
         "glDisableClientState(GL_COLOR_ARRAY);",
         "ERROR: glDrawArrays refused: vertex 2 needs 36 bytes of the GL_COLOR_ARRAY array, which holds 24"},
        {"an index out of range",
         "glVertexPointer(2, GL_FLOAT, 0, triangle);"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, new Uint16Array([0, 1, 65535]));",
         "ERROR: glDrawElements refused: vertex 65535 needs 524288 bytes of the GL_VERTEX_ARRAY array, which holds 24"},
        {"fewer indices than the count",
         "glVertexPointer(2, GL_FLOAT, 0, triangle);"
         "glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, new Uint16Array([0, 1, 2]));",
         "ERROR: glDrawElements refused: the Uint16Array holds 3 values, 6 are needed"},
        {"indices of the wrong type",
         "glVertexPointer(2, GL_FLOAT, 0, triangle);"
         "glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, new Uint32Array([0, 1, 2]));",
         "ERROR: glDrawElements refused: GL_UNSIGNED_SHORT values need a Uint16Array, the argument is a "
         "Uint32Array"},
        {"an index buffer too short",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 6, new Uint16Array([0, 1, 2]), GL_STATIC_DRAW);"
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 2);"
         "glDeleteBuffers(1, names);",
         "ERROR: glDrawElements refused: 6 bytes of indices from offset 2 do not fit the buffer's 6"},
        {"an index in a buffer out of range",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ELEMENT_ARRAY_BUFFER, 3, new Uint8Array([0, 1, 3]), GL_STATIC_DRAW);"
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, 0);"
         "glDeleteBuffers(1, names);",
         "ERROR: glDrawElements refused: vertex 3 needs 32 bytes of the GL_VERTEX_ARRAY array, which holds 24"},
        {"a Uint8Array for GL_FLOAT",
         "glVertexPointer(2, GL_FLOAT, 0, new Uint8Array(24)); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glVertexPointer refused: GL_FLOAT values need a Float32Array, the argument is a Uint8Array"},
        {"a plain number with no buffer bound",
         "glVertexPointer(2, GL_FLOAT, 0, 4096); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glVertexPointer refused: a number is no array, and no buffer is bound to GL_ARRAY_BUFFER"},
        {"a plain array",
         "glVertexPointer(2, GL_FLOAT, 0, [100, 100, 300, 100, 200, 300]); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glVertexPointer refused: argument 4 is no typed array but an object"},
        {"plain number indices with no buffer bound",
         "glVertexPointer(2, GL_FLOAT, 0, triangle); glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0);",
         "ERROR: glDrawElements refused: a number is no array, and no buffer is bound to GL_ELEMENT_ARRAY_BUFFER"},
        {"a vertex buffer too short",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 24, triangle, GL_STATIC_DRAW); glVertexPointer(2, GL_FLOAT, 0, 8);"
         "glDrawArrays(GL_TRIANGLES, 0, 3); glDeleteBuffers(1, names);",
         "ERROR: glDrawArrays refused: vertex 2 needs 32 bytes of the GL_VERTEX_ARRAY buffer, which holds 24"},
        {"a deleted buffer",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 24, triangle, GL_STATIC_DRAW); glVertexPointer(2, GL_FLOAT, 0, 0);"
         "glDeleteBuffers(1, names); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glDrawArrays refused: GL_VERTEX_ARRAY is enabled but has no array: give one with glVertexPointer"},
        {"more data than the buffer holds",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 8, null, GL_STATIC_DRAW);"
         "glBufferSubData(GL_ARRAY_BUFFER, 4, 8, triangle); glDeleteBuffers(1, names);",
         "ERROR: glBufferSubData refused: 8 bytes at offset 4 do not fit the buffer's 8"},
        {"a size past the data",
         "var names = new Uint32Array(1); glGenBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 28, triangle, GL_STATIC_DRAW); glDeleteBuffers(1, names);",
         "ERROR: glBufferData refused: the Float32Array holds 24 bytes, 28 are needed"},
        {"data with no buffer bound", "glBufferData(GL_ARRAY_BUFFER, 24, triangle, GL_STATIC_DRAW);",
         "ERROR: glBufferData refused: no buffer is bound to GL_ARRAY_BUFFER"},
        {"too few names", "glGenBuffers(2, new Uint32Array(1));",
         "ERROR: glGenBuffers refused: the Uint32Array holds 1 values, 2 are needed"},
        {"a pointer between glBegin and glEnd",
         "glBegin(GL_TRIANGLES); glVertexPointer(2, GL_FLOAT, 0, triangle); glEnd();",
         "ERROR: glVertexPointer refused: called between glBegin and glEnd"},
        {"pixels past the array", "glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(3));",
         "ERROR: glReadPixels refused: the Uint8Array holds 3 values, 4 are needed"},
        {"a picture past the array",
         "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, new Uint8Array(15));",
         "ERROR: glTexImage2D refused: the Uint8Array holds 15 values, 16 are needed"},
        {"floats for unsigned bytes",
         "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, new Float32Array(4));",
         "ERROR: glTexSubImage2D refused: GL_UNSIGNED_BYTE values need a Uint8Array, the argument is a Float32Array"},
        {"a light position of three values", "glLightfv(GL_LIGHT0, GL_POSITION, new Float32Array(3));",
         "ERROR: glLightfv refused: the Float32Array holds 3 values, 4 are needed"},
        {"a parameter with no known count", "glFogfv(0x1234, new Float32Array(16));",
         "ERROR: glFogfv refused: the parameter 0x1234 is not one it takes"},
        {"a matrix of fifteen values", "glLoadMatrixf(new Float32Array(15));",
         "ERROR: glLoadMatrixf refused: the Float32Array holds 15 values, 16 are needed"},
        {"a size OpenGL refuses", "glVertexPointer(5, GL_FLOAT, 0, triangle); glDrawArrays(GL_TRIANGLES, 0, 3);",
         "ERROR: glVertexPointer refused: the size 5 is not 2 to 4"},
    };
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts with the triangle defined and the vertex array enabled.
        const std::string log = drawLogged(std::string(TRIANGLE) + VERTICES + c.script);
        EXPECT_TRUE(hasLogLine(log, c.line)) << log;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        Pixel inside = readPixel(200, 150);
        // A refused call must leave the cleared black in place.
        EXPECT_TRUE(pixelNear(inside, 0, 0, 0)) << inside;
        // Reset so that the next case starts with nothing enabled or bound.
        eval("glDisableClientState(GL_VERTEX_ARRAY); glBindBuffer(GL_ARRAY_BUFFER, 0);"
             "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);");
    }
}

TEST_F(GlArraysTest, DeletedAndUnknownBufferNamesAreRefused) {
    // The generated name comes back as text and goes into the expected log.
    const std::string name = eval("var names = new Uint32Array(1); glGenBuffers(1, names); names[0]");
    std::string log = logOf([&] {
        eval("glDeleteBuffers(1, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
             "glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 12345678);");
    });
    // Two refused binds in order: the deleted name, then a name never made.
    EXPECT_EQ(log,
              "ERROR: glBindBuffer refused: " + name +
                  " is no buffer made by glGenBuffers, or it was deleted\n"
                  "ERROR: glBindBuffer refused: 12345678 is no buffer made by glGenBuffers, or it was deleted\n");
}

TEST_F(GlArraysTest, PixelsAndParameterVectors) {
    // The pack alignment is saved because a case changes it, and restored after the loop.
    GLint packAlignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // Green 128/255 is expected to read back as the byte 128.
    glClearColor(1.0f, 128 / 255.0f, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The matrix m scales by 2 and translates by (1,1,1), so m times m scales by 4 and translates
    // by 2 × 1 + 1 = 3. The viewport is the whole 640 by 480 window here.
    const struct {
        const char *script, *result;
    } cases[] = {
        {"var p = new Uint8Array(4); glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p); join(p)",
         "255,128,0,255"},
        // Rows padded to the pack alignment of 4: 2 rows of 3 RGB bytes take 4 + 3.
        {"glPixelStorei(GL_PACK_ALIGNMENT, 4); var p = fill(new Uint8Array(7), 7);"
         "glReadPixels(10, 10, 1, 2, GL_RGB, GL_UNSIGNED_BYTE, p); join(p)",
         "255,128,0,7,255,128,0"},
        {"var f = new Float32Array(1); glReadPixels(10, 10, 1, 1, GL_RED, GL_FLOAT, f); f[0]", "1"},
        {"var v = new Int32Array(4); glGetIntegerv(GL_VIEWPORT, v); join(v)", "0,0,640,480"},
        // What does not fit is not written.
        {"var v = new Int32Array(2); glGetIntegerv(GL_VIEWPORT, v); join(v)", "0,0"},
        {"glLoadIdentity(); glTranslatef(3, 4, 5); var m = new Float32Array(16); glGetFloatv(GL_MODELVIEW_MATRIX, m);"
         "[m[12], m[13], m[14]].join()",
         "3,4,5"},
        {"var m = new Float32Array([2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 1, 1, 1]); glLoadMatrixf(m);"
         "glMultMatrixf(m); var r = new Float32Array(16); glGetFloatv(GL_MODELVIEW_MATRIX, r);"
         "[r[0], r[12]].join()",
         "4,3"},
        {"glFogfv(GL_FOG_COLOR, new Float32Array([0.25, 0.5, 0.75, 1])); var c = new Float32Array(4);"
         "glGetFloatv(GL_FOG_COLOR, c); join(c)",
         "0.25,0.5,0.75,1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        // Each script must give its result and log nothing.
        EXPECT_EQ(logOf([&] { EXPECT_EQ(eval(c.script), c.result); }), "");
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
}

TEST_F(GlArraysTest, LightsAndMaterialsReachOpenGl) {
    logOf([&] {
        // The calls pass four, three and one values, each the count its parameter takes.
        eval("glLightfv(GL_LIGHT1, GL_DIFFUSE, new Float32Array([0.5, 0.25, 1, 1]));"
             "glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, new Float32Array([0, 1, 0]));"
             "glMaterialfv(GL_FRONT, GL_SHININESS, new Float32Array([64]));");
    });
    // Read back from C to show the values reached OpenGL.
    GLfloat diffuse[4] = {0}, direction[3] = {0}, shininess = 0;
    glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glGetLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(diffuse[1], 0.25f);
    EXPECT_EQ(direction[1], 1.0f);
    EXPECT_EQ(shininess, 64.0f);
    // The light and material are put back to OpenGL's initial values so that later tests are not
    // lit by them.
    const GLfloat defaults[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT1, GL_DIFFUSE, defaults);
    glMaterialf(GL_FRONT, GL_SHININESS, 0);
}

TEST_F(GlArraysTest, TexturesFromTypedArrays) {
    // The texture is made and bound from C; the script only fills it.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_EQ(logOf([&] {
                  // null reserves the 2 by 2 image. Rows of 2 RGB texels are 6 bytes, so unpack
                  // alignment 1 keeps them unpadded, and the script sets it back to 4.
                  eval("glPixelStorei(GL_UNPACK_ALIGNMENT, 1);"
                       "glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, null);"
                       "glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGB, GL_UNSIGNED_BYTE,"
                       " new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]));"
                       "glPixelStorei(GL_UNPACK_ALIGNMENT, 4);");
              }),
              "");
    unsigned char pixels[16] = {0};
    // Alignment 1 reads the 12 bytes back without row padding.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[11], 12);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

// Buffers live in the resource registry: a deep refresh frees them, and what used them is refused.
TEST_F(GlArraysTest, TheRegistryFreesBuffers) {
    memoryInit();
    // Three names are made and registered; the first holds the triangle, and the pointer reads it
    // from offset 0.
    eval("var names = new Uint32Array(3); glGenBuffers(3, names); glBindBuffer(GL_ARRAY_BUFFER, names[0]);"
         "glBufferData(GL_ARRAY_BUFFER, 24, triangle = new Float32Array([100, 100, 300, 100, 200, 300]),"
         " GL_STATIC_DRAW);"
         "glVertexPointer(2, GL_FLOAT, 0, 0); glEnableClientState(GL_VERTEX_ARRAY);");
    EXPECT_EQ(memoryGetCount(MEMORY_BUFFER), 3u);
    // subarray(2) passes only the third name.
    eval("glDeleteBuffers(1, names.subarray(2))");
    EXPECT_EQ(memoryGetCount(MEMORY_BUFFER), 2u);
    const GLuint first = static_cast<GLuint>(std::stoul(eval("names[0]")));
    EXPECT_TRUE(glIsBuffer(first));
    // memoryDeinit frees the two remaining buffers; its log is not checked.
    logOf([] { memoryDeinit(); });
    EXPECT_EQ(memoryGetCount(MEMORY_BUFFER), 0u);
    EXPECT_FALSE(glIsBuffer(first));
    // The pointer's buffer is gone, so both drawing and rebinding the old name are refused.
    const std::string log = drawLogged("glDrawArrays(GL_TRIANGLES, 0, 3); glBindBuffer(GL_ARRAY_BUFFER, names[0]);");
    EXPECT_EQ(log,
              "ERROR: glDrawArrays refused: GL_VERTEX_ARRAY is enabled but has no array: give one with "
              "glVertexPointer\n"
              "ERROR: glBindBuffer refused: " +
                  std::to_string(first) + " is no buffer made by glGenBuffers, or it was deleted\n");
    EXPECT_TRUE(pixelNear(readPixel(200, 150), 0, 0, 0)) << readPixel(200, 150);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A script's own textures: made, filled (1D too), deleted; the registry deletes what the script
// left at a deep refresh, and a texture the engine made is not the script's to delete.
TEST_F(GlArraysTest, ScriptTexturesAreTheScriptsAndTheRegistryFreesThem) {
    memoryInit();
    EXPECT_EQ(logOf([&] {
                  // The 1D texture holds 2 RGB texels, 6 bytes, uploaded at unpack alignment 1.
                  // The 2D one is only bound and unbound, which makes it a texture without an
                  // image.
                  eval("var textures = new Uint32Array(2); glGenTextures(2, textures);"
                       "glBindTexture(GL_TEXTURE_1D, textures[0]); glPixelStorei(GL_UNPACK_ALIGNMENT, 1);"
                       "glTexImage1D(GL_TEXTURE_1D, 0, GL_RGB, 2, 0, GL_RGB, GL_UNSIGNED_BYTE,"
                       " new Uint8Array([1, 2, 3, 4, 5, 6]));"
                       "glPixelStorei(GL_UNPACK_ALIGNMENT, 4);"
                       "glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);"
                       "glBindTexture(GL_TEXTURE_2D, textures[1]); glBindTexture(GL_TEXTURE_2D, 0);");
              }),
              "");
    const GLuint first = static_cast<GLuint>(std::stoul(eval("textures[0]")));
    const GLuint second = static_cast<GLuint>(std::stoul(eval("textures[1]")));
    // Both names count as the script's textures.
    EXPECT_EQ(memoryGetCount(MEMORY_SCRIPT_TEXTURE), 2u);
    unsigned char pixels[6] = {0};
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &wrap);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_1D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_1D, 0);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[5], 6);

    // A script delete removes the texture from OpenGL and from the registry.
    eval("glDeleteTextures(1, textures)");
    EXPECT_FALSE(glIsTexture(first));
    EXPECT_EQ(memoryGetCount(MEMORY_SCRIPT_TEXTURE), 1u);

    GLuint engine = 0;
    // Made from C, this texture is not in the registry, so the script's delete is refused and the
    // texture stays.
    glGenTextures(1, &engine);
    glBindTexture(GL_TEXTURE_2D, engine);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(logOf([&] { eval("glDeleteTextures(1, new Uint32Array([" + std::to_string(engine) + "]))"); }),
              "ERROR: glDeleteTextures refused: " + std::to_string(engine) +
                  " is no texture made by glGenTextures, or it was deleted\n");
    EXPECT_TRUE(glIsTexture(engine));
    glDeleteTextures(1, &engine);

    EXPECT_TRUE(glIsTexture(second));
    // memoryDeinit deletes the second texture, which the script left.
    logOf([] { memoryDeinit(); });
    EXPECT_EQ(memoryGetCount(MEMORY_SCRIPT_TEXTURE), 0u);
    EXPECT_FALSE(glIsTexture(second));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlArraysTest, DriverTextsAndPointSprites) {
    EXPECT_EQ(eval("glGetString(GL_VERSION)"), reinterpret_cast<const char *>(glGetString(GL_VERSION)));
    EXPECT_EQ(eval("glGetString(GL_RENDERER)"), reinterpret_cast<const char *>(glGetString(GL_RENDERER)));
    // An unknown name gives undefined and leaves GL_INVALID_ENUM, which the next check reads and
    // so clears.
    EXPECT_EQ(eval("glGetString(12345) === undefined"), "true");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    eval("glEnable(GL_POINT_SPRITE); glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_TRUE);"
         "glEnable(GL_PROGRAM_POINT_SIZE);");
    GLint replace = 0;
    glGetTexEnviv(GL_POINT_SPRITE, GL_COORD_REPLACE, &replace);
    EXPECT_TRUE(glIsEnabled(GL_POINT_SPRITE));
    // GL_PROGRAM_POINT_SIZE and GL_VERTEX_PROGRAM_POINT_SIZE share one value, so enabling one
    // shows as the other.
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_PROGRAM_POINT_SIZE));
    EXPECT_EQ(replace, GL_TRUE);
    // Both are turned off again so that later tests do not draw point sprites.
    eval("glTexEnvi(GL_POINT_SPRITE, GL_COORD_REPLACE, GL_FALSE); glDisable(GL_POINT_SPRITE);"
         "glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
