#ifndef VELMORA_SYNC_H
#define VELMORA_SYNC_H

#include <cstdint>
#include <map>
#include <string>

#include "system/io/fileWatch.h"

// Sync tracks: named tracks of keyframed values on a grid of rows (beats times rows per beat),
// read by scripts each frame. Their files in data/sync/ are syncFiles.h's, the live editing from
// a Rocket sync editor is syncEditor.h's; syncPoll runs both once per frame.

enum SyncInterpolation {
    SYNC_STEP = 0,  // the key's value until the next key
    SYNC_LINEAR = 1,
    SYNC_SMOOTH = 2,  // a + (b - a) * (3t^2 - 2t^3)
    SYNC_RAMP = 3,    // a + (b - a) * t^2
    SYNC_INTERPOLATION_COUNT = 4
};

struct SyncKey {
    uint32_t row;
    float value;
    int interpolation;  // SyncInterpolation, from this key to the next
};

// A track's keys by row, one key per row: a tree, so keys set in any order (an editor's in
// descending order too) cost log n each.
typedef std::map<uint32_t, SyncKey> SyncKeys;

struct SyncTrack {
    std::string name;
    SyncKeys keys;
    std::string file;  // its file in the folder the tracks come from
    FileStamp stamp;   // in tool mode a changed file is read again
    int fileRefused;   // 1 while the file did not read: saves then go beside it
};

// Track names longer than this are refused: their encoded file name must fit a file system's
// 255 bytes, and an editor has no use for more.
const int SYNC_MAX_NAME_LENGTH = 80;
// More tracks than an editor can show; each frame's lookups slow down with every track.
const int SYNC_MAX_TRACKS = 4096;
const float SYNC_DEFAULT_BPM = 120.0f;
const int SYNC_DEFAULT_ROWS_PER_BEAT = 8;

// The value of the keys at a fractional row: the first key's value before it, the last key's
// after it, 0 without keys, else the interpolation of the key at or before the row towards the next.
float syncInterpolate(const SyncKeys &keys, double row);

// Sets the tempo that maps demo time to rows; refuses (with a log line, keeping the old tempo)
// a bpm that is not a positive number, rows per beat below 1, and a tempo so slow or fast that
// the rows per second, or the time of the last row, are not finite. Returns 1 when set.
int syncSetBpm(double bpm, int rowsPerBeat);
// Rows per second of the current tempo.
double syncGetRowRate();
// The current tempo's beats per minute and rows per beat.
double syncGetBpm();
int syncGetRowsPerBeat();
// The row of the current demo time, fractional.
double syncGetRow();
// The track's value at the current demo time's row. The track is made on its first use; a name
// that is empty or longer than SYNC_MAX_NAME_LENGTH, or a new track past SYNC_MAX_TRACKS, is
// refused with a log line and gives 0.
float syncGetValue(const char *name);
// The track of that name, made when missing (and announced to a connected editor); NULL for a
// refused name. Loads data/sync/ first when nothing has been loaded yet.
SyncTrack *syncGetTrack(const char *name);
int syncGetTrackCount();
// The track at an index (order of first use), NULL when out of range.
SyncTrack *syncGetTrackAt(int index);
// Puts a key on the track, replacing the one at its row. Returns 0 (with a log line) for a value
// that is not finite or an unknown interpolation.
int syncSetKey(SyncTrack *track, uint32_t row, float value, int interpolation);
// Removes the key at the row; 0 when there was none.
int syncDeleteKey(SyncTrack *track, uint32_t row);

// Writes every track's file into the tracks' folder (data/sync unless loaded from elsewhere),
// each through a temporary file as syncWriteTrackFile does. Returns the number written; fewer
// than syncGetTrackCount() means a write failed (logged).
int syncSaveTracks();
// 1 while a Rocket editor is connected: its keys count, and it sends them.
int syncIsEditorConnected();

// Once per frame. In tool mode without an editor, reads a track file again when it was saved.
// The editor connection (tool mode or an address given): connects or retries, greets, announces
// new tracks, applies the editor's commands, reports the row while playing. Never waits on the
// network.
void syncPoll();

// Closes the connection and forgets every track, the tempo and the editor address. For tests.
void syncReset();

#endif
