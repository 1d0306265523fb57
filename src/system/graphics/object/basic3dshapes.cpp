#include "system/graphics/object/basic3dshapes.h"

#include <algorithm>

const CubeVertex cubeVertices[CUBE_VERTEX_COUNT] = {
    // top
    {{0, 1, 0}, {1, 1}, {0.5f, 0.5f, -0.5f}},
    {{0, 1, 0}, {0, 1}, {-0.5f, 0.5f, -0.5f}},
    {{0, 1, 0}, {0, 0}, {-0.5f, 0.5f, 0.5f}},
    {{0, 1, 0}, {1, 0}, {0.5f, 0.5f, 0.5f}},
    // bottom
    {{0, -1, 0}, {1, 1}, {0.5f, -0.5f, 0.5f}},
    {{0, -1, 0}, {0, 1}, {-0.5f, -0.5f, 0.5f}},
    {{0, -1, 0}, {0, 0}, {-0.5f, -0.5f, -0.5f}},
    {{0, -1, 0}, {1, 0}, {0.5f, -0.5f, -0.5f}},
    // front
    {{0, 0, 1}, {1, 1}, {0.5f, 0.5f, 0.5f}},
    {{0, 0, 1}, {0, 1}, {-0.5f, 0.5f, 0.5f}},
    {{0, 0, 1}, {0, 0}, {-0.5f, -0.5f, 0.5f}},
    {{0, 0, 1}, {1, 0}, {0.5f, -0.5f, 0.5f}},
    // back
    {{0, 0, -1}, {1, 1}, {0.5f, -0.5f, -0.5f}},
    {{0, 0, -1}, {0, 1}, {-0.5f, -0.5f, -0.5f}},
    {{0, 0, -1}, {0, 0}, {-0.5f, 0.5f, -0.5f}},
    {{0, 0, -1}, {1, 0}, {0.5f, 0.5f, -0.5f}},
    // left
    {{-1, 0, 0}, {1, 1}, {-0.5f, 0.5f, 0.5f}},
    {{-1, 0, 0}, {0, 1}, {-0.5f, 0.5f, -0.5f}},
    {{-1, 0, 0}, {0, 0}, {-0.5f, -0.5f, -0.5f}},
    {{-1, 0, 0}, {1, 0}, {-0.5f, -0.5f, 0.5f}},
    // right
    {{1, 0, 0}, {1, 1}, {0.5f, 0.5f, -0.5f}},
    {{1, 0, 0}, {0, 1}, {0.5f, 0.5f, 0.5f}},
    {{1, 0, 0}, {0, 0}, {0.5f, -0.5f, 0.5f}},
    {{1, 0, 0}, {1, 0}, {0.5f, -0.5f, -0.5f}},
};

// GLU caps the slices of every shape and the stacks of a sphere at this many, but not the
// stacks of a cylinder or the loops of a disk: a script's huge count would stall the frame.
static const int MAX_DIVISIONS = 239;

static int capDivisions(int count) { return std::min(count, MAX_DIVISIONS); }

void drawCube() {
    glBegin(GL_QUADS);
    for (const CubeVertex &vertex : cubeVertices) {
        glNormal3fv(vertex.normal);
        glTexCoord2fv(vertex.texCoord);
        glVertex3fv(vertex.position);
    }
    glEnd();
}

// Normals per vertex, so a lit shape shades smoothly instead of in facets.
static void prepareQuadric(GLUquadric *quadric) {
    gluQuadricNormals(quadric, GLU_SMOOTH);
    gluQuadricTexture(quadric, GL_TRUE);
}

void drawDisk(GLUquadric *quadric, double inner, double outer, int slices, int loops) {
    prepareQuadric(quadric);
    gluDisk(quadric, inner, outer, slices, capDivisions(loops));
}

void drawCylinder(GLUquadric *quadric, double base, double top, double height, int slices, int stacks) {
    prepareQuadric(quadric);
    gluCylinder(quadric, base, top, height, slices, capDivisions(stacks));
}

void drawSphere(GLUquadric *quadric, double radius, int slices, int stacks) {
    prepareQuadric(quadric);
    gluSphere(quadric, radius, slices, stacks);
}
