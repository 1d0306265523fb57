#ifndef VELMORA_SYNC_RECOVERY_H
#define VELMORA_SYNC_RECOVERY_H

#include <string>
#include <vector>

#include "system/sync/sync.h"

// Unsaved track edits kept for the next start, in one hidden file beside the track files (which
// loads skip). Inside, each track's encoded file name, then its keys as a track file has them:
//     # velmora unsaved sync track edits
//     track camera%3Aroll.track
//     0 0 linear
//     64 15.5 smooth
// A track line with no keys after it is a track whose keys were all deleted.

const char SYNC_RECOVERY_FILE[] = ".velmora-recovery";
// Added to the name of a recovery file that did not read, which is moved aside so that no later
// edits overwrite it.
const char SYNC_RECOVERY_UNREAD_EXTENSION[] = ".unread";
// A recovery file larger than this is refused unread.
const size_t SYNC_RECOVERY_MAX_BYTES = 64 * 1024 * 1024;

struct SyncRecoveredTrack {
    std::string name;
    std::vector<SyncKey> keys;
};

// The recovery file in the tracks' folder.
std::string syncGetRecoveryPath();
// Writes the tracks' keys, whole, to the recovery file through a temporary file renamed over
// it, so a kill never leaves half a file. Returns 0 with a log line on failure.
int syncWriteRecovery(const std::vector<const SyncTrack *> &tracks);
// Reads the recovery file into tracks: 1 when read, 0 when there is none, -1 (logged with the
// file, the line and what is wrong; tracks left empty) when it does not read, and it is then
// moved aside.
int syncReadRecovery(std::vector<SyncRecoveredTrack> *tracks);
// Removes the recovery file; a missing one is no failure. 0 (logged) when it stays.
int syncRemoveRecovery();

#endif
