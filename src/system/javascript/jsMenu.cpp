#include "system/javascript/jsMenu.h"

#include "system/ui/window/menu.h"

// Entry numbers are read as signed, so a negative one is reported instead of becoming entry 0.

// Script: setMenuComponentSelected(component), a resolution entry 0 to 3
static duk_ret_t jsSetMenuComponentSelected(duk_context *ctx) {
    int component = duk_to_int(ctx, 0);
    setMenuComponentSelected(component);
    return 0;
}

// Script: setMenuResolution(component, text), a resolution entry 0 to 3 and "WIDTHxHEIGHT"
static duk_ret_t jsSetMenuResolution(duk_context *ctx) {
    int component = duk_to_int(ctx, 0);
    const char *text = duk_to_string(ctx, 1);
    setMenuResolution(component, text);
    return 0;
}

static const JsFunction menu[] = {
    {"setMenuComponentSelected", jsSetMenuComponentSelected, 1, "component: int", "nothing",
     "Selects a resolution entry (0 to 3) of the start-up menu."},
    {"setMenuResolution", jsSetMenuResolution, 2, "component: int, text: string", "nothing",
     "Sets a resolution entry (0 to 3) of the start-up menu to \"WIDTHxHEIGHT\"."},
};
const JsFunctionTable menuScriptFunctions = JS_TABLE(menu, "Start-up menu");
