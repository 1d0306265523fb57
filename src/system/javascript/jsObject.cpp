#include "system/javascript/jsObject.h"

#include "system/graphics/object/object3d.h"
#include "system/javascript/jsObjects.h"

// Script: getObjectFromMemory(name) -> object handle; its ptr is none when no object has the name
static duk_ret_t jsGetObjectFromMemory(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    jsPushObjectHandle(ctx, findObject(name), name, NULL);
    return 1;
}

// Script: useObjectLighting(object, flag)
static duk_ret_t jsUseObjectLighting(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    int flag = duk_to_int(ctx, 1);
    useObjectLighting(object, flag);
    return 0;
}

// Script: useObjectCamera(object, flag)
static duk_ret_t jsUseObjectCamera(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    int flag = duk_to_int(ctx, 1);
    useObjectCamera(object, flag);
    return 0;
}

// Script: setObjectScale(object, x, y, z)
static duk_ret_t jsSetObjectScale(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    float x = static_cast<float>(duk_to_number(ctx, 1));
    float y = static_cast<float>(duk_to_number(ctx, 2));
    float z = static_cast<float>(duk_to_number(ctx, 3));
    setObjectScale(object, x, y, z);
    return 0;
}

// Script: setObjectPosition(object, x, y, z)
static duk_ret_t jsSetObjectPosition(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    float x = static_cast<float>(duk_to_number(ctx, 1));
    float y = static_cast<float>(duk_to_number(ctx, 2));
    float z = static_cast<float>(duk_to_number(ctx, 3));
    setObjectPosition(object, x, y, z);
    return 0;
}

// Script: setObjectPivot(object, x, y, z)
static duk_ret_t jsSetObjectPivot(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    float x = static_cast<float>(duk_to_number(ctx, 1));
    float y = static_cast<float>(duk_to_number(ctx, 2));
    float z = static_cast<float>(duk_to_number(ctx, 3));
    setObjectPivot(object, x, y, z);
    return 0;
}

// Script: setObjectRotation(object, degreesX, degreesY, degreesZ, x, y, z)
static duk_ret_t jsSetObjectRotation(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    float degreesX = static_cast<float>(duk_to_number(ctx, 1));
    float degreesY = static_cast<float>(duk_to_number(ctx, 2));
    float degreesZ = static_cast<float>(duk_to_number(ctx, 3));
    float x = static_cast<float>(duk_to_number(ctx, 4));
    float y = static_cast<float>(duk_to_number(ctx, 5));
    float z = static_cast<float>(duk_to_number(ctx, 6));
    setObjectRotation(object, degreesX, degreesY, degreesZ, x, y, z);
    return 0;
}

// Script: setObjectColor(object, r, g, b, a)
static duk_ret_t jsSetObjectColor(duk_context *ctx) {
    Object3d *object = jsGetObject(ctx, 0);
    float r = static_cast<float>(duk_to_number(ctx, 1));
    float g = static_cast<float>(duk_to_number(ctx, 2));
    float b = static_cast<float>(duk_to_number(ctx, 3));
    float a = static_cast<float>(duk_to_number(ctx, 4));
    setObjectColor(object, r, g, b, a);
    return 0;
}

// Script: setObjectDiskData(name, inner, outer, slices, loops) -> object handle
static duk_ret_t jsSetObjectDiskData(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    double inner = duk_to_number(ctx, 1);
    double outer = duk_to_number(ctx, 2);
    int slices = duk_to_int(ctx, 3);
    int loops = duk_to_int(ctx, 4);
    Object3d *object = setObjectDiskData(name, inner, outer, slices, loops);
    jsPushObjectHandle(ctx, object, object->name, "DISK");
    return 1;
}

// Script: setObjectCylinderData(name, base, top, height, slices, stacks) -> object handle
static duk_ret_t jsSetObjectCylinderData(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    double base = duk_to_number(ctx, 1);
    double top = duk_to_number(ctx, 2);
    double height = duk_to_number(ctx, 3);
    int slices = duk_to_int(ctx, 4);
    int stacks = duk_to_int(ctx, 5);
    Object3d *object = setObjectCylinderData(name, base, top, height, slices, stacks);
    jsPushObjectHandle(ctx, object, object->name, "CYLINDER");
    return 1;
}

// Script: setObjectSphereData(name, radius, slices, stacks) -> object handle
static duk_ret_t jsSetObjectSphereData(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    double radius = duk_to_number(ctx, 1);
    int slices = duk_to_int(ctx, 2);
    int stacks = duk_to_int(ctx, 3);
    Object3d *object = setObjectSphereData(name, radius, slices, stacks);
    jsPushObjectHandle(ctx, object, object->name, "SPHERE");
    return 1;
}

// Script: setObjectCubeData(name) -> object handle
static duk_ret_t jsSetObjectCubeData(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    Object3d *object = setObjectCubeData(name);
    jsPushObjectHandle(ctx, object, object->name, "CUBE");
    return 1;
}

// Script: loadObjectBasicShape(name, type) -> object handle; an unknown type text makes a
// record of type 0, which draws nothing
static duk_ret_t jsLoadObjectBasicShape(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    const char *typeText = duk_to_string(ctx, 1);
    int type = getObjectTypeFromText(name, typeText);
    jsPushObjectHandle(ctx, loadObjectBasicShape(name, type), name, typeText);
    return 1;
}

// Script: loadObject(file) -> object handle; its ptr is none when the model cannot be loaded
static duk_ret_t jsLoadObject(duk_context *ctx) {
    const char *file = duk_to_string(ctx, 0);
    jsPushObjectHandle(ctx, loadObject(file), file, NULL);
    return 1;
}

// Script: displayObject(object[, cameraName = "Camera01"[, time = 0[, clearDepth = 0]]])
static duk_ret_t jsDisplayObject(duk_context *ctx) {
    duk_idx_t given = duk_get_top(ctx);
    // Absent arguments read as undefined, so no argument at all is an object of none.
    duk_set_top(ctx, 4);
    Object3d *object = jsGetObject(ctx, 0);
    const char *cameraName = given > 1 ? duk_to_string(ctx, 1) : "Camera01";
    double time = given > 2 ? duk_to_number(ctx, 2) : 0.0;
    int clearDepth = given > 3 ? duk_to_int(ctx, 3) : 0;
    displayObject(object, cameraName, time, clearDepth);
    return 0;
}

static const JsFunction objectFunctions[] = {
    {"getObjectFromMemory", jsGetObjectFromMemory, 1, "name: string", "ObjectHandle",
     "The loaded object of that name (its ptr is none when there is none)."},
    {"useObjectLighting", jsUseObjectLighting, 2, "object: handle, flag: int", "nothing",
     "Lights the object with the engine lights (1) or draws it unlit (0)."},
    {"useObjectCamera", jsUseObjectCamera, 2, "object: handle, flag: int", "nothing",
     "Draws a 3DS model through its own camera (1) or the engine camera (0)."},
    {"setObjectScale", jsSetObjectScale, 4, "object: handle, x: number, y: number, z: number", "nothing",
     "Sets the object's scale."},
    {"setObjectPosition", jsSetObjectPosition, 4, "object: handle, x: number, y: number, z: number", "nothing",
     "Sets the object's position."},
    {"setObjectPivot", jsSetObjectPivot, 4, "object: handle, x: number, y: number, z: number", "nothing",
     "Sets the point the object turns about."},
    {"setObjectRotation", jsSetObjectRotation, 7, "object: handle, degreesX: number, degreesY: number, degreesZ: number, x: number, y: number, z: number", "nothing",
     "Sets the object's rotation angles and axis factors."},
    {"setObjectColor", jsSetObjectColor, 5, "object: handle, r: number, g: number, b: number, a: number", "nothing",
     "Sets the object's colour."},
    {"setObjectDiskData", jsSetObjectDiskData, 5, "name: string, inner: number, outer: number, slices: int, loops: int", "ObjectHandle",
     "Makes a disk object of that name."},
    {"setObjectCylinderData", jsSetObjectCylinderData, 6, "name: string, base: number, top: number, height: number, slices: int, stacks: int", "ObjectHandle",
     "Makes a cylinder object of that name."},
    {"setObjectSphereData", jsSetObjectSphereData, 4, "name: string, radius: number, slices: int, stacks: int", "ObjectHandle",
     "Makes a sphere object of that name."},
    {"setObjectCubeData", jsSetObjectCubeData, 1, "name: string", "ObjectHandle",
     "Makes a unit cube object of that name."},
    {"loadObjectBasicShape", jsLoadObjectBasicShape, 2, "name: string, type: string", "ObjectHandle",
     "Makes a shape object of a type text (\"CUBE\", \"SPHERE\", \"CYLINDER\", \"DISK\")."},
    {"loadObject", jsLoadObject, 1, "file: string", "ObjectHandle",
     "Loads a 3DS model (its ptr is none when it cannot be loaded)."},
    {"displayObject", jsDisplayObject, DUK_VARARGS, "object: handle, cameraName?: string, time?: number, clearDepth?: int", "nothing",
     "Draws the object; a 3DS model through its named camera at its animation time (frames)."},
};
const JsFunctionTable objectScriptFunctions = JS_TABLE(objectFunctions, "Objects");
