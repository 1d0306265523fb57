#include "system/javascript/jsLighting.h"

#include "system/graphics/object/lighting.h"
#include "system/javascript/jsObjects.h"

// Light numbers are read as signed, so a negative number is refused as such rather than
// turning into light 0.

// Script: setLight4f(light, parameter, a, b, c, d), light and parameter being OpenGL enumerants
static duk_ret_t jsSetLight4f(duk_context *ctx) {
    GLenum light = duk_to_uint(ctx, 0);
    GLenum parameter = duk_to_uint(ctx, 1);
    float a = static_cast<float>(duk_to_number(ctx, 2));
    float b = static_cast<float>(duk_to_number(ctx, 3));
    float c = static_cast<float>(duk_to_number(ctx, 4));
    float d = static_cast<float>(duk_to_number(ctx, 5));
    setLight4f(light, parameter, a, b, c, d);
    return 0;
}

// Script: setLight4ub(light, parameter, a, b, c, d), values 0 to 255
static duk_ret_t jsSetLight4ub(duk_context *ctx) {
    GLenum light = duk_to_uint(ctx, 0);
    GLenum parameter = duk_to_uint(ctx, 1);
    unsigned int a = duk_to_uint(ctx, 2);
    unsigned int b = duk_to_uint(ctx, 3);
    unsigned int c = duk_to_uint(ctx, 4);
    unsigned int d = duk_to_uint(ctx, 5);
    setLight4ub(light, parameter, a, b, c, d);
    return 0;
}

// Script: lightInit(light)
static duk_ret_t jsLightInit(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    lightInit(number);
    return 0;
}

// Script: lightSetOn(light)
static duk_ret_t jsLightSetOn(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    lightSetOn(number);
    return 0;
}

// Script: lightSetOff(light)
static duk_ret_t jsLightSetOff(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    lightSetOff(number);
    return 0;
}

// Script: lightSetAmbientColor(light, r, g, b, a)
static duk_ret_t jsLightSetAmbientColor(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    float r = static_cast<float>(duk_to_number(ctx, 1));
    float g = static_cast<float>(duk_to_number(ctx, 2));
    float b = static_cast<float>(duk_to_number(ctx, 3));
    float a = static_cast<float>(duk_to_number(ctx, 4));
    lightSetAmbientColor(number, r, g, b, a);
    return 0;
}

// Script: lightSetDiffuseColor(light, r, g, b, a)
static duk_ret_t jsLightSetDiffuseColor(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    float r = static_cast<float>(duk_to_number(ctx, 1));
    float g = static_cast<float>(duk_to_number(ctx, 2));
    float b = static_cast<float>(duk_to_number(ctx, 3));
    float a = static_cast<float>(duk_to_number(ctx, 4));
    lightSetDiffuseColor(number, r, g, b, a);
    return 0;
}

// Script: lightSetSpecularColor(light, r, g, b, a)
static duk_ret_t jsLightSetSpecularColor(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    float r = static_cast<float>(duk_to_number(ctx, 1));
    float g = static_cast<float>(duk_to_number(ctx, 2));
    float b = static_cast<float>(duk_to_number(ctx, 3));
    float a = static_cast<float>(duk_to_number(ctx, 4));
    lightSetSpecularColor(number, r, g, b, a);
    return 0;
}

// Script: lightSetPosition(light, x, y, z)
static duk_ret_t jsLightSetPosition(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    float x = static_cast<float>(duk_to_number(ctx, 1));
    float y = static_cast<float>(duk_to_number(ctx, 2));
    float z = static_cast<float>(duk_to_number(ctx, 3));
    lightSetPosition(number, x, y, z);
    return 0;
}

// Script: lightSetPositionObject(light[, object]); without an object the light is detached
static duk_ret_t jsLightSetPositionObject(duk_context *ctx) {
    // Absent arguments read as undefined: light 0, no object.
    duk_set_top(ctx, 2);
    int number = duk_to_int(ctx, 0);
    Object3d *object = jsGetObject(ctx, 1);
    lightSetPositionObject(number, object);
    return 0;
}

// Script: isLightingEnabled() -> 1 when any engine light is on
static duk_ret_t jsIsLightingEnabled(duk_context *ctx) {
    duk_push_int(ctx, isLightingEnabled());
    return 1;
}

static const JsFunction lightingFunctions[] = {
    {"setLight4f", jsSetLight4f, 6, "light: uint, parameter: uint, a: number, b: number, c: number, d: number", "nothing",
     "Sets a four-value parameter of an OpenGL light (GL_LIGHT0.., GL_DIFFUSE..)."},
    {"setLight4ub", jsSetLight4ub, 6, "light: uint, parameter: uint, a: uint, b: uint, c: uint, d: uint", "nothing",
     "The same with values from 0 to 255."},
    {"lightInit", jsLightInit, 1, "light: int", "nothing",
     "Resets an engine light (0 to 7) to its defaults."},
    {"lightSetOn", jsLightSetOn, 1, "light: int", "nothing",
     "Switches an engine light on."},
    {"lightSetOff", jsLightSetOff, 1, "light: int", "nothing",
     "Switches an engine light off."},
    {"lightSetAmbientColor", jsLightSetAmbientColor, 5, "light: int, r: number, g: number, b: number, a: number", "nothing",
     "Sets the light's ambient colour."},
    {"lightSetDiffuseColor", jsLightSetDiffuseColor, 5, "light: int, r: number, g: number, b: number, a: number", "nothing",
     "Sets the light's diffuse colour."},
    {"lightSetSpecularColor", jsLightSetSpecularColor, 5, "light: int, r: number, g: number, b: number, a: number", "nothing",
     "Sets the light's specular colour."},
    {"lightSetPosition", jsLightSetPosition, 4, "light: int, x: number, y: number, z: number", "nothing",
     "Sets the light's position."},
    {"lightSetPositionObject", jsLightSetPositionObject, DUK_VARARGS, "light: int, object?: handle", "nothing",
     "Makes the light follow an object; without one it is detached."},
    {"isLightingEnabled", jsIsLightingEnabled, 0, "", "int",
     "1 when any engine light is on, else 0."},
};
const JsFunctionTable lightingScriptFunctions = JS_TABLE(lightingFunctions, "Lights");
