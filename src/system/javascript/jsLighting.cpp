/*
 * Binds the light functions for scripts. Two kinds of light number meet here: setLight4f and
 * setLight4ub take the raw OpenGL light and parameter enums as unsigned values, while the engine
 * calls take an index from 0 to 7 as a signed int.
 */
#include "system/javascript/jsLighting.h"

#include "system/graphics/object/lighting.h"
#include "system/javascript/binding.h"

// Light numbers are read as signed, so a negative number is refused as such rather than
// turning into light 0.
static const JsFunction lightingFunctions[] = {
    JS_FN(setLight4f, "Sets a four-value parameter of an OpenGL light (GL_LIGHT0.., GL_DIFFUSE..).", Uint("light"),
          Uint("parameter"), Number("a"), Number("b"), Number("c"), Number("d")),
    JS_FN(setLight4ub, "The same with values from 0 to 255.", Uint("light"), Uint("parameter"), Uint("a"), Uint("b"),
          Uint("c"), Uint("d")),
    JS_FN(lightInit, "Resets an engine light (0 to 7) to its defaults.", Int("light")),
    JS_FN(lightSetOn, "Switches an engine light on.", Int("light")),
    JS_FN(lightSetOff, "Switches an engine light off.", Int("light")),
    JS_FN(lightSetAmbientColor, "Sets the light's ambient colour.", Int("light"), Number("r"), Number("g"),
          Number("b"), Number("a")),
    JS_FN(lightSetDiffuseColor, "Sets the light's diffuse colour.", Int("light"), Number("r"), Number("g"),
          Number("b"), Number("a")),
    JS_FN(lightSetSpecularColor, "Sets the light's specular colour.", Int("light"), Number("r"), Number("g"),
          Number("b"), Number("a")),
    JS_FN(lightSetPosition, "Sets the light's position.", Int("light"), Number("x"), Number("y"), Number("z")),
    JS_FN(lightSetPositionObject, "Makes the light follow an object; without one it is detached.", Int("light"),
          Optional<Handle<Object3d>>("object")),
    JS_FN(isLightingEnabled, "1 when any engine light is on, else 0."),
};
// Gathered under the heading Lights. In this table lightSetPositionObject takes an Optional
// handle, so calling it without an object detaches the light, and isLightingEnabled answers 1 or 0
// over all engine lights.
const JsFunctionTable lightingScriptFunctions = JS_TABLE(lightingFunctions, "Lights");
