/*
 * Binds the picture functions for scripts. Every call but imageLoadImage takes the texture handle
 * first, so a texture is loaded once and then placed, scaled, rotated and shown through that
 * handle.
 */
#include "system/javascript/jsImage.h"

#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/javascript/binding.h"

// alignTextureCenter and the position setters combine: with mode 2 the texture is centred across,
// and the pixel or percent position then moves it from there. setTextureBlendFunc reads its two
// factors as unsigned OpenGL enum values, and setTextureDefaults undoes all of these settings.
static const JsFunction image[] = {
    JS_FN(imageLoadImage, "Loads a picture as a texture (its ptr is none when it cannot be loaded).", String("file")),
    JS_FN(showImage, "Draws the texture on the canvas at its position, angle and scale.", Handle<Texture>("texture")),
    JS_FN(alignTextureCenter,
          "Centres the texture on the canvas: 1 both ways, 2 across, 3 up and down, 0 not; the position then moves "
          "it from there.",
          Handle<Texture>("texture"), Int("mode")),
    JS_FN(setTextureDefaults, "Resets the texture's position, angle, scale and blending.",
          Handle<Texture>("texture")),
    JS_FN(setTextureBlendFunc, "Sets the OpenGL blend factors the texture is drawn with.",
          Handle<Texture>("texture"), Uint("src"), Uint("dst")),
    JS_FN(setTexturePivotPixel, "Sets the point the texture turns about, in pixels.", Handle<Texture>("texture"),
          Number("x"), Number("y")),
    JS_FN(setTexturePositionPixel, "Sets the texture's position on the canvas, in pixels.",
          Handle<Texture>("texture"), Number("x"), Number("y")),
    JS_FN(setTextureAngle, "Sets the texture's angle.", Handle<Texture>("texture"), Number("degrees")),
    JS_FN(scaleTexture, "Sets the texture's scale.", Handle<Texture>("texture"), Number("x"), Number("y")),
    JS_FN(setTexturePositionPercent, "Sets the texture's position in fractions of the canvas.",
          Handle<Texture>("texture"), Number("x"), Number("y")),
};
const JsFunctionTable imageScriptFunctions = JS_TABLE(image, "Pictures");
