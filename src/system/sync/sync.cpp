#include "system/sync/sync.h"

#include <cmath>
#include <deque>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/sync/syncEditor.h"
#include "system/sync/syncFiles.h"
#include "system/timer/timer.h"

// Refused track names are logged once each, up to this many, so a script that asks for one
// every frame does not flood the log.
static const size_t REFUSED_NAMES_LOGGED = 64;

struct SyncState {
    double bpm = SYNC_DEFAULT_BPM;
    int rowsPerBeat = SYNC_DEFAULT_ROWS_PER_BEAT;
    // A deque never moves its tracks, so the names the index points into stay put.
    std::deque<SyncTrack> tracks;
    std::unordered_map<std::string_view, int> trackIndex;
    std::unordered_set<std::string> refusedNames;
};

static SyncState syncState;

// Interpolation

float syncInterpolate(const SyncKeys &keys, double row) {
    if (keys.empty()) {
        return 0.0f;
    }
    // The first key past the row: keys at or before a fractional row are those at or before its
    // whole part.
    SyncKeys::const_iterator after;
    if (!(row >= 0.0)) {
        after = keys.begin();
    } else if (row >= 4294967296.0) {
        after = keys.end();
    } else {
        after = keys.upper_bound(static_cast<uint32_t>(row));
    }
    if (after == keys.begin()) {
        return keys.begin()->second.value;
    }
    const SyncKey &from = std::prev(after)->second;
    if (after == keys.end() || from.interpolation == SYNC_STEP) {
        return from.value;
    }
    const SyncKey &to = after->second;
    double t = (row - from.row) / (static_cast<double>(to.row) - from.row);
    switch (from.interpolation) {
    case SYNC_SMOOTH:
        t = t * t * (3.0 - 2.0 * t);
        break;
    case SYNC_RAMP:
        t = t * t;
        break;
    default:
        break;
    }
    return static_cast<float>(from.value + (to.value - from.value) * t);
}

// Tempo

int syncSetBpm(double bpm, int rowsPerBeat) {
    double rate = bpm / 60.0 * rowsPerBeat;
    // An editor's row becomes demo time as row / rate: every row must land on a finite clock time.
    bool usable = std::isfinite(bpm) && bpm > 0.0 && rowsPerBeat >= 1 && std::isfinite(rate) && rate > 0.0 &&
        std::isfinite(static_cast<float>(UINT32_MAX / rate));
    if (!usable) {
        LOG(LEVEL_WARNING,
            "syncSetBpm(%g, %d) refused: the bpm must be above 0 and the rows per beat at least 1, with every row "
            "at a finite time",
            bpm, rowsPerBeat);
        return 0;
    }
    syncState.bpm = bpm;
    syncState.rowsPerBeat = rowsPerBeat;
    return 1;
}

double syncGetRowRate() { return syncState.bpm / 60.0 * syncState.rowsPerBeat; }

double syncGetBpm() { return syncState.bpm; }

int syncGetRowsPerBeat() { return syncState.rowsPerBeat; }

double syncGetRow() { return timerGetTime() * syncGetRowRate(); }

// Tracks

static bool isNewRefusal(const char *name) {
    return syncState.refusedNames.size() < REFUSED_NAMES_LOGGED && syncState.refusedNames.insert(name).second;
}

SyncTrack *syncGetTrack(const char *name) {
    syncLoadFolderOnce();
    std::string_view key(name);
    auto found = syncState.trackIndex.find(key);
    if (found != syncState.trackIndex.end()) {
        return &syncState.tracks[found->second];
    }
    if (key.empty() || key.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH)) {
        if (isNewRefusal(name)) {
            LOG(LEVEL_WARNING, "Sync track name '%.*s%s' refused: a name has 1 to %d characters",
                SYNC_MAX_NAME_LENGTH, name, key.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH) ? "..." : "",
                SYNC_MAX_NAME_LENGTH);
        }
        return NULL;
    }
    if (syncState.tracks.size() >= static_cast<size_t>(SYNC_MAX_TRACKS)) {
        if (isNewRefusal(name)) {
            LOG(LEVEL_ERROR, "Sync track '%s' refused: there are %d tracks already, the most a demo may have", name,
                SYNC_MAX_TRACKS);
        }
        return NULL;
    }
    syncState.tracks.push_back(SyncTrack{std::string(key), {}, {}, {}, 0});
    SyncTrack &track = syncState.tracks.back();
    syncFollowTrackFile(&track);
    syncState.trackIndex[std::string_view(track.name)] = static_cast<int>(syncState.tracks.size()) - 1;
    return &track;
}

float syncGetValue(const char *name) {
    SyncTrack *track = syncGetTrack(name);
    return track ? syncInterpolate(track->keys, syncGetRow()) : 0.0f;
}

int syncGetTrackCount() { return static_cast<int>(syncState.tracks.size()); }

SyncTrack *syncGetTrackAt(int index) {
    return index >= 0 && index < syncGetTrackCount() ? &syncState.tracks[index] : NULL;
}

int syncSetKey(SyncTrack *track, uint32_t row, float value, int interpolation) {
    ASSERT(track != NULL);
    if (!std::isfinite(value) || interpolation < 0 || interpolation >= SYNC_INTERPOLATION_COUNT) {
        LOG(LEVEL_WARNING, "Sync key refused on track '%s' row %u: value %g, interpolation %d", track->name.c_str(),
            row, value, interpolation);
        return 0;
    }
    track->keys[row] = SyncKey{row, value, interpolation};
    // A paused demo shows the new value.
    playerRequestForcedDraw();
    return 1;
}

int syncDeleteKey(SyncTrack *track, uint32_t row) {
    ASSERT(track != NULL);
    if (track->keys.erase(row) == 0) {
        return 0;
    }
    playerRequestForcedDraw();
    return 1;
}

// The module

int syncSaveTracks() { return syncSaveFolder(syncGetTrackFolder()); }

int syncIsEditorConnected() { return syncIsConnected(); }

void syncPoll() {
    syncLoadFolderOnce();
    // An author's save of a track file shows at once, as a saved effect does. With an editor
    // connected the editor's keys count, and the files are what it saves.
    if (isToolMode() && !syncIsConnected()) {
        syncReadChangedFiles();
    }
    syncEditorPoll();
}

void syncReset() {
    syncEditorReset();
    syncFilesReset();
    syncState = SyncState();
}
