#include "system/javascript/jsFbo.h"

#include "system/graphics/fbo.h"
#include "system/javascript/jsObjects.h"

// The handle of a function registered with a variable argument count: none without an argument.
static Fbo *optionalFboArgument(duk_context *ctx) { return duk_get_top(ctx) > 0 ? jsGetFbo(ctx, 0) : NULL; }

// Script: fboInit(name) -> FBO object
static duk_ret_t jsFboInit(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    jsPushFboObject(ctx, fboInit(name));
    return 1;
}

// Script: fboBind([fbo])
static duk_ret_t jsFboBind(duk_context *ctx) {
    fboBind(optionalFboArgument(ctx));
    return 0;
}

// Script: fboDeinit(fbo)
static duk_ret_t jsFboDeinit(duk_context *ctx) {
    fboDeinit(jsGetFbo(ctx, 0));
    return 0;
}

// Script: fboUpdateViewport([fbo])
static duk_ret_t jsFboUpdateViewport(duk_context *ctx) {
    fboUpdateViewport(optionalFboArgument(ctx));
    return 0;
}

// Script: fboBindTextures([fbo])
static duk_ret_t jsFboBindTextures(duk_context *ctx) {
    fboBindTextures(optionalFboArgument(ctx));
    return 0;
}

// Script: fboDrawFullScreen([fbo])
static duk_ret_t jsFboDrawFullScreen(duk_context *ctx) {
    fboDrawFullScreen(optionalFboArgument(ctx));
    return 0;
}

static const JsFunction fbo[] = {
    {"fboInit", jsFboInit, 1, "name: string", "Fbo?",
     "The frame buffer object of that name, made at its first call (null when it cannot be made)."},
    {"fboBind", jsFboBind, DUK_VARARGS, "fbo?: handle", "nothing",
     "Draws into the FBO; no argument draws to the screen again."},
    {"fboDeinit", jsFboDeinit, 1, "fbo: handle", "nothing",
     "Frees the FBO."},
    {"fboUpdateViewport", jsFboUpdateViewport, DUK_VARARGS, "fbo?: handle", "nothing",
     "Sets the viewport to the FBO's size; no argument to the screen area."},
    {"fboBindTextures", jsFboBindTextures, DUK_VARARGS, "fbo?: handle", "nothing",
     "Binds the FBO's colour texture to unit 0 and its depth texture to unit 1; no argument unbinds both."},
    {"fboDrawFullScreen", jsFboDrawFullScreen, DUK_VARARGS, "fbo?: handle", "nothing",
     "Draws one quad over the whole view with texture coordinates 0 to 1, to show the bound FBO textures."},
};
const JsFunctionTable fboScriptFunctions = JS_TABLE(fbo, "Frame buffer objects");
