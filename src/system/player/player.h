#ifndef VELMORA_PLAYER_H
#define VELMORA_PLAYER_H

#include <string>

#include "system/io/fileWatch.h"

// Effects and scenes on the demo's time line, loading with its loading bar, the per-frame
// draw and the tool-mode refreshes.

struct PlayerScene;

typedef void (*EffectRoutine)(void *argument);

enum EffectType { EFFECT_NATIVE = 0, EFFECT_SCRIPT = 1, EFFECT_SHADER = 2 };

struct PlayerEffect {
    char *name;
    char *reference;        // resolved file path for script and shader effects
    FileStamp modifiedTime;
    EffectRoutine init;     // called with NULL
    EffectRoutine run;      // called with the scene
    EffectRoutine deinit;   // called with NULL
    int initialized;
    int type;
    PlayerEffect *next;
    // Script effects: the three life-cycle texts, compiled once when the effect is made
    // (handles of jsCompileString, 0 for none).
    int initScript;
    int runScript;
    int deinitScript;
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

PlayerEffect *addPlayerEffect(const char *name, const char *reference, EffectRoutine init,
                              EffectRoutine run, EffectRoutine deinit);
PlayerScene *addPlayerScene(PlayerScene *parent, const char *name, const char *effectName,
                            const char *startText, const char *endText);
PlayerScene *getTopLevelScene(const char *name);
PlayerEffect *getPlayerEffect(const char *name);
PlayerScene *getFirstScene();
int getSceneCount();
int getEffectCount();
int getPlayerState();

void initEffect(PlayerEffect *effect, PlayerScene *scene);
void runEffect(PlayerEffect *effect, PlayerScene *scene);
void deinitEffect(PlayerEffect *effect, PlayerScene *scene);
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
void playerRefresh();
void playerDeinit();
void setToolMode(int flag);
int isToolMode();
void playerRequestRefresh(int kind);
int getPlayerRefreshRequest();
void playerAddResourceCount(int count);
void playerResourceLoaded();
void playerDrawLoadingBar();
double getPlayerLoadingProgress();
int getPlayerResourceTotal();

// The generated life-cycle texts of a script effect, at their full length.
std::string getEffectInitText(const char *name);
std::string getEffectRunText(const char *name);
std::string getEffectDeinitText(const char *name);
// Whether this pass draws although the clock is paused.
int isPlayerForcedDraw();
// This pass draws although the clock is paused (a screenshot of a paused demo).
void playerRequestForcedDraw();
// Sets the loading bar's fill (0 to 1) for the next draw. For tests.
void setPlayerLoadingProgress(double progress);
// Called just before each buffer swap of the player, while the frame is still in the back
// buffer; NULL for none. Used by the capture and by tests.
void setPlayerBeforeSwap(void (*callback)());
// Child scenes dropped by a re-registration of their parent and not yet freed. For tests.
int getDroppedSceneCount();
// playerClear plus every flag, request and loading count back to its initial value. For tests.
void playerReset();

#endif
