#ifndef VELMORA_SYNC_FILES_H
#define VELMORA_SYNC_FILES_H

#include <string>
#include <vector>

#include "system/sync/sync.h"

// Added to the file name of a track whose file did not read, for its saves.
const char SYNC_BESIDE_EXTENSION[] = ".saved";

// Track files: one text file per track, data/sync/<encoded name>.track, so a change of one key
// is a one-line diff. The name is encoded byte by byte: letters, digits, '-', '_' and '.' stay
// (but a leading '.', which would hide the file), every other byte (':' above all, which editors
// use to group tracks, '/' and '%' itself) becomes '%' and two upper-case hex digits, so
// "camera:roll" is camera%3Aroll.track and ".." is %2E..track. Inside:
//     # velmora sync track camera:roll
//     # row value interpolation
//     0 0 linear
//     64 15.5 smooth
// Lines starting with '#' and blank lines are comments. Each key line is a row (0 to
// 4294967295), a finite value and one of step, linear, smooth, ramp, separated by blanks.
// Keys may come in any order; a row given twice refuses the file.

// The file name of a track ("camera%3Aroll.track"), and back: the track name of a file name, or
// 0 when it is no track file name this module would write.
std::string syncEncodeFileName(const std::string &name);
int syncDecodeFileName(const std::string &fileName, std::string *name);
// One key line ("64 15.5 smooth", no leading blanks) into key; NULL when it parses, else what is
// wrong with it. And a key as such a line, with its line break.
const char *syncParseKeyLine(const std::string &line, SyncKey *key);
std::string syncFormatKeyLine(const SyncKey &key);
// Reads one track file into keys. On a line that does not parse logs the file and the line,
// leaves keys empty and returns 0.
int syncReadTrackFile(const std::string &path, std::vector<SyncKey> *keys);
// Writes the track's file into the folder (made when missing) through a temporary file, so a
// failed write leaves the old file whole. A track whose own file did not read writes, with a
// warning, beside that file instead: <file name> followed by SYNC_BESIDE_EXTENSION, which no load
// reads. Returns 0 with a log line on failure.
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

// For the other parts of the sync module:
// The folder the tracks' files are in: the one last loaded, else the demo's sync folder.
const std::string &syncGetTrackFolder();
// Loads the tracks' folder the first time it is asked for, before any track is looked up.
void syncLoadFolderOnce();
// Gives a new track its file in the tracks' folder and takes the file as it is now, so only
// later saves count as changes.
void syncFollowTrackFile(SyncTrack *track);
// Reads every track file again that was saved since it was last read or written.
void syncReadChangedFiles();
// Forgets the tracks' folder; after it nothing is loaded unless asked for. For syncReset.
void syncFilesReset();

#endif
