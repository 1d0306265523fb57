#ifndef VELMORA_JS_MENU_H
#define VELMORA_JS_MENU_H

#include "system/javascript/javascript.h"

// Script functions of the start-up menu.

// setMenuComponentSelected, setMenuResolution
extern const JsFunctionTable menuScriptFunctions;

#endif
