#ifndef VELMORA_JS_OPENGL_H
#define VELMORA_JS_OPENGL_H

#include "system/javascript/javascript.h"

// The OpenGL 1.1 functions and constants for scripts, with the buffer objects of 1.5 and the
// calls that take typed arrays (system/javascript/glArrays.h), registered on the object on top
// of the stack.

struct JsConstant {
    const char *name;
    duk_uint_t value;
};

// The functions in registration order, as rows of the engine's own kind.
extern const JsFunctionTable glScriptFunctions;

void jsRegisterGlFunctions(duk_context *ctx);
void jsRegisterGlConstants(duk_context *ctx);
int jsGetGlFunctionCount();
int jsGetGlConstantCount();
// The constants in registration order.
const JsConstant &jsGetGlConstant(int index);

#endif
