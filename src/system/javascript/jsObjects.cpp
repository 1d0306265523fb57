#include "system/javascript/jsObjects.h"

#include <cstdint>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/graphics/object/object3d.h"

// A handle is only ever dereferenced once the registry (or the camera) vouches for it: scripts
// keep handles in globals across deep refreshes, which free every record.
static void *getCheckedHandle(duk_context *ctx, duk_idx_t index, int (*isKind)(const void *), const char *kind) {
    void *pointer = duk_to_pointer(ctx, index);
    if (pointer == NULL) {
        return NULL;
    }
    if (!isKind(pointer)) {
        LOG(LEVEL_WARNING, "Handle %p is not a live %s, ignored", pointer, kind);
        return NULL;
    }
    return pointer;
}

static int isCamera(const void *pointer) { return pointer == getCamera(); }

Texture *jsGetTexture(duk_context *ctx, duk_idx_t index) {
    return static_cast<Texture *>(getCheckedHandle(ctx, index, memoryIsTexture, "texture"));
}

Fbo *jsGetFbo(duk_context *ctx, duk_idx_t index) {
    return static_cast<Fbo *>(getCheckedHandle(ctx, index, memoryIsFbo, "frame buffer object"));
}

Object3d *jsGetObject(duk_context *ctx, duk_idx_t index) {
    return static_cast<Object3d *>(getCheckedHandle(ctx, index, memoryIsObject, "object"));
}

Camera *jsGetCamera(duk_context *ctx, duk_idx_t index) {
    return static_cast<Camera *>(getCheckedHandle(ctx, index, isCamera, "camera"));
}

// Positions are truncated toward zero and carried as unsigned, so a negative one wraps.
static unsigned int truncatedUnsigned(double value) {
    return static_cast<unsigned int>(static_cast<int32_t>(value));
}

// No texture gives the same object with ptr none, empty name and zeros, so a script can
// test ptr after a failed load and pass the object's fields on without an error.
void jsPushTextureObject(duk_context *ctx, const Texture *texture) {
    static const Texture none = {};
    const Texture *record = texture != NULL ? texture : &none;
    duk_push_object(ctx);
    memoryMarkHandedOut(texture);
    duk_push_pointer(ctx, const_cast<Texture *>(texture));
    duk_put_prop_string(ctx, -2, "ptr");
    duk_push_string(ctx, record->name ? record->name : "");
    duk_put_prop_string(ctx, -2, "name");
    duk_push_uint(ctx, record->width);
    duk_put_prop_string(ctx, -2, "w");
    duk_push_uint(ctx, record->height);
    duk_put_prop_string(ctx, -2, "h");
    duk_push_uint(ctx, truncatedUnsigned(record->x));
    duk_put_prop_string(ctx, -2, "x");
    duk_push_uint(ctx, truncatedUnsigned(record->y));
    duk_put_prop_string(ctx, -2, "y");
    duk_push_uint(ctx, record->id);
    duk_put_prop_string(ctx, -2, "id");
}

void jsPushFboObject(duk_context *ctx, const Fbo *fbo) {
    if (fbo == NULL) {
        duk_push_null(ctx);
        return;
    }
    duk_push_object(ctx);
    memoryMarkHandedOut(fbo);
    duk_push_pointer(ctx, const_cast<Fbo *>(fbo));
    duk_put_prop_string(ctx, -2, "ptr");
    duk_push_int(ctx, static_cast<int>(fbo->width));
    duk_put_prop_string(ctx, -2, "width");
    duk_push_int(ctx, static_cast<int>(fbo->height));
    duk_put_prop_string(ctx, -2, "height");
    duk_push_uint(ctx, fbo->id);
    duk_put_prop_string(ctx, -2, "id");
    jsPushTextureObject(ctx, fbo->color);
    duk_put_prop_string(ctx, -2, "color");
    jsPushTextureObject(ctx, fbo->depth);
    duk_put_prop_string(ctx, -2, "depth");
}

void jsPushObjectHandle(duk_context *ctx, Object3d *object, const char *filename, const char *objectTypeString) {
    memoryMarkHandedOut(object);
    duk_push_object(ctx);
    duk_push_pointer(ctx, object);
    duk_put_prop_string(ctx, -2, "ptr");
    duk_push_string(ctx, filename ? filename : "");
    duk_put_prop_string(ctx, -2, "filename");
    if (objectTypeString != NULL) {
        duk_push_string(ctx, objectTypeString);
        duk_put_prop_string(ctx, -2, "objectTypeString");
    }
}

static void pushVector(duk_context *ctx, const Vector3 &vector, const char *name) {
    duk_push_object(ctx);
    duk_push_number(ctx, vector.x);
    duk_put_prop_string(ctx, -2, "x");
    duk_push_number(ctx, vector.y);
    duk_put_prop_string(ctx, -2, "y");
    duk_push_number(ctx, vector.z);
    duk_put_prop_string(ctx, -2, "z");
    duk_put_prop_string(ctx, -2, name);
}

void jsPushCameraObject(duk_context *ctx, const Camera *camera) {
    duk_push_object(ctx);
    duk_push_pointer(ctx, const_cast<Camera *>(camera));
    duk_put_prop_string(ctx, -2, "ptr");
    pushVector(ctx, camera->position, "position");
    pushVector(ctx, camera->lookAt, "lookAt");
    pushVector(ctx, camera->up, "up");
}
