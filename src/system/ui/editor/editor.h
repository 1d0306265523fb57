#ifndef VELMORA_EDITOR_H
#define VELMORA_EDITOR_H

#include <cstdint>
#include <string>

#include "system/sync/sync.h"

struct PlayerEffect;

// The tool-mode editor over the demo (Tab): a time line along the window's bottom edge (scenes,
// beat grid, loudness, playhead, a loop section) over a ruler that seeks, the sync tracks with
// their keys and curves, and the effects with their state. This half is its state and what
// keys and clicks do; editorDraw.h draws it. Window coordinates here count from the top left.

const int EDITOR_RULER_HEIGHT = 24;
const int EDITOR_TIMELINE_HEIGHT = 96;  // the scene bars above the ruler
const int EDITOR_PANEL_HEADER_HEIGHT = 20;
const int EDITOR_LANE_HEIGHT = 32;
const int EDITOR_LANE_NAME_WIDTH = 150;
const int EDITOR_PANEL_MAX_WIDTH = 560;
// Rows a track's lane spans, the playhead's row in its middle.
const int EDITOR_LANE_ROWS = 128;
// How near (pixels) a click must come to a key to take it.
const int EDITOR_KEY_REACH = 6;
// The per-demo settings, beside the demo's data folder.
const char EDITOR_SETTINGS_FILE[] = ".velmora-editor";

struct EditorRect {
    int x, y, width, height;
};

struct EditorLayout {
    EditorRect ruler;     // the lowest EDITOR_RULER_HEIGHT pixels, the full width
    EditorRect timeline;  // the scene bars, right above the ruler
    EditorRect panel;     // the tracks: a header line, then one lane per track shown
    int firstLane;        // the index of the track in the first lane
    int laneCount;        // lanes shown
};

// Unsaved edits are kept in the recovery file this long after the last change.
const unsigned int EDITOR_RECOVERY_DELAY_MILLISECONDS = 2000;
// Key edits that can be undone; older ones are forgotten.
const size_t EDITOR_UNDO_LIMIT = 1000;

// Sets up the editor for tool mode: reads the settings file, offers the unsaved edits an earlier
// run kept in the recovery file, draws over the player's frames while shown or asking, and keeps
// each effect's last error line. Hidden until toggled.
void editorInit();
// Keeps unsaved edits in the recovery file, warning once that the track files were not written;
// frees the editor.
void editorDeinit();
// Shows or hides it (Tab); nothing before editorInit. The first track is selected on opening.
void editorToggle();
int editorIsShown();
// Once per frame after the clock's update: a running clock past the loop's end goes back to
// its start; unsaved edits go to the recovery file when due.
void editorUpdate();
// Writes the unsaved edits to the recovery file (or removes it when nothing is unsaved) once
// EDITOR_RECOVERY_DELAY_MILLISECONDS have passed since the last change, by a millisecond clock.
void editorPollRecovery(unsigned int nowMilliseconds);

// Escape or the window's close button (escape 0); 1 when the editor took it, 0 when the program
// may quit. In this order: the quit question open, Escape goes back to the demo and a second
// close quits; typing a value, Escape cancels it; shown, Escape hides the editor; with unsaved
// edits, the quit question opens.
int editorHandleQuit(int escape);
// The question the editor asks on screen ("" for none): to quit with unsaved edits (S saves and
// quits, D discards them and quits), or, after a start that found a recovery file, whether to
// restore its edits (R) or discard them (D). Until answered, the earlier edits are never
// overwritten and no key may be edited.
std::string editorGetQuestion();

// The window's areas for its size and the current tracks and selection.
EditorLayout editorGetLayout(int width, int height);
// The key area of the lane of the track (beside its name), width 0 when the lane is not shown.
EditorRect editorGetLaneKeys(const EditorLayout &layout, int trackIndex);
// The first row a lane shows (fractional, may be negative), and the x of a row in a lane.
double editorGetLaneFirstRow();
float editorGetLaneX(const EditorRect &keys, double row);
// The value range a track's lane shows: its keys' lowest and highest value with a margin.
void editorGetValueRange(const SyncTrack &track, float *low, float *high);

// The length the time line spans: the demo's length, or without one the last scene's end; 0 when
// neither (nothing to seek).
float editorGetTimelineLength();
// The demo time at a fraction of the window's width, held to 0..length.
float editorGetTimeAtFraction(double fraction);
// Seeks the clock (and music) to that time; also while paused, with the frame redrawn.
void editorSeekToFraction(double fraction);

// The loop section in demo seconds; it loops only while on and its end lies after its start.
void editorSetLoopStart(float time);
void editorSetLoopEnd(float time);
// L: on and off; refuses (logged) to go on without a section.
void editorToggleLoop();
float editorGetLoopStart();
float editorGetLoopEnd();
int editorIsLooping();
// The settings file's path; written through a temporary file on every change of the section.
std::string editorGetSettingsPath();
// Reads the section from the settings file; 0 (logged, section unchanged) for a file that does
// not read, 1 otherwise (a missing file is no section).
int editorReadSettings();

// The selected track's index, -1 without tracks.
int editorGetSelectedTrack();
void editorSelectTrack(int index);
// The playhead's row: the whole row of the current demo time.
uint32_t editorGetPlayheadRow();
// The key edits on the selected track at the playhead's row; 0 when nothing changed (no track,
// no key there, a Rocket editor connected). I inserts a key with the track's current value,
// Delete removes it, T cycles its interpolation.
int editorInsertKey();
int editorDeleteKey();
int editorCycleInterpolation();
// Enter: starts typing a value for the key at the playhead; typed characters (digits, '.', '-',
// 'e') go into the text, Backspace takes one off, Enter again sets the key to the number, Escape
// cancels.
void editorBeginValueEdit();
int editorIsEditingValue();
const std::string &editorGetValueText();
void editorTypeValue(char character);
void editorEraseValueCharacter();
// Sets the key (made when missing) to the typed value; 0 (logged) for a text that is no finite number.
int editorCommitValue();
void editorCancelValueEdit();
// Moves the key at fromRow of the selected track to row and value, keeping its interpolation.
// The moves of one drag are one edit to undo.
int editorMoveKey(uint32_t fromRow, uint32_t row, float value);
// Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y: takes back the last key edit, or makes again the last one
// taken back; 0 (logged) when there is none. A track that is back as saved is no longer unsaved.
int editorUndo();
int editorRedo();
// Ctrl+S: writes every track's file and, when all were written, removes the recovery file;
// returns the number written.
int editorSave();
// The tracks edited since the last save.
int editorGetUnsavedCount();
int editorIsTrackUnsaved(const SyncTrack &track);
// 1 while a Rocket editor owns the keys and the panel only shows them.
int editorIsReadOnly();

// What the editor does with a key press (SDLKey, SDLMod) and with the mouse (window coordinates,
// SDL's button numbers); 1 when it took it. A question's answer keys count also while hidden;
// the quit question takes every key, and while a question is open no key is dragged.
int editorHandleKey(int key, int modifiers);
int editorHandleMouseButton(int x, int y, int button, int pressed, int modifiers);
int editorHandleMouseMotion(int x, int y);

// The effect's last error line since the demo was last rebuilt, "" for none.
const char *editorGetEffectError(const PlayerEffect *effect);
// 1 when a scene of the effect runs at the current time.
int editorIsEffectRunning(const PlayerEffect *effect);
// Builds the effect again from its file: a script effect at its next run, a shader with a
// shallow refresh.
void editorRebuildEffect(PlayerEffect *effect);

// Back to the state at program start. For tests.
void editorReset();

#endif
