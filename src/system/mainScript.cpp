/*
 * Collects every module's script function tables into one fixed array and hands them out as a
 * single list with its entry count. The caller gets that list by reference and can walk the tables
 * in array order.
 */
#include "system/mainScript.h"

#include "system/javascript/jsEngine.h"
#include "system/javascript/jsFbo.h"
#include "system/javascript/jsFont.h"
#include "system/javascript/jsGraphics.h"
#include "system/javascript/jsImage.h"
#include "system/javascript/jsLighting.h"
#include "system/javascript/jsMenu.h"
#include "system/javascript/jsObject.h"
#include "system/javascript/jsShader.h"
#include "system/javascript/jsSound.h"
#include "system/player/playerScript.h"
#include "system/sync/syncScript.h"

// The tables are handed out in exactly this order, so moving an entry changes the order they are
// registered in.
static const JsFunctionTable *const scriptFunctionTables[] = {
    &soundScriptFunctions,         &soundAnalysisScriptFunctions, &shaderDeclarationScriptFunctions,
    &sceneScriptFunctions,         &objectScriptFunctions,        &resourceCountScriptFunctions,
    &menuScriptFunctions,          &windowScriptFunctions,        &cameraScriptFunctions,
    &fboScriptFunctions,           &imageScriptFunctions,         &playerScriptFunctions,
    &playlistScriptFunctions,      &utilityScriptFunctions,       &viewScriptFunctions,
    &interpolateScriptFunctions,   &lightingScriptFunctions,      &textScriptFunctions,
    &randomScriptFunctions,        &tweakScriptFunctions,         &shaderUseScriptFunctions,
    &activeTextureScriptFunctions, &syncScriptFunctions,
};

const JsFunctionTableList &getScriptFunctionTables() {
    // The count comes from the array's size, so adding a table needs only a new entry above. The
    // list is built once, on the first call.
    static const JsFunctionTableList list =
        {scriptFunctionTables, static_cast<int>(sizeof(scriptFunctionTables) / sizeof(scriptFunctionTables[0]))};
    // The list is a static, so the returned reference stays valid until the program ends.
    return list;
}
