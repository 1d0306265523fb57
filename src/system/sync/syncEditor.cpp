#include "system/sync/syncEditor.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "system/debug/debugOpenGl.h"
#include "system/sync/sync.h"
#include "system/sync/syncFiles.h"
#include "system/timer/timer.h"

static const char DEMO_GREETING[] = "hello, synctracker!";
static const char EDITOR_GREETING[] = "hello, demo!";
static const size_t EDITOR_GREETING_LENGTH = sizeof(EDITOR_GREETING) - 1;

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

enum class Link {
    IDLE,
    CONNECTING,
    GREETING,
    CONNECTED
};

struct SyncEditor {
    std::string host = "localhost";
    int port = SYNC_DEFAULT_EDITOR_PORT;
    int addressGiven = 0;
    int resolved = 0;  // 1 resolved, -1 failed (not tried again), 0 not yet
    // Every address of the host, IPv4 first (where editors usually listen); attempts take turns.
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
    size_t attempts = 0;

    Link link = Link::IDLE;
    int socket = -1;
    long long attemptTime = -1;  // milliseconds of the last attempt, -1 before the first
    std::string input;
    std::string output;
    int announcedTracks = 0;  // tracks sent with GET_TRACK on this connection: the editor's indexes
    long long reportedRow = -1;
    std::string lastFailure;  // a failure is logged once until the connection works again
};

static SyncEditor editor;

static long long nowMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Editor address

int syncSetEditorAddress(const char *address) {
    const char *colon = address ? strrchr(address, ':') : NULL;
    if (colon == NULL || colon == address || colon[1] == '\0' ||
        strspn(colon + 1, "0123456789") != strlen(colon + 1) || strlen(colon + 1) > 5) {
        return 0;
    }
    int port = atoi(colon + 1);
    if (port < 1 || port > 65535) {
        return 0;
    }
    editor.host.assign(address, colon - address);
    editor.port = port;
    editor.addressGiven = 1;
    editor.resolved = 0;
    return 1;
}

// Connection

static void noteFailure(int level, const std::string &text) {
    if (text != editor.lastFailure) {
        LOG(level, "%s", text.c_str());
        editor.lastFailure = text;
    }
}

static std::string editorName() { return editor.host + ":" + std::to_string(editor.port); }

static void closeSocket() {
    if (editor.socket >= 0) {
        close(editor.socket);
        editor.socket = -1;
    }
    editor.link = Link::IDLE;
    editor.input.clear();
    editor.output.clear();
}

// Ends the connection; the next attempt comes after the retry time.
static void dropConnection(int level, const std::string &reason) {
    closeSocket();
    editor.attemptTime = nowMilliseconds();
    noteFailure(level, reason);
}

static void dropUnanswered() {
    dropConnection(LEVEL_INFO,
                   "No sync editor answers at " + editorName() + "; trying again every " +
                       std::to_string(SYNC_RETRY_MILLISECONDS / 1000) + " seconds");
}

// Resolves the address once per address; a name that does not resolve is not tried again.
static int resolveEditor() {
    if (editor.resolved == 0) {
        addrinfo hints = {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo *found = NULL;
        std::string port = std::to_string(editor.port);
        int result = getaddrinfo(editor.host.c_str(), port.c_str(), &hints, &found);
        if (result != 0 || found == NULL) {
            LOG(LEVEL_WARNING, "Sync editor address '%s' cannot be resolved: %s", editorName().c_str(),
                gai_strerror(result));
            editor.resolved = -1;
        } else {
            editor.addresses.clear();
            for (addrinfo *each = found; each != NULL; each = each->ai_next) {
                sockaddr_storage address = {};
                memcpy(&address, each->ai_addr, each->ai_addrlen);
                auto at = each->ai_family == AF_INET ? editor.addresses.begin() : editor.addresses.end();
                editor.addresses.insert(at, {address, each->ai_addrlen});
            }
            editor.resolved = 1;
        }
        if (found != NULL) {
            freeaddrinfo(found);
        }
    }
    return editor.resolved == 1;
}

static void startConnecting() {
    editor.attemptTime = nowMilliseconds();
    if (!resolveEditor()) {
        return;
    }
    const auto &address = editor.addresses[editor.attempts++ % editor.addresses.size()];
    editor.socket = socket(address.first.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (editor.socket < 0) {
        noteFailure(LEVEL_WARNING, std::string("Sync editor connection cannot be made: ") + strerror(errno));
        return;
    }
    // Commands are a few bytes each and should not wait for company.
    int one = 1;
    setsockopt(editor.socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (connect(editor.socket, reinterpret_cast<const sockaddr *>(&address.first), address.second) == 0) {
        editor.link = Link::GREETING;
        editor.output.assign(DEMO_GREETING, sizeof(DEMO_GREETING) - 1);
    } else if (errno == EINPROGRESS) {
        editor.link = Link::CONNECTING;
    } else {
        dropUnanswered();
    }
}

// Completes a connection in progress without waiting.
static void checkConnecting() {
    pollfd ready = {editor.socket, POLLOUT, 0};
    if (poll(&ready, 1, 0) <= 0) {
        if (nowMilliseconds() - editor.attemptTime > ANSWER_TIMEOUT_MILLISECONDS) {
            dropUnanswered();
        }
        return;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(editor.socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        dropUnanswered();
        return;
    }
    editor.link = Link::GREETING;
    editor.output.assign(DEMO_GREETING, sizeof(DEMO_GREETING) - 1);
}

static void writeUint32(uint32_t value) {
    uint32_t network = htonl(value);
    editor.output.append(reinterpret_cast<const char *>(&network), 4);
}

static uint32_t readUint32(const char *bytes) {
    uint32_t network;
    memcpy(&network, bytes, 4);
    return ntohl(network);
}

// Sends what is waiting; 0 when the connection was dropped.
static int flushOutput() {
    while (!editor.output.empty()) {
        ssize_t sent = send(editor.socket, editor.output.data(), editor.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            break;
        }
        if (sent <= 0) {
            dropConnection(LEVEL_WARNING,
                           std::string("Sync editor connection lost (") + strerror(errno) +
                               "); playing on with the keys at hand");
            return 0;
        }
        editor.output.erase(0, static_cast<size_t>(sent));
    }
    if (editor.output.size() > WRITE_BACKLOG_LIMIT) {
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
        ssize_t count = recv(editor.socket, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return 1;
        }
        if (count <= 0) {
            *ended = count == 0 ? std::string("closed by the editor") : std::string(strerror(errno));
            return 0;
        }
        editor.input.append(buffer, static_cast<size_t>(count));
        total += static_cast<size_t>(count);
    }
    return 1;
}

static void dropEnded(const std::string &ended) {
    dropConnection(LEVEL_WARNING, "Sync editor connection lost (" + ended + "); playing on with the keys at hand");
}

// The editor's track of an index, NULL (with a log line) for one it was never told of.
static SyncTrack *editorTrack(uint32_t index, const char *command) {
    if (index >= static_cast<uint32_t>(editor.announcedTracks)) {
        LOG(LEVEL_WARNING, "Sync editor sent %s for track %u, but knows only %d tracks; ignored", command, index,
            editor.announcedTracks);
        return NULL;
    }
    return syncGetTrackAt(static_cast<int>(index));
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
    editor.reportedRow = row;
}

// Carries out every whole command that has arrived; 0 when the connection was dropped.
static int applyCommands() {
    size_t at = 0;
    bool save = false;
    // An editor scrubbing its cursor sends many rows a frame; the clock and the music go to the last.
    long long seekRow = -1;
    while (at < editor.input.size()) {
        unsigned char command = static_cast<unsigned char>(editor.input[at]);
        size_t size = messageSize(command);
        if (size == 0) {
            // Without knowing its length nothing after it can be read.
            dropConnection(LEVEL_WARNING,
                           "Sync editor sent the unknown command " + std::to_string(command) +
                               "; dropping the connection");
            return 0;
        }
        if (editor.input.size() - at < size) {
            break;
        }
        const char *arguments = editor.input.data() + at + 1;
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
    editor.input.erase(0, at);
    if (seekRow >= 0) {
        seekToRow(static_cast<uint32_t>(seekRow));
    }
    if (save) {
        syncSaveFolder(syncGetTrackFolder());
    }
    return 1;
}

// Waits, without blocking, for the editor's greeting; 0 while it has not come in full.
static int checkGreeting() {
    std::string ended;
    int open = readInput(&ended);
    size_t compared = std::min(editor.input.size(), EDITOR_GREETING_LENGTH);
    if (editor.input.compare(0, compared, EDITOR_GREETING, compared) != 0) {
        dropConnection(LEVEL_WARNING,
                       "Sync editor at " + editorName() + " answered with a wrong greeting; dropping the connection");
        return 0;
    }
    if (compared < EDITOR_GREETING_LENGTH) {
        if (!open) {
            dropEnded(ended);
        } else if (nowMilliseconds() - editor.attemptTime > ANSWER_TIMEOUT_MILLISECONDS) {
            dropConnection(LEVEL_WARNING,
                           "Sync editor at " + editorName() + " did not greet; dropping the connection");
        }
        return 0;
    }
    editor.input.erase(0, EDITOR_GREETING_LENGTH);
    editor.link = Link::CONNECTED;
    editor.announcedTracks = 0;
    editor.reportedRow = -1;
    editor.lastFailure.clear();
    LOG(LEVEL_INFO, "Sync editor connected at %s", editorName().c_str());
    return 1;
}

static void exchange() {
    // Announced in order, so the editor's index of a track is its index here.
    for (; editor.announcedTracks < syncGetTrackCount(); editor.announcedTracks++) {
        const std::string &name = syncGetTrackAt(editor.announcedTracks)->name;
        editor.output += static_cast<char>(COMMAND_GET_TRACK);
        writeUint32(static_cast<uint32_t>(name.size()));
        editor.output += name;
    }
    std::string ended;
    int open = readInput(&ended);
    // Whole commands sent just before the end still count.
    if (!applyCommands()) {
        return;
    }
    if (!open) {
        if (!editor.input.empty()) {
            unsigned char command = static_cast<unsigned char>(editor.input[0]);
            LOG(LEVEL_WARNING, "Sync editor message truncated: command %u has %zu of its %zu bytes; ignored",
                command, editor.input.size(), messageSize(command));
        }
        dropEnded(ended);
        return;
    }
    if (!timerIsPaused()) {
        double row = std::min(std::floor(syncGetRow()), static_cast<double>(UINT32_MAX));
        long long whole = static_cast<long long>(row);
        if (whole != editor.reportedRow) {
            editor.output += static_cast<char>(COMMAND_SET_ROW);
            writeUint32(static_cast<uint32_t>(whole));
            editor.reportedRow = whole;
        }
    }
    flushOutput();
}

void syncEditorPoll() {
    if (!isToolMode() && !editor.addressGiven) {
        return;
    }
    if (editor.link == Link::IDLE) {
        if (editor.resolved < 0 ||
            (editor.attemptTime >= 0 && nowMilliseconds() - editor.attemptTime < SYNC_RETRY_MILLISECONDS)) {
            return;
        }
        startConnecting();
    }
    if (editor.link == Link::CONNECTING) {
        checkConnecting();
    }
    if (editor.link == Link::GREETING) {
        if (!flushOutput() || !checkGreeting()) {
            return;
        }
    }
    if (editor.link == Link::CONNECTED) {
        exchange();
    }
}

int syncIsConnected() { return editor.link == Link::CONNECTED; }

void syncEditorReset() {
    closeSocket();
    editor = SyncEditor();
}
