#ifndef VELMORA_PLAYER_INTERNAL_H
#define VELMORA_PLAYER_INTERNAL_H

#include "system/player/player.h"

// What the player's time line (player.cpp) and its start-up and frame loop (playerLoop.cpp)
// share; no other module includes this.

void playerSetState(PlayerState state);
// Frees the child scenes that re-registrations dropped, once no walk is inside them.
void playerFreeDroppedScenes();
// Calls every rebuild listener: the demo was refreshed, or an effect rebuilt from its file.
void playerTellRebuilt();
void playerClearForcedDraw();
// Unbinds any frame buffer object and sets the viewport to the screen area.
void playerDrawToWindow();
// Tool mode, once per pass before the frame: rebuilds the saved effects of the active scenes,
// and checks the other saved effect files at once, to be rebuilt when their scene runs.
void playerWatchEffects();
// Tool mode: a file the scripts evaluate was saved and evaluated again; every script effect is
// rebuilt when its scene runs next, the running ones in the next frame.
void playerRebuildAfterScriptFile();
// 1 when the resolved path is a script or shader effect's file.
int isPlayerEffectFile(const char *path);
// playerClear and no forced draw: the time line's part of playerReset.
void playerTimelineReset();

#endif
