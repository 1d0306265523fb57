#ifndef VELMORA_JAVASCRIPT_H
#define VELMORA_JAVASCRIPT_H

#include <duktape.h>

// The one script context: creation, evaluation of texts and files, error reports.

struct JsFunction {
    const char *name;
    duk_c_function function;
    duk_idx_t arity;            // DUK_VARARGS (-1) for a variable number of arguments
};

// A run of engine functions registered together, in the order of the engine's list.
struct JsFunctionTable {
    const JsFunction *functions;
    int count;
};

#define JS_TABLE(array) JsFunctionTable{ (array), static_cast<int>(sizeof(array) / sizeof((array)[0])) }

// Creates the heap and registers the engine functions, GL_TEXTURE0..31 and the OpenGL
// bindings; 0 on success, -1 when the heap cannot be created.
int jsInit();
// Evaluates the text in the global scope; errors are logged and swallowed.
void jsEvalString(const char *text);
// Evaluates a data file (resolved with getFilePath); errors are logged and swallowed.
void jsEvalFile(const char *name);
// Compiles the text once as the same global code jsEvalString runs and keeps the function in the
// context's stash; returns its handle (above 0), or 0 when there is no context or the text does
// not compile (logged as a failed eval).
int jsCompileString(const char *text);
// Runs a compiled text again in the global scope; errors are logged with the text ("eval
// failed for") and swallowed. Handle 0 does nothing.
void jsCallCompiled(int handle);
// Lets the compiled text go. Handle 0 does nothing.
void jsFreeCompiled(int handle);
int jsDeinit();
// The context, NULL before jsInit and after jsDeinit.
duk_context *jsGetContext();

// Registers the functions of the table on the object on top of the stack.
void jsRegisterFunctions(duk_context *ctx, const JsFunctionTable &table);

#endif
