#include "support/scriptValue.h"

#include "system/javascript/javascript.h"
#include "system/mainScript.h"

// Tests start the script host themselves; each context offers the program's engine functions.
[[maybe_unused]] static const bool scriptTablesGiven = (jsSetFunctionTables(getScriptFunctionTables()), true);

std::string scriptValue(const std::string &text) {
    duk_context *ctx = jsGetContext();
    duk_push_string(ctx, text.c_str());
    duk_peval(ctx);
    std::string value = duk_safe_to_string(ctx, -1);
    duk_pop(ctx);
    return value;
}
