#ifndef VELMORA_OBJECT3D_H
#define VELMORA_OBJECT3D_H

#include <GL/glu.h>

// 3D object records: 3DS models and basic shapes with their transforms.

struct Lib3dsFile;

enum ObjectType {
    OBJECT_3DS = 0,
    OBJECT_CYLINDER = 1,
    OBJECT_DISK = 2,
    OBJECT_SPHERE = 3,
    OBJECT_CUBE = 4,
    OBJECT_MATRIX = 5
};

struct Object3d {
    char *name;                 // registry key, owned
    int textured;
    int clearDepth;
    int type;
    int useCamera;
    int useLighting;
    const char *cameraName;     // not owned
    float position[3];
    float scale[3];
    float pivot[3];
    float rotation[3];
    float rotationAxis[3];
    float color[4];
    union {
        Lib3dsFile *file;       // OBJECT_3DS
        GLUquadric *quadric;    // basic shapes
    } data;
    union {
        struct { double inner, outer; int slices, loops; } disk;
        struct { double base, top, height; int slices, stacks; } cylinder;
        struct { double radius; int slices, stacks; } sphere;
    } shape;
};

// Frees what the record owns: its name and its 3DS file or quadric (the registry frees the record).
void objectDeinit(Object3d *object);

#endif
