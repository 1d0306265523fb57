#ifndef VELMORA_JS_ENGINE_H
#define VELMORA_JS_ENGINE_H

#include "system/javascript/javascript.h"

// Script functions of the window settings and the script utilities.

extern const JsFunctionTable windowScriptFunctions;
// debugPrint, readFile, evalFile, getScreenWidth, getScreenHeight
extern const JsFunctionTable playlistScriptFunctions;
extern const JsFunctionTable utilityScriptFunctions;
extern const JsFunctionTable interpolateScriptFunctions;
extern const JsFunctionTable randomScriptFunctions;
extern const JsFunctionTable activeTextureScriptFunctions;

// Clamps t to 0..1 and returns (to - from) * t + from.
double interpolateLinear(double t, double from, double to);
// Reseeds first when a seed is given; a number from 0 to 0.9999 in steps of 0.0001.
double randomNumber(bool reseed, unsigned int seed);

#endif
