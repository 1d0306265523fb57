/*
 * Runs an in-demo editor for sync track keys, with every piece of state in one static EditorState.
 * editorInit reads the loop settings, offers the edits an earlier run kept, and hooks into the
 * log, the player's rebuilds and its drawing. Each key edit goes through changeKey and
 * setOrDeleteKey, which record undo steps and hold the track's saved keys. noteChanged marks a
 * track unsaved while its keys differ from those saved keys and counts the change.
 * editorPollRecovery, called from editorUpdate, turns counted changes into a delayed write of the
 * recovery file. An open question (quit or recovery) gets keys before anything else, and while the
 * recovery question is open no key may be edited or saved.
 */
#include "system/ui/editor/editor.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/player/player.h"
#include "system/sync/syncFiles.h"
#include "system/sync/syncRecovery.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editorDraw.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// While a question is open, answerQuestion sees each key before the editor does.
enum class EditorQuestion {
    NONE,
    QUIT,     // quit with unsaved edits?
    RECOVERY  // restore the edits an earlier run kept?
};

// One key of a track before and after an edit; a key that was or is not there is absent.
struct EditorKeyChange {
    std::string track;
    uint32_t row;
    // Each is 1 when the key exists on that side of the edit. The SyncKey of an absent side is a
    // default one and is never applied.
    int had, has;
    SyncKey before, after;
};
// What one undo takes back: the changes in the order they were made.
typedef std::vector<EditorKeyChange> EditorEdit;

// There is a single static instance; editorReset replaces it with a default one.
struct EditorState {
    int initialized = 0;
    int shown = 0;
    float loopStart = 0.0f;
    float loopEnd = 0.0f;
    int looping = 0;
    // -1 means no track is selected. The value can go out of range when the number of tracks
    // changes, so editorGetSelectedTrack clamps it on every read.
    int selectedTrack = -1;
    int editingValue = 0;
    std::string valueText;
    // Names of the tracks whose keys differ from their entry in savedKeys; noteChanged keeps this
    // set up to date.
    std::unordered_set<std::string> unsavedTracks;
    // By track name: its keys as last saved or read, for every track changed since; a track is
    // unsaved while its keys differ from these.
    std::unordered_map<std::string, SyncKeys> savedKeys;
    // The newest edit is at the back. changeKey drops the oldest once EDITOR_UNDO_LIMIT is reached
    // and empties redoEdits on every new edit.
    std::vector<EditorEdit> undoEdits;
    std::vector<EditorEdit> redoEdits;
    // Set after the read-only warning is logged, so the warning shows once per read-only spell.
    // editsAllowed clears it once edits are allowed again.
    int readOnlyWarned = 0;
    int rulerDragging = 0;
    int keyDragging = 0;
    int dragEditOpen = 0;  // the drag's moves so far are the last edit
    // The row of the key being dragged. It follows the key as it moves.
    uint32_t dragRow = 0;
    // pressInPanel fixes this value range when the press starts, so the value axis does not
    // rescale while the key moves.
    float dragLow = 0.0f;
    float dragHigh = 1.0f;
    // By effect name: its last error line.
    std::unordered_map<std::string, std::string> effectErrors;
    EditorQuestion question = EditorQuestion::NONE;
    // The recovery file's edits while they are offered.
    std::vector<SyncRecoveredTrack> recovered;
    // Changes to the keys, counted; the recovery file follows them after a delay.
    unsigned int changes = 0;
    // The value of changes as last seen by editorPollRecovery. A difference means a change has not
    // yet been seen.
    unsigned int changesSeen = 0;
    // The tick, in milliseconds, at which the last unseen change was seen; the write delay counts
    // from here.
    unsigned int changedAt = 0;
    // Set from a seen change until keepRecovery runs.
    int recoveryDue = 0;
};

static EditorState editor;

// Settings

std::string editorGetSettingsPath() {
    // Beside the data folder the tracks come from, so data/ holds only the demo itself.
    std::string syncFolder = syncGetFolder();
    // The sync folder ends in "data/sync", and those characters are cut off: "/demo/data/sync"
    // gives "/demo/" plus EDITOR_SETTINGS_FILE, and a plain "data/sync" gives the file name alone,
    // in the working directory.
    const std::string dataSync = "data/sync";
    return syncFolder.substr(0, syncFolder.size() - dataSync.size()) + EDITOR_SETTINGS_FILE;
}

static void writeSettings() {
    std::string path = editorGetSettingsPath();
    char text[128];
    // %.9g gives enough significant digits for a float to read back unchanged.
    int length = snprintf(text, sizeof(text), "# velmora editor settings\nloop %.9g %.9g\n", editor.loopStart,
                          editor.loopEnd);
    char error[512];
    // A failed write is only logged. The loop in memory stays as set.
    if (!ioWriteWhole(path.c_str(), text, static_cast<size_t>(length), error, sizeof(error))) {
        LOG(LEVEL_ERROR, "Editor settings cannot be saved to '%s': %s", path.c_str(), error);
    }
}

// Settings are two numbers: a file much larger is no settings file.
static const size_t EDITOR_SETTINGS_LIMIT = 4096;

int editorReadSettings() {
    std::string path = editorGetSettingsPath();
    size_t size = 0;
    char *text = ioReadWhole(path.c_str(), EDITOR_SETTINGS_LIMIT, &size);
    if (text == NULL) {
        // With no text, the result is 0 only when errno is EPERM. Otherwise the loop keeps its
        // current values.
        return errno != EPERM;
    }
    int ok = 1;
    // Starting from the current loop lets a file of comments only keep it. If there are several
    // loop lines, the last one wins.
    float start = editor.loopStart, end = editor.loopEnd;
    // strtok folds runs of '\n' together, so blank lines never reach the check below. It also
    // writes into the buffer, which is this function's to free.
    for (char *line = strtok(text, "\n"); line != NULL; line = strtok(NULL, "\n")) {
        if (line[0] == '#') {
            continue;
        }
        char rest[2];
        // The trailing %1s makes sscanf return 3 when anything non-blank follows the two numbers,
        // so "loop 1 2 x" and "loop 1" are refused while "loop 1 2" gives 2.
        if (sscanf(line, "loop %f %f %1s", &start, &end, rest) != 2 || !std::isfinite(start) ||
            !std::isfinite(end) || start < 0.0f || end < 0.0f) {
            ok = 0;
            break;
        }
    }
    free(text);
    // A bad line anywhere means neither value is taken.
    if (!ok) {
        LOG(LEVEL_WARNING, "Editor settings '%s' not read: a line is not 'loop START END' in seconds", path.c_str());
        return 0;
    }
    editor.loopStart = start;
    editor.loopEnd = end;
    return 1;
}

// Life cycle

static bool isNamePart(char character) { return isalnum(static_cast<unsigned char>(character)) || character == '_'; }

// The word occurs whole in the text: "Post" is not named by a line about 'PostBegin'.
static bool namesWord(const char *text, const char *word) {
    const size_t length = strlen(word);
    if (length == 0) {
        return false;
    }
    // Each search starts one character after the last hit, so every place the word occurs is
    // checked.
    for (const char *at = strstr(text, word); at != NULL; at = strstr(at + 1, word)) {
        // The characters on both sides must not be letters, digits or '_'. For the word "Post",
        // "Post: failed" counts but "PostBegin failed" does not. A word at the very end counts,
        // because '\0' is not a name part.
        if ((at == text || !isNamePart(at[-1])) && !isNamePart(at[length])) {
            return true;
        }
    }
    return false;
}

// Keeps the line on every effect of the scenes it names by effect name or file.
static void noteEffectError(const PlayerScene *scene, const char *text) {
    // Siblings are walked through next and children by recursion, so every scene in the tree is
    // checked. An effect named by the line in several scenes gets the same text each time.
    for (; scene != NULL; scene = scene->next) {
        const PlayerEffect *effect = scene->effect;
        if (effect != NULL &&
            (namesWord(text, effect->name) || (effect->reference != NULL && namesWord(text, effect->reference)))) {
            // Only the first line of the message is kept, and a newer error replaces the older one
            // for the same effect name.
            const char *end = strchr(text, '\n');
            editor.effectErrors[effect->name] = end != NULL ? std::string(text, end) : std::string(text);
        }
        noteEffectError(scene->firstChild, text);
    }
}

// A log sink. Only LEVEL_ERROR messages are looked at, and the source-location arguments are
// ignored.
static void keepEffectErrors(int level, const char *, const char *, int, const char *text) {
    if (level == LEVEL_ERROR) {
        noteEffectError(getFirstScene(), text);
    }
}

// Runs on each player rebuild, so only errors from the current build are shown.
static void forgetEffectErrors() { editor.effectErrors.clear(); }

// Asks, on screen and in the log, what to do with the edits an earlier run kept.
static void offerRecovery() {
    std::vector<SyncRecoveredTrack> tracks;
    // Both 0 (no file) and -1 (refused and moved aside) leave nothing to offer.
    if (syncReadRecovery(&tracks) != 1) {
        return;
    }
    // A file that read but holds no track line is removed at once. A track line with no keys still
    // counts as a track.
    if (tracks.empty()) {
        syncRemoveRecovery();
        return;
    }
    // The tracks are kept until R or D. Until then recoveryAnswered refuses edits and saves, and
    // keepRecovery leaves the file alone.
    editor.recovered = tracks;
    editor.question = EditorQuestion::RECOVERY;
    LOG(LEVEL_WARNING,
        "Editor: '%s' keeps unsaved edits of %d sync track(s) from an earlier run: R restores them, D discards them",
        syncGetRecoveryPath().c_str(), static_cast<int>(tracks.size()));
    playerRequestForcedDraw();
}

void editorInit() {
    // A second call does nothing, so the sink, listener and draw hook are each added once.
    // editorDeinit and editorReset clear the flag.
    if (editor.initialized) {
        return;
    }
    editor.initialized = 1;
    editorReadSettings();
    offerRecovery();
    logAddSink(keepEffectErrors);
    playerAddRebuildListener(forgetEffectErrors);
    playerAddDrawOver(editorDraw);
}

// Writes the unsaved tracks to the recovery file, or removes it when none is unsaved; 0 when
// that failed (logged). An earlier run's file stays until the author answers its offer.
static int keepRecovery() {
    // The flag is cleared even when the write below fails. A failed write is therefore tried again
    // only after the next change or at editorDeinit.
    editor.recoveryDue = 0;
    // The earlier run's file must survive until the author answers, so this counts as success
    // without touching it.
    if (editor.question == EditorQuestion::RECOVERY) {
        return 1;
    }
    // When nothing is unsaved, for example after undoing back to the saved keys, the file is
    // removed instead of written.
    if (editor.unsavedTracks.empty()) {
        return syncRemoveRecovery();
    }
    std::vector<const SyncTrack *> tracks;
    // Tracks are taken in index order, and only those still unsaved are written.
    for (int i = 0; i < syncGetTrackCount(); i++) {
        if (editorIsTrackUnsaved(*syncGetTrackAt(i))) {
            tracks.push_back(syncGetTrackAt(i));
        }
    }
    return syncWriteRecovery(tracks);
}

void editorPollRecovery(unsigned int nowMilliseconds) {
    // Each new change restarts the delay, so the file is written only once edits have paused for
    // EDITOR_RECOVERY_DELAY_MILLISECONDS.
    if (editor.changes != editor.changesSeen) {
        editor.changesSeen = editor.changes;
        editor.changedAt = nowMilliseconds;
        editor.recoveryDue = 1;
    }
    // The unsigned subtraction survives the tick counter wrapping: with changedAt 4294967000 and
    // now 500 it gives 796.
    if (editor.recoveryDue && nowMilliseconds - editor.changedAt >= EDITOR_RECOVERY_DELAY_MILLISECONDS) {
        keepRecovery();
    }
}

// After a save or a discard nothing is due for the recovery file.
static void forgetEdits() {
    // With savedKeys empty, the next change holds the keys of that moment as saved. Setting
    // changesSeen to changes keeps an earlier change from triggering a write.
    editor.unsavedTracks.clear();
    editor.savedKeys.clear();
    editor.changesSeen = editor.changes;
    editor.recoveryDue = 0;
}

void editorDeinit() {
    // On the way out, a pending write or any unsaved track writes the recovery file at once,
    // without waiting for the delay.
    if (editor.initialized && (editor.recoveryDue || !editor.unsavedTracks.empty())) {
        int kept = keepRecovery();
        if (!editor.unsavedTracks.empty()) {
            std::string where = kept ? "kept in '" + syncGetRecoveryPath() + "' for the next start"
                                     : std::string("and could not be kept for the next start either");
            LOG(LEVEL_WARNING, "Editor: %d sync track(s) have unsaved edits, not written to their files; %s",
                static_cast<int>(editor.unsavedTracks.size()), where.c_str());
        }
        // The edits are forgotten, so a second deinit neither writes nor warns again.
        forgetEdits();
    }
    if (editor.initialized) {
        // The sink was added only by an initialized editor.
        logRemoveSink(keepEffectErrors);
    }
    editorDrawDeinit();
    editor.initialized = 0;
    editor.shown = 0;
}

void editorToggle() {
    if (!editor.initialized) {
        return;
    }
    editor.shown = !editor.shown;
    // Showing or hiding the editor ends any value entry or drag in progress.
    editor.editingValue = 0;
    editor.rulerDragging = 0;
    editor.keyDragging = 0;
    // Characters for ImGui's text fields.
    SDL_EnableUNICODE(editor.shown);
    // A selection that is out of range falls back to the first track, or to -1 when there are no
    // tracks.
    if (editor.shown && (editor.selectedTrack < 0 || editor.selectedTrack >= syncGetTrackCount())) {
        editor.selectedTrack = syncGetTrackCount() > 0 ? 0 : -1;
    }
    playerRequestForcedDraw();
}

int editorIsShown() { return editor.shown; }

void editorUpdate() {
    if (editor.initialized) {
        // Recovery is polled on every update, whether or not the editor is shown.
        editorPollRecovery(SDL_GetTicks());
    }
    // The loop does nothing when it is off, empty (its end not after its start) or paused.
    if (!editor.looping || editor.loopEnd <= editor.loopStart || timerIsPaused()) {
        return;
    }
    float time = timerGetTime();
    if (time < editor.loopEnd) {
        return;
    }
    char from[32], to[32];
    timerFormatClock(time, 3, from, sizeof(from));
    timerFormatClock(editor.loopStart, 3, to, sizeof(to));
    LOG(LEVEL_PLAIN, "Editor loop: from %s back to %s", from, to);
    // timerSeek takes a delta. With a loop of 10 s to 20 s and the time at 20.03 s, the seek is
    // -10.03 s, back to 10 s.
    timerSeek(editor.loopStart - time);
}

// Layout

EditorLayout editorGetLayout(int width, int height) {
    EditorLayout layout = {};
    // The layout stacks upwards from the bottom edge: the ruler, the time line above it, then the
    // track panel.
    layout.ruler = EditorRect{0, height - EDITOR_RULER_HEIGHT, width, EDITOR_RULER_HEIGHT};
    layout.timeline = EditorRect{0, layout.ruler.y - EDITOR_TIMELINE_HEIGHT, width, EDITOR_TIMELINE_HEIGHT};
    // The tracks take at most half of what is left above the time line, so the picture shows.
    int room = std::max(0, (layout.timeline.y - EDITOR_PANEL_HEADER_HEIGHT) / 2);
    int lanesThatFit = room / EDITOR_LANE_HEIGHT;
    int tracks = syncGetTrackCount();
    layout.laneCount = std::min(tracks, lanesThatFit);
    // The selected track's lane is always shown.
    layout.firstLane = 0;
    // The lanes scroll so the selected track is the last one shown. With 4 lanes and track 6
    // selected, firstLane is 3 and tracks 3 to 6 are shown.
    if (layout.laneCount > 0 && editor.selectedTrack >= layout.laneCount) {
        layout.firstLane = editor.selectedTrack - layout.laneCount + 1;
    }
    int panelHeight = EDITOR_PANEL_HEADER_HEIGHT + layout.laneCount * EDITOR_LANE_HEIGHT;
    layout.panel =
        EditorRect{0, layout.timeline.y - panelHeight, std::min(width, EDITOR_PANEL_MAX_WIDTH), panelHeight};
    return layout;
}

EditorRect editorGetLaneKeys(const EditorLayout &layout, int trackIndex) {
    int lane = trackIndex - layout.firstLane;
    // A track with no lane on screen gets an empty rectangle; callers test its width, as dragKey
    // does.
    if (lane < 0 || lane >= layout.laneCount) {
        return EditorRect{0, 0, 0, 0};
    }
    return EditorRect{layout.panel.x + EDITOR_LANE_NAME_WIDTH,
                      layout.panel.y + EDITOR_PANEL_HEADER_HEIGHT + lane * EDITOR_LANE_HEIGHT,
                      std::max(0, layout.panel.width - EDITOR_LANE_NAME_WIDTH), EDITOR_LANE_HEIGHT};
}

// The lane shows EDITOR_LANE_ROWS rows with the playhead's row in the middle. Near the start the
// first row is negative.
double editorGetLaneFirstRow() { return std::floor(syncGetRow()) - EDITOR_LANE_ROWS / 2; }

float editorGetLaneX(const EditorRect &keys, double row) {
    // Maps a row linearly onto the lane: the first row lands on keys.x and the row
    // EDITOR_LANE_ROWS later on the right edge.
    return static_cast<float>(keys.x + (row - editorGetLaneFirstRow()) * keys.width / EDITOR_LANE_ROWS);
}

static double laneRowAt(const EditorRect &keys, int x) {
    // The inverse of editorGetLaneX. std::max keeps a zero-width lane from dividing by zero.
    return editorGetLaneFirstRow() + static_cast<double>(x - keys.x) * EDITOR_LANE_ROWS / std::max(1, keys.width);
}

void editorGetValueRange(const SyncTrack &track, float *low, float *high) {
    float lowest = 0.0f, highest = 0.0f;
    if (!track.keys.empty()) {
        lowest = highest = track.keys.begin()->second.value;
        for (const auto &entry : track.keys) {
            lowest = std::min(lowest, entry.second.value);
            highest = std::max(highest, entry.second.value);
        }
    }
    // The margin is 10% of the spread, or 1 when the keys are all equal or absent. Keys 2 and 12
    // give 1 to 13, a single key 5 gives 4 to 6, and no keys give -1 to 1.
    float margin = highest > lowest ? (highest - lowest) * 0.1f : 1.0f;
    *low = lowest - margin;
    *high = highest + margin;
}

// Time line

float editorGetTimelineLength() {
    // A positive playlist length is used as it is.
    float length = getPlaylistLength();
    if (length > 0.0f) {
        return length;
    }
    float last = 0.0f;
    // Without a length, the latest end among the top-level scenes is used; child scenes are not
    // walked.
    for (PlayerScene *scene = getFirstScene(); scene != NULL; scene = scene->next) {
        last = std::max(last, scene->endTime);
    }
    return std::isfinite(last) ? last : 0.0f;
}

float editorGetTimeAtFraction(double fraction) {
    // A NaN fraction becomes 0, and any other fraction is held to 0..1 before it is scaled.
    double held = std::isfinite(fraction) ? std::min(1.0, std::max(0.0, fraction)) : 0.0;
    return static_cast<float>(held * editorGetTimelineLength());
}

void editorSeekToFraction(double fraction) {
    // With no length there is nothing to seek on, so clicks and drags on the ruler do nothing.
    if (editorGetTimelineLength() <= 0.0f) {
        return;
    }
    // The target time minus the current time gives the delta that timerSeek takes.
    timerSeek(editorGetTimeAtFraction(fraction) - timerGetTime());
}

// Loop

void editorSetLoopStart(float time) {
    // A negative time is held at 0, and each change is written to the settings file at once.
    editor.loopStart = std::max(0.0f, time);
    writeSettings();
}

void editorSetLoopEnd(float time) {
    editor.loopEnd = std::max(0.0f, time);
    writeSettings();
}

void editorToggleLoop() {
    char start[32], end[32];
    timerFormatClock(editor.loopStart, 3, start, sizeof(start));
    timerFormatClock(editor.loopEnd, 3, end, sizeof(end));
    if (editor.looping) {
        editor.looping = 0;
        LOG(LEVEL_PLAIN, "Editor loop off");
    } else if (editor.loopEnd <= editor.loopStart) {
        LOG(LEVEL_WARNING,
            "Editor loop not started: its end (%s) must lie after its start (%s); Shift+click and Ctrl+click on the "
            "ruler set them",
            end, start);
    } else {
        editor.looping = 1;
        LOG(LEVEL_PLAIN, "Editor loop on: %s to %s", start, end);
    }
    playerRequestForcedDraw();
}

float editorGetLoopStart() { return editor.loopStart; }

float editorGetLoopEnd() { return editor.loopEnd; }

int editorIsLooping() { return editor.looping; }

// Tracks

int editorGetSelectedTrack() {
    // If the track count shrank, the last track is used; -1 stays -1, and with no tracks the
    // result is -1.
    return editor.selectedTrack < syncGetTrackCount() ? editor.selectedTrack : syncGetTrackCount() - 1;
}

void editorSelectTrack(int index) {
    // An index out of range is ignored. A change of selection drops any value entry in progress.
    if (index >= 0 && index < syncGetTrackCount()) {
        editor.selectedTrack = index;
        editor.editingValue = 0;
    }
}

uint32_t editorGetPlayheadRow() {
    // A time a hair short of a row's start, from float arithmetic, still counts as that row.
    double row = std::floor(syncGetRow() + 1e-4);
    // The row is held to the uint32_t range, so a negative row gives 0.
    return row <= 0.0 ? 0u : row >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(row);
}

// Edits here are refused while syncIsEditorConnected reports an external editor.
int editorIsReadOnly() { return syncIsEditorConnected(); }

// 0 (logged) while the earlier run's edits wait for an answer: nothing may change the tracks
// or the recovery file before.
static int recoveryAnswered() {
    if (editor.question == EditorQuestion::RECOVERY) {
        LOG(LEVEL_WARNING,
            "Editor: keys are not edited or saved until the earlier run's unsaved edits are restored "
            "(R) or discarded (D)");
        return 0;
    }
    return 1;
}

// 1 when keys may be edited here now; else says why.
static int editsAllowed() {
    if (!recoveryAnswered()) {
        return 0;
    }
    if (editorIsReadOnly()) {
        // The warning is logged once per spell and is armed again once edits are allowed.
        if (!editor.readOnlyWarned) {
            editor.readOnlyWarned = 1;
            LOG(LEVEL_WARNING, "Editor: a Rocket editor is connected and owns the keys; they are read-only here");
        }
        return 0;
    }
    editor.readOnlyWarned = 0;
    return 1;
}

// The selected track when its keys may be edited here.
static SyncTrack *editableTrack() {
    // The track is checked first, so with no track selected editsAllowed is not called and logs
    // nothing.
    SyncTrack *track = syncGetTrackAt(editorGetSelectedTrack());
    return track != NULL && editsAllowed() ? track : NULL;
}

static const SyncKey *keyAt(const SyncTrack &track, uint32_t row) {
    auto found = track.keys.find(row);
    return found != track.keys.end() ? &found->second : NULL;
}

static bool sameKeys(const SyncKeys &a, const SyncKeys &b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Both maps are ordered by row, so walking them side by side compares key against key once the
    // sizes match.
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
        if (x->first != y->first || x->second.value != y->second.value ||
            x->second.interpolation != y->second.interpolation) {
            return false;
        }
    }
    return true;
}

// Before a track's keys change: its keys as saved, when not already held.
static void holdSavedKeys(const SyncTrack &track) { editor.savedKeys.try_emplace(track.name, track.keys); }

// After a track's keys changed: unsaved while they differ from the saved ones.
static void noteChanged(const SyncTrack &track) {
    // holdSavedKeys has put this track's pre-edit keys here, so returning to them, for example by
    // undo, clears the unsaved mark. changes counts even then, so the recovery file is rewritten
    // or removed.
    if (sameKeys(track.keys, editor.savedKeys[track.name])) {
        editor.unsavedTracks.erase(track.name);
    } else {
        editor.unsavedTracks.insert(track.name);
    }
    editor.changes++;
}

// Puts the key at the row (or, key NULL, removes the one there); 1 when the keys changed.
static int setOrDeleteKey(SyncTrack *track, uint32_t row, const SyncKey *key) {
    // Only the first change after a save or discard holds the keys; later ones keep that first
    // copy.
    holdSavedKeys(*track);
    // A change that does nothing, such as deleting a row with no key, returns 0 and is neither
    // marked nor recorded.
    int changed = key != NULL ? syncSetKey(track, row, key->value, key->interpolation) : syncDeleteKey(track, row);
    if (changed) {
        noteChanged(*track);
    }
    return changed;
}

// Every key edit goes through here, so that it can be undone: a drag's moves add to one edit.
static int changeKey(SyncTrack *track, uint32_t row, const SyncKey *key) {
    // The old key is copied into change before setOrDeleteKey runs, because old points into the
    // map that the edit alters.
    const SyncKey *old = keyAt(*track, row);
    EditorKeyChange change =
        {track->name, row, old != NULL, key != NULL, old != NULL ? *old : SyncKey(), key != NULL ? *key : SyncKey()};
    if (!setOrDeleteKey(track, row, key)) {
        return 0;
    }
    // During a drag, each move after the first adds to the edit the first move opened, so one undo
    // takes back the whole drag. pressInPanel clears dragEditOpen, so each new drag starts a new
    // edit.
    if (editor.keyDragging && editor.dragEditOpen && !editor.undoEdits.empty()) {
        editor.undoEdits.back().push_back(change);
    } else {
        // When the stack is full, the oldest edit is dropped.
        if (editor.undoEdits.size() >= EDITOR_UNDO_LIMIT) {
            editor.undoEdits.erase(editor.undoEdits.begin());
        }
        editor.undoEdits.push_back(EditorEdit{change});
    }
    editor.dragEditOpen = editor.keyDragging;
    // A new edit ends the redo history.
    editor.redoEdits.clear();
    return 1;
}

static int putKey(SyncTrack *track, uint32_t row, float value, int interpolation) {
    SyncKey key = {row, value, interpolation};
    return changeKey(track, row, &key);
}

// A new key eases like the key before it; the first one linearly.
static int interpolationForNewKey(const SyncTrack &track, uint32_t row) {
    // upper_bound gives the first key after the row, and the one before it is the key at or before
    // the row. Callers use this only when no key sits at the row, so keys at 0 (smooth) and 64
    // (step) make a new key at 32 smooth.
    auto after = track.keys.upper_bound(row);
    return after == track.keys.begin() ? SYNC_LINEAR : std::prev(after)->second.interpolation;
}

int editorInsertKey() {
    SyncTrack *track = editableTrack();
    if (track == NULL) {
        return 0;
    }
    uint32_t row = editorGetPlayheadRow();
    // The value is sampled at the playhead's exact, possibly fractional, row. An existing key at
    // that row keeps its interpolation.
    float value = syncInterpolate(track->keys, syncGetRow());
    const SyncKey *existing = keyAt(*track, row);
    int interpolation = existing != NULL ? existing->interpolation : interpolationForNewKey(*track, row);
    return putKey(track, row, value, interpolation);
}

int editorDeleteKey() {
    SyncTrack *track = editableTrack();
    return track != NULL ? changeKey(track, editorGetPlayheadRow(), NULL) : 0;
}

int editorCycleInterpolation() {
    SyncTrack *track = editableTrack();
    const SyncKey *key = track != NULL ? keyAt(*track, editorGetPlayheadRow()) : NULL;
    if (key == NULL) {
        return 0;
    }
    // (i + 1) % SYNC_INTERPOLATION_COUNT goes on to the next interpolation and wraps from the last
    // back to the first.
    return putKey(track, key->row, key->value, (key->interpolation + 1) % SYNC_INTERPOLATION_COUNT);
}

void editorBeginValueEdit() {
    if (editableTrack() == NULL) {
        return;
    }
    editor.editingValue = 1;
    editor.valueText.clear();
    playerRequestForcedDraw();
}

int editorIsEditingValue() { return editor.editingValue; }

const std::string &editorGetValueText() { return editor.valueText; }

void editorTypeValue(char character) {
    const size_t longestNumber = 32;
    // Up to 32 characters are accepted, each from the set used for a number with a sign and an
    // exponent.
    if (editor.editingValue && editor.valueText.size() < longestNumber && strchr("0123456789.-+eE", character)) {
        editor.valueText += character;
        playerRequestForcedDraw();
    }
}

void editorEraseValueCharacter() {
    if (editor.editingValue && !editor.valueText.empty()) {
        editor.valueText.pop_back();
        playerRequestForcedDraw();
    }
}

int editorCommitValue() {
    if (!editor.editingValue) {
        return 0;
    }
    // The entry closes first, so a refused number also ends editing.
    editor.editingValue = 0;
    playerRequestForcedDraw();
    SyncTrack *track = editableTrack();
    if (track == NULL || editor.valueText.empty()) {
        return 0;
    }
    char *end = NULL;
    // errno is cleared so that an ERANGE comes from this strtof: "1e50" is refused, as is trailing
    // text such as "1.5x" that leaves end short of the terminator.
    errno = 0;
    float value = strtof(editor.valueText.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        LOG(LEVEL_WARNING, "Editor: '%s' is not a number; the key keeps its value", editor.valueText.c_str());
        return 0;
    }
    // The row is taken at commit, so a playhead that moved during typing puts the key at its new
    // row.
    uint32_t row = editorGetPlayheadRow();
    const SyncKey *existing = keyAt(*track, row);
    int interpolation = existing != NULL ? existing->interpolation : interpolationForNewKey(*track, row);
    return putKey(track, row, value, interpolation);
}

void editorCancelValueEdit() {
    if (editor.editingValue) {
        editor.editingValue = 0;
        playerRequestForcedDraw();
    }
}

int editorMoveKey(uint32_t fromRow, uint32_t row, float value) {
    SyncTrack *track = editableTrack();
    const SyncKey *key = track != NULL ? keyAt(*track, fromRow) : NULL;
    // A NaN or infinite value from a drag is refused.
    if (key == NULL || !std::isfinite(value)) {
        return 0;
    }
    // The interpolation is copied now, because key points into the map and the delete below erases
    // it.
    int interpolation = key->interpolation;
    if (row != fromRow) {
        // A move to another row deletes the old key first, and then puts the key at the target,
        // replacing any key already there.
        changeKey(track, fromRow, NULL);
    }
    return putKey(track, row, value, interpolation);
}

// Takes the last edit off one stack, sets its keys as they were before it (undo) or after it,
// and puts it on the other.
static int replayEdit(std::vector<EditorEdit> *from, std::vector<EditorEdit> *to, bool undo) {
    const char *what = undo ? "undo" : "redo";
    if (from->empty()) {
        LOG(LEVEL_PLAIN, "Editor: nothing to %s", what);
        return 0;
    }
    if (!editsAllowed()) {
        return 0;
    }
    // The edit is copied before pop_back frees the stack's element.
    EditorEdit edit = from->back();
    from->pop_back();
    for (size_t i = 0; i < edit.size(); i++) {
        // Undo applies changes newest first and redo oldest first. A drag from row 10 to 11,
        // recorded as [delete 10, put 11], is undone by removing 11 and then putting 10 back.
        const EditorKeyChange &change = edit[undo ? edit.size() - 1 - i : i];
        SyncTrack *track = syncGetTrack(change.track.c_str());
        // Changes name their track, which must still exist when the edit is replayed.
        ASSERT(track != NULL);
        int present = undo ? change.had : change.has;
        // setOrDeleteKey, not changeKey, so replaying adds no edit and keeps the redo stack. It
        // still marks tracks unsaved and counts the change for recovery.
        setOrDeleteKey(track, change.row, present ? (undo ? &change.before : &change.after) : NULL);
    }
    LOG(LEVEL_PLAIN, "Editor %s: track '%s' row %u (%d more to %s)", what, edit.front().track.c_str(),
        edit.front().row, static_cast<int>(from->size()), what);
    to->push_back(edit);
    // The next drag move starts a new edit instead of adding to a replayed one.
    editor.dragEditOpen = 0;
    playerRequestForcedDraw();
    return 1;
}

int editorUndo() { return replayEdit(&editor.undoEdits, &editor.redoEdits, true); }

int editorRedo() { return replayEdit(&editor.redoEdits, &editor.undoEdits, false); }

int editorSave() {
    if (!recoveryAnswered()) {
        return 0;
    }
    // Edits are forgotten and the recovery file removed only when every track was written. After a
    // partial save, every mark stays, including those of tracks that were written.
    int written = syncSaveTracks();
    if (written == syncGetTrackCount()) {
        forgetEdits();
        syncRemoveRecovery();
    }
    playerRequestForcedDraw();
    return written;
}

int editorGetUnsavedCount() { return static_cast<int>(editor.unsavedTracks.size()); }

int editorIsTrackUnsaved(const SyncTrack &track) { return editor.unsavedTracks.count(track.name) != 0; }

// Questions

static void restoreRecovered() {
    for (const SyncRecoveredTrack &recovered : editor.recovered) {
        // A recovered name with no track of that name now is skipped.
        SyncTrack *track = syncGetTrack(recovered.name.c_str());
        if (track == NULL) {
            continue;
        }
        // The keys as they are before the restore count as saved, so restored tracks show as
        // unsaved until Ctrl+S. A recovered track with no keys is left empty.
        holdSavedKeys(*track);
        track->keys.clear();
        for (const SyncKey &key : recovered.keys) {
            track->keys.emplace_hint(track->keys.end(), key.row, key);
        }
        // The counted change makes editorPollRecovery rewrite the recovery file from the restored
        // tracks after the delay.
        noteChanged(*track);
    }
    LOG(LEVEL_PLAIN, "Editor: restored the unsaved edits of %d sync track(s); Ctrl+S in the editor saves them",
        static_cast<int>(editor.recovered.size()));
    editor.recovered.clear();
    editor.question = EditorQuestion::NONE;
}

static void discardRecovered() {
    // The offer is closed even when the removal fails, which leaves the file to be offered again
    // at the next start.
    if (syncRemoveRecovery()) {
        LOG(LEVEL_PLAIN, "Editor: the earlier run's unsaved edits are discarded");
    }
    editor.recovered.clear();
    editor.question = EditorQuestion::NONE;
}

static void saveAndQuit() {
    // If anything stays unsaved after the save, the quit question stays open and the demo keeps
    // running.
    editorSave();
    if (editor.unsavedTracks.empty()) {
        editor.question = EditorQuestion::NONE;
        inputRequestExit();
    }
}

static void discardAndQuit() {
    LOG(LEVEL_PLAIN, "Editor: unsaved edits of %d sync track(s) discarded", editorGetUnsavedCount());
    // The edits are forgotten and the recovery file removed, so nothing comes back at the next
    // start.
    forgetEdits();
    syncRemoveRecovery();
    editor.question = EditorQuestion::NONE;
    inputRequestExit();
}

// The open question's answer keys; 1 when the key was taken. The quit question takes every key.
static int answerQuestion(int key) {
    // The quit question swallows every key. Only S and D act here, and Escape reaches
    // editorHandleQuit.
    if (editor.question == EditorQuestion::QUIT) {
        if (key == SDLK_s) {
            saveAndQuit();
        } else if (key == SDLK_d) {
            discardAndQuit();
        }
        return 1;
    }
    // The recovery question takes only R and D; any other key goes on, so the demo can still be
    // used.
    if (editor.question == EditorQuestion::RECOVERY && (key == SDLK_r || key == SDLK_d)) {
        if (key == SDLK_r) {
            restoreRecovered();
        } else {
            discardRecovered();
        }
        return 1;
    }
    return 0;
}

int editorHandleQuit(int escape) {
    if (!editor.initialized) {
        return 0;
    }
    playerRequestForcedDraw();
    // While the quit question is open, Escape closes it and counts as handled. A window close
    // (escape 0) returns 0 so the quit goes ahead, and editorDeinit then keeps the edits.
    if (editor.question == EditorQuestion::QUIT) {
        // A second close of the window quits: the edits are kept in the recovery file.
        if (escape) {
            editor.question = EditorQuestion::NONE;
        }
        return escape;
    }
    // Escape first cancels value entry, then hides the editor. A window close skips both and goes
    // straight to the unsaved check.
    if (escape && editor.editingValue) {
        editorCancelValueEdit();
        return 1;
    }
    if (escape && editor.shown) {
        editorToggle();
        return 1;
    }
    // With nothing unsaved, or while the earlier run's edits still wait for an answer, the quit
    // goes ahead.
    if (editor.unsavedTracks.empty() || editor.question == EditorQuestion::RECOVERY) {
        return 0;
    }
    editor.question = EditorQuestion::QUIT;
    LOG(LEVEL_WARNING,
        "Editor: %d sync track(s) have unsaved edits: S saves them and quits, D discards them and quits, Escape goes "
        "back",
        editorGetUnsavedCount());
    return 1;
}

std::string editorGetQuestion() {
    // snprintf cuts a very long recovery path short to fit the 512 characters.
    char text[512];
    switch (editor.question) {
    case EditorQuestion::QUIT:
        snprintf(text, sizeof(text),
                 "%d sync track(s) have unsaved edits.\n\nS  save them and quit\nD  discard them and quit\nEsc  go "
                 "back to the demo",
                 editorGetUnsavedCount());
        return text;
    case EditorQuestion::RECOVERY:
        snprintf(text, sizeof(text),
                 "An earlier run kept unsaved edits of %d sync track(s)\nin '%s'.\n\nR  restore them (they stay "
                 "unsaved until Ctrl+S)\nD  discard them",
                 static_cast<int>(editor.recovered.size()), syncGetRecoveryPath().c_str());
        return text;
    default:
        return "";
    }
}

// Keys and mouse

static char typedCharacter(int key) {
    // SDL's digit key codes, on the main keys and on the keypad, each form a run, so an offset
    // gives the digit. Only lower-case 'e' is mapped.
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<char>('0' + key - SDLK_0);
    }
    if (key >= SDLK_KP0 && key <= SDLK_KP9) {
        return static_cast<char>('0' + key - SDLK_KP0);
    }
    switch (key) {
    case SDLK_PERIOD:
    case SDLK_KP_PERIOD:
        return '.';
    case SDLK_MINUS:
    case SDLK_KP_MINUS:
        return '-';
    case SDLK_PLUS:
    case SDLK_KP_PLUS:
        return '+';
    case SDLK_e:
        return 'e';
    default:
        return '\0';
    }
}

// Return and keypad Enter commit. A key that is not mapped returns 0, so the caller may use it for
// something else.
static int handleValueKey(int key) {
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
        editorCommitValue();
    } else if (key == SDLK_BACKSPACE) {
        editorEraseValueCharacter();
    } else if (typedCharacter(key) != '\0') {
        editorTypeValue(typedCharacter(key));
    } else {
        return 0;
    }
    return 1;
}

int editorHandleKey(int key, int modifiers) {
    // Questions take keys first, even while the editor is hidden.
    if (answerQuestion(key)) {
        playerRequestForcedDraw();
        return 1;
    }
    if (!editor.shown) {
        return 0;
    }
    // Ctrl keeps the clock's keys (Ctrl+1, 2, 3, 5) working while the editor is open.
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    if (ctrl) {
        if (key == SDLK_s) {
            editorSave();
        } else if (key == SDLK_z && (modifiers & KMOD_SHIFT) == 0) {
            editorUndo();
        } else if (key == SDLK_z || key == SDLK_y) {
            editorRedo();
        } else {
            return 0;
        }
        return 1;
    }
    // While a value is being typed, keys other than Ctrl keys go only to the value entry.
    if (editor.editingValue) {
        return handleValueKey(key);
    }
    switch (key) {
    case SDLK_i:
        editorInsertKey();
        return 1;
    case SDLK_DELETE:
        editorDeleteKey();
        return 1;
    case SDLK_t:
        editorCycleInterpolation();
        return 1;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        editorBeginValueEdit();
        return 1;
    case SDLK_l:
        editorToggleLoop();
        return 1;
    case SDLK_UP:
        editorSelectTrack(editorGetSelectedTrack() - 1);
        playerRequestForcedDraw();
        return 1;
    case SDLK_DOWN:
        editorSelectTrack(editorGetSelectedTrack() + 1);
        playerRequestForcedDraw();
        return 1;
    default:
        return 0;
    }
}

// The left and top edges are inside the rectangle; the right and bottom edges are not.
static bool isInside(const EditorRect &rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
}

// std::max keeps a zero window width from dividing by zero.
static double fractionAt(int x) { return static_cast<double>(x) / std::max(1, getWindowWidth()); }

// A press in the panel: a lane selects its track, and on the selected track's keys takes the
// nearest key within reach for dragging.
static void pressInPanel(const EditorLayout &layout, int x, int y) {
    // Integer division truncates toward zero, so a point just above the first lane would give lane
    // 0. The y test below refuses it.
    int lane = (y - layout.panel.y - EDITOR_PANEL_HEADER_HEIGHT) / EDITOR_LANE_HEIGHT;
    if (y < layout.panel.y + EDITOR_PANEL_HEADER_HEIGHT || lane >= layout.laneCount) {
        return;
    }
    int index = layout.firstLane + lane;
    bool wasSelected = index == editorGetSelectedTrack();
    editorSelectTrack(index);
    SyncTrack *track = syncGetTrackAt(index);
    EditorRect keys = editorGetLaneKeys(layout, index);
    // The first press on a lane only selects its track. A drag needs the track to be already
    // selected, the point on its keys, edits not read-only and no question open.
    if (!wasSelected || track == NULL || !isInside(keys, x, y) || editorIsReadOnly() ||
        editor.question != EditorQuestion::NONE) {
        return;
    }
    double row = laneRowAt(keys, x);
    // EDITOR_KEY_REACH pixels, converted to rows at the lane's scale.
    double reach = static_cast<double>(EDITOR_KEY_REACH) * EDITOR_LANE_ROWS / std::max(1, keys.width);
    auto from = track->keys.lower_bound(static_cast<uint32_t>(std::max(0.0, row - reach)));
    // The search starts at row - reach (never below 0). It takes the first key whose row lies
    // within row + reach and stops at that one.
    for (auto key = from; key != track->keys.end() && key->first <= row + reach; ++key) {
        editor.keyDragging = 1;
        editor.dragEditOpen = 0;
        editor.dragRow = key->first;
        // The value range of the track at the press sets the scale for the whole drag.
        editorGetValueRange(*track, &editor.dragLow, &editor.dragHigh);
        break;
    }
}

static void dragKey(int x, int y) {
    // The layout is computed again on each move, because the window or the lanes may have changed.
    EditorLayout layout = editorGetLayout(getWindowWidth(), getWindowHeight());
    EditorRect keys = editorGetLaneKeys(layout, editorGetSelectedTrack());
    if (keys.width <= 0) {
        return;
    }
    // The row is rounded to the nearest whole row and held to the uint32_t range.
    double row = std::floor(laneRowAt(keys, x) + 0.5);
    row = std::min(4294967295.0, std::max(0.0, row));
    double down = std::min(1.0, std::max(0.0, static_cast<double>(y - keys.y) / keys.height));
    // The lane's top edge is dragHigh and its bottom edge dragLow. With a range of 0 to 10, a
    // pointer 30% of the way down gives 7.
    float value = static_cast<float>(editor.dragHigh - (editor.dragHigh - editor.dragLow) * down);
    uint32_t target = static_cast<uint32_t>(row);
    if (editorMoveKey(editor.dragRow, target, value)) {
        // dragRow follows the key so the next move starts from where the key now is.
        editor.dragRow = target;
    }
}

int editorHandleMouseButton(int x, int y, int button, int pressed, int modifiers) {
    if (!editor.shown) {
        return 0;
    }
    // A release ends both kinds of drag. It counts as handled only if a drag was in progress.
    if (!pressed) {
        bool wasDragging = editor.rulerDragging || editor.keyDragging;
        editor.rulerDragging = 0;
        editor.keyDragging = 0;
        return wasDragging;
    }
    if (button != SDL_BUTTON_LEFT) {
        return 0;
    }
    EditorLayout layout = editorGetLayout(getWindowWidth(), getWindowHeight());
    if (isInside(layout.ruler, x, y)) {
        float time = editorGetTimeAtFraction(fractionAt(x));
        // Shift+click sets the loop start and Ctrl+click the loop end; a plain click seeks and
        // starts dragging the playhead.
        if (modifiers & KMOD_SHIFT) {
            editorSetLoopStart(time);
        } else if (modifiers & KMOD_CTRL) {
            editorSetLoopEnd(time);
        } else {
            editor.rulerDragging = 1;
            editorSeekToFraction(fractionAt(x));
        }
        playerRequestForcedDraw();
        return 1;
    }
    if (isInside(layout.panel, x, y)) {
        pressInPanel(layout, x, y);
        playerRequestForcedDraw();
        return 1;
    }
    // A press on the time line is taken without doing anything.
    return isInside(layout.timeline, x, y);
}

int editorHandleMouseMotion(int x, int y) {
    if (editor.rulerDragging) {
        editorSeekToFraction(fractionAt(x));
        return 1;
    }
    if (editor.keyDragging) {
        dragKey(x, y);
        return 1;
    }
    return 0;
}

// Effects

const char *editorGetEffectError(const PlayerEffect *effect) {
    auto found = editor.effectErrors.find(effect->name);
    // An effect with no error gives an empty string.
    return found != editor.effectErrors.end() ? found->second.c_str() : "";
}

static bool runsIn(const PlayerScene *scene, const PlayerEffect *effect, float time) {
    for (; scene != NULL; scene = scene->next) {
        // A scene runs from its start time up to, but not including, its end time. Children are
        // searched only within a scene that is running at that time.
        if (time >= scene->startTime && time < scene->endTime &&
            (scene->effect == effect || runsIn(scene->firstChild, effect, time))) {
            return true;
        }
    }
    return false;
}

int editorIsEffectRunning(const PlayerEffect *effect) { return runsIn(getFirstScene(), effect, timerGetTime()); }

void editorRebuildEffect(PlayerEffect *effect) {
    LOG(LEVEL_PLAIN, "Editor: rebuilding effect '%s'", effect->name);
    if (effect->type == EFFECT_SCRIPT) {
        // A stamp of no file makes the player take the file as saved and build the effect anew.
        effect->modifiedTime = FileStamp();
    } else {
        // Effects that are not scripts are rebuilt through a shallow refresh of the player.
        playerRequestRefresh(REFRESH_SHALLOW);
    }
    playerRequestForcedDraw();
}

void editorReset() {
    if (editor.initialized) {
        // Unlike editorDeinit, this writes no recovery file and logs no warning before the state
        // goes back to its defaults.
        logRemoveSink(keepEffectErrors);
    }
    editorDrawDeinit();
    editor = EditorState();
}
