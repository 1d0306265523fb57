#include "system/javascript/jsFont.h"

#include "system/graphics/font.h"

// Script: setTextPivot(x, y, z)
static duk_ret_t jsSetTextPivot(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setTextPivot(x, y, z);
    return 0;
}

// Script: setTextRotation(x, y, z), degrees
static duk_ret_t jsSetTextRotation(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setTextRotation(x, y, z);
    return 0;
}

// Script: setTextSize(x, y)
static duk_ret_t jsSetTextSize(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    setTextSize(x, y);
    return 0;
}

// Script: setTextDefaults()
static duk_ret_t jsSetTextDefaults(duk_context *ctx) {
    setTextDefaults();
    return 0;
}

// Script: setTextPosition(x, y, z)
static duk_ret_t jsSetTextPosition(duk_context *ctx) {
    double x = duk_to_number(ctx, 0);
    double y = duk_to_number(ctx, 1);
    double z = duk_to_number(ctx, 2);
    setTextPosition(x, y, z);
    return 0;
}

// Script: alignTextCenter(mode)
static duk_ret_t jsAlignTextCenter(duk_context *ctx) {
    int mode = duk_to_int(ctx, 0);
    alignTextCenter(mode);
    return 0;
}

// Script: setDrawTextString(text)
static duk_ret_t jsSetDrawTextString(duk_context *ctx) {
    const char *text = duk_to_string(ctx, 0);
    setDrawTextString(text);
    return 0;
}

// Script: getTextStringWidth() -> int
static duk_ret_t jsGetTextStringWidth(duk_context *ctx) {
    duk_push_int(ctx, getTextStringWidth());
    return 1;
}

// Script: getTextStringHeight() -> int
static duk_ret_t jsGetTextStringHeight(duk_context *ctx) {
    duk_push_int(ctx, getTextStringHeight());
    return 1;
}

// Script: drawText2d()
static duk_ret_t jsDrawText2d(duk_context *ctx) {
    drawText2d();
    return 0;
}

// Script: drawText3d()
static duk_ret_t jsDrawText3d(duk_context *ctx) {
    drawText3d();
    return 0;
}

static const JsFunction text[] = {
    {"setTextPivot", jsSetTextPivot, 3, "x: number, y: number, z: number", "nothing",
     "Sets the point the text turns about."},
    {"setTextRotation", jsSetTextRotation, 3, "x: number, y: number, z: number", "nothing",
     "Sets the text's rotation in degrees about each axis."},
    {"setTextSize", jsSetTextSize, 2, "x: number, y: number", "nothing",
     "Sets the text's scale."},
    {"setTextDefaults", jsSetTextDefaults, 0, "", "nothing",
     "Clears the set text and resets its position, size, pivot, rotation and alignment."},
    {"setTextPosition", jsSetTextPosition, 3, "x: number, y: number, z: number", "nothing",
     "Sets the text's position."},
    {"alignTextCenter", jsAlignTextCenter, 1, "mode: int", "nothing",
     "Sets how the text is aligned on its position."},
    {"setDrawTextString", jsSetDrawTextString, 1, "text: string", "nothing",
     "Sets the text the next draws write."},
    {"getTextStringWidth", jsGetTextStringWidth, 0, "", "int",
     "The width of the set text in pixels."},
    {"getTextStringHeight", jsGetTextStringHeight, 0, "", "int",
     "The height of the set text in pixels."},
    {"drawText2d", jsDrawText2d, 0, "", "nothing",
     "Writes the set text flat on the canvas."},
    {"drawText3d", jsDrawText3d, 0, "", "nothing",
     "Writes the set text in the 3D scene."},
};
const JsFunctionTable textScriptFunctions = JS_TABLE(text, "Text");
