#include "system/player/playerScript.h"

#include "system/debug/debugOpenGl.h"
#include "system/javascript/binding.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"

// The getters read the current scene and ignore the argument they are registered with.
static const JsFunction sceneFunctions[] = {
    JS_FN(getSceneName, "The name of the scene whose effect is running.", Unused()),
    JS_FN(getSceneStartTime, "The current scene's start on the time line, in seconds.", Unused()),
    JS_FN(getSceneEndTime, "The current scene's end on the time line, in seconds.", Unused()),
    JS_FN(convertTimeToSeconds,
          "Seconds of a time text: whole minutes, a colon, up to two digits of seconds and an optional fraction "
          "(\"1:02.5\" is 62.5; a leading \"#\" is skipped: \"#0:05\" is 5). A bare number counts whole minutes "
          "(\"2\" is 120). \"N/A\" is -1 and the empty text 0. Any other text is malformed and gives -2, with a "
          "log line (\"1:3x\" and \"1:305\" are -2, \"2.5\" and \"soon\" are -2). The sign belongs to the "
          "minutes alone: \"-1:30\" is -30 and \"-0:05\" is 5.",
          String("text")),
    JS_FN(getSceneTimeFromStart, "Seconds since the current scene started."),
    JS_FN(getSceneProgressPercent, "The current scene's progress, a fraction from 0 to 1."),
};
const JsFunctionTable sceneScriptFunctions = JS_TABLE(sceneFunctions, "Scenes and time");

// The script name says "set", but the bound function adds. A script that calls setResourceCount(3)
// and then setResourceCount(2) leaves the loading bar counting 5 more resources.
static const JsFunction resourceCount[] = {
    JS_FN_AS("setResourceCount", playerAddResourceCount, ByType(),
             "Adds to the number of resources the loading bar counts.", Int("count")),
};
const JsFunctionTable resourceCountScriptFunctions = JS_TABLE(resourceCount, "Loading");

// Script effects have no native routines.
static void addScriptEffect(const char *name, const char *file) { addPlayerEffect(name, file, NULL, NULL, NULL); }

// The parent is looked up once every argument is read, so a conversion that registers it counts.
static void addSceneUnderParent(const char *parentName, const char *name, const char *effectName, const char *start,
                                const char *end) {
    // The parent is found with getTopLevelScene, so the name passed by a script is looked up as a
    // top-level scene.
    addPlayerScene(getTopLevelScene(parentName), name, effectName, start, end);
}

// parentName and effectName are read as Name arguments and the other three as String, in the
// wrapper's parameter order.
static const JsFunction playerFunctions[] = {
    JS_FN_AS("addPlayerEffect", addScriptEffect, ByType(),
             "Registers an effect: a .js file defining the constructor of that name, or a .fs fragment shader drawn "
             "as a full-screen pass with, when it declares them, the uniforms time (demo seconds), resolution "
             "(pixels), level and spectrum (the music's loudness and a 32-band 1D texture of it) and progress "
             "(0 to 1 in the scene).",
             String("name"), String("file")),
    JS_FN_AS("addPlayerScene", addSceneUnderParent, ByType(),
             "Puts a scene on the time line; the end is a duration, or an absolute time after \"#\".",
             Name("parentName"), String("name"), Name("effectName"), String("start"), String("end")),
};
const JsFunctionTable playerScriptFunctions = JS_TABLE(playerFunctions, "Player and utilities");

// Older demos call it; only tool mode says that it does nothing.
static void addTwVariable(const char *scene, const char *variable, const char *type, const char *definition) {
    // Outside tool mode the call is accepted silently, so an older demo that still calls it logs
    // nothing when it plays.
    if (isToolMode()) {
        LOG(LEVEL_PLAIN,
            "Tweak variable adding not supported! scene:'%s', variable:'%s', type:'%s', definition:'%s'", scene,
            variable, type, definition);
    }
}

static const JsFunction tweak[] = {
    JS_FN(addTwVariable, "Accepted for older demos; tool mode logs that tweakable variables are not supported.",
          String("scene"), String("variable"), String("type"), String("definition")),
};
const JsFunctionTable tweakScriptFunctions = JS_TABLE(tweak, "Tweakable variables");
