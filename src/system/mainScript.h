#ifndef VELMORA_MAIN_SCRIPT_H
#define VELMORA_MAIN_SCRIPT_H

#include "system/javascript/javascript.h"

// Every module's script function tables, in the order scripts have always seen them
// registered: start-up hands this list to the script host, and the reference is written from it.
const JsFunctionTableList &getScriptFunctionTables();

#endif
