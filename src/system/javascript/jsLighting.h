#ifndef VELMORA_JS_LIGHTING_H
#define VELMORA_JS_LIGHTING_H

#include "system/javascript/javascript.h"

// Script functions of the engine lights.

// setLight4f, setLight4ub, lightInit, lightSetOn, lightSetOff, lightSetAmbientColor,
// lightSetDiffuseColor, lightSetSpecularColor, lightSetPosition, lightSetPositionObject,
// isLightingEnabled
extern const JsFunctionTable lightingScriptFunctions;

#endif
