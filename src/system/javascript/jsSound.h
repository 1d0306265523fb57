#ifndef VELMORA_JS_SOUND_H
#define VELMORA_JS_SOUND_H

#include "system/javascript/javascript.h"

// The music functions for scripts, in registration order.
extern const JsFunctionTable soundScriptFunctions;
// The soundtrack's level and spectrum, registered right after the music functions.
extern const JsFunctionTable soundAnalysisScriptFunctions;

#endif
