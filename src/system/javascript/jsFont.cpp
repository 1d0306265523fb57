#include "system/javascript/jsFont.h"

#include "system/graphics/font.h"
#include "system/javascript/binding.h"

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
};
const JsFunctionTable textScriptFunctions = JS_TABLE(text, "Text");
