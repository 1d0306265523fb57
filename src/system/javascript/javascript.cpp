#include "system/javascript/javascript.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/jsEngine.h"
#include "system/javascript/jsFbo.h"
#include "system/javascript/jsGraphics.h"
#include "system/javascript/jsPlayer.h"
#include "system/javascript/jsShader.h"
#include "system/javascript/jsSound.h"
#include "system/javascript/openGl.h"
#include "system/ui/window/windowSdl.h"

struct ScriptHost {
    duk_context *ctx = NULL;
};

static ScriptHost host;

static const int TEXTURE_UNIT_COUNT = 32;

// The engine's functions, run by run, in the order scripts have always seen them registered.
static const JsFunctionTable *const engineFunctionRuns[] = {
    &soundScriptFunctions,
    &shaderDeclarationScriptFunctions,
    &sceneScriptFunctions,
    &resourceCountScriptFunctions,
    &windowScriptFunctions,
    &cameraScriptFunctions,
    &fboScriptFunctions,
    &playerScriptFunctions,
    &viewScriptFunctions,
    &interpolateScriptFunctions,
    &randomScriptFunctions,
    &tweakScriptFunctions,
    &shaderUseScriptFunctions,
    &activeTextureScriptFunctions,
};

void jsRegisterFunctions(duk_context *ctx, const JsFunctionTable &table) {
    for (int i = 0; i < table.count; i++) {
        duk_push_c_function(ctx, table.functions[i].function, table.functions[i].arity);
        duk_put_prop_string(ctx, -2, table.functions[i].name);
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

    duk_push_global_object(ctx);
    for (const JsFunctionTable *table : engineFunctionRuns) {
        jsRegisterFunctions(ctx, *table);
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

// Compiles the source as eval code under the file name and runs it with the global object as
// this; leaves the result or the error on the stack and returns 0 on success.
static duk_int_t evaluate(duk_context *ctx, const char *source, size_t length, const char *fileName) {
    duk_push_string(ctx, fileName);
    duk_int_t result = duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, source, length);
    if (result == 0) {
        duk_push_global_object(ctx);
        result = duk_pcall_method(ctx, 0);
    }
    return result;
}

void jsEvalString(const char *text) {
    duk_context *ctx = host.ctx;
    if (ctx == NULL || text == NULL) {
        return;
    }
    if (evaluate(ctx, text, strlen(text), __FILE__) != 0) {
        LOG(LEVEL_ERROR, "eval failed for '%s': %s\n", text, duk_safe_to_string(ctx, -1));
        windowSetTitle("JS ERROR");
    }
    duk_pop(ctx);
}

// Reads the whole file; false when it cannot be opened or read.
static bool readScriptFile(const char *path, std::string &contents) {
    FILE *file = fopen(path, "rb");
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

void jsEvalFile(const char *name) {
    duk_context *ctx = host.ctx;
    if (ctx == NULL || name == NULL) {
        return;
    }
    const char *path = getFilePath(name);
    std::string source;
    duk_int_t result;
    if (readScriptFile(path, source)) {
        result = evaluate(ctx, source.data(), source.size(), path);
    } else {
        duk_push_error_object(ctx, DUK_ERR_ERROR, "cannot read file");
        result = DUK_EXEC_ERROR;
    }
    if (result != 0) {
        LOG(LEVEL_ERROR, "Error in '%s': %s\n", path, duk_safe_to_string(ctx, -1));
        windowSetTitle("JS ERROR");
    }
    duk_pop(ctx);
}

int jsDeinit() {
    LOG(LEVEL_PLAIN, "Deinitializing scripting.");
    if (host.ctx != NULL) {
        duk_destroy_heap(host.ctx);
        host.ctx = NULL;
    }
    return 0;
}

duk_context *jsGetContext() { return host.ctx; }
