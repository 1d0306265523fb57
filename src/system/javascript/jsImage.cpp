#include "system/javascript/jsImage.h"

#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/javascript/jsObjects.h"

// Script: imageLoadImage(file) -> texture object; its ptr is none when the picture cannot be loaded
static duk_ret_t jsImageLoadImage(duk_context *ctx) {
    const char *file = duk_to_string(ctx, 0);
    jsPushTextureObject(ctx, imageLoadImage(file));
    return 1;
}

// Script: showImage(texture)
static duk_ret_t jsShowImage(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    showImage(texture);
    return 0;
}

// Script: alignTextureCenter(texture, mode)
static duk_ret_t jsAlignTextureCenter(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    int mode = duk_to_int(ctx, 1);
    alignTextureCenter(texture, mode);
    return 0;
}

// Script: setTextureDefaults(texture)
static duk_ret_t jsSetTextureDefaults(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    setTextureDefaults(texture);
    return 0;
}

// Script: setTextureBlendFunc(texture, src, dst)
static duk_ret_t jsSetTextureBlendFunc(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    GLenum src = duk_to_uint(ctx, 1);
    GLenum dst = duk_to_uint(ctx, 2);
    setTextureBlendFunc(texture, src, dst);
    return 0;
}

// Script: setTexturePivotPixel(texture, x, y)
static duk_ret_t jsSetTexturePivotPixel(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    double x = duk_to_number(ctx, 1);
    double y = duk_to_number(ctx, 2);
    setTexturePivotPixel(texture, x, y);
    return 0;
}

// Script: setTexturePositionPixel(texture, x, y)
static duk_ret_t jsSetTexturePositionPixel(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    double x = duk_to_number(ctx, 1);
    double y = duk_to_number(ctx, 2);
    setTexturePositionPixel(texture, x, y);
    return 0;
}

// Script: setTextureAngle(texture, degrees)
static duk_ret_t jsSetTextureAngle(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    double degrees = duk_to_number(ctx, 1);
    setTextureAngle(texture, degrees);
    return 0;
}

// Script: scaleTexture(texture, x, y)
static duk_ret_t jsScaleTexture(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    double x = duk_to_number(ctx, 1);
    double y = duk_to_number(ctx, 2);
    scaleTexture(texture, x, y);
    return 0;
}

// Script: setTexturePositionPercent(texture, x, y), fractions of the screen dimensions
static duk_ret_t jsSetTexturePositionPercent(duk_context *ctx) {
    Texture *texture = jsGetTexture(ctx, 0);
    double x = duk_to_number(ctx, 1);
    double y = duk_to_number(ctx, 2);
    setTexturePositionPercent(texture, x, y);
    return 0;
}

static const JsFunction image[] = {
    {"imageLoadImage", jsImageLoadImage, 1, "file: string", "Texture",
     "Loads a picture as a texture (its ptr is none when it cannot be loaded)."},
    {"showImage", jsShowImage, 1, "texture: handle", "nothing",
     "Draws the texture on the canvas at its position, angle and scale."},
    {"alignTextureCenter", jsAlignTextureCenter, 2, "texture: handle, mode: int", "nothing",
     "Centres the texture on the canvas: 1 both ways, 2 across, 3 up and down, 0 not; the position then moves it from there."},
    {"setTextureDefaults", jsSetTextureDefaults, 1, "texture: handle", "nothing",
     "Resets the texture's position, angle, scale and blending."},
    {"setTextureBlendFunc", jsSetTextureBlendFunc, 3, "texture: handle, src: uint, dst: uint", "nothing",
     "Sets the OpenGL blend factors the texture is drawn with."},
    {"setTexturePivotPixel", jsSetTexturePivotPixel, 3, "texture: handle, x: number, y: number", "nothing",
     "Sets the point the texture turns about, in pixels."},
    {"setTexturePositionPixel", jsSetTexturePositionPixel, 3, "texture: handle, x: number, y: number", "nothing",
     "Sets the texture's position on the canvas, in pixels."},
    {"setTextureAngle", jsSetTextureAngle, 2, "texture: handle, degrees: number", "nothing",
     "Sets the texture's angle."},
    {"scaleTexture", jsScaleTexture, 3, "texture: handle, x: number, y: number", "nothing",
     "Sets the texture's scale."},
    {"setTexturePositionPercent", jsSetTexturePositionPercent, 3, "texture: handle, x: number, y: number", "nothing",
     "Sets the texture's position in fractions of the canvas."},
};
const JsFunctionTable imageScriptFunctions = JS_TABLE(image, "Pictures");
