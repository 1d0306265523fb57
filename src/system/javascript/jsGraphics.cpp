#include "system/javascript/jsGraphics.h"

#include "system/graphics/graphics.h"
#include "system/javascript/jsObjects.h"

// No argument, undefined or null clears the reference.
static Object3d *optionalObjectArgument(duk_context *ctx) {
    if (duk_get_top(ctx) == 0 || duk_is_null_or_undefined(ctx, 0)) {
        return NULL;
    }
    return jsGetObject(ctx, 0);
}

// Script: setCameraPositionObject([object])
static duk_ret_t jsSetCameraPositionObject(duk_context *ctx) {
    setCameraPositionObject(optionalObjectArgument(ctx));
    return 0;
}

// Script: setCameraTargetObject([object])
static duk_ret_t jsSetCameraTargetObject(duk_context *ctx) {
    setCameraTargetObject(optionalObjectArgument(ctx));
    return 0;
}

// Script: setCameraPerspective(fov, aspect, zNear, zFar)
static duk_ret_t jsSetCameraPerspective(duk_context *ctx) {
    double fov = duk_to_number(ctx, 0);
    double aspect = duk_to_number(ctx, 1);
    double zNear = duk_to_number(ctx, 2);
    double zFar = duk_to_number(ctx, 3);
    setCameraPerspective(fov, aspect, zNear, zFar);
    return 0;
}

// Script: setCameraPosition(x, y, z)
static duk_ret_t jsSetCameraPosition(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setCameraPosition(x, y, z);
    return 0;
}

// Script: setCameraLookAt(x, y, z)
static duk_ret_t jsSetCameraLookAt(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setCameraLookAt(x, y, z);
    return 0;
}

// Script: setCameraUpVector(x, y, z)
static duk_ret_t jsSetCameraUpVector(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setCameraUpVector(x, y, z);
    return 0;
}

// Script: getCamera() -> { ptr, position, lookAt, up }
static duk_ret_t jsGetCameraObject(duk_context *ctx) {
    jsPushCameraObject(ctx, getCamera());
    return 1;
}

// Script: perspective2dBegin(width, height)
static duk_ret_t jsPerspective2dBegin(duk_context *ctx) {
    int width = duk_to_int(ctx, 0);
    int height = duk_to_int(ctx, 1);
    perspective2dBegin(width, height);
    return 0;
}

// Script: perspective2dEnd()
static duk_ret_t jsPerspective2dEnd(duk_context *ctx) {
    perspective2dEnd();
    return 0;
}

// Script: viewReset()
static duk_ret_t jsViewReset(duk_context *ctx) {
    viewReset();
    return 0;
}

static const JsFunction camera[] = {
    {"setCameraPositionObject", jsSetCameraPositionObject, DUK_VARARGS, "object?: handle", "nothing",
     "Makes the camera follow an object; none or no argument lets go."},
    {"setCameraTargetObject", jsSetCameraTargetObject, DUK_VARARGS, "object?: handle", "nothing",
     "Makes the camera look at an object; none or no argument lets go."},
    {"setCameraPerspective", jsSetCameraPerspective, 4, "fov: number, aspect: number, zNear: number, zFar: number", "nothing",
     "Sets the camera's perspective (field of view in degrees)."},
    {"setCameraPosition", jsSetCameraPosition, 3, "x: number, y: number, z: number", "nothing",
     "Sets the camera's position."},
    {"setCameraLookAt", jsSetCameraLookAt, 3, "x: number, y: number, z: number", "nothing",
     "Sets the point the camera looks at."},
    {"setCameraUpVector", jsSetCameraUpVector, 3, "x: number, y: number, z: number", "nothing",
     "Sets the camera's up direction."},
    {"getCamera", jsGetCameraObject, 0, "", "Camera",
     "A snapshot of the camera."},
};
const JsFunctionTable cameraScriptFunctions = JS_TABLE(camera, "Camera");

static const JsFunction view[] = {
    {"perspective2dBegin", jsPerspective2dBegin, 2, "width: int, height: int", "nothing",
     "Switches to a flat projection of that many units, origin bottom left."},
    {"perspective2dEnd", jsPerspective2dEnd, 0, "", "nothing",
     "Goes back to the projection before perspective2dBegin."},
    {"viewReset", jsViewReset, 0, "", "nothing",
     "Resets the projection and model view to the camera."},
};
const JsFunctionTable viewScriptFunctions = JS_TABLE(view, "View");
