/*
 * Keeps unsaved sync track edits in one text file in the tracks' folder and reads them back at the
 * next start. syncWriteRecovery builds the whole text in memory and hands it to a single
 * whole-file write. The text is a header line, then for each track a "track " line with its
 * encoded file name followed by its keys as track-file lines. syncReadRecovery splits the file
 * into lines, skips blank and '#' lines, and passes the rest to readLine, which uses a
 * RecoveryRead to remember the names and rows seen so far. The first bad line empties the result
 * and moves the file aside through refuse; syncRemoveRecovery deletes the file.
 */
#include "system/sync/syncRecovery.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/sync/syncFiles.h"

// The sizeof of this array counts its terminating zero, so the code below uses sizeof - 1 to get
// the six characters of the prefix.
static const char TRACK_LINE[] = "track ";

std::string syncGetRecoveryPath() { return syncGetTrackFolder() + "/" + SYNC_RECOVERY_FILE; }

// The text as the whole file at path: a temporary file renamed over it, so the old file stays
// whole until the new one is.
static int writeRecoveryFile(const std::string &path, const std::string &text) {
    char error[512];
    if (!ioWriteWhole(path.c_str(), text.data(), text.size(), error, sizeof(error))) {
        LOG(LEVEL_ERROR, "Unsaved sync track edits cannot be kept in '%s': %s", path.c_str(), error);
        return 0;
    }
    return 1;
}

int syncWriteRecovery(const std::vector<const SyncTrack *> &tracks) {
    // A folder below the demo is made by the write itself, without following links.
    const std::string &folder = syncGetTrackFolder();
    if (!folder.empty() && folder[0] == '/' && makeFolders(folder) != 0) {
        LOG(LEVEL_ERROR, "Sync folder '%s' cannot be made for the unsaved edits: %s", folder.c_str(),
            strerror(errno));
        return 0;
    }
    std::string text = "# velmora unsaved sync track edits\n";
    for (const SyncTrack *track : tracks) {
        // Each track is named by its encoded file name, so a name with ':' or any other byte still
        // fits on one line, and syncDecodeFileName turns it back into the name. Keys come out of
        // the map in row order.
        text += TRACK_LINE + syncEncodeFileName(track->name) + "\n";
        for (const auto &entry : track->keys) {
            text += syncFormatKeyLine(entry.second);
        }
    }
    return writeRecoveryFile(syncGetRecoveryPath(), text);
}

// What a read has seen: the track names, and the rows of the last track.
struct RecoveryRead {
    // Names are kept for the whole file, so a track that appears twice is refused wherever its
    // second line is.
    std::set<std::string> names;
    // Rows are kept only for the current track, because readLine clears them at each track line.
    std::set<uint32_t> rows;
};

// One line of the file into tracks; NULL when it reads, else what is wrong with it.
static const char *readLine(const std::string &line, std::vector<SyncRecoveredTrack> *tracks, RecoveryRead *read) {
    // compare() returns 0 only when the line begins with "track ". The rest is decoded, so "track
    // camera%3Aroll.track" gives the name "camera:roll".
    if (line.compare(0, sizeof(TRACK_LINE) - 1, TRACK_LINE) == 0) {
        SyncRecoveredTrack track;
        if (!syncDecodeFileName(line.substr(sizeof(TRACK_LINE) - 1), &track.name)) {
            return "expected a track's file name after 'track'";
        }
        if (!read->names.insert(track.name).second) {
            return "the same track a second time";
        }
        tracks->push_back(track);
        // The next track may reuse the rows of the track before it, so only a row repeated within
        // one track is refused.
        read->rows.clear();
        return NULL;
    }
    if (tracks->empty()) {
        return "a key before the first track line";
    }
    SyncKey key;
    const char *problem = syncParseKeyLine(line, &key);
    // A parse error is reported first. The duplicate check runs only on a key that parsed.
    if (problem == NULL && !read->rows.insert(key.row).second) {
        problem = "a second key on the same row";
    }
    if (problem == NULL) {
        tracks->back().keys.push_back(key);
    }
    return problem;
}

// A file that does not read is moved aside, where the next edits' file cannot overwrite it.
static int refuse(const std::string &path, const std::string &problem) {
    // The refused file keeps its name with SYNC_RECOVERY_UNREAD_EXTENSION added, so the next write
    // of the recovery path cannot overwrite it.
    std::string aside = path + SYNC_RECOVERY_UNREAD_EXTENSION;
    if (rename(path.c_str(), aside.c_str()) == 0) {
        LOG(LEVEL_WARNING, "Unsaved sync track edits in '%s' not read: %s; the file is moved to '%s'", path.c_str(),
            problem.c_str(), aside.c_str());
    } else {
        LOG(LEVEL_WARNING, "Unsaved sync track edits in '%s' not read: %s; it cannot be moved aside either: %s",
            path.c_str(), problem.c_str(), strerror(errno));
    }
    // syncReadRecovery returns this -1 whether or not the move worked.
    return -1;
}

int syncReadRecovery(std::vector<SyncRecoveredTrack> *tracks) {
    tracks->clear();
    std::string path = syncGetRecoveryPath();
    // Only a definite ENOENT counts as "no file". Any other failure of access goes on to the read,
    // which then fails and refuses the file.
    if (access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        return 0;
    }
    size_t size = 0;
    // The read is capped at SYNC_RECOVERY_MAX_BYTES. A NULL result refuses the file and moves it
    // aside.
    char *bytes = ioReadWhole(path.c_str(), SYNC_RECOVERY_MAX_BYTES, &size);
    if (bytes == NULL) {
        return refuse(path, "the file is empty, too large or cannot be opened");
    }
    std::string text(bytes, size);
    free(bytes);
    RecoveryRead read;
    int lineNumber = 0;
    // A last line with no '\n' is still read. A trailing '\n' moves start to text.size(), which
    // ends the loop without an empty extra line, so "a\n" is exactly one line.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // When the last line has no break, end is text.size(), so start goes one past the end and
        // the loop condition stops.
        start = end + 1;
        lineNumber++;
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line holding a zero byte is refused before it is parsed.
        const char *problem = line.find('\0') != std::string::npos
            ? "a zero byte in the line"
            : readLine(line, tracks, &read);
        if (problem != NULL) {
            // Tracks read before the bad line are dropped too, so the caller gets all of the file
            // or nothing.
            tracks->clear();
            return refuse(path, "line " + std::to_string(lineNumber) + ": " + problem);
        }
    }
    return 1;
}

int syncRemoveRecovery() {
    std::string path = syncGetRecoveryPath();
    // A file that is already gone counts as removed.
    if (remove(path.c_str()) != 0 && errno != ENOENT) {
        LOG(LEVEL_ERROR, "The file of unsaved sync track edits '%s' cannot be removed: %s", path.c_str(),
            strerror(errno));
        return 0;
    }
    return 1;
}
