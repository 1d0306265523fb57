#ifndef VELMORA_JS_PLAYER_H
#define VELMORA_JS_PLAYER_H

#include "system/javascript/javascript.h"

// Script functions of the player's loading and tool mode.

// setResourceCount(count)
extern const JsFunctionTable resourceCountScriptFunctions;
// addTwVariable(scene, variable, type, definition)
extern const JsFunctionTable tweakScriptFunctions;

#endif
