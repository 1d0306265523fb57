#ifndef VELMORA_JS_OBJECTS_H
#define VELMORA_JS_OBJECTS_H

#include <duktape.h>

// Script objects that carry engine records in their `ptr` property, and the checked reading
// of such handles.

struct Texture;
struct Fbo;
struct Object3d;
struct Camera;

// The record behind a handle argument, or NULL (with a log line) when the value is not a
// pointer to a live record of that kind.
Texture *jsGetTexture(duk_context *ctx, duk_idx_t index);
Fbo *jsGetFbo(duk_context *ctx, duk_idx_t index);
Object3d *jsGetObject(duk_context *ctx, duk_idx_t index);
Camera *jsGetCamera(duk_context *ctx, duk_idx_t index);

// A texture object; with no texture its ptr is none and its other fields empty.
void jsPushTextureObject(duk_context *ctx, const Texture *texture);
void jsPushFboObject(duk_context *ctx, const Fbo *fbo);
// objectTypeString NULL leaves the property out.
void jsPushObjectHandle(duk_context *ctx, Object3d *object, const char *filename,
                        const char *objectTypeString);
void jsPushCameraObject(duk_context *ctx, const Camera *camera);

#endif
