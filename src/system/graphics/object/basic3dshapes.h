#ifndef VELMORA_BASIC3DSHAPES_H
#define VELMORA_BASIC3DSHAPES_H

#include <GL/glu.h>

// The basic shapes that objects draw: the unit cube and the GLU quadric shapes.

struct CubeVertex {
    float normal[3];
    float texCoord[2];
    float position[3];
};

// Faces +y, -y, +z, -z, -x, +x, four vertices each, texture coordinates (1, 1), (0, 1), (0, 0), (1, 0).
enum {
    CUBE_VERTEX_COUNT = 24
};
extern const CubeVertex cubeVertices[CUBE_VERTEX_COUNT];

// The unit cube centred on the origin as one GL_QUADS batch; each vertex sends its normal,
// texture coordinate and position, in that order.
void drawCube();
// Each quadric shape is drawn with per-vertex normals and generated texture coordinates. Parameters
// GLU refuses (fewer than 2 slices, no stacks or loops, negative sizes) draw nothing.
void drawDisk(GLUquadric *quadric, double inner, double outer, int slices, int loops);
void drawCylinder(GLUquadric *quadric, double base, double top, double height, int slices, int stacks);
void drawSphere(GLUquadric *quadric, double radius, int slices, int stacks);

#endif
