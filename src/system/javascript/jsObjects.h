#ifndef VELMORA_JS_OBJECTS_H
#define VELMORA_JS_OBJECTS_H

#include "system/javascript/javascript.h"

// Script objects that carry engine records in their `ptr` property, made from one table of
// properties per object that the reference is written from too, and the checked reading of
// such handles.

struct Texture;
struct Fbo;
struct Object3d;
struct Camera;
struct FontFace;

// One property: what the script sees and how it is read from the record.
struct JsProperty {
    const char *name;
    JsValue value;
    const JsObjectType *object;  // the nested object's type, for JS_VALUE_OBJECT
    int optional;                // left out when the record has nothing for it
    const char *line;
    // Pushes the value read from the record (NULL: the record of a failed load); false when it
    // pushed nothing.
    bool (*push)(duk_context *ctx, const void *record);
};

struct JsObjectType {
    const char *name;
    const char *line;
    const JsProperty *properties;
    int count;
    int nullable;  // no record gives null instead of an object
};

#define JS_PROPERTIES(array) (array), static_cast<int>(sizeof(array) / sizeof((array)[0]))

// What an object handle is made from: the record (none when a load failed) and its texts.
struct JsObjectHandle {
    Object3d *object;
    const char *filename;
    const char *objectTypeString;  // NULL leaves the property out
};

extern const JsObjectType jsVector3Object;
extern const JsObjectType jsTextureObject;  // from a Texture; none gives ptr none and empty fields
extern const JsObjectType jsFboObject;      // from an Fbo; none gives null
extern const JsObjectType jsObjectHandle;   // from a JsObjectHandle
extern const JsObjectType jsCameraObject;   // from a Camera
extern const JsObjectType jsFaceObject;     // from a FontFace; none gives ptr none and empty fields

// Every script object type, in the order the reference lists them.
int jsGetObjectTypeCount();
const JsObjectType &jsGetObjectType(int index);

// Pushes a fresh object of the type with the record's values: a snapshot.
void jsPushObject(duk_context *ctx, const JsObjectType &type, const void *record);

// The record behind a handle argument, or NULL (with a log line) when the value is not a
// pointer to a live record of that kind.
Texture *jsGetTexture(duk_context *ctx, duk_idx_t index);
Fbo *jsGetFbo(duk_context *ctx, duk_idx_t index);
Object3d *jsGetObject(duk_context *ctx, duk_idx_t index);
FontFace *jsGetFace(duk_context *ctx, duk_idx_t index);

#endif
