#ifndef VELMORA_SYNC_SCRIPT_H
#define VELMORA_SYNC_SCRIPT_H

#include "system/javascript/javascript.h"

// syncSetBpm, syncGetValue
extern const JsFunctionTable syncScriptFunctions;

#endif
