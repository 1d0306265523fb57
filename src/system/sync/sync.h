#ifndef VELMORA_SYNC_H
#define VELMORA_SYNC_H

#include <cstdint>
#include <string>
#include <vector>

#include "system/io/io.h"

// Sync tracks: named tracks of keyframed values on a grid of rows (beats times rows per beat),
// read by scripts each frame, kept in data/sync/ and edited live from a Rocket sync editor.
//
// Track files: one text file per track, data/sync/<encoded name>.track, so a change of one key
// is a one-line diff. The name is encoded byte by byte: letters, digits, '-', '_' and '.' stay,
// every other byte (':' above all, which editors use to group tracks, and '%' itself) becomes
// '%' and two upper-case hex digits, so "camera:roll" is camera%3Aroll.track. Inside:
//     # velmora sync track camera:roll
//     # row value interpolation
//     0 0 linear
//     64 15.5 smooth
// Lines starting with '#' and blank lines are comments. Each key line is a row (0 to
// 4294967295), a finite value and one of step, linear, smooth, ramp, separated by blanks.
// Keys may come in any order; a row given twice refuses the file.
//
// The editor connection, Rocket's protocol over TCP: the demo greets with "hello, synctracker!",
// the editor answers "hello, demo!", then commands of one byte with big-endian arguments.

enum SyncInterpolation {
    SYNC_STEP = 0,      // the key's value until the next key
    SYNC_LINEAR = 1,
    SYNC_SMOOTH = 2,    // a + (b - a) * (3t^2 - 2t^3)
    SYNC_RAMP = 3,      // a + (b - a) * t^2
    SYNC_INTERPOLATION_COUNT = 4
};

struct SyncKey {
    uint32_t row;
    float value;
    int interpolation;  // SyncInterpolation, from this key to the next
};

struct SyncTrack {
    std::string name;
    std::vector<SyncKey> keys;  // sorted by row, one key per row
    std::string file;           // its file in the folder the tracks come from
    FileStamp stamp;            // in tool mode a changed file is read again
};

// Track names longer than this are refused: their encoded file name must fit a file system's
// 255 bytes, and an editor has no use for more.
const int SYNC_MAX_NAME_LENGTH = 80;
const float SYNC_DEFAULT_BPM = 120.0f;
const int SYNC_DEFAULT_ROWS_PER_BEAT = 8;
const int SYNC_DEFAULT_EDITOR_PORT = 1338;
// While no editor answers, connecting is tried again after this many milliseconds.
const int SYNC_RETRY_MILLISECONDS = 2000;

// The value of sorted keys at a fractional row: the first key's value before it, the last key's
// after it, 0 without keys, else the interpolation of the key at or before the row towards the next.
float syncInterpolate(const std::vector<SyncKey> &keys, double row);

// Sets the tempo that maps demo time to rows; refuses (with a log line, keeping the old tempo)
// a bpm that is not a positive number or rows per beat below 1. Returns 1 when set.
int syncSetBpm(double bpm, int rowsPerBeat);
// Rows per second of the current tempo.
double syncGetRowRate();
// The row of the current demo time, fractional.
double syncGetRow();
// The track's value at the current demo time's row. The track is made on its first use; a name
// that is empty or longer than SYNC_MAX_NAME_LENGTH is refused with a log line and gives 0.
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

// The file name of a track ("camera%3Aroll.track"), and back: the track name of a file name, or
// 0 when it is no track file name this module would write.
std::string syncEncodeFileName(const std::string &name);
int syncDecodeFileName(const std::string &fileName, std::string *name);
// Reads one track file into keys. On a line that does not parse logs the file and the line,
// leaves keys empty and returns 0.
int syncReadTrackFile(const std::string &path, std::vector<SyncKey> *keys);
// Writes the track's file into the folder (made when missing) through a temporary file, so a
// failed write leaves the old file whole. Returns 0 with a log line on failure.
int syncWriteTrackFile(const std::string &folder, const SyncTrack &track);
// Makes a track for every track file of the folder and reads its keys; a missing folder is no
// error. The folder becomes the one tracks are saved to and, in tool mode, watched in. Returns
// the number of files read.
int syncLoadFolder(const std::string &folder);
// Writes every track's file into the folder; returns the number written. Saving into the tracks'
// own folder is no change to read again.
int syncSaveFolder(const std::string &folder);
// The demo's sync folder: data/sync below the working directory, or below the start path when
// only that holds a data folder.
std::string syncGetFolder();

// Sets the editor's address from "HOST:PORT" and switches the connection on also outside tool
// mode; 0 (changing nothing) for a text that is not HOST:PORT with a port of 1 to 65535.
int syncSetEditorAddress(const char *address);
// Once per frame. In tool mode without an editor, reads a track file again when it was saved.
// The editor connection (tool mode or an address given): connects or retries, greets, announces
// new tracks, applies the editor's commands, reports the row while playing. Never waits on the
// network.
void syncPoll();
// 1 while an editor is connected and greeted.
int syncIsConnected();

// Closes the connection and forgets every track, the tempo and the editor address. For tests.
void syncReset();

#endif
