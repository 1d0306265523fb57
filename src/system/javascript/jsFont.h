#ifndef VELMORA_JS_FONT_H
#define VELMORA_JS_FONT_H

#include "system/javascript/javascript.h"

// Script functions of the text, in the bitmap font or a font face.

// setTextPivot, setTextRotation, setTextSize, setTextDefaults, setTextPosition, alignTextCenter,
// setDrawTextString, getTextStringWidth, getTextStringHeight, drawText2d, drawText3d, loadFontFace,
// setTextFace
extern const JsFunctionTable textScriptFunctions;

#endif
