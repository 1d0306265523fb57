/*
 * Gives scripts frame buffer objects as one table: fboInit makes or finds an FBO by name and
 * returns the handle the other five functions take, each checked for a live record. Left
 * undefined, widthOrScale and height default to 0. With no argument, the optional handles switch
 * binding and viewport back to the screen area.
 */
#include "system/javascript/jsFbo.h"

#include "system/graphics/fbo.h"
#include "system/javascript/binding.h"

static const JsFunction fbo[] = {
    JS_FN_AS("fboInit", fboInitSized, ByType(),
             "The frame buffer object of that name, made at its first call: of the screen area's size, that size "
             "times a scale, or width x height pixels (null when it cannot be made).",
             String("name"), OrDefault<Number>("widthOrScale", 0.0), OrDefault<Int>("height", 0)),
    JS_FN(fboBind, "Draws into the FBO; no argument draws to the screen again.", Optional<Handle<Fbo>>("fbo")),
    JS_FN(fboDeinit, "Frees the FBO.", Handle<Fbo>("fbo")),
    JS_FN(fboUpdateViewport, "Sets the viewport to the FBO's size; no argument to the screen area.",
          Optional<Handle<Fbo>>("fbo")),
    JS_FN(fboBindTextures,
          "Binds the FBO's colour texture to unit 0 and its depth texture to unit 1; no argument unbinds both.",
          Optional<Handle<Fbo>>("fbo")),
    JS_FN(fboDrawFullScreen,
          "Draws one quad over the whole view with texture coordinates 0 to 1, to show the bound FBO textures.",
          Optional<Handle<Fbo>>("fbo")),
};
const JsFunctionTable fboScriptFunctions = JS_TABLE(fbo, "Frame buffer objects");
