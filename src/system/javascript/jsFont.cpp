/*
 * Lists the text functions scripts may call. Each JS_FN entry pairs an engine text call with its
 * one-line description and typed argument readers, and JS_TABLE gathers them under the heading
 * Text. The calls share one text state: a script sets the string with setDrawTextString and the
 * placement calls before measuring or drawing it, and setTextDefaults clears that string again.
 */
#include "system/javascript/jsFont.h"

#include "system/graphics/font.h"
#include "system/graphics/trueType.h"
#include "system/javascript/binding.h"

// setTextFace reads its face as Optional<Handle<FontFace>>, so it can be called with no argument,
// which by its description goes back to the bitmap font.
static const JsFunction text[] = {
    JS_FN(setTextPivot, "Sets the point the text turns about.", Number("x"), Number("y"), Number("z")),
    JS_FN(setTextRotation, "Sets the text's rotation in degrees about each axis.", Number("x"), Number("y"),
          Number("z")),
    JS_FN(setTextSize, "Sets the text's scale.", Number("x"), Number("y")),
    JS_FN(setTextDefaults, "Clears the set text and resets its position, size, pivot, rotation and alignment."),
    JS_FN(setTextPosition, "Sets the text's position.", Number("x"), Number("y"), Number("z")),
    JS_FN(alignTextCenter, "Sets how the text is aligned on its position.", Int("mode")),
    JS_FN(setDrawTextString, "Sets the text the next draws write.", String("text")),
    JS_FN(getTextStringWidth, "The width of the set text in pixels."),
    JS_FN(getTextStringHeight, "The height of the set text in pixels."),
    JS_FN(drawText2d, "Writes the set text flat on the canvas."),
    JS_FN(drawText3d, "Writes the set text in the 3D scene."),
    JS_FN(loadFontFace,
          "Loads a font face at a pixel size from a font file in the data folder (.ttf, .otf, ...) or by a "
          "fontconfig pattern (\"DejaVu Sans:bold\"); its ptr is none, with an error line, when it cannot.",
          String("source"), Int("pixelSize")),
    JS_FN(setTextFace,
          "Sets the face (its ptr) text is measured and drawn with; none or no argument gives the bitmap font.",
          Optional<Handle<FontFace>>("face")),
};
const JsFunctionTable textScriptFunctions = JS_TABLE(text, "Text");
