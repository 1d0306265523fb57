#ifndef VELMORA_OBJECT3D_H
#define VELMORA_OBJECT3D_H

#include <GL/glu.h>

// 3D object records: basic shapes, pure transforms and 3DS models, with their transforms.
// Objects are made on first use by name, kept in the registry until shutdown or a deep
// refresh, changed through the setters and drawn by displayObject.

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
    char *name;      // registry key, owned; for a 3DS model its resolved path
    int textured;    // worked out by the 3DS mesh drawing
    int clearDepth;  // the last displayObject's depth-clear flag
    int type;
    int useCamera;     // 3DS models: view through the model's camera (1) or the engine's (0)
    int useLighting;   // lit (1) or drawn in its colour alone (0); a model lit by its own lights
    char *cameraName;  // 3DS models: the camera to view through, owned
    float position[3];
    float scale[3];
    float pivot[3];         // centre of rotation, relative to position
    float rotation[3];      // degrees about x, y and z
    float rotationAxis[3];  // factors of the rotation axes, negated when applied
    float color[4];
    // Apart rather than overlaid, so a record always tells which of the two it holds.
    struct {
        Lib3dsFile *file;     // a model made by loadObject
        GLUquadric *quadric;  // every record made by loadObjectBasicShape
    } data;
    // Each layout keeps its own storage, so a setter of another kind never makes one of
    // them read the other's bytes. Until a setter runs each holds a shape of unit size, as
    // the cube is: a sphere and a disk of diameter 1, a cylinder 1 wide and 1 long.
    struct {
        struct {
            double inner, outer;
            int slices, loops;
        } disk;
        struct {
            double base, top, height;
            int slices, stacks;
        } cylinder;
        struct {
            double radius;
            int slices, stacks;
        } sphere;
    } shape;
};

// Every field but name and type to its default: white, unit scale, no transform, model camera
// and lighting on, no data and the unit-size shape parameters.
void objectSetDefaults(Object3d *object);

// The registered object of the name, whatever its type; else a new registered record of the
// type with a quadric. NULL (logged) without a name.
Object3d *loadObjectBasicShape(const char *name, int type);
// The type code of a script's type text; an unknown text is logged and gives OBJECT_3DS.
int getObjectTypeFromText(const char *name, const char *typeText);
// The registered object of the name; NULL with the error "Could not find object by name".
Object3d *findObject(const char *name);

// Find or make the shape by the name's first 127 characters and store its parameters in the
// record, whatever its type; return the object (NULL without a name).
Object3d *setObjectDiskData(const char *name, double inner, double outer, int slices, int loops);
Object3d *setObjectCylinderData(const char *name, double base, double top, double height, int slices, int stacks);
Object3d *setObjectSphereData(const char *name, double radius, int slices, int stacks);
Object3d *setObjectCubeData(const char *name);

// Resolves the path and loads the 3DS model once per path; NULL when it cannot be loaded.
Object3d *loadObject(const char *path);

// The setters store values only; without an object they change nothing and log why.
void useObjectLighting(Object3d *object, int flag);
void useObjectCamera(Object3d *object, int flag);
void setObjectScale(Object3d *object, float x, float y, float z);
void setObjectPosition(Object3d *object, float x, float y, float z);
void setObjectPivot(Object3d *object, float x, float y, float z);
// The angles in degrees, then the factors of the x, y and z axes.
void setObjectRotation(Object3d *object, float degreesX, float degreesY, float degreesZ, float x, float y, float z);
void setObjectColor(Object3d *object, float r, float g, float b, float a);

// Applies the object's transform and colour and draws it. A MATRIX object leaves its transform
// on the modelview matrix; every other object leaves the matrix, every enable switch and the
// lighting state (materials, lights, light model) as it found them, except blending (off) and
// depth testing (on). A basic shape drawn under OpenGL
// lighting is lit in its colour (colour material, smooth normals); with useLighting 0 any
// object is drawn unlit. A record of an unknown type, or of type 0 without a model, draws
// nothing (logged). Without an object nothing happens (logged).
void displayObject(Object3d *object, const char *cameraName, double time, int clearDepth);

// Frees what the record owns: its name and its 3DS file or quadric (the registry frees the record).
void objectDeinit(Object3d *object);
// Tells the registry how to make, name and free object records (objectDeinit); once is enough,
// and objectNewRecord does it.
void objectRegisterMemoryKind();
// A new zero-filled object record, registered in the registry.
Object3d *objectNewRecord();

#endif
