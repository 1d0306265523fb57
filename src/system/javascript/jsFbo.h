#ifndef VELMORA_JS_FBO_H
#define VELMORA_JS_FBO_H

#include "system/javascript/javascript.h"

// Script functions of the frame buffer objects.

// fboInit, fboBind, fboDeinit, fboUpdateViewport, fboBindTextures, fboDrawFullScreen
extern const JsFunctionTable fboScriptFunctions;

#endif
