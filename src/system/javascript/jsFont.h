#ifndef VELMORA_JS_FONT_H
#define VELMORA_JS_FONT_H

#include "system/javascript/javascript.h"

// Script functions of the bitmap text.

// setTextPivot, setTextRotation, setTextSize, setTextDefaults, setTextPosition, alignTextCenter,
// setDrawTextString, getTextStringWidth, getTextStringHeight, drawText2d, drawText3d
extern const JsFunctionTable textScriptFunctions;

#endif
