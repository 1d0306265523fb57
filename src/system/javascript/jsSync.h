#ifndef VELMORA_JS_SYNC_H
#define VELMORA_JS_SYNC_H

#include "system/javascript/javascript.h"

// The sync track functions for scripts, registered after the engine's own.
extern const JsFunctionTable syncScriptFunctions;

#endif
