#include "system/player/player.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/graphics/object/3ds/3dsplay.h"
#include "system/graphics/object/lighting.h"
#include "system/graphics/shader.h"
#include "system/graphics/trueType.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/playerInternal.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// The player's start-up with its loading bar, the frame and the tool-mode refreshes.

static const char ENGINE_SCRIPT[] = "data/js/engine.js";

struct PlayerLoopState {
    PlayerRefresh refreshRequest = REFRESH_NONE;
    // The demo's main script, where it was found, as last seen; watched in tool mode.
    std::string engineScriptPath;
    FileStamp engineScript = {};
    // Files the scripts evaluated (evalFile) other than the main script and the effects' own,
    // as last seen; watched in tool mode.
    struct ScriptFile {
        std::string path;
        FileStamp stamp;
    };
    std::vector<ScriptFile> scriptFiles;
    void (*beforeSwap)() = nullptr;
    std::vector<void (*)()> drawOver;
    std::vector<void (*)()> rebuildListeners;
    int (*quitRequested)() = nullptr;
};

static PlayerLoopState loop;

static void addOnce(std::vector<void (*)()> &functions, void (*function)()) {
    if (function == nullptr)
        return;
    for (void (*known)() : functions) {
        if (known == function)
            return;
    }
    functions.push_back(function);
}

void playerAddDrawOver(void (*drawOver)()) { addOnce(loop.drawOver, drawOver); }

void playerAddRebuildListener(void (*rebuilt)()) { addOnce(loop.rebuildListeners, rebuilt); }

void playerTellRebuilt() {
    for (void (*rebuilt)() : loop.rebuildListeners)
        rebuilt();
}

void setPlayerQuitCheck(int (*quitRequested)()) { loop.quitRequested = quitRequested; }

// The errors of the shader's last compile go from the panel, and a paused demo shows the new one.
static void shaderRecompiling() {
    playerTellRebuilt();
    playerRequestForcedDraw();
}

// For jsSetFileListener: a file evaluated for the first time is watched from now on.
static void noteEvaluatedFile(const char *path) {
    if (isPlayerEffectFile(path) || path == loop.engineScriptPath)
        return;
    for (const PlayerLoopState::ScriptFile &file : loop.scriptFiles) {
        if (file.path == path)
            return;
    }
    loop.scriptFiles.push_back(PlayerLoopState::ScriptFile{path, FileStamp{}});
    isFileModified(path, &loop.scriptFiles.back().stamp);
}

static int isQuitRequested() { return loop.quitRequested != nullptr && loop.quitRequested(); }

// The "GLOBALS" effect's routines. Its init and deinit are where every shader is compiled and
// thrown away, so they run before any demo effect initialises and first at every teardown.
static void globalsInit(void *) { initShaders(); }

static void globalsRun(void *) {}

static void globalsDeinit(void *) { deinitShaders(); }

// The panels and the capture see the resolved frame in the window.
static void swapBuffers() {
    windowResolveFrame();
    if (loop.beforeSwap != nullptr)
        loop.beforeSwap();
    SDL_GL_SwapBuffers();
    windowBeginFrame();
}

static double clamp01(double value) {
    if (value < 0.0)
        return 0.0;
    if (value > 1.0)
        return 1.0;
    return value;
}

static void registerGlobals() {
    addPlayerEffect("GLOBALS", "scene_globals", globalsInit, globalsRun, globalsDeinit);
    addPlayerScene(nullptr, "GLOBALS", "GLOBALS", "0:00", "#999:00");
}

// Loading order: the top-level scenes first, then their children level by level, so an effect
// shared with a top-level scene is still initialised with that scene. The tree is walked anew
// for each scene, since an effect's init may register scenes; dropped ones are not reached.
static PlayerScene *nextSceneToLoad(const std::unordered_set<const PlayerScene *> &loaded) {
    std::vector<PlayerScene *> level;
    for (PlayerScene *scene = getFirstScene(); scene != nullptr; scene = scene->next)
        level.push_back(scene);
    while (!level.empty()) {
        std::vector<PlayerScene *> children;
        for (PlayerScene *scene : level) {
            if (loaded.count(scene) == 0)
                return scene;
            for (PlayerScene *child = scene->firstChild; child != nullptr; child = child->next)
                children.push_back(child);
        }
        level.swap(children);
    }
    return nullptr;
}

static int countSceneTree(const PlayerScene *first) {
    int count = 0;
    for (const PlayerScene *scene = first; scene != nullptr; scene = scene->next)
        count += 1 + countSceneTree(scene->firstChild);
    return count;
}

// Every scene at any depth owns a share of the loading bar; at least one, "GLOBALS".
static int countScenes() {
    int count = countSceneTree(getFirstScene());
    return count > 0 ? count : 1;
}

void playerInit() {
    setCameraDefaults();
    registerGlobals();
    jsSetFileListener(noteEvaluatedFile);

    loop.engineScriptPath = getFilePath(ENGINE_SCRIPT);
    jsEvalFile(ENGINE_SCRIPT);
    jsEvalString("processDemoScript();");
    jsEvalString("processPlayer();");
    // The first look records the file as it was evaluated.
    isFileModified(loop.engineScriptPath.c_str(), &loop.engineScript);

    playerSetState(PLAYER_STATE_LOADING);
    loadingBegin();
    loadingSetRedraw(playerDrawLoadingBar);
    setShaderRecompileListener(shaderRecompiling);
    lightingInit();
    analysisLoadSoundtrack(getPlaylistMusic());

    float clearColor[4];
    getClearColor(clearColor);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.1f);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glEnable(GL_POINT_SMOOTH);
    glClearDepth(1.0);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    windowSetViewport();
    if (checkOpenGlErrors()) {
        LOG(LEVEL_ERROR, "OpenGL initialization problems in initialization");
        printOpenGlErrors();
        windowSetErrorCaption("OpenGL ERROR");
    }

    srand(1);

    std::unordered_set<const PlayerScene *> loaded;
    int sceneTotal = countScenes();
    int n = 0;
    while (!isQuitRequested()) {
        loadingSetShare(static_cast<double>(n) / sceneTotal, static_cast<double>(n + 1) / sceneTotal);
        n++;
        playerDrawLoadingBar();
        PlayerScene *scene = nextSceneToLoad(loaded);
        if (scene == nullptr) {
            // The song was decoded alongside the loading; frames see it from the first one on.
            analysisWaitForSong();
            fontInit();
            loadingFinish();
            playerFreeDroppedScenes();
            return;
        }
        loaded.insert(scene);
        if (scene->effect != nullptr)
            initEffect(scene->effect, scene);
    }
    LOG(LEVEL_PLAIN, "Initialization exit.");
}

void playerDrawLoadingBar() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    perspective2dBegin(800, 600);

    double progress = getPlayerLoadingProgress();
    int x = static_cast<int>(200.0 * progress + 300.0);
    double alpha = 1.0;
    if (progress > 0.95)
        alpha = clamp01((progress - 0.95) / (0.95 - 1.0) + 1.0);
    float a = static_cast<float>(alpha);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);

    glColor4f(0.6f, 0.6f, 0.6f, a);
    glBegin(GL_LINE_STRIP);
    glVertex3f(295, 293, 0);
    glVertex3f(505, 293, 0);
    glVertex3f(505, 307, 0);
    glVertex3f(295, 307, 0);
    glVertex3f(295, 293, 0);
    glEnd();

    glColor4f(0.3f, 0.3f, 0.3f, a);
    glBegin(GL_QUADS);
    glVertex3f(300, 298, 0);
    glVertex3f(static_cast<float>(x), 298, 0);
    glVertex3f(static_cast<float>(x), 302, 0);
    glVertex3f(300, 302, 0);
    glEnd();

    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    perspective2dEnd();
    swapBuffers();
}

// Tool mode: the demo's files, looked at on every pass, also while paused.
static void watchFiles() {
    shaderWatchFiles();
    if (!loop.engineScriptPath.empty() && isFileModified(loop.engineScriptPath.c_str(), &loop.engineScript) == 1) {
        LOG(LEVEL_PLAIN, "File '%s' has been modified, requesting deep refresh", loop.engineScriptPath.c_str());
        playerRequestRefresh(REFRESH_DEEP);
    }
    // Evaluated again where it was, then every effect built again on what it defines. The list
    // may grow while a file is evaluated.
    for (size_t i = 0; i < loop.scriptFiles.size(); i++) {
        if (isFileModified(loop.scriptFiles[i].path.c_str(), &loop.scriptFiles[i].stamp) != 1)
            continue;
        std::string path = loop.scriptFiles[i].path;
        LOG(LEVEL_PLAIN, "File '%s' has been modified, evaluating it again and rebuilding the effects", path.c_str());
        playerTellRebuilt();
        jsEvalFile(path.c_str());
        playerRebuildAfterScriptFile();
    }
    playerWatchEffects();
    // A paused demo shows the saved picture, model or font at once.
    if (imageWatchFiles() + model3dsWatchFiles() + trueTypeWatchFiles() > 0)
        playerRequestForcedDraw();
}

static void drawFrame() {
    playerDrawToWindow();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    playerRun();
    for (void (*drawOver)() : loop.drawOver)
        drawOver();
    swapBuffers();
}

void playerRefresh() {
    if (isToolMode())
        watchFiles();
    // A paused demo draws only what changed: it sleeps instead (timerWaitFrame).
    if (!timerIsPaused() || isPlayerForcedDraw())
        drawFrame();
    // What asked for a draw while the frame was drawn (an error on the panel) is in it already.
    playerClearForcedDraw();

    if (isToolMode() && loop.refreshRequest != REFRESH_NONE) {
        int deep = loop.refreshRequest == REFRESH_DEEP;
        LOG(LEVEL_PLAIN, deep ? "Doing deep refresh" : "Doing shallow refresh");
        playerTellRebuilt();
        int wasPaused = timerIsPaused();
        if (!wasPaused)
            timerPause();
        playerClear();
        fontDeinit();
        loop.scriptFiles.clear();
        if (deep)
            memoryDeinit();
        else
            memoryFreeGeneral();
        loop.refreshRequest = REFRESH_NONE;
        loadingReset();
        playerInit();
        if (wasPaused) {
            playerRequestForcedDraw();
            playerRefresh();
        } else {
            timerPause();
        }
    }
}

void playerDeinit() {
    playerClear();
    fontDeinit();
}

void playerRequestRefresh(PlayerRefresh kind) { loop.refreshRequest = kind; }

PlayerRefresh getPlayerRefreshRequest() { return loop.refreshRequest; }

void setPlayerBeforeSwap(void (*callback)()) { loop.beforeSwap = callback; }

void playerReset() {
    playerTimelineReset();
    setToolMode(0);
    loop = PlayerLoopState();
    jsSetFileListener(nullptr);
    loadingReset();
    setShaderRecompileListener(nullptr);
}
