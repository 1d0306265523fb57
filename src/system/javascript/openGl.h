#ifndef VELMORA_JS_OPENGL_H
#define VELMORA_JS_OPENGL_H

#include <duktape.h>

// The OpenGL 1.1 functions and constants for scripts, registered on the object on top of the stack.

void jsRegisterGlFunctions(duk_context *ctx);
void jsRegisterGlConstants(duk_context *ctx);
int jsGetGlFunctionCount();
int jsGetGlConstantCount();

#endif
