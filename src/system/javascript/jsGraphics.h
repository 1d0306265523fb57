#ifndef VELMORA_JS_GRAPHICS_H
#define VELMORA_JS_GRAPHICS_H

#include "system/javascript/javascript.h"

// Script functions of the camera and of the view and 2D mode.

// setCameraPositionObject, setCameraTargetObject, setCameraPerspective, setCameraPosition,
// setCameraLookAt, setCameraUpVector, getCamera
extern const JsFunctionTable cameraScriptFunctions;
// perspective2dBegin, perspective2dEnd, viewReset
extern const JsFunctionTable viewScriptFunctions;

#endif
