#include "system/graphics/object/vbo.h"

#include <GL/glext.h>
#include <cstdlib>

#include "system/debug/debugOpenGl.h"

Vbo *vboCreate(Vbo *vbo) {
    if (vbo == NULL) {
        vbo = static_cast<Vbo *>(malloc(sizeof(Vbo)));
        ASSERT(vbo != NULL);
    }
    vboSetDefaults(vbo);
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
    int factor = elementSize(type);
    if (factor == 0) {
        LOG(LEVEL_ERROR, "Not supported array type:'%d'!", static_cast<int>(type));
        return;
    }
    if (*bufferId == 0) {
        glGenBuffersARB(1, bufferId);
    }
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, *bufferId);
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
    if (vbo->count == 0) {
        vbo->count = count;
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
    if (type == GL_VERTEX_ARRAY) {
        glVertexPointer(3, GL_FLOAT, 0, NULL);
    } else if (type == GL_NORMAL_ARRAY) {
        glNormalPointer(GL_FLOAT, 0, NULL);
    } else {
        glTexCoordPointer(2, GL_FLOAT, 0, NULL);
    }
}

void vboEnablePointer(Vbo *vbo, GLenum type) { vboSetPointer(vbo, type, 1); }

void vboDisablePointer(Vbo *vbo, GLenum type) { vboSetPointer(vbo, type, 0); }

void vboDrawArrays(Vbo *vbo) {
    ASSERT(vbo != NULL);
    if (vbo->count > 0) {
        glDrawArrays(GL_TRIANGLES, 0, vbo->count);
    }
}

static const GLenum DRAW_ORDER[] = {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY};

void vboDraw(Vbo *vbo) {
    for (GLenum type : DRAW_ORDER) {
        vboEnablePointer(vbo, type);
    }
    vboDrawArrays(vbo);
    for (GLenum type : DRAW_ORDER) {
        vboDisablePointer(vbo, type);
    }
}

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
}

void vboDeinit(Vbo *vbo) {
    ASSERT(vbo != NULL);
    ASSERT(vbo->id > 0);
    unsigned int *buffers[] = {&vbo->vertexBuffer, &vbo->normalBuffer, &vbo->texCoordBuffer, &vbo->id};
    for (unsigned int *buffer : buffers) {
        if (*buffer != 0) {
            glDeleteBuffersARB(1, buffer);
        }
    }
    vboSetDefaults(vbo);
}
