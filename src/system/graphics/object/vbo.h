#ifndef VELMORA_VBO_H
#define VELMORA_VBO_H

#include <GL/gl.h>

// Vertex buffer objects: up to three arrays of a triangle mesh (positions, normals, texture
// coordinates) in GPU buffers, each in its own or all interleaved in one, drawn as GL_TRIANGLES
// in order or through an index buffer. The creator owns the record.

struct Vbo {
    unsigned int id;              // a buffer name that marks the record as live; holds no data
    unsigned int vertexBuffer;    // 3 floats per vertex; 0 = none
    unsigned int normalBuffer;    // 3 floats per vertex; 0 = none
    unsigned int texCoordBuffer;  // 2 floats per vertex; 0 = none
    int count;                    // vertices to draw (indices with an index buffer); 0 until the first load
    int stride;                   // bytes per vertex when the three arrays share one buffer; 0 = one each
    unsigned int indexBuffer;     // the vertices of the triangles by index; 0 = the vertices in order
    unsigned int indexType;       // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT
};

// Floats per vertex of an interleaved load: position (3), normal (3), texture coordinate (2).
enum {
    VBO_INTERLEAVED_FLOATS = 8
};

// Clears the record (a new one is allocated when given NULL) and generates its id.
Vbo *vboCreate(Vbo *vbo);
// Loads the arrays given (each may be NULL), each of count elements, in the order positions,
// texture coordinates, normals. The first load with a count sets the count to draw.
void vboLoad(Vbo *vbo, int count, const float *vertices, const float *texCoords, const float *normals);
// Loads vertexCount vertices of VBO_INTERLEAVED_FLOATS floats into one buffer that all three
// array kinds read, and the triangles' indexCount indices (each below vertexCount) into an index
// buffer of the smallest type that holds them. Sets the count to draw to indexCount.
void vboLoadInterleaved(Vbo *vbo, int vertexCount, const float *vertices, int indexCount,
                        const unsigned int *indices);
// Fills the buffer whose name is in *bufferId (generated when 0) with count elements of the
// array kind (GL_VERTEX_ARRAY, GL_NORMAL_ARRAY or GL_TEXTURE_COORD_ARRAY); leaves no buffer bound.
void vboLoadArray(Vbo *vbo, unsigned int *bufferId, GLenum type, int count, const void *data);
// Enables the array kind from its buffer, or disables it and unbinds; a kind without a buffer
// changes nothing.
void vboSetPointer(Vbo *vbo, GLenum type, int enable);
void vboEnablePointer(Vbo *vbo, GLenum type);
void vboDisablePointer(Vbo *vbo, GLenum type);
// Draws count vertices as triangles from the enabled arrays, through the index buffer if any.
void vboDrawArrays(Vbo *vbo);
// Enables every array that has a buffer, draws, and gives the client arrays back as they were.
void vboDraw(Vbo *vbo);
// Every client array off (the texture coordinates of every unit too), client texture unit 0
// active and no array or element buffer bound: where the engine's own array draws start, whatever
// a script left enabled or pointed at. Callers keep the script's state around it with
// glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT) and glPopClientAttrib.
void vboResetClientArrays();
void vboSetFaceCount(Vbo *vbo, int count);
// Every field to 0; no buffer is generated or deleted.
void vboSetDefaults(Vbo *vbo);
// Deletes the record's buffers; the record stays with its owner, cleared.
void vboDeinit(Vbo *vbo);

#endif
