#include "system/javascript/jsShader.h"

#include "system/graphics/shader.h"

// Script: addShaderProgram(name)
static duk_ret_t jsAddShaderProgram(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    addShaderProgram(name);
    return 0;
}

// Script: addShaderToProgramByName(programName, shaderName, file)
static duk_ret_t jsAddShaderToProgramByName(duk_context *ctx) {
    const char *programName = duk_to_string(ctx, 0);
    const char *shaderName = duk_to_string(ctx, 1);
    const char *file = duk_to_string(ctx, 2);
    addShaderToProgramByName(programName, shaderName, file);
    return 0;
}

// Script: getUniformLocation(name) -> location as an unsigned number (-1 is 4294967295)
static duk_ret_t jsGetUniformLocation(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    duk_push_uint(ctx, static_cast<duk_uint_t>(getUniformLocation(name)));
    return 1;
}

// Script: setUniformFloat(location, value)
static duk_ret_t jsSetUniformFloat(duk_context *ctx) {
    duk_uint_t location = duk_to_uint(ctx, 0);
    double value = duk_to_number(ctx, 1);
    setUniformFloat(location, value);
    return 0;
}

// Script: setUniformInt(location, value)
static duk_ret_t jsSetUniformInt(duk_context *ctx) {
    duk_uint_t location = duk_to_uint(ctx, 0);
    duk_int_t value = duk_to_int(ctx, 1);
    setUniformInt(location, value);
    return 0;
}

// Script: disableShaderProgram()
static duk_ret_t jsDisableShaderProgram(duk_context *ctx) {
    disableShaderProgram();
    return 0;
}

// Script: activateShaderProgram(name)
static duk_ret_t jsActivateShaderProgram(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    activateShaderProgram(name);
    return 0;
}

static const JsFunction declaration[] = {
    {"addShaderProgram", jsAddShaderProgram, 1, "name: string", "nothing",
     "Declares a shader program of that name (built when the player loads)."},
    {"addShaderToProgramByName", jsAddShaderToProgramByName, 3, "programName: string, shaderName: string, file: string", "nothing",
     "Adds a shader file (.vs, .fs or .gs) to the named program."},
};
const JsFunctionTable shaderDeclarationScriptFunctions = JS_TABLE(declaration, "Shader programs");

static const JsFunction use[] = {
    {"getUniformLocation", jsGetUniformLocation, 1, "name: string", "uint",
     "The location of a uniform in the active program (4294967295 when there is none)."},
    {"setUniformFloat", jsSetUniformFloat, 2, "location: uint, value: number", "nothing",
     "Sets a float uniform of the active program."},
    {"setUniformInt", jsSetUniformInt, 2, "location: uint, value: int", "nothing",
     "Sets an integer (or sampler) uniform of the active program."},
    {"disableShaderProgram", jsDisableShaderProgram, 0, "", "nothing",
     "Goes back to the fixed pipeline."},
    {"activateShaderProgram", jsActivateShaderProgram, 1, "name: string", "nothing",
     "Makes the named program the active one."},
};
const JsFunctionTable shaderUseScriptFunctions = JS_TABLE(use, "Shader use");
