/*
 * Keeps a triangle mesh in OpenGL ARB buffer objects. A record is created first, then filled
 * either array by array (vboLoad through vboLoadArray) or as one interleaved vertex buffer plus an
 * index buffer (vboLoadInterleaved). For drawing, each array kind is enabled from its buffer and
 * vboDrawArrays is called, or vboDraw does it all between a save and a restore of the client
 * vertex-array state, after clearing that state with vboResetClientArrays. vboDeinit deletes each
 * buffer once, even the interleaved one named by three fields, and clears the record.
 */
#include "system/graphics/object/vbo.h"

#include <GL/glext.h>
#include <cstdlib>
#include <vector>

#include "system/debug/debugOpenGl.h"

Vbo *vboCreate(Vbo *vbo) {
    if (vbo == NULL) {
        // Given NULL, the record is allocated here and belongs to the caller; vboDeinit clears it
        // but never frees it.
        vbo = static_cast<Vbo *>(malloc(sizeof(Vbo)));
        ASSERT(vbo != NULL);
    }
    vboSetDefaults(vbo);
    // This name holds no data; vboDeinit asserts it is nonzero before deleting anything.
    glGenBuffersARB(1, &vbo->id);
    return vbo;
}

// Bytes per element of an array kind; 0 for a kind this wrapper does not keep.
static int elementSize(GLenum type) {
    switch (type) {
    case GL_VERTEX_ARRAY:
    case GL_NORMAL_ARRAY:
        return 3 * sizeof(float);
    case GL_TEXTURE_COORD_ARRAY:
        return 2 * sizeof(float);
    default:
        return 0;
    }
}

void vboLoadArray(Vbo *vbo, unsigned int *bufferId, GLenum type, int count, const void *data) {
    ASSERT(vbo != NULL);
    ASSERT(bufferId != NULL);
    // With 4-byte floats, 100 positions or normals take 1200 bytes and 100 texture coordinates
    // take 800.
    int factor = elementSize(type);
    if (factor == 0) {
        LOG(LEVEL_ERROR, "Not supported array type:'%d'!", static_cast<int>(type));
        return;
    }
    // A reload keeps the existing buffer name and only replaces its contents.
    if (*bufferId == 0) {
        glGenBuffersARB(1, bufferId);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, *bufferId);
    // The count is widened before the multiply, so the byte size is computed in the pointer-sized
    // type rather than in int.
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(count) * factor, data, GL_STATIC_DRAW_ARB);
    // A buffer left bound would turn every later client-side array pointer into an offset in it.
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
}

void vboLoad(Vbo *vbo, int count, const float *vertices, const float *texCoords, const float *normals) {
    ASSERT(vbo != NULL);
    if (count <= 0) {
        LOG(LEVEL_WARNING, "Element range must be given! vbo:%u, vbo_ptr:%p", vbo->id, static_cast<void *>(vbo));
        return;
    }
    if (vertices != NULL) {
        vboLoadArray(vbo, &vbo->vertexBuffer, GL_VERTEX_ARRAY, count, vertices);
    }
    if (texCoords != NULL) {
        vboLoadArray(vbo, &vbo->texCoordBuffer, GL_TEXTURE_COORD_ARRAY, count, texCoords);
    }
    if (normals != NULL) {
        vboLoadArray(vbo, &vbo->normalBuffer, GL_NORMAL_ARRAY, count, normals);
    }
    if (vertices == NULL && texCoords == NULL && normals == NULL) {
        LOG(LEVEL_WARNING, "At least one array buffer must be given! vbo:%u, vbo_ptr:%p", vbo->id,
            static_cast<void *>(vbo));
    }
    // Only the first load sets the draw count; a later load of another count leaves it, unless
    // vboSetFaceCount changes it.
    if (vbo->count == 0) {
        vbo->count = count;
    }
}

void vboLoadInterleaved(Vbo *vbo, int vertexCount, const float *vertices, int indexCount,
                        const unsigned int *indices) {
    ASSERT(vbo != NULL);
    ASSERT(vertices != NULL && indices != NULL);
    if (vertexCount <= 0 || indexCount <= 0) {
        LOG(LEVEL_WARNING, "Element range must be given! vbo:%u, vbo_ptr:%p", vbo->id, static_cast<void *>(vbo));
        return;
    }
    if (vbo->vertexBuffer == 0) {
        glGenBuffersARB(1, &vbo->vertexBuffer);
    }
    // All three array fields name one buffer, and vboSetPointer tells the kinds apart by offset
    // within each stride.
    vbo->normalBuffer = vbo->texCoordBuffer = vbo->vertexBuffer;
    // 8 floats of 4 bytes give 32 bytes per vertex: position at byte 0, normal at 12, texture
    // coordinate at 24.
    vbo->stride = VBO_INTERLEAVED_FLOATS * sizeof(float);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo->vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(vertexCount) * vbo->stride, vertices,
                    GL_STATIC_DRAW_ARB);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

    if (vbo->indexBuffer == 0) {
        glGenBuffersARB(1, &vbo->indexBuffer);
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo->indexBuffer);
    // Half the bytes to fetch for the usual mesh, whose vertices are about as many as its points
    // (at most 65536 in a 3DS mesh).
    if (vertexCount <= 65536) {
        // Every index is below vertexCount, so with at most 65536 vertices the largest is 65535,
        // which fits a GLushort; 1000 indices then take 2000 bytes instead of 4000.
        std::vector<GLushort> shorts(indices, indices + indexCount);
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indexCount) * sizeof(GLushort),
                        shorts.data(), GL_STATIC_DRAW_ARB);
        vbo->indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indexCount) * sizeof(GLuint),
                        indices, GL_STATIC_DRAW_ARB);
        vbo->indexType = GL_UNSIGNED_INT;
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    // For an indexed mesh the draw count is the number of indices, which vboDrawElements reads
    // through indexType.
    if (vbo->count == 0) {
        vbo->count = indexCount;
    }
}

void vboSetPointer(Vbo *vbo, GLenum type, int enable) {
    ASSERT(vbo != NULL);
    unsigned int buffer = 0;
    switch (type) {
    case GL_VERTEX_ARRAY:
        buffer = vbo->vertexBuffer;
        break;
    case GL_NORMAL_ARRAY:
        buffer = vbo->normalBuffer;
        break;
    case GL_TEXTURE_COORD_ARRAY:
        buffer = vbo->texCoordBuffer;
        break;
    default:
        return;
    }
    // A kind that was never loaded is left in whatever client state it already had.
    if (buffer == 0) {
        return;
    }
    if (!enable) {
        glDisableClientState(type);
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return;
    }
    glEnableClientState(type);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    // Interleaved: position, normal, texture coordinate in each vertex.
    const char *offset = NULL;
    if (type == GL_VERTEX_ARRAY) {
        glVertexPointer(3, GL_FLOAT, vbo->stride, offset);
    } else if (type == GL_NORMAL_ARRAY) {
        // With stride 0 each kind has its own buffer and starts at byte 0; with the interleaved
        // stride of 32 the normal starts at byte 12 and the texture coordinate at byte 24.
        glNormalPointer(GL_FLOAT, vbo->stride, offset + (vbo->stride != 0 ? 3 * sizeof(float) : 0));
    } else {
        glTexCoordPointer(2, GL_FLOAT, vbo->stride, offset + (vbo->stride != 0 ? 6 * sizeof(float) : 0));
    }
}

void vboEnablePointer(Vbo *vbo, GLenum type) { vboSetPointer(vbo, type, 1); }

void vboDisablePointer(Vbo *vbo, GLenum type) { vboSetPointer(vbo, type, 0); }

void vboDrawArrays(Vbo *vbo) {
    ASSERT(vbo != NULL);
    // A record that was never loaded has a count of 0 and draws nothing.
    if (vbo->count <= 0) {
        return;
    }
    if (vbo->indexBuffer == 0) {
        glDrawArrays(GL_TRIANGLES, 0, vbo->count);
        return;
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, vbo->indexBuffer);
    // The NULL pointer is an offset of 0 into the bound index buffer.
    glDrawElements(GL_TRIANGLES, vbo->count, vbo->indexType, NULL);
    // A bound index buffer would turn a script's client-side indices into offsets in it.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// The three kinds vboDraw enables; a kind without a buffer is skipped by vboSetPointer.
static const GLenum DRAW_ORDER[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};

void vboDraw(Vbo *vbo) {
    // Everything the reset and the enables change is given back by the matching pop.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    vboResetClientArrays();
    for (GLenum type : DRAW_ORDER) {
        vboEnablePointer(vbo, type);
    }
    vboDrawArrays(vbo);
    glPopClientAttrib();
}

void vboResetClientArrays() {
    static const GLenum arrays[] = {GL_VERTEX_ARRAY,    GL_NORMAL_ARRAY,    GL_COLOR_ARRAY,
                                    GL_INDEX_ARRAY,     GL_EDGE_FLAG_ARRAY, GL_FOG_COORD_ARRAY,
                                    GL_SECONDARY_COLOR_ARRAY};
    for (GLenum array : arrays) {
        glDisableClientState(array);
    }
    GLint units = 1;
    // If the query leaves the value unchanged, only unit 0 is cleared; the loop counts down so
    // unit 0 is the one left active.
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
    for (GLint unit = units - 1; unit >= 0; unit--) {
        glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// The count is used as-is: vertices without an index buffer, indices with one, so 10 triangles
// need 30.
void vboSetFaceCount(Vbo *vbo, int count) {
    ASSERT(vbo != NULL);
    vbo->count = count;
}

void vboSetDefaults(Vbo *vbo) {
    ASSERT(vbo != NULL);
    vbo->id = 0;
    vbo->vertexBuffer = 0;
    vbo->normalBuffer = 0;
    vbo->texCoordBuffer = 0;
    vbo->count = 0;
    vbo->stride = 0;
    vbo->indexBuffer = 0;
    vbo->indexType = 0;
}

void vboDeinit(Vbo *vbo) {
    ASSERT(vbo != NULL);
    ASSERT(vbo->id > 0);
    // An interleaved buffer is named by all three array fields and deleted once.
    if (vbo->stride != 0) {
        // Zeroing the two copies leaves the shared buffer to be deleted once, through
        // vertexBuffer.
        vbo->normalBuffer = vbo->texCoordBuffer = 0;
    }
    // The id goes last, together with the data buffers; glDeleteBuffersARB is called only for
    // nonzero names.
    unsigned int *buffers[] = {&vbo->vertexBuffer, &vbo->normalBuffer, &vbo->texCoordBuffer, &vbo->indexBuffer,
                               &vbo->id};
    for (unsigned int *buffer : buffers) {
        if (*buffer != 0) {
            glDeleteBuffersARB(1, buffer);
        }
    }
    // The record is left cleared, so a new vboCreate can reuse it.
    vboSetDefaults(vbo);
}
