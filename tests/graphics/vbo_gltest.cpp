/*
 * Checks the Vbo helpers against a live OpenGL context: loading separate or interleaved arrays
 * into buffer objects, enabling their pointers, drawing them and deleting them. Each test starts
 * from a record that vboCreate makes in SetUp. TearDown deletes the record only when it still has
 * an id, then drains every pending OpenGL error so one test's errors cannot fail the next.
 * bufferSize reads a buffer's byte size through the array target, so tests can compare sizes with
 * vertex counts times component bytes.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/vbo.h"

class VboTest : public GlWindowTest {
  protected:
    Vbo vbo;
    void SetUp() override {
        GlWindowTest::SetUp();
        // When the window fixture's set-up ended early there is no usable context, so no record is
        // made.
        if (setUpEnded()) {
            return;
        }
        vboCreate(&vbo);
    }
    void TearDown() override {
        if (vbo.id > 0) {
            vboDeinit(&vbo);
        }
        setVerbose(0);
        // glGetError returns one error flag per call, so it is called until the queue is empty.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    // Binds the buffer only to query its size and unbinds again, leaving no array buffer bound; -1
    // comes back if the query writes nothing.
    static GLint bufferSize(unsigned int buffer) {
        GLint size = -1;
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
        glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_SIZE_ARB, &size);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return size;
    }
};

TEST_F(VboTest, LoadsEachGivenArrayAndKeepsTheFirstCount) {
    EXPECT_GT(vbo.id, 0u);
    EXPECT_EQ(vbo.count, 0);
    // 36 positions of 3 floats make 36 × 3 × 4 = 432 bytes, 36 texels of 2 floats make 288, and 12
    // normals of 3 floats make 144.
    std::vector<float> positions(36 * 3, 0.5f), texels(36 * 2, 0.25f), normals(12 * 3, 1.0f);
    vboLoad(&vbo, 36, positions.data(), texels.data(), NULL);
    EXPECT_EQ(bufferSize(vbo.vertexBuffer), 432);
    EXPECT_EQ(bufferSize(vbo.texCoordBuffer), 288);
    // A NULL array makes no buffer, so that name stays 0.
    EXPECT_EQ(vbo.normalBuffer, 0u);
    EXPECT_EQ(vbo.count, 36);
    // A second load with another count adds only the normal buffer; the record's count stays at
    // the first load's 36.
    vboLoad(&vbo, 12, NULL, NULL, normals.data());
    EXPECT_EQ(bufferSize(vbo.normalBuffer), 144);
    EXPECT_EQ(vbo.count, 36);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VboTest, RefusesAnEmptyRangeNoArraysAndUnknownKinds) {
    std::vector<float> positions(9, 0.0f);
    std::string log = logOf([&] { vboLoad(&vbo, 0, positions.data(), NULL, NULL); });
    char expected[128];
    // The expected text is built from the same id and address, so the %p form matches the logged
    // one on any platform.
    snprintf(expected, sizeof(expected), "WARNING: Element range must be given! vbo:%u, vbo_ptr:%p", vbo.id,
             static_cast<void *>(&vbo));
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // A refused load makes no buffer and leaves the count at 0.
    EXPECT_EQ(vbo.vertexBuffer, 0u);
    EXPECT_EQ(vbo.count, 0);

    log = logOf([&] { vboLoad(&vbo, 3, NULL, NULL, NULL); });
    EXPECT_NE(log.find("WARNING: At least one array buffer must be given!"), std::string::npos) << log;

    unsigned int buffer = 0;
    log = logOf([&] { vboLoadArray(&vbo, &buffer, GL_COLOR_ARRAY, 3, positions.data()); });
    EXPECT_NE(log.find("ERROR: Not supported array type:'" + std::to_string(GL_COLOR_ARRAY) + "'!"),
              std::string::npos)
        << log;
    // The refused kind leaves the caller's buffer name untouched.
    EXPECT_EQ(buffer, 0u);
}

TEST_F(VboTest, PointerOfAKindWithoutBufferChangesNothing) {
    std::vector<float> positions(9, 0.0f);
    vboLoad(&vbo, 3, positions.data(), NULL, NULL);
    // Loading leaves no buffer bound, so later client-side arrays still read client memory.
    GLint loaded = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &loaded);
    EXPECT_EQ(loaded, 0);
    // Texels were never loaded, so enabling their pointer neither enables the client state nor
    // binds a buffer.
    vboEnablePointer(&vbo, GL_TEXTURE_COORD_ARRAY);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    // A loaded kind enables its client state and binds its own buffer; disabling undoes both.
    vboEnablePointer(&vbo, GL_VERTEX_ARRAY);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(vbo.vertexBuffer));
    vboDisablePointer(&vbo, GL_VERTEX_ARRAY);
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(VboTest, DrawsItsTrianglesAndLeavesNoArrayEnabled) {
    // One triangle over the lower-left half of the window, in the identity view.
    const float positions[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
    vboLoad(&vbo, 3, positions, NULL, NULL);
    glColor3f(0, 1, 0);
    vboDraw(&vbo);
    // Pixel (40,40) lies inside the triangle, and (600,440) in the upper right lies outside it.
    EXPECT_TRUE(pixelNear(readPixel(40, 40), 0, 255, 0)) << readPixel(40, 40);
    EXPECT_TRUE(pixelNear(readPixel(600, 440), 0, 0, 0)) << readPixel(600, 440);
    // The draw disables the vertex array it enabled.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A count of 0 draws nothing.
    glClear(GL_COLOR_BUFFER_BIT);
    vboSetFaceCount(&vbo, 0);
    vboDraw(&vbo);
    EXPECT_TRUE(pixelNear(readPixel(40, 40), 0, 0, 0));
}

TEST_F(VboTest, DeinitDeletesTheBuffersAndClearsTheRecord) {
    const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    vboLoad(&vbo, 3, positions, NULL, NULL);
    // The names are saved first because deinit resets the record's fields.
    unsigned int id = vbo.id, vertices = vbo.vertexBuffer;
    EXPECT_TRUE(glIsBufferARB(vertices));
    vboDeinit(&vbo);
    EXPECT_FALSE(glIsBufferARB(vertices));
    EXPECT_FALSE(glIsBufferARB(id));
    EXPECT_EQ(vbo.id, 0u);
    EXPECT_EQ(vbo.count, 0);
}

TEST_F(VboTest, InterleavedVerticesDrawThroughTheirIndices) {
    // A square over the right half of the window from four vertices: position, normal, texel.
    const float vertices[] = {0, -1, 0, 0, 0, 1, 0, 0, 1, -1, 0, 0, 0, 1, 1, 0,
                              1, 1,  0, 0, 0, 1, 1, 1, 0, 1,  0, 0, 0, 1, 0, 1};
    const unsigned int indices[] = {0, 1, 2, 0, 2, 3};
    vboLoadInterleaved(&vbo, 4, vertices, 6, indices);
    EXPECT_EQ(vbo.count, 6);
    // Normals and texels point into the one interleaved buffer rather than into buffers of their
    // own.
    EXPECT_EQ(vbo.normalBuffer, vbo.vertexBuffer);
    EXPECT_EQ(vbo.texCoordBuffer, vbo.vertexBuffer);
    // 4 vertices times the floats per vertex times 4 bytes per float.
    EXPECT_EQ(bufferSize(vbo.vertexBuffer), 4 * VBO_INTERLEAVED_FLOATS * 4);
    // Four vertices fit 16-bit indices, so the 6 indices take 6 × 2 = 12 bytes.
    EXPECT_EQ(vbo.indexType, static_cast<unsigned int>(GL_UNSIGNED_SHORT));
    EXPECT_EQ(bufferSize(vbo.indexBuffer), 6 * 2);

    glColor3f(0, 1, 0);
    vboDraw(&vbo);
    EXPECT_TRUE(pixelNear(readPixel(600, 40), 0, 255, 0)) << readPixel(600, 40);
    EXPECT_TRUE(pixelNear(readPixel(600, 440), 0, 255, 0)) << readPixel(600, 440);
    // (40,240) is in the left half, which the square does not cover.
    EXPECT_TRUE(pixelNear(readPixel(40, 240), 0, 0, 0)) << readPixel(40, 240);
    // Nothing stays bound for a script's client-side arrays and indices.
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    unsigned int shared = vbo.vertexBuffer, indexBuffer = vbo.indexBuffer;
    // Three fields hold the one shared name; deleting it and the index buffer must still raise no
    // OpenGL error.
    vboDeinit(&vbo);
    EXPECT_FALSE(glIsBufferARB(shared));
    EXPECT_FALSE(glIsBufferARB(indexBuffer));
    EXPECT_EQ(vbo.indexBuffer, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(VboTest, MoreVerticesThanShortsHoldTakeWholeIndices) {
    // 65537 vertices need index 65536, one past the largest 16-bit value 65535, so indices are
    // stored as 32-bit: 3 × 4 = 12 bytes. The vertices are all zero, as only the index format is
    // checked.
    std::vector<float> vertices(65537 * VBO_INTERLEAVED_FLOATS, 0.0f);
    const unsigned int indices[] = {0, 65535, 65536};
    vboLoadInterleaved(&vbo, 65537, vertices.data(), 3, indices);
    EXPECT_EQ(vbo.indexType, static_cast<unsigned int>(GL_UNSIGNED_INT));
    EXPECT_EQ(bufferSize(vbo.indexBuffer), 3 * 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
