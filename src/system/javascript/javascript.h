#ifndef VELMORA_JAVASCRIPT_H
#define VELMORA_JAVASCRIPT_H

#include <duktape.h>

// The one script context: creation, evaluation of texts and files, error reports.

// The last three fields are the function's documentation, which the reference and the editor
// declarations are generated from (tools/generateDocs.cpp):
// - arguments: "name: coercion" pairs joined by ", " in reading order, "" for none; the
//   coercions are number, int, uint, string, handle (a script object's ptr) and any; a name
//   ending in '?' may be left out, a name starting with "..." takes any number of values;
// - result: nothing, number, int, uint, string, string? (a string or nothing), number[],
//   or the script object made: Texture, Fbo? (an FBO or null), ObjectHandle, Camera;
// - line: one sentence on what it does.
struct JsFunction {
    const char *name;
    duk_c_function function;
    duk_idx_t arity;            // DUK_VARARGS (-1) for a variable number of arguments
    const char *arguments;
    const char *result;
    const char *line;
};

// A run of engine functions registered together, in the order of the engine's list, under the
// title of the area its functions belong to.
struct JsFunctionTable {
    const JsFunction *functions;
    int count;
    const char *module;
};

#define JS_TABLE(array, module) \
    JsFunctionTable{ (array), static_cast<int>(sizeof(array) / sizeof((array)[0])), (module) }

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

// The runs of engine functions in their registration order, for the documentation generator.
int jsGetEngineFunctionRunCount();
const JsFunctionTable &jsGetEngineFunctionRun(int index);
// How many GL_TEXTUREn constants are registered beside the OpenGL bindings.
int jsGetTextureUnitCount();

// Registers the functions of the table on the object on top of the stack.
void jsRegisterFunctions(duk_context *ctx, const JsFunctionTable &table);

#endif
