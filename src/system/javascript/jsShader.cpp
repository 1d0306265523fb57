/*
 * Binds shader functions in two tables. The first holds declarations that name programs and attach
 * shader files for the player to build at load. The second holds calls that work on the active
 * program: a location from getUniformLocation feeds the setUniform calls, which apply to whichever
 * program is active at that moment.
 */
#include "system/javascript/jsShader.h"

#include "system/graphics/shader.h"
#include "system/javascript/binding.h"

// Discard drops addShaderProgram's result, so the script gets nothing back.
static const JsFunction declaration[] = {
    JS_FN_AS("addShaderProgram", addShaderProgram, Discard(),
             "Declares a shader program of that name (built when the player loads).", String("name")),
    JS_FN(addShaderToProgramByName, "Adds a shader file (.vs, .fs or .gs) to the named program.",
          String("programName"), String("shaderName"), String("file")),
};
const JsFunctionTable shaderDeclarationScriptFunctions = JS_TABLE(declaration, "Shader programs");

// AsUint hands the location back unsigned, so a location of -1 reaches the script as 4294967295.
// The vector setters read single-precision Float values, and setUniformMat4 reads its 16 values
// through Floats<16>.
static const JsFunction use[] = {
    JS_FN_AS("getUniformLocation", getUniformLocation, AsUint(),
             "The location of a uniform in the active program (4294967295 when there is none).", String("name")),
    JS_FN(setUniformFloat, "Sets a float uniform of the active program.", Uint("location"), Number("value")),
    JS_FN(setUniformInt, "Sets an integer (or sampler) uniform of the active program.", Uint("location"),
          Int("value")),
    JS_FN(setUniformVec2, "Sets a vec2 uniform of the active program.", Uint("location"), Float("x"), Float("y")),
    JS_FN(setUniformVec3, "Sets a vec3 uniform of the active program.", Uint("location"), Float("x"), Float("y"),
          Float("z")),
    JS_FN(setUniformVec4, "Sets a vec4 uniform of the active program.", Uint("location"), Float("x"), Float("y"),
          Float("z"), Float("w")),
    JS_FN(setUniformMat4,
          "Sets a mat4 uniform of the active program from 16 numbers in OpenGL's column order (the translation in "
          "entries 12 to 14); without an array nothing is set.",
          Uint("location"), Floats<16>("matrix")),
    JS_FN(disableShaderProgram, "Goes back to the fixed pipeline."),
    JS_FN(activateShaderProgram, "Makes the named program the active one.", String("name")),
};
const JsFunctionTable shaderUseScriptFunctions = JS_TABLE(use, "Shader use");
