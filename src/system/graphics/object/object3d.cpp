#include "system/graphics/object/object3d.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/basic3dshapes.h"
#include "system/io/io.h"

// Setters copy the name into a buffer of this size, so longer names are cut.
static const size_t SHAPE_NAME_SIZE = 128;

// The detail of a shape made without a setter: round to the eye at the sizes demos draw.
static const int DEFAULT_SLICES = 32;
static const int DEFAULT_SPHERE_STACKS = 16;

// The record keeps its own copy: a script's text may be gone after the call. A script names the
// same camera frame after frame, which then costs no copy.
static void setCameraName(Object3d *object, const char *cameraName) {
    if (cameraName != NULL && object->cameraName != NULL && strcmp(cameraName, object->cameraName) == 0) {
        return;
    }
    free(object->cameraName);
    object->cameraName = cameraName != NULL ? memoryCopyText(cameraName) : NULL;
}

// Every operation on an object needs one; without it nothing changes and the log says which.
static bool hasObject(const Object3d *object, const char *operation) {
    if (object == NULL) {
        LOG(LEVEL_WARNING, "%s called without an object, nothing changed", operation);
        return false;
    }
    return true;
}

static void setVector3(float vector[3], float x, float y, float z) {
    vector[0] = x;
    vector[1] = y;
    vector[2] = z;
}

void objectSetDefaults(Object3d *object) {
    ASSERT(object != NULL);
    object->textured = 0;
    object->clearDepth = 0;
    object->useCamera = 1;
    object->useLighting = 1;
    object->cameraName = NULL;
    setVector3(object->position, 0, 0, 0);
    setVector3(object->scale, 1, 1, 1);
    setVector3(object->pivot, 0, 0, 0);
    setVector3(object->rotation, 0, 0, 0);
    setVector3(object->rotationAxis, 0, 0, 0);
    for (float &channel : object->color) {
        channel = 1;
    }
    object->data.file = NULL;
    object->data.quadric = NULL;
    // Unit size, as the cube: a quadric shape needs no setter to be seen.
    object->shape.disk = {0.0, 0.5, DEFAULT_SLICES, 1};
    object->shape.cylinder = {0.5, 0.5, 1.0, DEFAULT_SLICES, 1};
    object->shape.sphere = {0.5, DEFAULT_SLICES, DEFAULT_SPHERE_STACKS};
}

static const char *objectName(const void *record) { return static_cast<const Object3d *>(record)->name; }

static void releaseObject(void *record) { objectDeinit(static_cast<Object3d *>(record)); }

void objectRegisterMemoryKind() {
    if (!memoryHasKind(MEMORY_OBJECT)) {
        memorySetKind(MEMORY_OBJECT, MemoryKindRules{sizeof(Object3d), objectName, releaseObject});
    }
}

Object3d *objectNewRecord() {
    objectRegisterMemoryKind();
    return memoryAddObject(NULL);
}

Object3d *loadObjectBasicShape(const char *name, int type) {
    if (name == NULL) {
        LOG(LEVEL_ERROR, "A basic 3D shape needs a name, none made");
        return NULL;
    }
    Object3d *object = getObjectFromMemory(name);
    if (object != NULL) {
        return object;
    }
    object = objectNewRecord();
    objectSetDefaults(object);
    object->name = memoryCopyText(name);
    LOG(LEVEL_PLAIN, "Loading basic 3D shape '%s'", name);
    object->type = type;
    object->data.quadric = gluNewQuadric();
    ASSERT(object->data.quadric != NULL);
    return object;
}

int getObjectTypeFromText(const char *name, const char *typeText) {
    static const struct {
        const char *text;
        int type;
    } types[] = {
        {"CYLINDER", OBJECT_CYLINDER}, {"DISK", OBJECT_DISK},     {"SPHERE", OBJECT_SPHERE},
        {"CUBE", OBJECT_CUBE},         {"MATRIX", OBJECT_MATRIX}, {"CUSTOM", OBJECT_MATRIX},
    };
    for (const auto &entry : types) {
        if (typeText != NULL && strcmp(typeText, entry.text) == 0) {
            return entry.type;
        }
    }
    LOG(LEVEL_ERROR, "Unknown type object type! name:'%s', type:'%s'", name ? name : "", typeText ? typeText : "");
    return OBJECT_3DS;
}

Object3d *findObject(const char *name) {
    Object3d *object = getObjectFromMemory(name);
    if (object == NULL) {
        LOG(LEVEL_ERROR, "Could not find object by name '%s'", name ? name : "");
    }
    return object;
}

// The record the shape setters write to: found or made under the name's first 127 characters.
static Object3d *shapeRecord(const char *name, int type) {
    if (name == NULL) {
        LOG(LEVEL_ERROR, "A basic 3D shape needs a name, none made");
        return NULL;
    }
    char buffer[SHAPE_NAME_SIZE];
    snprintf(buffer, sizeof(buffer), "%s", name);
    return loadObjectBasicShape(buffer, type);
}

Object3d *setObjectDiskData(const char *name, double inner, double outer, int slices, int loops) {
    Object3d *object = shapeRecord(name, OBJECT_DISK);
    if (object != NULL) {
        object->shape.disk.inner = inner;
        object->shape.disk.outer = outer;
        object->shape.disk.slices = slices;
        object->shape.disk.loops = loops;
    }
    return object;
}

Object3d *setObjectCylinderData(const char *name, double base, double top, double height, int slices, int stacks) {
    Object3d *object = shapeRecord(name, OBJECT_CYLINDER);
    if (object != NULL) {
        object->shape.cylinder.base = base;
        object->shape.cylinder.top = top;
        object->shape.cylinder.height = height;
        object->shape.cylinder.slices = slices;
        object->shape.cylinder.stacks = stacks;
    }
    return object;
}

Object3d *setObjectSphereData(const char *name, double radius, int slices, int stacks) {
    Object3d *object = shapeRecord(name, OBJECT_SPHERE);
    if (object != NULL) {
        object->shape.sphere.radius = radius;
        object->shape.sphere.slices = slices;
        object->shape.sphere.stacks = stacks;
    }
    return object;
}

Object3d *setObjectCubeData(const char *name) { return shapeRecord(name, OBJECT_CUBE); }

Object3d *loadObject(const char *path) {
    if (path == NULL) {
        LOG(LEVEL_ERROR, "loadObject needs a file name, nothing loaded");
        return NULL;
    }
    Object3d defaults = {};
    objectSetDefaults(&defaults);
    return model3dsLoadObject(getFilePath(path), &defaults);
}

void useObjectLighting(Object3d *object, int flag) {
    if (hasObject(object, "useObjectLighting")) {
        object->useLighting = flag;
    }
}

void useObjectCamera(Object3d *object, int flag) {
    if (hasObject(object, "useObjectCamera")) {
        object->useCamera = flag;
    }
}

void setObjectScale(Object3d *object, float x, float y, float z) {
    if (hasObject(object, "setObjectScale")) {
        setVector3(object->scale, x, y, z);
    }
}

void setObjectPosition(Object3d *object, float x, float y, float z) {
    if (hasObject(object, "setObjectPosition")) {
        setVector3(object->position, x, y, z);
    }
}

void setObjectPivot(Object3d *object, float x, float y, float z) {
    if (hasObject(object, "setObjectPivot")) {
        setVector3(object->pivot, x, y, z);
    }
}

void setObjectRotation(Object3d *object, float degreesX, float degreesY, float degreesZ, float x, float y, float z) {
    if (hasObject(object, "setObjectRotation")) {
        setVector3(object->rotation, degreesX, degreesY, degreesZ);
        setVector3(object->rotationAxis, x, y, z);
    }
}

void setObjectColor(Object3d *object, float r, float g, float b, float a) {
    if (hasObject(object, "setObjectColor")) {
        object->color[0] = r;
        object->color[1] = g;
        object->color[2] = b;
        object->color[3] = a;
    }
}

// The axis factors are negated: a factor of 1 turns by the negative angle. A factor of 0 gives
// a null axis, which leaves the matrix as it is.
static void applyTransform(const Object3d *object) {
    const float *pivot = object->pivot;
    glTranslatef(object->position[0], object->position[1], object->position[2]);
    glTranslatef(pivot[0], pivot[1], pivot[2]);
    glRotatef(object->rotation[0], -object->rotationAxis[0], 0, 0);
    glRotatef(object->rotation[1], 0, -object->rotationAxis[1], 0);
    glRotatef(object->rotation[2], 0, 0, -object->rotationAxis[2]);
    glTranslatef(-pivot[0], -pivot[1], -pivot[2]);
    glScalef(object->scale[0], object->scale[1], object->scale[2]);
}

// A quadric shape drawn without its quadric (a record not made here) draws nothing.
static void drawShape(const Object3d *object) {
    GLUquadric *quadric = object->data.quadric;
    switch (object->type) {
    case OBJECT_CYLINDER:
        if (quadric != NULL) {
            drawCylinder(quadric, object->shape.cylinder.base, object->shape.cylinder.top,
                         object->shape.cylinder.height, object->shape.cylinder.slices, object->shape.cylinder.stacks);
        }
        break;
    case OBJECT_DISK:
        if (quadric != NULL) {
            drawDisk(quadric, object->shape.disk.inner, object->shape.disk.outer, object->shape.disk.slices,
                     object->shape.disk.loops);
        }
        break;
    case OBJECT_SPHERE:
        if (quadric != NULL) {
            drawSphere(quadric, object->shape.sphere.radius, object->shape.sphere.slices,
                       object->shape.sphere.stacks);
        }
        break;
    case OBJECT_CUBE:
        drawCube();
        break;
    default:
        LOG(LEVEL_ERROR, "3d object type incorrect! name:'%s', type:'%d'", object->name ? object->name : "",
            object->type);
        break;
    }
}

// A basic shape has no material of its own: lit, it takes its colour as ambient and diffuse.
// Its normals are unit length only before the object's scale, so they are renormalised.
static void chooseShapeLighting(const Object3d *object) {
    if (!object->useLighting) {
        glDisable(GL_LIGHTING);
    } else if (glIsEnabled(GL_LIGHTING)) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
        glEnable(GL_NORMALIZE);
    }
}

void displayObject(Object3d *object, const char *cameraName, double time, int clearDepth) {
    if (!hasObject(object, "displayObject")) {
        return;
    }
    setCameraName(object, cameraName);
    object->clearDepth = clearDepth;
    if (clearDepth != 0) {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glCullFace(GL_BACK);
    glDisable(GL_NORMALIZE);
    glPolygonOffset(1.0f, 2.0f);
    // A type-0 record made as a basic shape holds a quadric, not a model: never evaluated or drawn.
    bool hasModel = object->type == OBJECT_3DS && object->data.file != NULL;
    if (hasModel) {
        model3dsSetFrame(object, time);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    if (object->type != OBJECT_MATRIX) {
        glPushMatrix();
    }
    applyTransform(object);
    if (object->type == OBJECT_MATRIX) {
        // The transform stays for the script's own drawing; there was no push to undo.
        glColor4fv(object->color);
        glDisable(GL_BLEND);
        return;
    }
    // What the object switches on or off to draw, and the material its colour or its model
    // sets, are back as they were afterwards.
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT);
    if (object->type != OBJECT_3DS) {
        chooseShapeLighting(object);
    }
    // Sent once the lighting is chosen: colour material follows the colours given after it.
    glColor4fv(object->color);
    if (object->type != OBJECT_3DS) {
        drawShape(object);
    } else if (hasModel) {
        display3ds(object);
    } else {
        LOG(LEVEL_WARNING, "Object '%s' holds no 3DS model, nothing drawn", object->name ? object->name : "");
    }
    glPopAttrib();
    glPopMatrix();
    glDisable(GL_BLEND);
}

void objectDeinit(Object3d *object) {
    if (object == NULL) {
        return;
    }
    LOG(LEVEL_PLAIN, "Cleaning '%s'", object->name ? object->name : "");
    if (object->data.file != NULL) {
        model3dsFree(object->data.file);
        object->data.file = NULL;
    }
    if (object->data.quadric != NULL) {
        gluDeleteQuadric(object->data.quadric);
        object->data.quadric = NULL;
    }
    free(object->name);
    object->name = NULL;
    free(object->cameraName);
    object->cameraName = NULL;
}
