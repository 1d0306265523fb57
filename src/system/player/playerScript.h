#ifndef VELMORA_PLAYER_SCRIPT_H
#define VELMORA_PLAYER_SCRIPT_H

#include "system/javascript/javascript.h"

// Script functions of the player, in their runs of the engine's list.

// getSceneName, getSceneStartTime, getSceneEndTime, convertTimeToSeconds, getSceneTimeFromStart,
// getSceneProgressPercent
extern const JsFunctionTable sceneScriptFunctions;
// setResourceCount
extern const JsFunctionTable resourceCountScriptFunctions;
// addPlayerEffect, addPlayerScene
extern const JsFunctionTable playerScriptFunctions;
// addTwVariable
extern const JsFunctionTable tweakScriptFunctions;

#endif
