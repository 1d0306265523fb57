#ifndef VELMORA_JS_SHADER_H
#define VELMORA_JS_SHADER_H

#include "system/javascript/javascript.h"

// Script functions of the shaders, in two runs of the engine's list.

// addShaderProgram, addShaderToProgramByName
extern const JsFunctionTable shaderDeclarationScriptFunctions;
// getUniformLocation, setUniformFloat, setUniformInt, disableShaderProgram, activateShaderProgram
extern const JsFunctionTable shaderUseScriptFunctions;

#endif
