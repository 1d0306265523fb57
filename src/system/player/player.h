#ifndef VELMORA_PLAYER_H
#define VELMORA_PLAYER_H

#include <string>

#include "system/io/fileWatch.h"
#include "system/timer/timer.h"

// Effects and scenes on the demo's time line, loading with its loading bar, the per-frame
// draw and the tool-mode refreshes.

struct PlayerScene;

typedef void (*EffectRoutine)(void *argument);

enum EffectType {
    EFFECT_NATIVE = 0,
    EFFECT_SCRIPT = 1,
    EFFECT_SHADER = 2
};

// Where the player is in its life cycle: before playerInit and after a teardown, while its
// scenes load, and once the demo runs.
enum PlayerState {
    PLAYER_STATE_STOPPED = 0,
    PLAYER_STATE_LOADING = 1,
    PLAYER_STATE_RUNNING = 2
};

// A tool-mode refresh: a shallow one reloads the scripts and shaders, a deep one every picture,
// model and frame buffer object as well.
enum PlayerRefresh {
    REFRESH_NONE = -1,
    REFRESH_SHALLOW = 0,
    REFRESH_DEEP = 1
};

// Why a script effect waits to be rebuilt in tool mode: its file was saved while none of its
// scenes ran, or a file the scripts evaluate was saved and evaluated again.
enum PlayerRebuild {
    REBUILD_NONE = 0,
    REBUILD_OWN_FILE = 1,
    REBUILD_SCRIPT_FILE = 2
};

struct PlayerEffect {
    char *name;
    char *reference;  // resolved file path for script and shader effects
    FileStamp modifiedTime;
    EffectRoutine init;    // called with NULL
    EffectRoutine run;     // called with the scene
    EffectRoutine deinit;  // called with NULL
    int initialized;
    int type;
    PlayerEffect *next;
    // Script effects: the three life-cycle texts, compiled once when the effect is made
    // (handles of jsCompileString, 0 for none).
    int initScript;
    int runScript;
    int deinitScript;
    // Tool mode: to be rebuilt when one of its scenes runs next (a PlayerRebuild).
    int rebuildPending;
};

struct PlayerScene {
    char *name;
    float startTime;
    float endTime;
    PlayerEffect *effect;
    float progress;
    float currentTime;
    PlayerScene *next;
    PlayerScene *firstChild;
    PlayerScene *lastChild;
};

// A shader effect with a fragment shader file is a full-screen pass: its program (see
// addShaderPass) is declared here and built with every other program when the player loads.
PlayerEffect *addPlayerEffect(const char *name, const char *reference, EffectRoutine init, EffectRoutine run,
                              EffectRoutine deinit);
PlayerScene *addPlayerScene(PlayerScene *parent, const char *name, const char *effectName, const char *startText,
                            const char *endText);
PlayerScene *getTopLevelScene(const char *name);
PlayerEffect *getPlayerEffect(const char *name);
// The first registered effect (the others follow by next); NULL when there is none.
PlayerEffect *getFirstEffect();
PlayerScene *getFirstScene();
int getSceneCount();
int getEffectCount();
PlayerState getPlayerState();

void initEffect(PlayerEffect *effect, PlayerScene *scene);
// Draws the effect's frame, unless the clock is paused and no forced draw is asked for. Each
// effect starts from the same state whatever the one before left: colour white, no shader
// program, texture unit 0 active. In tool mode a script effect whose file was saved (now, or
// while its scene did not run) is rebuilt first (deinit, the file again, init), which asks for a
// forced draw.
void runEffect(PlayerEffect *effect, PlayerScene *scene);
void deinitEffect(PlayerEffect *effect, PlayerScene *scene);
// Runs every active scene's effect for the current demo time, then draws into the window again:
// a frame buffer object an effect bound serves the effects after it in the same frame only.
void playerRun();
void playerClear();

// The current scene (NULL when none is current or after a teardown).
PlayerScene *getCurrentScene();
// The current scene's timing for scripts; "" and 0 when no scene is current.
const char *getSceneName();
float getSceneStartTime();
float getSceneEndTime();
float getSceneTimeFromStart();
float getSceneProgressPercent();

void playerInit();
// One pass of the main loop. In tool mode it first looks at the demo's files (a saved
// data/js/engine.js asks for a deep refresh, a saved shader is recompiled alone, a saved effect
// of an active scene is rebuilt, any other saved effect is checked for syntax errors at once and
// rebuilt when its scene runs). It draws the frame while the clock runs, and while paused only
// when a forced draw was asked for since the last frame; then it carries out a refresh request.
void playerRefresh();
void playerDeinit();
// Stores the refresh request, carried out at the end of the next frame in tool mode; a later
// request in the same frame replaces an earlier one.
void playerRequestRefresh(PlayerRefresh kind);
PlayerRefresh getPlayerRefreshRequest();
// Draws the loading bar for the loading counter's progress and swaps the buffers.
void playerDrawLoadingBar();

// What the layers above hook into the player. Each drawOver function is called in the order
// added, after the scenes of every frame that is drawn and before its swap (the tool-mode
// panels). Each rebuilt function is called when the demo is rebuilt: a refresh, or an effect
// rebuilt from its saved file. Adding a function twice changes nothing.
void playerAddDrawOver(void (*drawOver)());
void playerAddRebuildListener(void (*rebuilt)());
// Asked once per pass of the loading loop whether the user wants to quit; NULL never quits.
void setPlayerQuitCheck(int (*quitRequested)());

// The generated life-cycle texts of a script effect, at their full length.
std::string getEffectInitText(const char *name);
std::string getEffectRunText(const char *name);
std::string getEffectDeinitText(const char *name);
// Whether this pass draws although the clock is paused.
int isPlayerForcedDraw();
// The next pass draws although the clock is paused: what it shows changed (a seek, a sync key,
// a panel), or a screenshot is taken. A request made while a frame is drawn is that frame's.
void playerRequestForcedDraw();
// For timerAddListener: a pause, resume, seek or new length draws the paused frame again.
void playerFollowClock(TimerEvent event, float value);
// Called just before each buffer swap of the player, while the frame is still in the back
// buffer; NULL for none. Used by the capture and by tests.
void setPlayerBeforeSwap(void (*callback)());
// Child scenes dropped by a re-registration of their parent and not yet freed. For tests.
int getDroppedSceneCount();
// playerClear plus every flag, request, hook and loading count back to its initial value. For tests.
void playerReset();

#endif
