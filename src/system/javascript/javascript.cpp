#include "system/javascript/javascript.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/openGl.h"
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
    // A compiled text's last failure, by handle: an error repeating every frame is logged once,
    // then counted.
    struct RepeatedError {
        std::string message;
        int repeats;   // since the line was logged
        int reported;  // repeats already told in a count line
        std::chrono::steady_clock::time_point told;
    };
    std::unordered_map<int, RepeatedError> failures;
};

// Told the path of every file evaluated, for the tool mode's file watch; NULL for none.
static void (*fileEvaluated)(const char *path) = NULL;

// How often a repeating error's running count is logged while it goes on.
static const std::chrono::seconds REPEAT_REPORT_INTERVAL(5);

static ScriptHost host;

// Kept out of the host record, which is initialised at run time: the tables may be given while
// static objects are initialised.
static JsFunctionTableList givenTables;

static const int TEXTURE_UNIT_COUNT = 32;

// A compiled text's handle: the serial of its compilation above its slot in the stash's table.
static const int HANDLE_SLOT_BITS = 16;
static const int HANDLE_SLOT_MASK = (1 << HANDLE_SLOT_BITS) - 1;
static const char COMPILED_TABLE[] = "compiledTexts";
// Duktape's own Math.random, kept in the stash for when no source replaces it.
static const char DUKTAPE_RANDOM[] = "duktapeRandom";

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

static void installRandomSource(duk_context *ctx) {
    duk_get_global_literal(ctx, "Math");
    if (host.randomSource != NULL) {
        duk_push_c_function(ctx, scriptRandom, 0);
    } else {
        duk_push_heap_stash(ctx);
        duk_get_prop_literal(ctx, -1, DUKTAPE_RANDOM);
        duk_remove(ctx, -2);
    }
    duk_put_prop_literal(ctx, -2, "random");
    duk_pop(ctx);
}

void jsSetRandomSource(double (*next)()) {
    host.randomSource = next;
    if (host.ctx != NULL) {
        installRandomSource(host.ctx);
    }
}

int jsInit() {
    LOG(LEVEL_PLAIN, "Initializing scripting.");
    host.ctx = duk_create_heap(NULL, NULL, NULL, NULL, NULL);
    if (host.ctx == NULL) {
        LOG(LEVEL_ERROR, "Failed to create heap.");
        return -1;
    }
    duk_context *ctx = host.ctx;
    host.slots.assign(1, ScriptHost::CompiledSlot{0, NULL});
    host.freeSlots.clear();

    duk_push_heap_stash(ctx);
    duk_push_array(ctx);
    duk_put_prop_literal(ctx, -2, COMPILED_TABLE);
    duk_get_global_literal(ctx, "Math");
    duk_get_prop_literal(ctx, -1, "random");
    duk_put_prop_literal(ctx, -3, DUKTAPE_RANDOM);
    duk_pop_2(ctx);
    if (host.randomSource != NULL) {
        installRandomSource(ctx);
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
    duk_pop(ctx);
    return 0;
}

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
    LOG(LEVEL_ERROR, "eval failed for '%s': %s%s\n", text, duk_safe_to_string(ctx, -1), location.c_str());
    windowSetErrorCaption("JS ERROR");
}

void jsEvalString(const char *text) {
    duk_context *ctx = host.ctx;
    if (ctx == NULL || text == NULL) {
        return;
    }
    if (evaluate(ctx, text, strlen(text), __FILE__) != 0) {
        reportEvalError(ctx, text);
    }
    duk_pop(ctx);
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

int jsCompileString(const char *text) {
    duk_context *ctx = host.ctx;
    if (ctx == NULL || text == NULL) {
        return 0;
    }
    if (compile(ctx, text, strlen(text), __FILE__) != 0) {
        reportEvalError(ctx, text);
        duk_pop(ctx);
        return 0;
    }
    int slot;
    if (!host.freeSlots.empty()) {
        slot = host.freeSlots.back();
        host.freeSlots.pop_back();
    } else {
        slot = static_cast<int>(host.slots.size());
        // A script can ask for any number of effects; the handles have room for this many texts.
        if (slot > HANDLE_SLOT_MASK) {
            LOG(LEVEL_ERROR, "Script text not compiled: all %d places for compiled texts are taken",
                HANDLE_SLOT_MASK + 1);
            duk_pop(ctx);
            return 0;
        }
        host.slots.push_back(ScriptHost::CompiledSlot{0, NULL});
    }
    host.serial = host.serial % ((1 << (31 - HANDLE_SLOT_BITS)) - 1) + 1;
    int handle = (host.serial << HANDLE_SLOT_BITS) | slot;
    host.slots[slot] = ScriptHost::CompiledSlot{handle, duk_get_heapptr(ctx, -1)};
    // The function keeps its text for the error line.
    duk_push_string(ctx, text);
    duk_put_prop_literal(ctx, -2, "text");
    pushCompiledTable(ctx);
    duk_swap_top(ctx, -2);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(slot));
    duk_pop(ctx);
    return handle;
}

// The running count of the handle's repeated error, when there are repeats not yet told; at
// the end (the text ran without error, or was let go) the count is the last one.
static void tellRepeats(ScriptHost::RepeatedError &failure, const char *text) {
    if (failure.repeats > failure.reported) {
        LOG(LEVEL_WARNING, "…(repeated %d times) eval failed for '%s': %s", failure.repeats, text,
            failure.message.c_str());
        failure.reported = failure.repeats;
    }
    failure.told = std::chrono::steady_clock::now();
}

static void endRepeats(int handle, const char *text) {
    auto found = host.failures.find(handle);
    if (found != host.failures.end()) {
        tellRepeats(found->second, text);
        host.failures.erase(found);
    }
}

// The error on top of the stack, raised by the compiled text: logged when it differs from the
// text's last one, otherwise counted, the count logged every few seconds.
static void reportCompiledError(duk_context *ctx, int handle, const char *text) {
    std::string location = scriptLocation(ctx);
    std::string message = std::string(duk_safe_to_string(ctx, -1)) + location;
    std::string line = std::string("eval failed for '") + text + "': " + message + "\n";
    auto found = host.failures.find(handle);
    if (found != host.failures.end() && found->second.message == message) {
        ScriptHost::RepeatedError &failure = found->second;
        failure.repeats++;
        logTellSinks(LEVEL_ERROR, __FILE__, __func__, __LINE__, line.c_str());
        if (std::chrono::steady_clock::now() - failure.told >= REPEAT_REPORT_INTERVAL) {
            tellRepeats(failure, text);
        }
        return;
    }
    endRepeats(handle, text);
    LOG(LEVEL_ERROR, "%s", line.c_str());
    windowSetErrorCaption("JS ERROR");
    host.failures[handle] = ScriptHost::RepeatedError{message, 0, 0, std::chrono::steady_clock::now()};
}

void jsCallCompiled(int handle) {
    duk_context *ctx = host.ctx;
    int slot = compiledSlot(handle);
    if (ctx == NULL || slot == 0) {
        return;
    }
    duk_push_heapptr(ctx, host.slots[slot].function);
    // A copy stays below the call, to name the text if it fails.
    duk_dup_top(ctx);
    if (callGlobal(ctx) != 0) {
        duk_get_prop_literal(ctx, -2, "text");
        duk_swap_top(ctx, -2);
        reportCompiledError(ctx, handle, duk_get_string(ctx, -2));
        duk_pop(ctx);
    } else if (!host.failures.empty()) {
        duk_get_prop_literal(ctx, -2, "text");
        endRepeats(handle, duk_get_string(ctx, -1));
        duk_pop(ctx);
    }
    duk_pop_2(ctx);
}

void jsFreeCompiled(int handle) {
    duk_context *ctx = host.ctx;
    int slot = compiledSlot(handle);
    if (ctx == NULL || slot == 0) {
        return;
    }
    if (!host.failures.empty()) {
        duk_push_heapptr(ctx, host.slots[slot].function);
        duk_get_prop_literal(ctx, -1, "text");
        endRepeats(handle, duk_get_string(ctx, -1));
        duk_pop_2(ctx);
    }
    pushCompiledTable(ctx);
    duk_push_undefined(ctx);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(slot));
    duk_pop(ctx);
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

static duk_ret_t pushGlobalFunctionIsMarked(duk_context *ctx, void *name) {
    duk_get_global_string(ctx, static_cast<const char *>(name));
    duk_push_boolean(ctx, duk_is_function(ctx, -1) && duk_has_prop_string(ctx, -1, MARKED_FUNCTION));
    return 1;
}

void jsMarkGlobalFunction(const char *name) {
    if (host.ctx != NULL && name != NULL) {
        duk_safe_call(host.ctx, markGlobalFunction, const_cast<char *>(name), 0, 1);
        duk_pop(host.ctx);
    }
}

int jsGlobalFunctionIsMarked(const char *name) {
    if (host.ctx == NULL || name == NULL) {
        return 0;
    }
    duk_int_t result = duk_safe_call(host.ctx, pushGlobalFunctionIsMarked, const_cast<char *>(name), 0, 1);
    int marked = result == DUK_EXEC_SUCCESS && duk_get_boolean(host.ctx, -1);
    duk_pop(host.ctx);
    return marked;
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

// Reads and compiles a data file, and runs it when asked; 1 without error, 0 with it logged.
static int evaluateFile(const char *name, int run) {
    duk_context *ctx = host.ctx;
    if (ctx == NULL || name == NULL) {
        return 0;
    }
    const char *path = getFilePath(name);
    std::string source;
    duk_int_t result;
    if (run && fileEvaluated != NULL) {
        fileEvaluated(path);
    }
    if (readScriptFile(path, source)) {
        result = run ? evaluate(ctx, source.data(), source.size(), path)
                     : compile(ctx, source.data(), source.size(), path);
    } else {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "cannot read file");
        result = DUK_EXEC_ERROR;
    }
    if (result != 0) {
        std::string location = scriptLocation(ctx);
        LOG(LEVEL_ERROR, "Error in '%s': %s%s\n", path, duk_safe_to_string(ctx, -1), location.c_str());
        windowSetErrorCaption("JS ERROR");
    }
    duk_pop(ctx);
    return result == 0;
}

void jsEvalFile(const char *name) { evaluateFile(name, 1); }

int jsCheckFile(const char *name) { return evaluateFile(name, 0); }

void jsSetFileListener(void (*evaluated)(const char *path)) { fileEvaluated = evaluated; }

int jsDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing scripting.");
    if (host.ctx != NULL) {
        duk_destroy_heap(host.ctx);
        host.ctx = NULL;
    }
    host.randomSource = NULL;
    host.failures.clear();
    return 0;
}

duk_context *jsGetContext() { return host.ctx; }
