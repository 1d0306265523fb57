#ifndef VELMORA_JAVASCRIPT_H
#define VELMORA_JAVASCRIPT_H

#include <cstddef>

#include <duktape.h>

#include <string>

// The one script context: creation, evaluation of texts and files, error reports.

// How a script argument is converted; every coercion a bound function uses is one of these.
enum JsCoercion {
    JS_COERCE_NUMBER,           // duk_to_number; undefined gives NaN
    JS_COERCE_FLOAT,            // duk_to_number, narrowed to float
    JS_COERCE_INT,              // duk_to_int: truncated, clamped to 32 bits; NaN and undefined give 0
    JS_COERCE_SHORT,            // duk_to_int, then its low 16 bits
    JS_COERCE_BYTE,             // duk_to_int, then its low 8 bits
    JS_COERCE_UINT,             // duk_to_uint: as int, clamped to 0 .. 2^32 - 1
    JS_COERCE_USHORT,           // duk_to_uint, then its low 16 bits
    JS_COERCE_UBYTE,            // duk_to_uint, then its low 8 bits
    JS_COERCE_BOOLEAN,          // duk_to_boolean
    JS_COERCE_STRING,           // duk_to_string; undefined gives "undefined"
    JS_COERCE_NAME,             // duk_to_string of a scene's or effect's name; "undefined" names none
    JS_COERCE_HANDLE,           // duk_to_pointer, then checked for a live record of the argument's kind
    JS_COERCE_FLOATS,           // an array's entries, each as float; missing entries 0, a non-array none
    JS_COERCE_TYPED_ARRAY,      // a typed array's memory, its element type checked against the call
    JS_COERCE_ARRAY_OR_OFFSET,  // as typed array, or a byte offset into the buffer bound
    JS_COERCION_COUNT
};

enum JsArgumentFlags {
    JS_ARGUMENT_OPTIONAL = 1,   // may be left out (the function then takes a variable count)
    JS_ARGUMENT_DEFAULTED = 2,  // undefined gives a default
    JS_ARGUMENT_REST = 4,       // takes any number of values
};

// What a script sees: a function's result or a script object's property.
enum JsValue {
    JS_VALUE_NOTHING,  // undefined
    JS_VALUE_NUMBER,
    JS_VALUE_INT,
    JS_VALUE_UINT,
    JS_VALUE_BOOLEAN,
    JS_VALUE_STRING,
    JS_VALUE_STRING_OR_NOTHING,
    JS_VALUE_NUMBER_ARRAY,
    JS_VALUE_POINTER,  // an engine record's address, a script object's ptr
    JS_VALUE_OBJECT,   // a script object of the given type
    JS_VALUE_COUNT
};

struct JsObjectType;

struct JsArgument {
    const char *name;  // NULL for the OpenGL bindings' arguments
    JsCoercion coercion;
    int flags;
};

struct JsResult {
    JsValue value;
    const JsObjectType *object;  // the script object made, for JS_VALUE_OBJECT
};

// The most arguments a bound function reads (glTexImage2D's nine).
const int JS_MAX_ARGUMENTS = 9;

// One script function: its registration and its reference entry, both made from the same
// converters (system/javascript/binding.h).
struct JsFunction {
    const char *name;
    duk_c_function function;
    duk_idx_t arity;  // DUK_VARARGS (-1) for a variable number of arguments
    duk_int_t magic;
    const char *line;   // one sentence on what it does; NULL for the OpenGL bindings
    int argumentCount;  // the documented arguments
    JsArgument arguments[JS_MAX_ARGUMENTS];
    JsResult result;
};

// A run of functions registered together, under the title of the area they belong to.
struct JsFunctionTable {
    const JsFunction *functions;
    int count;
    const char *module;
};

#define JS_TABLE(array, module) \
    JsFunctionTable { (array), static_cast<int>(sizeof(array) / sizeof((array)[0])), (module) }

// Every engine function table in registration order; composed where all modules are known.
struct JsFunctionTableList {
    const JsFunctionTable *const *tables;
    int count;
};

// The engine functions every later context gets; given once, before jsInit.
void jsSetFunctionTables(const JsFunctionTableList &tables);
// Creates the heap and registers the given engine functions, GL_TEXTURE0..31 and the OpenGL
// bindings; 0 on success, -1 when the heap cannot be created.
int jsInit();
// Evaluates the text in the global scope; errors are logged and swallowed.
void jsEvalString(const char *text);
// Evaluates a data file (resolved with getFilePath); errors are logged and swallowed.
void jsEvalFile(const char *name);
// Compiles a data file without running it, logging a syntax error as jsEvalFile would; 1 when
// it compiles, 0 when not or when there is no context.
int jsCheckFile(const char *name);
// Called with the resolved path of every file jsEvalFile evaluates (the demo's scripts, effects,
// and the files they evaluate), before it runs; NULL for none.
void jsSetFileListener(void (*evaluated)(const char *path));
// Compiles the text once as the same global code jsEvalString runs and keeps the function in the
// context's stash; returns its handle (above 0), or 0 when there is no context, the text does
// not compile (logged as a failed eval) or 65,536 texts are already kept (logged).
int jsCompileString(const char *text);
// Runs a compiled text again in the global scope; errors are logged with the text ("eval
// failed for") and swallowed. Handle 0 does nothing.
void jsCallCompiled(int handle);
// Lets the compiled text go. Handle 0 does nothing.
void jsFreeCompiled(int handle);
// Marks the function the global name holds (nothing when it holds none), so that a later
// jsGlobalFunctionIsMarked tells whether scripts gave the name a new function since.
void jsMarkGlobalFunction(const char *name);
// 1 when the global name still holds the function jsMarkGlobalFunction marked, else 0.
int jsGlobalFunctionIsMarked(const char *name);
int jsDeinit();

// Scripts may not freeze the program nor take all its memory.
const double JS_DEFAULT_CALL_SECONDS = 1.0;
// Loading (engine.js, processPlayer, the effects' inits under the loading bar) does the most work.
const double JS_LOAD_CALL_FACTOR = 10.0;
const size_t JS_DEFAULT_HEAP_CEILING = static_cast<size_t>(1) << 30;
// The most processor time one call into scripts may take (an evaluation, an effect's init, run
// or deinit, with whatever it evaluates in turn), in seconds; ten times as long until the
// player's loading is over. A call past it is stopped as if it threw a RangeError "ran longer
// than 1 s and was stopped", which is reported like any script error.
void jsSetCallTimeLimit(double seconds);
double jsGetCallTimeLimit();
// The most bytes the script heap may hold. An allocation past it fails, after a garbage
// collection, as the script's error "out of memory"; the program goes on.
void jsSetHeapCeiling(size_t bytes);
size_t jsGetHeapCeiling();
// The bytes the script heap holds now.
size_t jsGetHeapBytes();
// The context, NULL before jsInit and after jsDeinit.
duk_context *jsGetContext();
// "file:line" of the innermost script code running now (what called the engine function that
// asks), passing over native functions and the engine's own texts; empty when there is none.
std::string jsCallerLocation();
// Math.random gives next()'s numbers (0 to below 1) from now until jsDeinit, in the running
// context and one made before then; NULL gives Duktape's own back.
void jsSetRandomSource(double (*next)());

// How many GL_TEXTUREn constants are registered beside the OpenGL bindings.
int jsGetTextureUnitCount();

// Registers the functions of the table on the object on top of the stack.
void jsRegisterFunctions(duk_context *ctx, const JsFunctionTable &table);

#endif
