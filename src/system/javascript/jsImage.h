#ifndef VELMORA_JS_IMAGE_H
#define VELMORA_JS_IMAGE_H

#include "system/javascript/javascript.h"

// Script functions of pictures and their placement.

// imageLoadImage, showImage, alignTextureCenter, setTextureDefaults, setTextureBlendFunc,
// setTexturePivotPixel, setTexturePositionPixel, setTextureAngle, scaleTexture,
// setTexturePositionPercent
extern const JsFunctionTable imageScriptFunctions;

#endif
