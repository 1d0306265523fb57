#include "system/javascript/jsMenu.h"

#include "system/javascript/binding.h"
#include "system/ui/window/menu.h"

// Entry numbers are read as signed, so a negative one is reported instead of becoming entry 0.
static const JsFunction menu[] = {
    JS_FN(setMenuComponentSelected, "Selects a resolution entry (0 to 3) of the start-up menu.", Int("component")),
    JS_FN(setMenuResolution, "Sets a resolution entry (0 to 3) of the start-up menu to \"WIDTHxHEIGHT\".",
          Int("component"), String("text")),
};
const JsFunctionTable menuScriptFunctions = JS_TABLE(menu, "Start-up menu");
