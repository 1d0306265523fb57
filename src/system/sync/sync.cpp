#include "system/sync/sync.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/timer/timer.h"

static const char TRACK_EXTENSION[] = ".track";
static const char DEMO_GREETING[] = "hello, synctracker!";
static const char EDITOR_GREETING[] = "hello, demo!";
static const size_t EDITOR_GREETING_LENGTH = sizeof(EDITOR_GREETING) - 1;
static const char *const INTERPOLATION_NAMES[SYNC_INTERPOLATION_COUNT] = {"step", "linear", "smooth", "ramp"};

enum SyncCommand {
    COMMAND_SET_KEY = 0,
    COMMAND_DELETE_KEY = 1,
    COMMAND_GET_TRACK = 2,
    COMMAND_SET_ROW = 3,
    COMMAND_PAUSE = 4,
    COMMAND_SAVE_TRACKS = 5
};

// An editor that neither completes the connection nor greets in this time is given up on.
static const long long ANSWER_TIMEOUT_MILLISECONDS = 5000;
// Bytes read from the editor per frame: a whole track of keys arrives over a few frames
// instead of stalling one.
static const size_t READ_LIMIT_PER_POLL = 32 * 1024;
// An editor that stops reading is dropped before our messages to it pile up without end.
static const size_t WRITE_BACKLOG_LIMIT = 1024 * 1024;
// Refused track names are logged once each, up to this many, so a script that asks for one
// every frame does not flood the log.
static const size_t REFUSED_NAMES_LOGGED = 64;

enum class Link { IDLE, CONNECTING, GREETING, CONNECTED };

struct SyncState {
    double bpm = SYNC_DEFAULT_BPM;
    int rowsPerBeat = SYNC_DEFAULT_ROWS_PER_BEAT;
    // A deque never moves its tracks, so the names the index points into stay put.
    std::deque<SyncTrack> tracks;
    std::unordered_map<std::string_view, int> trackIndex;
    std::unordered_set<std::string> refusedNames;
    int folderLoaded = 0;
    std::string folder;         // where the tracks' files are; empty until first needed

    std::string host = "localhost";
    int port = SYNC_DEFAULT_EDITOR_PORT;
    int addressGiven = 0;
    int resolved = 0;           // 1 resolved, -1 failed (not tried again), 0 not yet
    // Every address of the host, IPv4 first (where editors usually listen); attempts take turns.
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
    size_t attempts = 0;

    Link link = Link::IDLE;
    int socket = -1;
    long long attemptTime = -1;  // milliseconds of the last attempt, -1 before the first
    std::string input;
    std::string output;
    int announcedTracks = 0;    // tracks sent with GET_TRACK on this connection: the editor's indexes
    long long reportedRow = -1;
    std::string lastFailure;    // a failure is logged once until the connection works again
};

static SyncState syncState;

static long long nowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Interpolation

float syncInterpolate(const std::vector<SyncKey> &keys, double row) {
    if (keys.empty()) {
        return 0.0f;
    }
    auto after = std::upper_bound(keys.begin(), keys.end(), row,
                                  [](double r, const SyncKey &key) { return r < key.row; });
    if (after == keys.begin()) {
        return keys.front().value;
    }
    const SyncKey &from = *(after - 1);
    if (after == keys.end() || from.interpolation == SYNC_STEP) {
        return from.value;
    }
    double t = (row - from.row) / (static_cast<double>(after->row) - from.row);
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
    return static_cast<float>(from.value + (after->value - from.value) * t);
}

// Tempo and values

int syncSetBpm(double bpm, int rowsPerBeat) {
    if (!std::isfinite(bpm) || bpm <= 0.0 || rowsPerBeat < 1) {
        LOG(LEVEL_WARNING, "syncSetBpm(%g, %d) refused: the bpm must be above 0 and the rows per beat at least 1",
            bpm, rowsPerBeat);
        return 0;
    }
    syncState.bpm = bpm;
    syncState.rowsPerBeat = rowsPerBeat;
    return 1;
}

double syncGetRowRate() { return syncState.bpm / 60.0 * syncState.rowsPerBeat; }

double syncGetRow() { return timerGetTime() * syncGetRowRate(); }

static const std::string &trackFolder() {
    if (syncState.folder.empty()) {
        syncState.folder = syncGetFolder();
    }
    return syncState.folder;
}

static void loadFolderOnce() {
    if (!syncState.folderLoaded) {
        syncState.folderLoaded = 1;
        syncLoadFolder(trackFolder());
    }
}

SyncTrack *syncGetTrack(const char *name) {
    loadFolderOnce();
    std::string_view key(name);
    auto found = syncState.trackIndex.find(key);
    if (found != syncState.trackIndex.end()) {
        return &syncState.tracks[found->second];
    }
    if (key.empty() || key.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH)) {
        if (syncState.refusedNames.size() < REFUSED_NAMES_LOGGED && syncState.refusedNames.insert(name).second) {
            LOG(LEVEL_WARNING, "Sync track name '%.*s%s' refused: a name has 1 to %d characters", SYNC_MAX_NAME_LENGTH,
                name, key.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH) ? "..." : "", SYNC_MAX_NAME_LENGTH);
        }
        return NULL;
    }
    syncState.tracks.push_back(SyncTrack{std::string(key), {}, trackFolder() + "/" + syncEncodeFileName(name), {}});
    SyncTrack &track = syncState.tracks.back();
    isFileModified(track.file.c_str(), &track.stamp);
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

static std::vector<SyncKey>::iterator keyAtOrAfter(SyncTrack *track, uint32_t row) {
    return std::lower_bound(track->keys.begin(), track->keys.end(), row,
                            [](const SyncKey &key, uint32_t r) { return key.row < r; });
}

int syncSetKey(SyncTrack *track, uint32_t row, float value, int interpolation) {
    ASSERT(track != NULL);
    if (!std::isfinite(value) || interpolation < 0 || interpolation >= SYNC_INTERPOLATION_COUNT) {
        LOG(LEVEL_WARNING, "Sync key refused on track '%s' row %u: value %g, interpolation %d", track->name.c_str(),
            row, value, interpolation);
        return 0;
    }
    auto at = keyAtOrAfter(track, row);
    if (at != track->keys.end() && at->row == row) {
        *at = SyncKey{row, value, interpolation};
    } else {
        track->keys.insert(at, SyncKey{row, value, interpolation});
    }
    return 1;
}

int syncDeleteKey(SyncTrack *track, uint32_t row) {
    ASSERT(track != NULL);
    auto at = keyAtOrAfter(track, row);
    if (at == track->keys.end() || at->row != row) {
        return 0;
    }
    track->keys.erase(at);
    return 1;
}

// Files

static bool keepsItsByte(unsigned char c) { return isalnum(c) || c == '-' || c == '_' || c == '.'; }

std::string syncEncodeFileName(const std::string &name) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (keepsItsByte(c)) {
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
        } else if (i + 2 < stemLength && hexDigit(fileName[i + 1]) >= 0 &&
                   hexDigit(fileName[i + 2]) >= 0) {
            decoded += static_cast<char>(hexDigit(fileName[i + 1]) * 16 + hexDigit(fileName[i + 2]));
            i += 2;
        } else {
            return 0;
        }
    }
    // Only the one spelling this module writes names a track, so two files never fight over one.
    if (decoded.empty() || decoded.size() > static_cast<size_t>(SYNC_MAX_NAME_LENGTH) ||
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

// One key line into key; NULL when it parses, else what is wrong with it.
static const char *parseKeyLine(const std::string &line, SyncKey *key) {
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
    FILE *file = fopen(path.c_str(), "rb");
    if (file == NULL) {
        LOG(LEVEL_ERROR, "Sync track file '%s' cannot be read: %s", path.c_str(), strerror(errno));
        return 0;
    }
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
    }
    fclose(file);

    std::vector<SyncKey> read;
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
        const char *problem = line.find('\0') != std::string::npos ? "a zero byte in the line"
                                                                    : parseKeyLine(line.substr(first), &key);
        if (problem == NULL) {
            auto at = std::lower_bound(read.begin(), read.end(), key.row,
                                       [](const SyncKey &k, uint32_t r) { return k.row < r; });
            if (at != read.end() && at->row == key.row) {
                problem = "a second key on the same row";
            } else {
                read.insert(at, key);
            }
        }
        if (problem != NULL) {
            LOG(LEVEL_ERROR, "Sync track file '%s' line %d refused: %s; the track has no keys", path.c_str(),
                lineNumber, problem);
            return 0;
        }
    }
    *keys = read;
    return 1;
}

// Makes the folder and its missing parents; 0 with a log line on failure.
static int makeFolder(const std::string &folder) {
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            LOG(LEVEL_ERROR, "Sync folder '%s' cannot be made: %s", part.c_str(), strerror(errno));
            return 0;
        }
        if (slash == std::string::npos) {
            return 1;
        }
    }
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

int syncWriteTrackFile(const std::string &folder, const SyncTrack &track) {
    if (!makeFolder(folder)) {
        return 0;
    }
    std::string fileName = syncEncodeFileName(track.name);
    std::string path = folder + "/" + fileName;
    std::string temporary = folder + "/." + fileName + ".tmp";
    // The name is only a comment here (the file name holds it); a line break in it must not end the comment.
    std::string shown = track.name;
    std::replace_if(shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, '?');
    std::string text = "# velmora sync track " + shown + "\n# row value interpolation\n";
    for (const SyncKey &key : track.keys) {
        text += std::to_string(key.row) + " " + valueText(key.value) + " " + INTERPOLATION_NAMES[key.interpolation] +
                "\n";
    }
    FILE *file = fopen(temporary.c_str(), "wb");
    bool written = file != NULL && fwrite(text.data(), 1, text.size(), file) == text.size();
    if (file != NULL && fclose(file) != 0) {
        written = false;
    }
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        LOG(LEVEL_ERROR, "Sync track '%s' cannot be saved to '%s': %s", track.name.c_str(), path.c_str(),
            strerror(errno));
        remove(temporary.c_str());
        return 0;
    }
    return 1;
}

int syncLoadFolder(const std::string &folder) {
    syncState.folder = folder;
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
        ASSERT(track != NULL);
        std::vector<SyncKey> keys;
        syncReadTrackFile(folder + "/" + fileName, &keys);
        track->keys = keys;
        read++;
    }
    LOG(LEVEL_PLAIN, "Sync tracks loaded: %d from '%s'", read, folder.c_str());
    return read;
}

int syncSaveFolder(const std::string &folder) {
    int written = 0;
    for (const SyncTrack &track : syncState.tracks) {
        written += syncWriteTrackFile(folder, track);
    }
    if (folder == trackFolder()) {
        // These writes go into the stamps now, so they are not taken for an author's saves later.
        for (SyncTrack &track : syncState.tracks) {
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

// Editor address

int syncSetEditorAddress(const char *address) {
    const char *colon = address ? strrchr(address, ':') : NULL;
    if (colon == NULL || colon == address || colon[1] == '\0' || strspn(colon + 1, "0123456789") != strlen(colon + 1) ||
        strlen(colon + 1) > 5) {
        return 0;
    }
    int port = atoi(colon + 1);
    if (port < 1 || port > 65535) {
        return 0;
    }
    syncState.host.assign(address, colon - address);
    syncState.port = port;
    syncState.addressGiven = 1;
    syncState.resolved = 0;
    return 1;
}

// Connection

static void noteFailure(int level, const std::string &text) {
    if (text != syncState.lastFailure) {
        LOG(level, "%s", text.c_str());
        syncState.lastFailure = text;
    }
}

static std::string editorName() { return syncState.host + ":" + std::to_string(syncState.port); }

static void closeSocket() {
    if (syncState.socket >= 0) {
        close(syncState.socket);
        syncState.socket = -1;
    }
    syncState.link = Link::IDLE;
    syncState.input.clear();
    syncState.output.clear();
}

// Ends the connection; the next attempt comes after the retry time.
static void dropConnection(int level, const std::string &reason) {
    closeSocket();
    syncState.attemptTime = nowMilliseconds();
    noteFailure(level, reason);
}

static void dropUnanswered() {
    dropConnection(LEVEL_INFO, "No sync editor answers at " + editorName() + "; trying again every " +
                                   std::to_string(SYNC_RETRY_MILLISECONDS / 1000) + " seconds");
}

// Resolves the address once per address; a name that does not resolve is not tried again.
static int resolveEditor() {
    if (syncState.resolved == 0) {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo *found = NULL;
        std::string port = std::to_string(syncState.port);
        int result = getaddrinfo(syncState.host.c_str(), port.c_str(), &hints, &found);
        if (result != 0 || found == NULL) {
            LOG(LEVEL_WARNING, "Sync editor address '%s' cannot be resolved: %s", editorName().c_str(),
                gai_strerror(result));
            syncState.resolved = -1;
        } else {
            syncState.addresses.clear();
            for (addrinfo *each = found; each != NULL; each = each->ai_next) {
                sockaddr_storage address = {};
                memcpy(&address, each->ai_addr, each->ai_addrlen);
                auto at = each->ai_family == AF_INET ? syncState.addresses.begin() : syncState.addresses.end();
                syncState.addresses.insert(at, {address, each->ai_addrlen});
            }
            syncState.resolved = 1;
        }
        if (found != NULL) {
            freeaddrinfo(found);
        }
    }
    return syncState.resolved == 1;
}

static void startConnecting() {
    syncState.attemptTime = nowMilliseconds();
    if (!resolveEditor()) {
        return;
    }
    const auto &address = syncState.addresses[syncState.attempts++ % syncState.addresses.size()];
    syncState.socket = socket(address.first.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (syncState.socket < 0) {
        noteFailure(LEVEL_WARNING, std::string("Sync editor connection cannot be made: ") + strerror(errno));
        return;
    }
    // Commands are a few bytes each and should not wait for company.
    int one = 1;
    setsockopt(syncState.socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(syncState.socket, reinterpret_cast<const sockaddr *>(&address.first), address.second) == 0) {
        syncState.link = Link::GREETING;
        syncState.output.assign(DEMO_GREETING, sizeof(DEMO_GREETING) - 1);
    } else if (errno == EINPROGRESS) {
        syncState.link = Link::CONNECTING;
    } else {
        dropUnanswered();
    }
}

// Completes a connection in progress without waiting.
static void checkConnecting() {
    pollfd ready = {syncState.socket, POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0) {
        if (nowMilliseconds() - syncState.attemptTime > ANSWER_TIMEOUT_MILLISECONDS) {
            dropUnanswered();
        }
        return;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(syncState.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        dropUnanswered();
        return;
    }
    syncState.link = Link::GREETING;
    syncState.output.assign(DEMO_GREETING, sizeof(DEMO_GREETING) - 1);
}

static void writeUint32(uint32_t value) {
    uint32_t network = htonl(value);
    syncState.output.append(reinterpret_cast<const char *>(&network), 4);
}

static uint32_t readUint32(const char *bytes) {
    uint32_t network;
    memcpy(&network, bytes, 4);
    return ntohl(network);
}

// Sends what is waiting; 0 when the connection was dropped.
static int flushOutput() {
    while (!syncState.output.empty()) {
        ssize_t sent =
            send(syncState.socket, syncState.output.data(), syncState.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        }
        if (sent <= 0) {
            dropConnection(LEVEL_WARNING, std::string("Sync editor connection lost (") + strerror(errno) +
                                              "); playing on with the keys at hand");
            return 0;
        }
        syncState.output.erase(0, static_cast<size_t>(sent));
    }
    if (syncState.output.size() > WRITE_BACKLOG_LIMIT) {
        dropConnection(LEVEL_WARNING, "Sync editor does not read what the demo sends; dropping the connection");
        return 0;
    }
    return 1;
}

// Bytes of a command from the editor with its arguments; 0 for a command the editor never sends.
static size_t messageSize(unsigned char command) {
    switch (command) {
    case COMMAND_SET_KEY:
        return 14;
    case COMMAND_DELETE_KEY:
        return 9;
    case COMMAND_SET_ROW:
        return 5;
    case COMMAND_PAUSE:
        return 2;
    case COMMAND_SAVE_TRACKS:
        return 1;
    default:
        return 0;
    }
}

// Reads what has arrived, up to the per-frame limit. Returns 0 when the editor has ended the
// connection, with the reason in ended; what came before the end stays to be carried out.
static int readInput(std::string *ended) {
    char buffer[4096];
    size_t total = 0;
    while (total < READ_LIMIT_PER_POLL) {
        ssize_t count = recv(syncState.socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return 1;
        }
        if (count <= 0) {
            *ended = count == 0 ? std::string("closed by the editor") : std::string(strerror(errno));
            return 0;
        }
        syncState.input.append(buffer, static_cast<size_t>(count));
        total += static_cast<size_t>(count);
    }
    return 1;
}

static void dropEnded(const std::string &ended) {
    dropConnection(LEVEL_WARNING, "Sync editor connection lost (" + ended + "); playing on with the keys at hand");
}

// The editor's track of an index, NULL (with a log line) for one it was never told of.
static SyncTrack *editorTrack(uint32_t index, const char *command) {
    if (index >= static_cast<uint32_t>(syncState.announcedTracks)) {
        LOG(LEVEL_WARNING, "Sync editor sent %s for track %u, but knows only %d tracks; ignored", command, index,
            syncState.announcedTracks);
        return NULL;
    }
    return &syncState.tracks[index];
}

static void seekToRow(uint32_t row) {
    double rate = syncGetRowRate();
    double target = row / rate;
    float length = getPlaylistLength();
    // Going to the end would end the demo and the author's session with it.
    if (length > 0 && target >= length) {
        double last = std::max(0.0, std::ceil(length * rate) - 1.0);
        LOG(LEVEL_PLAIN, "Sync editor row %u lies past the demo's end; going to row %.0f", row, last);
        target = last / rate;
    }
    timerSeek(static_cast<float>(target - timerGetTime()));
    syncState.reportedRow = row;
}

// Carries out every whole command that has arrived; 0 when the connection was dropped.
static int applyCommands() {
    size_t at = 0;
    bool save = false;
    // An editor scrubbing its cursor sends many rows a frame; the clock and the music go to the last.
    long long seekRow = -1;
    while (at < syncState.input.size()) {
        unsigned char command = static_cast<unsigned char>(syncState.input[at]);
        size_t size = messageSize(command);
        if (size == 0) {
            // Without knowing its length nothing after it can be read.
            dropConnection(LEVEL_WARNING, "Sync editor sent the unknown command " + std::to_string(command) +
                                              "; dropping the connection");
            return 0;
        }
        if (syncState.input.size() - at < size) {
            break;
        }
        const char *arguments = syncState.input.data() + at + 1;
        at += size;
        if (command == COMMAND_SET_KEY) {
            SyncTrack *track = editorTrack(readUint32(arguments), "a key");
            uint32_t row = readUint32(arguments + 4);
            uint32_t bits = readUint32(arguments + 8);
            float value;
            memcpy(&value, &bits, 4);
            unsigned interpolation = static_cast<unsigned char>(arguments[12]);
            if (track != NULL && interpolation >= SYNC_INTERPOLATION_COUNT) {
                LOG(LEVEL_WARNING, "Sync editor sent interpolation type %u for track '%s' row %u; ignored",
                    interpolation, track->name.c_str(), row);
            } else if (track != NULL) {
                syncSetKey(track, row, value, static_cast<int>(interpolation));
            }
        } else if (command == COMMAND_DELETE_KEY) {
            SyncTrack *track = editorTrack(readUint32(arguments), "a key deletion");
            if (track != NULL) {
                syncDeleteKey(track, readUint32(arguments + 4));
            }
        } else if (command == COMMAND_SET_ROW) {
            seekRow = readUint32(arguments);
        } else if (command == COMMAND_PAUSE) {
            if ((arguments[0] != 0) != (timerIsPaused() != 0)) {
                timerPause();
            }
        } else {
            // Several saves in one frame write the files once.
            save = true;
        }
    }
    syncState.input.erase(0, at);
    if (seekRow >= 0) {
        seekToRow(static_cast<uint32_t>(seekRow));
    }
    if (save) {
        syncSaveFolder(trackFolder());
    }
    return 1;
}

// Waits, without blocking, for the editor's greeting; 0 while it has not come in full.
static int checkGreeting() {
    std::string ended;
    int open = readInput(&ended);
    size_t compared = std::min(syncState.input.size(), EDITOR_GREETING_LENGTH);
    if (syncState.input.compare(0, compared, EDITOR_GREETING, compared) != 0) {
        dropConnection(LEVEL_WARNING,
                       "Sync editor at " + editorName() + " answered with a wrong greeting; dropping the connection");
        return 0;
    }
    if (compared < EDITOR_GREETING_LENGTH) {
        if (!open) {
            dropEnded(ended);
        } else if (nowMilliseconds() - syncState.attemptTime > ANSWER_TIMEOUT_MILLISECONDS) {
            dropConnection(LEVEL_WARNING, "Sync editor at " + editorName() + " did not greet; dropping the connection");
        }
        return 0;
    }
    syncState.input.erase(0, EDITOR_GREETING_LENGTH);
    syncState.link = Link::CONNECTED;
    syncState.announcedTracks = 0;
    syncState.reportedRow = -1;
    syncState.lastFailure.clear();
    LOG(LEVEL_INFO, "Sync editor connected at %s", editorName().c_str());
    return 1;
}

static void exchange() {
    // Announced in order, so the editor's index of a track is its index here.
    for (; syncState.announcedTracks < syncGetTrackCount(); syncState.announcedTracks++) {
        const std::string &name = syncState.tracks[syncState.announcedTracks].name;
        syncState.output += static_cast<char>(COMMAND_GET_TRACK);
        writeUint32(static_cast<uint32_t>(name.size()));
        syncState.output += name;
    }
    std::string ended;
    int open = readInput(&ended);
    // Whole commands sent just before the end still count.
    if (!applyCommands()) {
        return;
    }
    if (!open) {
        if (!syncState.input.empty()) {
            unsigned char command = static_cast<unsigned char>(syncState.input[0]);
            LOG(LEVEL_WARNING, "Sync editor message truncated: command %u has %zu of its %zu bytes; ignored", command,
                syncState.input.size(), messageSize(command));
        }
        dropEnded(ended);
        return;
    }
    if (!timerIsPaused()) {
        double row = std::min(std::floor(syncGetRow()), static_cast<double>(UINT32_MAX));
        long long whole = static_cast<long long>(row);
        if (whole != syncState.reportedRow) {
            syncState.output += static_cast<char>(COMMAND_SET_ROW);
            writeUint32(static_cast<uint32_t>(whole));
            syncState.reportedRow = whole;
        }
    }
    flushOutput();
}

// An author's save of a track file shows at once, as a saved effect does. With an editor
// connected the editor's keys count, and the files are what it saves.
static void rereadChangedFiles() {
    for (SyncTrack &track : syncState.tracks) {
        if (isFileModified(track.file.c_str(), &track.stamp) == 1) {
            LOG(LEVEL_PLAIN, "Sync track file '%s' changed; reading it again", track.file.c_str());
            std::vector<SyncKey> keys;
            syncReadTrackFile(track.file, &keys);
            track.keys = keys;
        }
    }
}

void syncPoll() {
    loadFolderOnce();
    if (isToolMode() && syncState.link != Link::CONNECTED) {
        rereadChangedFiles();
    }
    if (!isToolMode() && !syncState.addressGiven) {
        return;
    }
    if (syncState.link == Link::IDLE) {
        if (syncState.resolved < 0 ||
            (syncState.attemptTime >= 0 && nowMilliseconds() - syncState.attemptTime < SYNC_RETRY_MILLISECONDS)) {
            return;
        }
        startConnecting();
    }
    if (syncState.link == Link::CONNECTING) {
        checkConnecting();
    }
    if (syncState.link == Link::GREETING) {
        if (!flushOutput() || !checkGreeting()) {
            return;
        }
    }
    if (syncState.link == Link::CONNECTED) {
        exchange();
    }
}

int syncIsConnected() { return syncState.link == Link::CONNECTED; }

void syncReset() {
    closeSocket();
    syncState = SyncState();
    // Tests read the folders they make, never the working directory's.
    syncState.folderLoaded = 1;
}
