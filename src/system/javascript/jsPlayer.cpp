/*
 * Binds two hand-written script functions that read their own arguments from the duktape stack.
 * One adds to the loading bar's resource count; the other accepts tweak variable declarations and
 * drops them.
 */
#include "system/javascript/jsPlayer.h"

#include "system/debug/debugOpenGl.h"
#include "system/loading/loading.h"

// Script: setResourceCount(count)
static duk_ret_t jsSetResourceCount(duk_context *ctx) {
    // duk_to_int coerces argument 0, so a missing or non-numeric count adds 0.
    playerAddResourceCount(duk_to_int(ctx, 0));
    return 0;
}

// Script: addTwVariable(scene, variable, type, definition)
static duk_ret_t jsAddTwVariable(duk_context *ctx) {
    // All four arguments are coerced to strings whether or not the log line is written, so a value
    // of any type is accepted.
    const char *scene = duk_to_string(ctx, 0);
    const char *variable = duk_to_string(ctx, 1);
    const char *type = duk_to_string(ctx, 2);
    const char *definition = duk_to_string(ctx, 3);
    if (isToolMode()) {
        LOG(LEVEL_PLAIN,
            "Tweak variable adding not supported! scene:'%s', variable:'%s', type:'%s', "
            "definition:'%s'",
            scene, variable, type, definition);
    }
    return 0;
}

static const JsFunction resourceCount[] = {
    {"setResourceCount", jsSetResourceCount, 1, "count: int", "nothing",
     "Adds to the number of resources the loading bar counts."},
};
const JsFunctionTable resourceCountScriptFunctions = JS_TABLE(resourceCount, "Loading");

static const JsFunction tweak[] = {
    {"addTwVariable", jsAddTwVariable, 4, "scene: string, variable: string, type: string, definition: string", "nothing",
     "Accepted for older demos; tool mode logs that tweakable variables are not supported."},
};
const JsFunctionTable tweakScriptFunctions = JS_TABLE(tweak, "Tweakable variables");
