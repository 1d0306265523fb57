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
    {"setTextPivot", jsSetTextPivot, 3},
    {"setTextRotation", jsSetTextRotation, 3},
    {"setTextSize", jsSetTextSize, 2},
    {"setTextDefaults", jsSetTextDefaults, 0},
    {"setTextPosition", jsSetTextPosition, 3},
    {"alignTextCenter", jsAlignTextCenter, 1},
    {"setDrawTextString", jsSetDrawTextString, 1},
    {"getTextStringWidth", jsGetTextStringWidth, 0},
    {"getTextStringHeight", jsGetTextStringHeight, 0},
    {"drawText2d", jsDrawText2d, 0},
    {"drawText3d", jsDrawText3d, 0},
};
const JsFunctionTable textScriptFunctions = JS_TABLE(text);
