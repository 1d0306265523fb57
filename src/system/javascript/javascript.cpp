#include "system/javascript/javascript.h"

#include <GL/gl.h>

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/openGl.h"
#include "system/javascript/scriptError.h"
#include "system/loading/loading.h"
#include "system/ui/window/windowSdl.h"

struct ScriptHost {
    duk_context *ctx = NULL;
    double (*randomSource)() = NULL;
    // Compiled texts, per slot of the stash's table (slot 0 unused): the handle of the text
    // in it (0 when free) and the function itself, which the table keeps alive, so a call
    // reaches it without looking it up. Free slots are used again to keep the table dense.
    struct CompiledSlot {
        int handle;
        void *function;
    };
    std::vector<CompiledSlot> slots;
    std::vector<int> freeSlots;
    // Counts compilations over the whole run, so a handle that was freed, or made by an
    // earlier context, names no later text.
    int serial = 0;
    double callSeconds = JS_DEFAULT_CALL_SECONDS;
    size_t heapCeiling = JS_DEFAULT_HEAP_CEILING;
    size_t heapBytes = 0;
    // Host calls nest (a script's evalFile, an effect's init that a script starts): the outermost
    // one is timed, from the thread's processor time when it began, against its limit.
    int depth = 0;
    double callStart = 0.0;
    double callLimit = 0.0;
    // Once over its limit, every later check says so until the call ends: a script's catch or
    // finally cannot go on.
    bool timedOut = false;
    // Where the fatal handler leaves a context that failed beyond repair: the outermost call.
    jmp_buf *fatalReturn = NULL;
    // A compiled text's last failure, by handle: an error repeating every frame is logged once,
    // then counted.
    struct RepeatedError {
        std::string text;
        std::string message;
        int repeats;   // since the line was logged
        int reported;  // repeats already told in a count line
        std::chrono::steady_clock::time_point told;
    };
    std::unordered_map<int, RepeatedError> failures;
};

static ScriptHost host;

// Kept out of the host record, which is initialised at run time: the tables may be given while
// static objects are initialised.
static JsFunctionTableList givenTables;

// Told the path of every file evaluated, for the tool mode's file watch; NULL for none.
static void (*fileEvaluated)(const char *path) = NULL;

// How often a repeating error's running count is logged while it goes on.
static const std::chrono::seconds REPEAT_REPORT_INTERVAL(5);

static const int TEXTURE_UNIT_COUNT = 32;

// A compiled text's handle: the serial of its compilation above its slot in the stash's table.
static const int HANDLE_SLOT_BITS = 16;
static const int HANDLE_SLOT_MASK = (1 << HANDLE_SLOT_BITS) - 1;
static const char COMPILED_TABLE[] = "compiledTexts";
// Duktape's own Math.random, kept in the stash for when no source replaces it.
static const char DUKTAPE_RANDOM[] = "duktapeRandom";

// Each block of the script heap carries its size in front, so that a free knows what it gives
// back; 16 bytes keep the block aligned for any value.
struct alignas(16) HeapBlock {
    size_t size;
};

static bool heapHasRoom(size_t more) { return more <= host.heapCeiling && host.heapBytes <= host.heapCeiling - more; }

// A refused allocation makes Duktape collect garbage and try again, then fail the script with a
// RangeError ("alloc failed"), which a protected call catches.
static void *heapAllocate(void *, duk_size_t size) {
    if (!heapHasRoom(size)) {
        return NULL;
    }
    HeapBlock *block = static_cast<HeapBlock *>(malloc(sizeof(HeapBlock) + size));
    if (block == NULL) {
        return NULL;
    }
    block->size = size;
    host.heapBytes += size;
    return block + 1;
}

static void *heapReallocate(void *udata, void *pointer, duk_size_t size) {
    if (pointer == NULL) {
        return heapAllocate(udata, size);
    }
    HeapBlock *block = static_cast<HeapBlock *>(pointer) - 1;
    size_t old = block->size;
    if (size > old && !heapHasRoom(size - old)) {
        return NULL;
    }
    HeapBlock *moved = static_cast<HeapBlock *>(realloc(block, sizeof(HeapBlock) + size));
    if (moved == NULL) {
        return NULL;
    }
    moved->size = size;
    host.heapBytes = host.heapBytes - old + size;
    return moved + 1;
}

static void heapFree(void *, void *pointer) {
    if (pointer != NULL) {
        HeapBlock *block = static_cast<HeapBlock *>(pointer) - 1;
        host.heapBytes -= block->size;
        free(block);
    }
}

// Processor time rather than the clock: a program stopped in a debugger, or a busy machine, does
// not make a script late.
static double processorSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

extern "C" duk_bool_t jsExecutionTimedOut(void *) {
    if (host.depth > 0 && !host.timedOut && processorSeconds() - host.callStart > host.callLimit) {
        host.timedOut = true;
    }
    return host.timedOut;
}

// Duktape calls it for an error no protected call catches; the host makes every call into the
// context a protected one, so it marks a failure inside Duktape itself. It must not return.
static void fatalHandler(void *, const char *message) {
    LOG(LEVEL_ERROR, "The script engine failed (%s): scripts do not run any more\n",
        message != NULL ? message : "no reason given");
    if (host.fatalReturn != NULL) {
        longjmp(*host.fatalReturn, 1);
    }
    // Reached only by code that called Duktape without the host: there is nothing to return to.
    abort();
}

static void enterCall() {
    if (host.depth++ == 0) {
        host.callStart = processorSeconds();
        host.callLimit = loadingIsOver() ? host.callSeconds : host.callSeconds * JS_LOAD_CALL_FACTOR;
        host.timedOut = false;
    }
}

static void leaveCall() {
    if (--host.depth == 0) {
        host.timedOut = false;
    }
}

// The error on top of the stack as the author reads it: a stopped call and a refused allocation
// say why. Replaces the error with its text.
static std::string errorText(duk_context *ctx) {
    std::string text = duk_safe_to_string(ctx, -1);
    char reason[160];
    if (host.timedOut) {
        snprintf(reason, sizeof(reason), "RangeError: ran longer than %g s and was stopped", host.callLimit);
        return reason;
    }
    static const std::string allocFailed = "Error: alloc failed";
    if (text == allocFailed) {
        snprintf(reason, sizeof(reason), "Error: out of memory (scripts may hold %zu MB)", host.heapCeiling >> 20);
        return reason;
    }
    return text;
}

// The context, the outermost call's jump point set: a fatal error comes back here and leaves
// the context as it is, since its state is unknown.
static duk_int_t guardedCall(duk_context *ctx, duk_safe_call_function body, void *data) {
    jmp_buf fatalReturn;
    host.fatalReturn = &fatalReturn;
    if (setjmp(fatalReturn) != 0) {
        host.ctx = NULL;
        host.fatalReturn = NULL;
        return DUK_EXEC_ERROR;
    }
    duk_int_t result = duk_safe_call(ctx, body, data, 0, 1);
    host.fatalReturn = NULL;
    return result;
}

enum HostCallErrors {
    HOST_CALL_REPORTED,
    // A script's throwing getter or frozen function is no failure worth a line; a stopped call is.
    HOST_CALL_QUIET,
};

// Runs body(ctx, data) in a protected call under the call's time limit. The body reports the
// script errors it meets; an error that escapes it (the host's own steps past the heap's
// ceiling) is logged here. Returns the protected call's result.
static duk_int_t hostCall(duk_safe_call_function body, void *data, HostCallErrors errors = HOST_CALL_REPORTED) {
    duk_context *ctx = host.ctx;
    enterCall();
    duk_int_t result;
    if (host.depth == 1) {
        result = guardedCall(ctx, body, data);
        if (host.ctx == NULL) {
            host.depth = 0;
            return result;
        }
    } else {
        result = duk_safe_call(ctx, body, data, 0, 1);
    }
    if (result != DUK_EXEC_SUCCESS && (errors == HOST_CALL_REPORTED || host.timedOut)) {
        LOG(LEVEL_ERROR, "Script step not done: %s\n", errorText(ctx).c_str());
    }
    duk_pop(ctx);
    leaveCall();
    return result;
}

void jsRegisterFunctions(duk_context *ctx, const JsFunctionTable &table) {
    for (int i = 0; i < table.count; i++) {
        duk_push_c_function(ctx, table.functions[i].function, table.functions[i].arity);
        duk_set_magic(ctx, -1, table.functions[i].magic);
        duk_put_prop_string(ctx, -2, table.functions[i].name);
    }
}

void jsSetFunctionTables(const JsFunctionTableList &tables) { givenTables = tables; }

int jsGetTextureUnitCount() { return TEXTURE_UNIT_COUNT; }

// Script: Math.random(), from the source given
static duk_ret_t scriptRandom(duk_context *ctx) {
    duk_push_number(ctx, host.randomSource());
    return 1;
}

static duk_ret_t installRandomSource(duk_context *ctx, void *) {
    duk_get_global_literal(ctx, "Math");
    if (host.randomSource != NULL) {
        duk_push_c_function(ctx, scriptRandom, 0);
    } else {
        duk_push_heap_stash(ctx);
        duk_get_prop_literal(ctx, -1, DUKTAPE_RANDOM);
        duk_remove(ctx, -2);
    }
    duk_put_prop_literal(ctx, -2, "random");
    return 0;
}

void jsSetRandomSource(double (*next)()) {
    host.randomSource = next;
    if (host.ctx != NULL) {
        hostCall(installRandomSource, NULL);
    }
}

static duk_ret_t registerGlobals(duk_context *ctx, void *) {
    duk_push_heap_stash(ctx);
    duk_push_array(ctx);
    duk_put_prop_literal(ctx, -2, COMPILED_TABLE);
    duk_get_global_literal(ctx, "Math");
    duk_get_prop_literal(ctx, -1, "random");
    duk_put_prop_literal(ctx, -3, DUKTAPE_RANDOM);
    duk_pop_2(ctx);
    if (host.randomSource != NULL) {
        installRandomSource(ctx, NULL);
    }

    duk_push_global_object(ctx);
    for (int i = 0; i < givenTables.count; i++) {
        jsRegisterFunctions(ctx, *givenTables.tables[i]);
    }
    for (int unit = 0; unit < TEXTURE_UNIT_COUNT; unit++) {
        char name[16];
        snprintf(name, sizeof(name), "GL_TEXTURE%d", unit);
        duk_push_uint(ctx, GL_TEXTURE0 + unit);
        duk_put_prop_string(ctx, -2, name);
    }
    duk_pop(ctx);

    duk_push_global_object(ctx);
    jsRegisterGlFunctions(ctx);
    jsRegisterGlConstants(ctx);
    return 0;
}

int jsInit() {
    LOG(LEVEL_PLAIN, "Initializing scripting.");
    host.ctx = duk_create_heap(heapAllocate, heapReallocate, heapFree, NULL, fatalHandler);
    if (host.ctx == NULL) {
        LOG(LEVEL_ERROR, "Failed to create heap.");
        return -1;
    }
    host.slots.assign(1, ScriptHost::CompiledSlot{0, NULL});
    host.freeSlots.clear();
    if (hostCall(registerGlobals, NULL) != DUK_EXEC_SUCCESS) {
        jsDeinit();
        LOG(LEVEL_ERROR, "Failed to create heap.");
        return -1;
    }
    return 0;
}

void jsSetCallTimeLimit(double seconds) { host.callSeconds = seconds; }

double jsGetCallTimeLimit() { return host.callSeconds; }

void jsSetHeapCeiling(size_t bytes) { host.heapCeiling = bytes; }

size_t jsGetHeapCeiling() { return host.heapCeiling; }

size_t jsGetHeapBytes() { return host.heapBytes; }

// Compiles the source as eval code under the file name; leaves the function or the error on
// the stack and returns 0 on success.
static duk_int_t compile(duk_context *ctx, const char *source, size_t length, const char *fileName) {
    duk_push_string(ctx, fileName);
    return duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, source, length);
}

// Runs the compiled function on top of the stack with the global object as this; leaves the
// result or the error in its place and returns 0 on success.
static duk_int_t callGlobal(duk_context *ctx) {
    duk_push_global_object(ctx);
    return duk_pcall_method(ctx, 0);
}

// Compiles and runs the source; leaves the result or the error on the stack.
static duk_int_t evaluate(duk_context *ctx, const char *source, size_t length, const char *fileName) {
    duk_int_t result = compile(ctx, source, length, fileName);
    if (result == 0) {
        result = callGlobal(ctx);
    }
    return result;
}

// Where the error on top of the stack arose, as " (file:line)": the innermost frame of its
// traceback in a script. Duktape's and the engine's own frames (marked internal, the compiler's
// among them: a syntax error names its line itself), native functions and the engine's generated
// texts (compiled under this source file's name) are passed over; without a script frame (a
// thrown value that is no error, a generated text that failed by itself) the text is empty.
static std::string scriptLocation(duk_context *ctx) {
    if (!duk_is_error(ctx, -1)) {
        return "";
    }
    duk_get_prop_literal(ctx, -1, "stack");
    std::string stack = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
    duk_pop(ctx);
    size_t start = 0;
    while (start < stack.size()) {
        size_t end = stack.find('\n', start);
        std::string line = stack.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? stack.size() : end + 1;
        // "    at name (file:line) flags"
        size_t close = line.rfind(')');
        size_t open = close == std::string::npos ? std::string::npos : line.rfind('(', close);
        if (line.compare(0, 7, "    at ") != 0 || open == std::string::npos ||
            line.find("internal", close) != std::string::npos) {
            continue;
        }
        std::string place = line.substr(open + 1, close - open - 1);
        size_t colon = place.rfind(':');
        if (colon == std::string::npos || colon == 0 || place.compare(0, colon, __FILE__) == 0) {
            continue;
        }
        return " (" + place + ")";
    }
    return "";
}

// The error on top of the stack, for the text that raised it.
static void reportEvalError(duk_context *ctx, const char *text) {
    std::string location = scriptLocation(ctx);
    LOG(LEVEL_ERROR, "eval failed for '%s': %s%s\n", text, errorText(ctx).c_str(), location.c_str());
    windowSetErrorCaption("JS ERROR");
}

static duk_ret_t evalString(duk_context *ctx, void *data) {
    const char *text = static_cast<const char *>(data);
    if (evaluate(ctx, text, strlen(text), __FILE__) != 0) {
        reportEvalError(ctx, text);
    }
    return 0;
}

void jsEvalString(const char *text) {
    if (host.ctx != NULL && text != NULL) {
        hostCall(evalString, const_cast<char *>(text));
    }
}

// Pushes the stash's table of compiled texts.
static void pushCompiledTable(duk_context *ctx) {
    duk_push_heap_stash(ctx);
    duk_get_prop_literal(ctx, -1, COMPILED_TABLE);
    duk_remove(ctx, -2);
}

// The slot of a handle whose text is still kept, or 0.
static int compiledSlot(int handle) {
    int slot = handle & HANDLE_SLOT_MASK;
    if (handle <= 0 || slot >= static_cast<int>(host.slots.size()) || host.slots[slot].handle != handle) {
        return 0;
    }
    return slot;
}

struct CompileRequest {
    const char *text;
    int handle;  // the result, 0 until kept
};

static duk_ret_t compileString(duk_context *ctx, void *data) {
    CompileRequest *request = static_cast<CompileRequest *>(data);
    const char *text = request->text;
    if (compile(ctx, text, strlen(text), __FILE__) != 0) {
        reportEvalError(ctx, text);
        return 0;
    }
    // The function keeps its text for the error line, and the table keeps the function.
    duk_push_string(ctx, text);
    duk_put_prop_literal(ctx, -2, "text");
    int slot;
    if (!host.freeSlots.empty()) {
        slot = host.freeSlots.back();
    } else {
        slot = static_cast<int>(host.slots.size());
        // A script can ask for any number of effects; the handles have room for this many texts.
        if (slot > HANDLE_SLOT_MASK) {
            LOG(LEVEL_ERROR, "Script text not compiled: all %d places for compiled texts are taken",
                HANDLE_SLOT_MASK + 1);
            return 0;
        }
    }
    pushCompiledTable(ctx);
    duk_dup(ctx, -2);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(slot));
    // Kept: only now does the host's record change, so a step that failed left it as it was.
    if (!host.freeSlots.empty()) {
        host.freeSlots.pop_back();
    } else {
        host.slots.push_back(ScriptHost::CompiledSlot{0, NULL});
    }
    host.serial = host.serial % ((1 << (31 - HANDLE_SLOT_BITS)) - 1) + 1;
    request->handle = (host.serial << HANDLE_SLOT_BITS) | slot;
    host.slots[slot] = ScriptHost::CompiledSlot{request->handle, duk_get_heapptr(ctx, -2)};
    return 0;
}

int jsCompileString(const char *text) {
    CompileRequest request = {text, 0};
    if (host.ctx != NULL && text != NULL) {
        hostCall(compileString, &request);
    }
    return request.handle;
}

// The running count of a repeated error, when there are repeats not yet told; at the end (the
// text ran without error, or was let go) the count is the last one.
static void tellRepeats(ScriptHost::RepeatedError &failure) {
    if (failure.repeats > failure.reported) {
        LOG(LEVEL_WARNING, "…(repeated %d times) eval failed for '%s': %s", failure.repeats, failure.text.c_str(),
            failure.message.c_str());
        failure.reported = failure.repeats;
    }
    failure.told = std::chrono::steady_clock::now();
}

static void endRepeats(int handle) {
    auto found = host.failures.find(handle);
    if (found != host.failures.end()) {
        tellRepeats(found->second);
        host.failures.erase(found);
    }
}

// The error on top of the stack, raised by the compiled text: logged when it differs from the
// text's last one, otherwise counted, the count logged every few seconds. Each repeat still
// reaches the log's sinks, so the error panel counts it.
static void reportCompiledError(duk_context *ctx, int handle, const char *text) {
    std::string message = errorText(ctx) + scriptLocation(ctx);
    std::string line = std::string("eval failed for '") + text + "': " + message + "\n";
    auto found = host.failures.find(handle);
    if (found != host.failures.end() && found->second.message == message) {
        ScriptHost::RepeatedError &failure = found->second;
        failure.repeats++;
        logTellSinks(LEVEL_ERROR, __FILE__, __func__, __LINE__, line.c_str());
        if (std::chrono::steady_clock::now() - failure.told >= REPEAT_REPORT_INTERVAL) {
            tellRepeats(failure);
        }
        return;
    }
    endRepeats(handle);
    LOG(LEVEL_ERROR, "%s", line.c_str());
    windowSetErrorCaption("JS ERROR");
    host.failures[handle] = ScriptHost::RepeatedError{text, message, 0, 0, std::chrono::steady_clock::now()};
}

struct CompiledCall {
    int handle;
    void *function;
};

static duk_ret_t callCompiled(duk_context *ctx, void *data) {
    const CompiledCall *call = static_cast<const CompiledCall *>(data);
    duk_push_heapptr(ctx, call->function);
    // A copy stays below the call, to name the text if it fails.
    duk_dup_top(ctx);
    if (callGlobal(ctx) != 0) {
        duk_get_prop_literal(ctx, -2, "text");
        duk_swap_top(ctx, -2);
        reportCompiledError(ctx, call->handle, duk_get_string(ctx, -2));
    } else if (!host.failures.empty()) {
        endRepeats(call->handle);
    }
    return 0;
}

void jsCallCompiled(int handle) {
    int slot = compiledSlot(handle);
    if (host.ctx != NULL && slot != 0) {
        CompiledCall call = {handle, host.slots[slot].function};
        hostCall(callCompiled, &call);
    }
}

static duk_ret_t freeCompiled(duk_context *ctx, void *data) {
    pushCompiledTable(ctx);
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(*static_cast<int *>(data)));
    return 0;
}

void jsFreeCompiled(int handle) {
    int slot = compiledSlot(handle);
    if (host.ctx == NULL || slot == 0) {
        return;
    }
    endRepeats(handle);
    hostCall(freeCompiled, &slot);
    host.slots[slot] = ScriptHost::CompiledSlot{0, NULL};
    host.freeSlots.push_back(slot);
}

// A hidden property: scripts can neither see nor change it.
static const char MARKED_FUNCTION[] = DUK_HIDDEN_SYMBOL("markedFunction");

// Both run as protected calls: a script's getter for the name, or a frozen function, throws.
static duk_ret_t markGlobalFunction(duk_context *ctx, void *name) {
    duk_get_global_string(ctx, static_cast<const char *>(name));
    if (duk_is_function(ctx, -1)) {
        duk_push_true(ctx);
        duk_put_prop_string(ctx, -2, MARKED_FUNCTION);
    }
    return 0;
}

struct MarkQuestion {
    const char *name;
    int marked;  // the answer
};

static duk_ret_t globalFunctionIsMarked(duk_context *ctx, void *data) {
    MarkQuestion *question = static_cast<MarkQuestion *>(data);
    duk_get_global_string(ctx, question->name);
    question->marked = duk_is_function(ctx, -1) && duk_has_prop_string(ctx, -1, MARKED_FUNCTION);
    return 0;
}

void jsMarkGlobalFunction(const char *name) {
    if (host.ctx != NULL && name != NULL) {
        hostCall(markGlobalFunction, const_cast<char *>(name), HOST_CALL_QUIET);
    }
}

int jsGlobalFunctionIsMarked(const char *name) {
    MarkQuestion question = {name, 0};
    if (host.ctx != NULL && name != NULL) {
        hostCall(globalFunctionIsMarked, &question, HOST_CALL_QUIET);
    }
    return question.marked;
}

// Reads the whole file; false when it cannot be opened or read, or is no regular file (a FIFO
// saved in place of an effect would otherwise stall the reload).
static bool readScriptFile(const char *path, std::string &contents) {
    FILE *file = openRegularFile(path);
    if (file == NULL) {
        return false;
    }
    char buffer[8192];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        contents.append(buffer, count);
    }
    bool failed = ferror(file) != 0;
    fclose(file);
    return !failed;
}

struct FileEvaluation {
    const char *path;
    const std::string *source;  // NULL when the file could not be read
    bool run;                   // false: only compiled, for its syntax errors
    bool passed;                // the result: no error
};

static duk_ret_t evalFile(duk_context *ctx, void *data) {
    FileEvaluation *file = static_cast<FileEvaluation *>(data);
    duk_int_t result;
    bool parsed = true;
    if (file->source != NULL) {
        result = compile(ctx, file->source->data(), file->source->size(), file->path);
        parsed = result == 0;
        if (parsed && file->run) {
            result = callGlobal(ctx);
        }
    } else {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "cannot read file");
        result = DUK_EXEC_ERROR;
    }
    if (result != 0) {
        // A parse error names only its line: the column and the line itself show the author where.
        ScriptParseError parseError;
        std::string location =
            parsed || jsFindParseError(ctx, file->source->data(), file->source->size(), file->path, &parseError) == 0
            ? scriptLocation(ctx)
            : "\n" + jsFormatParseError(file->path, parseError);
        LOG(LEVEL_ERROR, "Error in '%s': %s%s\n", file->path, errorText(ctx).c_str(), location.c_str());
        windowSetErrorCaption("JS ERROR");
    }
    file->passed = result == 0;
    return 0;
}

// Reads and compiles a data file, and runs it when asked; 1 without error, 0 with it logged.
static int evaluateFile(const char *name, bool run) {
    if (host.ctx == NULL || name == NULL) {
        return 0;
    }
    const char *path = getFilePath(name);
    if (run && fileEvaluated != NULL) {
        fileEvaluated(path);
    }
    std::string source;
    bool read = readScriptFile(path, source);
    FileEvaluation file = {path, read ? &source : NULL, run, false};
    hostCall(evalFile, &file);
    return file.passed;
}

void jsEvalFile(const char *name) { evaluateFile(name, true); }

int jsCheckFile(const char *name) { return evaluateFile(name, false); }

void jsSetFileListener(void (*evaluated)(const char *path)) { fileEvaluated = evaluated; }

int jsDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing scripting.");
    if (host.ctx != NULL) {
        // Scripts' finalizers run here, under the same limit as any call.
        enterCall();
        duk_destroy_heap(host.ctx);
        leaveCall();
        host.ctx = NULL;
    }
    host.randomSource = NULL;
    host.failures.clear();
    return 0;
}

duk_context *jsGetContext() { return host.ctx; }

std::string jsCallerLocation() {
    duk_context *ctx = host.ctx;
    if (ctx == NULL) {
        return "";
    }
    std::string place;
    for (duk_int_t level = -1; place.empty(); level--) {
        duk_inspect_callstack_entry(ctx, level);
        if (duk_is_undefined(ctx, -1)) {
            duk_pop(ctx);
            break;
        }
        duk_get_prop_literal(ctx, -1, "lineNumber");
        int line = duk_get_int_default(ctx, -1, 0);
        duk_get_prop_literal(ctx, -2, "function");
        duk_get_prop_literal(ctx, -1, "fileName");
        const char *file = duk_get_string_default(ctx, -1, NULL);
        // Native functions have no line, and the engine's generated texts are no author's file.
        if (line > 0 && file != NULL && strcmp(file, __FILE__) != 0) {
            place = std::string(file) + ":" + std::to_string(line);
        }
        duk_pop_n(ctx, 4);
    }
    return place;
}
