#include "system/player/player.h"

#include <GL/gl.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/audio/analysis.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/shader.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/playerInternal.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// The time line: effect and scene records, their registration, the effects' life cycle and the
// pass over the active scenes.

struct PlayerModuleState {
    PlayerEffect *firstEffect = nullptr;
    PlayerEffect *lastEffect = nullptr;
    int effectCount = 0;

    PlayerScene *firstScene = nullptr;
    PlayerScene *lastScene = nullptr;
    int sceneCount = 0;

    // Children dropped by a re-registration of their parent. A script may do that from inside
    // one of those children's run, and the frame walks the old list to its end, so they are
    // freed only when the frame (or the loading) is over.
    std::vector<PlayerScene *> droppedScenes;
    // Effects inside their init or deinit, innermost last, with the step they are in.
    std::vector<std::pair<const PlayerEffect *, const char *>> lifeCycleSteps;

    PlayerScene *currentScene = nullptr;
    PlayerState state = PLAYER_STATE_STOPPED;
    // This frame draws although the clock is paused.
    int forcedDraw = 0;
};

static PlayerModuleState player;

// The name becomes part of global variable and constructor names in generated script
// texts, so only a plain identifier is safe to paste there.
static int isScriptIdentifier(const char *name) {
    if (name == nullptr || name[0] == '\0')
        return 0;
    if (name[0] >= '0' && name[0] <= '9')
        return 0;
    for (const char *c = name; *c != '\0'; c++) {
        int ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' ||
            *c == '$';
        if (!ok)
            return 0;
    }
    return 1;
}

static void refreshSceneTiming(PlayerScene *scene) {
    float t = timerGetTime();
    float length = scene->endTime - scene->startTime;
    scene->currentTime = t;
    // A scene of no length is never active; give it a finite progress anyway.
    scene->progress = (length != 0.0f) ? (t - scene->startTime) / length : 0.0f;
}

static void reportOpenGlProblem(const char *format, const char *name) {
    if (checkOpenGlErrors()) {
        LOG(LEVEL_ERROR, format, name);
        printOpenGlErrors();
        windowSetErrorCaption("OpenGL ERROR");
    }
}

PlayerEffect *getPlayerEffect(const char *name) {
    if (name == nullptr)
        return nullptr;
    for (PlayerEffect *effect = player.firstEffect; effect != nullptr; effect = effect->next) {
        if (strcmp(effect->name, name) == 0)
            return effect;
    }
    return nullptr;
}

PlayerScene *getTopLevelScene(const char *name) {
    if (name == nullptr)
        return nullptr;
    for (PlayerScene *scene = player.firstScene; scene != nullptr; scene = scene->next) {
        if (strcmp(scene->name, name) == 0)
            return scene;
    }
    return nullptr;
}

PlayerScene *getFirstScene() { return player.firstScene; }
PlayerEffect *getFirstEffect() { return player.firstEffect; }
int getSceneCount() { return player.sceneCount; }
int getEffectCount() { return player.effectCount; }
PlayerState getPlayerState() { return player.state; }

// The three life-cycle texts are built at their full length, so no name is ever cut short
// into a different text.
static std::string initText(const char *name) {
    std::string n(name);
    return "var _playerEffect" + n + " = new " + n + "(); if (_playerEffect" + n +
        ".init !== undefined) { _playerEffect" + n + ".init(); }";
}

static std::string runText(const char *name) { return "_playerEffect" + std::string(name) + ".run();"; }

static std::string deinitText(const char *name) {
    std::string n(name);
    return "if (_playerEffect" + n + ".deinit !== undefined) { _playerEffect" + n +
        ".deinit(); } delete _playerEffect" + n + ";";
}

static void freeEffect(PlayerEffect *effect) {
    jsFreeCompiled(effect->initScript);
    jsFreeCompiled(effect->runScript);
    jsFreeCompiled(effect->deinitScript);
    free(effect->name);
    free(effect->reference);
    free(effect);
}

PlayerEffect *addPlayerEffect(const char *name, const char *reference, EffectRoutine init, EffectRoutine run,
                              EffectRoutine deinit) {
    if (name == nullptr)
        name = "";
    if (reference == nullptr)
        reference = "";

    PlayerEffect *existing = getPlayerEffect(name);
    if (existing != nullptr) {
        LOG(LEVEL_PLAIN, "effect exists! name:'%s', reference:'%s', type:'%d', ptr:'%X'", name, reference,
            existing->type, static_cast<unsigned int>(reinterpret_cast<uintptr_t>(existing)));
        return existing;
    }

    int type = EFFECT_NATIVE;
    if (hasFileExtension(reference, ".js"))
        type = EFFECT_SCRIPT;
    else if (hasFileExtension(reference, ".fs") || hasFileExtension(reference, ".vs") ||
             hasFileExtension(reference, ".gs"))
        type = EFFECT_SHADER;

    if (type == EFFECT_SCRIPT && !isScriptIdentifier(name)) {
        LOG(LEVEL_ERROR,
            "Effect name '%s' is not a script identifier (letters, digits, '_' and '$', not "
            "starting with a digit), effect not added! reference:'%s'",
            name, reference);
        return nullptr;
    }

    PlayerEffect *effect = static_cast<PlayerEffect *>(calloc(1, sizeof(PlayerEffect)));
    if (effect == nullptr) {
        LOG(LEVEL_PLAIN, "effect memory allocation failed! name:'%s', reference:'%s', ptr:'%X', effects:'%d'", name,
            reference, 0u, player.effectCount);
        return nullptr;
    }

    effect->name = memoryCopyText(name);
    effect->type = type;
    if (type == EFFECT_SCRIPT || type == EFFECT_SHADER) {
        const char *path = getFilePath(reference);
        effect->reference = memoryCopyText(path != nullptr ? path : reference);
    } else {
        effect->reference = memoryCopyText(reference);
    }
    effect->initialized = 0;
    effect->init = init;
    effect->run = run;
    effect->deinit = deinit;
    effect->next = nullptr;
    effect->modifiedTime = FileStamp{};
    isFileModified(effect->reference, &effect->modifiedTime);
    if (type == EFFECT_SCRIPT) {
        effect->initScript = jsCompileString(initText(name).c_str());
        effect->runScript = jsCompileString(runText(name).c_str());
        effect->deinitScript = jsCompileString(deinitText(name).c_str());
        // Half an effect would run its init without its run, or never be deinitialised.
        if (effect->initScript == 0 || effect->runScript == 0 || effect->deinitScript == 0) {
            LOG(LEVEL_ERROR, "Effect '%s' not added: its scripts could not be compiled! reference:'%s'", name,
                reference);
            freeEffect(effect);
            return nullptr;
        }
    } else if (type == EFFECT_SHADER && hasFileExtension(reference, ".fs")) {
        addShaderPass(name, reference);
    } else if (type == EFFECT_SHADER) {
        LOG(LEVEL_ERROR,
            "Effect '%s' draws nothing: only a fragment shader (.fs) makes a full-screen pass, not '%s'", name,
            effect->reference);
    }

    if (player.lastEffect != nullptr)
        player.lastEffect->next = effect;
    else
        player.firstEffect = effect;
    player.lastEffect = effect;
    player.effectCount++;
    return effect;
}

// The old list keeps its links, so a walk that is still inside it goes on to its end.
static void dropChildren(PlayerScene *scene) {
    for (PlayerScene *child = scene->firstChild; child != nullptr; child = child->next)
        player.droppedScenes.push_back(child);
    scene->firstChild = nullptr;
    scene->lastChild = nullptr;
}

PlayerScene *addPlayerScene(PlayerScene *parent, const char *name, const char *effectName, const char *startText,
                            const char *endText) {
    if (name == nullptr)
        name = "";
    if (effectName == nullptr)
        effectName = "undefined";
    if (startText == nullptr)
        startText = "";
    if (endText == nullptr)
        endText = "";

    PlayerScene *scene = getTopLevelScene(name);
    if (scene != nullptr && parent != nullptr) {
        // A scene lives in exactly one list: the top-level one or its parent's.
        LOG(LEVEL_ERROR, "Scene '%s' is already a top-level scene, it can't be a child of '%s'!", name, parent->name);
        return nullptr;
    }

    int reregistered = scene != nullptr;
    PlayerEffect *oldEffect = reregistered ? scene->effect : nullptr;
    if (reregistered) {
        // Updated in place: it keeps its place in the list, and its effect is rebuilt while
        // the demo runs, still seeing the scene's old times.
        if (player.state == PLAYER_STATE_RUNNING && scene->effect != nullptr) {
            LOG(LEVEL_PLAIN, "Refreshing effect '%s'", scene->effect->name);
            deinitEffect(scene->effect, scene);
            initEffect(scene->effect, scene);
        }
        dropChildren(scene);
    } else {
        scene = static_cast<PlayerScene *>(calloc(1, sizeof(PlayerScene)));
        ASSERT(scene != NULL);
        scene->name = memoryCopyText(name);
        if (parent == nullptr) {
            if (player.lastScene != nullptr)
                player.lastScene->next = scene;
            else
                player.firstScene = scene;
            player.lastScene = scene;
            player.sceneCount++;
        } else {
            if (parent->lastChild != nullptr)
                parent->lastChild->next = scene;
            else
                parent->firstChild = scene;
            parent->lastChild = scene;
        }
    }

    float start = convertTimeToSeconds(startText);
    float end = convertTimeToSeconds(endText);
    PlayerEffect *effect = getPlayerEffect(effectName);
    if (effect == nullptr && strcmp(effectName, "undefined") != 0) {
        // Where the scene was registered, so the author finds the call with the wrong name.
        std::string place = jsCallerLocation();
        LOG(LEVEL_ERROR, "Effect '%s' doesn't exist for scene '%s'!%s%s%s", effectName, name,
            place.empty() ? "" : " (", place.c_str(), place.empty() ? "" : ")");
    }

    scene->startTime = start;
    scene->endTime = endText[0] == '#' ? end : start + end;
    scene->effect = effect;
    // A scene switched to another effect while running must not run an instance that was never made.
    if (reregistered && player.state == PLAYER_STATE_RUNNING && effect != nullptr && effect != oldEffect &&
        !effect->initialized)
        initEffect(effect, scene);
    return scene;
}

std::string getEffectInitText(const char *name) { return initText(name); }
std::string getEffectRunText(const char *name) { return runText(name); }
std::string getEffectDeinitText(const char *name) { return deinitText(name); }

// An effect whose init or deinit ends up asking for that same step again (for example by
// re-registering its own scene) would recurse until the script stack overflows.
static int enterLifeCycle(const PlayerEffect *effect, const char *step) {
    for (const auto &inside : player.lifeCycleSteps) {
        if (inside.first == effect && strcmp(inside.second, step) == 0) {
            LOG(LEVEL_WARNING, "Effect '%s' is already inside its %s, not entered again", effect->name, step);
            return 0;
        }
    }
    player.lifeCycleSteps.emplace_back(effect, step);
    return 1;
}

static void leaveLifeCycle() { player.lifeCycleSteps.pop_back(); }

void initEffect(PlayerEffect *effect, PlayerScene *scene) {
    player.currentScene = scene;
    if (effect == nullptr || effect->initialized || !enterLifeCycle(effect, "init"))
        return;
    LOG(LEVEL_PLAIN, "Initializing effect '%s'", effect->name);
    if (scene != nullptr)
        refreshSceneTiming(scene);

    if (effect->type == EFFECT_SCRIPT) {
        jsEvalFile(effect->reference);
        jsCallCompiled(effect->initScript);
    } else if (effect->type == EFFECT_NATIVE) {
        if (effect->init != nullptr)
            effect->init(nullptr);
    }
    effect->initialized = 1;
    leaveLifeCycle();
    reportOpenGlProblem("OpenGL problems in initialization of effect '%s'", effect->name);
}

// Builds a script effect again from its file (deinit, the file, init); the frame it belongs to
// is drawn even when paused.
static void rebuildEffect(PlayerEffect *effect, PlayerScene *scene) {
    // The panel keeps the errors of a saved script file evaluated just before.
    if (effect->rebuildPending != REBUILD_SCRIPT_FILE)
        playerTellRebuilt();
    effect->rebuildPending = REBUILD_NONE;
    // A file saved without the effect's constructor leaves the earlier one in place, which would
    // run the old code as if the saved file were it.
    jsMarkGlobalFunction(effect->name);
    deinitEffect(effect, scene);
    initEffect(effect, scene);
    if (jsGlobalFunctionIsMarked(effect->name)) {
        LOG(LEVEL_ERROR, "Effect '%s' goes on with its earlier code: the saved file '%s' gave no new '%s'",
            effect->name, effect->reference, effect->name);
    }
    player.forcedDraw = 1;
}

static int isEffectFileSaved(PlayerEffect *effect) {
    if (!isToolMode() || effect->type != EFFECT_SCRIPT ||
        isFileModified(effect->reference, &effect->modifiedTime) != 1)
        return 0;
    LOG(LEVEL_PLAIN, "File '%s' has been modified, effect will be refreshed", effect->reference);
    return 1;
}

// Tool mode: a script effect saved since the last look, or saved while its scene was not
// running, is built again before it runs.
static void rebuildIfSaved(PlayerEffect *effect, PlayerScene *scene) {
    if (effect->rebuildPending || isEffectFileSaved(effect))
        rebuildEffect(effect, scene);
}

// What one effect may leave behind and the next would not expect.
static void resetEffectState() {
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    disableShaderProgram();
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
}

static void drawShaderPass(const PlayerEffect *effect, const PlayerScene *scene) {
    ShaderProgram *program = getShaderProgram(effect->reference);
    if (program == nullptr)
        return;
    ShaderPassInputs inputs = {};
    inputs.time = timerGetTime();
    inputs.progress = scene != nullptr ? scene->progress : 0.0f;
    // Asked for only when the shader wants them: a demo without music warns when asked.
    if (shaderProgramHasUniform(program, "level"))
        inputs.level = soundGetLevel();
    if (shaderProgramHasUniform(program, "spectrum"))
        soundGetSpectrum(SHADER_PASS_SPECTRUM_BANDS, inputs.spectrum);
    shaderDrawPass(program, inputs);
}

void runEffect(PlayerEffect *effect, PlayerScene *scene) {
    player.currentScene = scene;
    if (effect == nullptr)
        return;
    rebuildIfSaved(effect, scene);
    if (timerIsPaused() && !player.forcedDraw)
        return;
    resetEffectState();
    if (effect->type == EFFECT_SCRIPT) {
        jsCallCompiled(effect->runScript);
    } else if (effect->type == EFFECT_SHADER) {
        drawShaderPass(effect, scene);
    } else if (effect->run != nullptr) {
        effect->run(scene);
    }
}

void deinitEffect(PlayerEffect *effect, PlayerScene *scene) {
    player.currentScene = scene;
    if (effect == nullptr || !effect->initialized || !enterLifeCycle(effect, "deinit"))
        return;
    LOG(LEVEL_PLAIN, "Deinitializing effect '%s'", effect->name);
    if (effect->type == EFFECT_SCRIPT) {
        jsCallCompiled(effect->deinitScript);
    } else if (effect->type == EFFECT_NATIVE) {
        if (effect->deinit != nullptr)
            effect->deinit(nullptr);
    }
    effect->initialized = 0;
    leaveLifeCycle();
    reportOpenGlProblem("OpenGL deinitialization problems in effect '%s'", effect->name);
}

static int isSceneActive(const PlayerScene *scene, float t) { return scene->startTime <= t && t < scene->endTime; }

static void freeScene(PlayerScene *scene) {
    if (player.currentScene == scene)
        player.currentScene = nullptr;
    free(scene->name);
    free(scene);
}

// Children's children never run, but a script can still register them, so they are freed too.
static void freeSceneTree(PlayerScene *scene) {
    PlayerScene *child = scene->firstChild;
    while (child != nullptr) {
        PlayerScene *next = child->next;
        freeSceneTree(child);
        child = next;
    }
    freeScene(scene);
}

void playerFreeDroppedScenes() {
    for (PlayerScene *dropped : player.droppedScenes)
        freeSceneTree(dropped);
    player.droppedScenes.clear();
}

void playerRun() {
    player.state = PLAYER_STATE_RUNNING;
    float t = timerGetTime();
    for (PlayerScene *scene = player.firstScene; scene != nullptr; scene = scene->next) {
        if (!isSceneActive(scene, t))
            continue;
        glPushMatrix();
        refreshSceneTiming(scene);
        if (scene->effect != nullptr) {
            runEffect(scene->effect, scene);
        } else {
            // A child may re-register this scene and drop the list: the walk stays on it.
            for (PlayerScene *child = scene->firstChild; child != nullptr; child = child->next) {
                if (!isSceneActive(child, t))
                    continue;
                refreshSceneTiming(child);
                if (child->effect != nullptr)
                    runEffect(child->effect, child);
            }
        }
        glPopMatrix();
        reportOpenGlProblem("OpenGL problems in scene '%s'", scene->name);
    }
    playerFreeDroppedScenes();
    // The panels drawn over this frame, and the next frame, go to the window.
    playerDrawToWindow();
}

void playerDrawToWindow() {
    fboBind(nullptr);
    setViewportFbo(nullptr, 0, 0);
    windowSetViewport();
}

// The scene the effect runs in at demo time t, as playerRun walks them; NULL when none.
static PlayerScene *sceneRunning(const PlayerEffect *effect, float t) {
    for (PlayerScene *scene = player.firstScene; scene != nullptr; scene = scene->next) {
        if (!isSceneActive(scene, t))
            continue;
        if (scene->effect != nullptr) {
            if (scene->effect == effect)
                return scene;
            continue;
        }
        for (PlayerScene *child = scene->firstChild; child != nullptr; child = child->next) {
            if (isSceneActive(child, t) && child->effect == effect)
                return child;
        }
    }
    return nullptr;
}

void playerWatchEffects() {
    float t = timerGetTime();
    for (PlayerEffect *effect = player.firstEffect; effect != nullptr; effect = effect->next) {
        if (!isEffectFileSaved(effect))
            continue;
        PlayerScene *scene = sceneRunning(effect, t);
        if (scene != nullptr) {
            rebuildEffect(effect, scene);
            continue;
        }
        // Not running now: the saved file is checked at once, so its syntax errors reach the
        // panel (and a fix clears them) wherever the play head is; it is built when its scene runs.
        playerTellRebuilt();
        jsCheckFile(effect->reference);
        effect->rebuildPending = REBUILD_OWN_FILE;
    }
    playerFreeDroppedScenes();
}

void playerRebuildAfterScriptFile() {
    for (PlayerEffect *effect = player.firstEffect; effect != nullptr; effect = effect->next) {
        if (effect->type == EFFECT_SCRIPT && effect->rebuildPending == REBUILD_NONE)
            effect->rebuildPending = REBUILD_SCRIPT_FILE;
    }
    player.forcedDraw = 1;
}

int isPlayerEffectFile(const char *path) {
    for (const PlayerEffect *effect = player.firstEffect; effect != nullptr; effect = effect->next) {
        if (strcmp(effect->reference, path) == 0)
            return 1;
    }
    return 0;
}

static PlayerScene *findChildWithEffect(const PlayerEffect *effect) {
    for (PlayerScene *scene = player.firstScene; scene != nullptr; scene = scene->next) {
        for (PlayerScene *child = scene->firstChild; child != nullptr; child = child->next) {
            if (child->effect == effect)
                return child;
        }
    }
    return nullptr;
}

void playerClear() {
    for (PlayerScene *scene = player.firstScene; scene != nullptr; scene = scene->next) {
        if (scene->effect != nullptr)
            deinitEffect(scene->effect, scene);
    }
    // Effects that only child scenes use get their deinit too before their records go.
    for (PlayerEffect *effect = player.firstEffect; effect != nullptr; effect = effect->next) {
        if (effect->initialized)
            deinitEffect(effect, findChildWithEffect(effect));
    }

    PlayerScene *scene = player.firstScene;
    while (scene != nullptr) {
        PlayerScene *next = scene->next;
        freeSceneTree(scene);
        scene = next;
    }
    playerFreeDroppedScenes();
    player.firstScene = nullptr;
    player.lastScene = nullptr;
    player.sceneCount = 0;
    player.currentScene = nullptr;
    player.state = PLAYER_STATE_STOPPED;

    PlayerEffect *effect = player.firstEffect;
    while (effect != nullptr) {
        PlayerEffect *next = effect->next;
        freeEffect(effect);
        effect = next;
    }
    player.firstEffect = nullptr;
    player.lastEffect = nullptr;
    player.effectCount = 0;
}

PlayerScene *getCurrentScene() { return player.currentScene; }

const char *getSceneName() { return player.currentScene != nullptr ? player.currentScene->name : ""; }

float getSceneStartTime() { return player.currentScene != nullptr ? player.currentScene->startTime : 0.0f; }

float getSceneEndTime() { return player.currentScene != nullptr ? player.currentScene->endTime : 0.0f; }

float getSceneTimeFromStart() {
    if (player.currentScene == nullptr)
        return 0.0f;
    return player.currentScene->currentTime - player.currentScene->startTime;
}

float getSceneProgressPercent() { return player.currentScene != nullptr ? player.currentScene->progress : 0.0f; }

void playerSetState(PlayerState state) { player.state = state; }

int isPlayerForcedDraw() { return player.forcedDraw; }

void playerRequestForcedDraw() { player.forcedDraw = 1; }

void playerFollowClock(TimerEvent event, float) {
    if (event != TIMER_FRAME_RATE)
        player.forcedDraw = 1;
}

void playerClearForcedDraw() { player.forcedDraw = 0; }

int getDroppedSceneCount() { return static_cast<int>(player.droppedScenes.size()); }

void playerTimelineReset() {
    playerClear();
    player.forcedDraw = 0;
}
