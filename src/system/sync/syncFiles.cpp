#include "system/sync/syncFiles.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "system/debug/debugOpenGl.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/player/player.h"

static const char TRACK_EXTENSION[] = ".track";
// Far more keys than a demo's track holds; a file linked to a huge one is refused from its size.
static const size_t SYNC_TRACK_FILE_LIMIT = 16u * 1024 * 1024;
static const char *const INTERPOLATION_NAMES[SYNC_INTERPOLATION_COUNT] = {"step", "linear", "smooth", "ramp"};

struct SyncFilesState {
    int folderLoaded = 0;
    std::string folder;  // where the tracks' files are; empty until first needed
};

static SyncFilesState syncFiles;

static bool keepsItsByte(unsigned char c) { return isalnum(c) || c == '-' || c == '_' || c == '.'; }

std::string syncEncodeFileName(const std::string &name) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        // A leading '.' would hide the file (".x", "." and ".." among them), and the folder's
        // load skips hidden files.
        if (keepsItsByte(c) && !(c == '.' && encoded.empty())) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += HEX[c >> 4];
            encoded += HEX[c & 15];
        }
    }
    return encoded + TRACK_EXTENSION;
}

static int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

int syncDecodeFileName(const std::string &fileName, std::string *name) {
    size_t extension = sizeof(TRACK_EXTENSION) - 1;
    if (fileName.size() <= extension ||
        fileName.compare(fileName.size() - extension, extension, TRACK_EXTENSION) != 0) {
        return 0;
    }
    std::string decoded;
    size_t stemLength = fileName.size() - extension;
    for (size_t i = 0; i < stemLength; i++) {
        if (fileName[i] != '%') {
            decoded += fileName[i];
        } else if (i + 2 < stemLength && hexDigit(fileName[i + 1]) >= 0 && hexDigit(fileName[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(fileName[i + 1]) * 16 + hexDigit(fileName[i + 2]));
            i += 2;
        } else {
            return 0;
        }
    }
    // Only the one spelling this module writes names a track, so two files never fight over one.
    // A zero byte would cut the name short: "%00" would name the empty track.
    if (decoded.empty() || decoded.find('\0') != std::string::npos || decoded.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH) ||
        syncEncodeFileName(decoded) != fileName) {
        return 0;
    }
    *name = decoded;
    return 1;
}

static int interpolationOfName(const std::string &word) {
    for (int i = 0; i < SYNC_INTERPOLATION_COUNT; i++) {
        if (word == INTERPOLATION_NAMES[i]) {
            return i;
        }
    }
    return -1;
}

const char *syncParseKeyLine(const std::string &line, SyncKey *key) {
    const char *text = line.c_str();
    char *end = NULL;
    if (!isdigit(static_cast<unsigned char>(*text))) {
        return "expected a key: row value interpolation";
    }
    errno = 0;
    unsigned long long row = strtoull(text, &end, 10);
    if (errno != 0 || row > UINT32_MAX) {
        return "the row is beyond 4294967295";
    }
    if (*end != ' ' && *end != '\t') {
        return "expected a key: row value interpolation";
    }
    text = end;
    float value = strtof(text, &end);
    if (end == text || (*end != ' ' && *end != '\t' && *end != '\0')) {
        return "expected a number as the value";
    }
    if (!std::isfinite(value)) {
        return "the value is not a finite number";
    }
    text = end + strspn(end, " \t");
    size_t wordLength = strcspn(text, " \t");
    int interpolation = interpolationOfName(std::string(text, wordLength));
    if (interpolation < 0) {
        return "expected step, linear, smooth or ramp as the interpolation";
    }
    text += wordLength;
    if (text[strspn(text, " \t")] != '\0') {
        return "unexpected text after the interpolation";
    }
    *key = SyncKey{static_cast<uint32_t>(row), value, interpolation};
    return NULL;
}

int syncReadTrackFile(const std::string &path, std::vector<SyncKey> *keys) {
    keys->clear();
    size_t size = 0;
    char *bytes = ioReadWhole(path.c_str(), SYNC_TRACK_FILE_LIMIT, &size);
    // An empty file is a track without keys; a refused one was logged with the reason.
    if (bytes == NULL && errno != 0) {
        if (errno != EPERM) {
            LOG(LEVEL_ERROR, "Sync track file '%s' cannot be read: %s", path.c_str(), strerror(errno));
        }
        return 0;
    }
    std::string text = bytes != NULL ? std::string(bytes, size) : std::string();
    free(bytes);

    // A tree, so keys in any order (descending ones too) are read in n log n.
    std::map<uint32_t, SyncKey> read;
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        lineNumber++;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        SyncKey key;
        const char *problem = line.find('\0') != std::string::npos
            ? "a zero byte in the line"
            : syncParseKeyLine(line.substr(first), &key);
        if (problem == NULL && !read.emplace(key.row, key).second) {
            problem = "a second key on the same row";
        }
        if (problem != NULL) {
            LOG(LEVEL_ERROR, "Sync track file '%s' line %d refused: %s; the track has no keys", path.c_str(),
                lineNumber, problem);
            return 0;
        }
    }
    keys->reserve(read.size());
    for (const auto &entry : read) {
        keys->push_back(entry.second);
    }
    return 1;
}

// The shortest text that reads back as the same float, so hand-typed values stay as typed
// (10, not 1e+01).
static std::string valueText(float value) {
    std::string shortest;
    for (int digits = 1; digits <= 9; digits++) {
        char text[32];
        snprintf(text, sizeof(text), "%.*g", digits, value);
        if (strtof(text, NULL) == value && (shortest.empty() || strlen(text) < shortest.size())) {
            shortest = text;
        }
    }
    return shortest;
}

std::string syncFormatKeyLine(const SyncKey &key) {
    return std::to_string(key.row) + " " + valueText(key.value) + " " + INTERPOLATION_NAMES[key.interpolation] + "\n";
}

int syncWriteTrackFile(const std::string &folder, const SyncTrack &track) {
    // The demo's own folder (relative) is made by the write without following a link; an
    // absolute one lies beside the program or was named by the user.
    if (!folder.empty() && folder[0] == '/' && makeFolders(folder) != 0) {
        LOG(LEVEL_ERROR, "Sync folder '%s' cannot be made: %s", folder.c_str(), strerror(errno));
        return 0;
    }
    std::string fileName = syncEncodeFileName(track.name);
    std::string path = folder + "/" + fileName;
    // A file that did not read holds the author's keys, which the track lacks: it stays as it is
    // until it reads again.
    if (track.fileRefused && path == track.file && access(path.c_str(), F_OK) == 0) {
        fileName += SYNC_BESIDE_EXTENSION;
        path += SYNC_BESIDE_EXTENSION;
        LOG(LEVEL_WARNING, "Sync track file '%s' did not read and is kept; track '%s' is saved beside it to '%s'",
            track.file.c_str(), track.name.c_str(), path.c_str());
    }
    // The name is only a comment here (the file name holds it); a line break in it must not end the comment.
    std::string shown = track.name;
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, '?');
    std::string text = "# velmora sync track " + shown + "\n# row value interpolation\n";
    for (const auto &entry : track.keys) {
        text += syncFormatKeyLine(entry.second);
    }
    char error[512];
    if (!ioWriteWhole(path.c_str(), text.data(), text.size(), error, sizeof(error))) {
        LOG(LEVEL_ERROR, "Sync track '%s' cannot be saved to '%s': %s", track.name.c_str(), path.c_str(), error);
        return 0;
    }
    return 1;
}

static void readTrack(SyncTrack *track, const std::string &path) {
    std::vector<SyncKey> keys;
    track->fileRefused = !syncReadTrackFile(path, &keys);
    track->keys.clear();
    for (const SyncKey &key : keys) {
        track->keys.emplace_hint(track->keys.end(), key.row, key);
    }
}

int syncLoadFolder(const std::string &folder) {
    syncFiles.folder = folder;
    DIR *directory = opendir(folder.c_str());
    if (directory == NULL) {
        return 0;
    }
    // Sorted, so tracks are announced to an editor in the same order on every run.
    std::vector<std::string> fileNames;
    while (dirent *entry = readdir(directory)) {
        if (entry->d_name[0] != '.' && hasFileExtension(entry->d_name, TRACK_EXTENSION)) {
            fileNames.push_back(entry->d_name);
        }
    }
    closedir(directory);
    std::sort(fileNames.begin(), fileNames.end());

    int read = 0;
    for (const std::string &fileName : fileNames) {
        std::string name;
        if (!syncDecodeFileName(fileName, &name)) {
            LOG(LEVEL_WARNING, "Sync folder '%s': '%s' is not a track file name and is left alone", folder.c_str(),
                fileName.c_str());
            continue;
        }
        SyncTrack *track = syncGetTrack(name.c_str());
        // A folder with more files than a demo may have tracks: the rest are refused (logged).
        if (track == NULL) {
            continue;
        }
        readTrack(track, folder + "/" + fileName);
        read++;
    }
    LOG(LEVEL_PLAIN, "Sync tracks loaded: %d from '%s'", read, folder.c_str());
    return read;
}

int syncSaveFolder(const std::string &folder) {
    int written = 0;
    for (int i = 0; i < syncGetTrackCount(); i++) {
        written += syncWriteTrackFile(folder, *syncGetTrackAt(i));
    }
    if (folder == syncGetTrackFolder()) {
        // These writes go into the stamps now, so they are not taken for an author's saves later.
        for (int i = 0; i < syncGetTrackCount(); i++) {
            SyncTrack &track = *syncGetTrackAt(i);
            isFileModified(track.file.c_str(), &track.stamp);
        }
    }
    LOG(LEVEL_PLAIN, "Sync tracks saved: %d of %d in '%s'", written, syncGetTrackCount(), folder.c_str());
    return written;
}

static bool isDirectory(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string syncGetFolder() {
    std::string below = std::string(getStartPath()) + "data";
    if (!isDirectory("data") && isDirectory(below)) {
        return below + "/sync";
    }
    return "data/sync";
}

// The tracks' folder

const std::string &syncGetTrackFolder() {
    if (syncFiles.folder.empty()) {
        syncFiles.folder = syncGetFolder();
    }
    return syncFiles.folder;
}

void syncLoadFolderOnce() {
    if (!syncFiles.folderLoaded) {
        syncFiles.folderLoaded = 1;
        syncLoadFolder(syncGetTrackFolder());
    }
}

void syncFollowTrackFile(SyncTrack *track) {
    track->file = syncGetTrackFolder() + "/" + syncEncodeFileName(track->name);
    isFileModified(track->file.c_str(), &track->stamp);
}

void syncReadChangedFiles() {
    for (int i = 0; i < syncGetTrackCount(); i++) {
        SyncTrack &track = *syncGetTrackAt(i);
        if (isFileModified(track.file.c_str(), &track.stamp) == 1) {
            LOG(LEVEL_PLAIN, "Sync track file '%s' changed; reading it again", track.file.c_str());
            readTrack(&track, track.file);
            playerRequestForcedDraw();
        }
    }
}

void syncFilesReset() {
    syncFiles = SyncFilesState();
    // Tests read the folders they make, never the working directory's.
    syncFiles.folderLoaded = 1;
}
