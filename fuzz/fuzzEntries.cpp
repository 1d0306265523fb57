/*
 * Runs one input through one loader or parser of the program, then resets what that entry touched
 * so the next input starts fresh. fuzzSetUpProcess has to run before any entry: it makes a scratch
 * folder named by the process id, points the start path into it, changes into it, silences
 * standard output and opens an OpenGL window when asked. Entries that take a file write the input
 * under the scratch folder's data/ and pass the path on. FuzzState lives for the whole process, so
 * the scratch folder and the loopback listener are shared by every input. FUZZ_TARGETS pairs each
 * name with its entry and a flag that is true for the entries that draw.
 */
#include "fuzzEntries.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "system/audio/analysis.h"
#include "system/audio/songCheck.h"
#include "system/audio/sound.h"
#include "system/capture/capture.h"
#include "system/commandLine.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/image.h"
#include "system/graphics/object/object3d.h"
#include "system/graphics/shader.h"
#include "system/graphics/trueType.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/sync/syncEditor.h"
#include "system/sync/syncFiles.h"
#include "system/timer/timer.h"
#include "system/ui/window/menu.h"
#include "system/ui/window/window.h"

const FuzzTarget FUZZ_TARGETS[] = {
    {"picture", fuzzPicture, true},
    {"model3ds", fuzzModel3ds, true},
    {"trackFile", fuzzTrackFile, false},
    {"rocketStream", fuzzRocketStream, false},
    {"playlist", fuzzPlaylist, false},
    {"commandLine", fuzzCommandLine, false},
    {"fontPicture", fuzzFontPicture, true},
    {"menuLabel", fuzzMenuLabel, true},
    {"song", fuzzSong, false},
    {"shader", fuzzShader, true},
    {"paths", fuzzPaths, false},
    {"script", fuzzScript, true},
    {"trueTypeFont", fuzzTrueTypeFont, false},
};
// Derived from the table's size, so adding a row to FUZZ_TARGETS needs no change here.
const int FUZZ_TARGET_COUNT = static_cast<int>(sizeof(FUZZ_TARGETS) / sizeof(FUZZ_TARGETS[0]));

struct FuzzState {
    std::string folder;  // the scratch folder; its data/ is the demo's data folder
    int listener = -1;   // the loopback socket the stream target's editor listens on
    // Filled in by listenForDemo from getsockname, because the socket is bound to port zero and
    // the kernel picks the port.
    int port = 0;
};

static FuzzState fuzz;

static std::string dataPath(const char *name) { return fuzz.folder + "/data/" + name; }

// The path is returned even when the file cannot be opened, so the caller still runs its loader on
// whatever is, or is not, at that path.
static std::string writeInput(const char *name, const uint8_t *data, size_t size) {
    std::string path = dataPath(name);
    FILE *file = fopen(path.c_str(), "wb");
    if (file != NULL) {
        fwrite(data, 1, size, file);
        fclose(file);
    }
    return path;
}

// Everything an entry registered goes, so no input sees what the last one left.
static void freeRegistry() {
    // Deinit before init, so every allocation registered by the last input is released before the
    // registry starts again empty.
    memoryDeinit();
    memoryInit();
}

// mkdir errors are ignored, so a folder left from an earlier run is reused; setenv with overwrite
// 0 keeps an audio driver the caller already chose.
void fuzzSetUp(const char *folder) {
    fuzz.folder = folder;
    mkdir(folder, 0755);
    mkdir((fuzz.folder + "/data").c_str(), 0755);
    mkdir((fuzz.folder + "/data/sync").c_str(), 0755);
    setStartPath((fuzz.folder + "/velmora").c_str());
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    memoryInit();
}

bool fuzzOpenWindow() {
    // A window that is already open is reused, so repeated calls open only one.
    if (SDL_GetVideoSurface() != NULL) {
        return true;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return false;
    }
    return SDL_SetVideoMode(320, 240, 0, SDL_OPENGL) != NULL;
}

void fuzzSetUpProcess(bool openGl) {
    char folder[64];
    snprintf(folder, sizeof(folder), "/tmp/velmora-fuzz-%d", static_cast<int>(getpid()));
    fuzzSetUp(folder);
    // Data names resolve below the working directory first: only the scratch folder's.
    if (chdir(folder) != 0) {
        perror(folder);
    }
    // The log of hostile inputs (and the help text) would drown libFuzzer's own output.
    if (freopen("/dev/null", "w", stdout) == NULL) {
        perror("stdout");
    }
    if (openGl && !fuzzOpenWindow()) {
        fprintf(stderr, "No OpenGL window: run the target under Xvfb (tools/fuzz.sh does).\n");
        exit(1);
    }
}

int fuzzPicture(const uint8_t *data, size_t size) {
    std::string path = writeInput("picture.png", data, size);
    imageLoadImage(path.c_str());
    freeRegistry();
    return 0;
}

int fuzzModel3ds(const uint8_t *data, size_t size) {
    std::string path = writeInput("model.3ds", data, size);
    Object3d *object = loadObject(path.c_str());
    if (object != NULL) {
        // Draws the object at time 0.0 and again at 1e6, as the same loaded object seen at two
        // very different times.
        displayObject(object, object->cameraName, 0.0, 1);
        displayObject(object, object->cameraName, 1e6, 1);
    }
    // Clears every pending OpenGL error flag, so an error raised by this input is not seen by the
    // next one.
    while (glGetError() != GL_NO_ERROR) {
    }
    freeRegistry();
    return 0;
}

int fuzzTrackFile(const uint8_t *data, size_t size) {
    std::string path = writeInput("sync/fuzz.track", data, size);
    std::vector<SyncKey> keys;
    syncReadTrackFile(path, &keys);
    return 0;
}

// A listener on the loopback address for the demo to connect to, made once.
static bool listenForDemo() {
    if (fuzz.listener >= 0) {
        return true;
    }
    // The listener is made once and kept in fuzz, so every stream input connects to the same port.
    fuzz.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fuzz.listener < 0 || bind(fuzz.listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(fuzz.listener, 4) != 0 ||
        getsockname(fuzz.listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        return false;
    }
    fuzz.port = ntohs(address.sin_port);
    return true;
}

// Reads what the demo sent, without waiting.
static void drain(int socket) {
    char buffer[4096];
    // With MSG_DONTWAIT, recv returns -1 once nothing is waiting and 0 once the peer has closed;
    // either ends the loop.
    while (recv(socket, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
    }
}

int fuzzRocketStream(const uint8_t *data, size_t size) {
    if (!listenForDemo()) {
        return 0;
    }
    syncReset();
    // Saves asked for by the stream go to the scratch folder.
    syncLoadFolder(dataPath("sync"));
    char address[32];
    snprintf(address, sizeof(address), "127.0.0.1:%d", fuzz.port);
    syncSetEditorAddress(address);
    int demo = -1;
    // Up to 100 rounds of a 10 ms wait, about one second in all. Each round polls the editor side
    // so the demo gets a chance to connect.
    for (int i = 0; i < 100 && demo < 0; i++) {
        syncEditorPoll();
        pollfd waiting = {fuzz.listener, POLLIN, 0};
        if (poll(&waiting, 1, 10) > 0) {
            demo = accept4(fuzz.listener, NULL, NULL, SOCK_CLOEXEC);
        }
    }
    if (demo >= 0) {
        // The fuzzed bytes follow a fixed greeting, as if sent by the editor after the demo
        // connects.
        std::string stream = std::string("hello, demo!") + std::string(reinterpret_cast<const char *>(data), size);
        size_t sent = 0;
        // Every poll reads a bounded amount, so the stream is through after a bounded number of them.
        int polls = 64 + static_cast<int>(stream.size() / 1024);
        for (int i = 0; i < polls; i++) {
            if (sent < stream.size()) {
                ssize_t count = send(demo, stream.data() + sent, stream.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
                // Sends can be partial; a failed or blocked send adds nothing and is tried again
                // on the next round.
                sent += count > 0 ? static_cast<size_t>(count) : 0;
                if (sent == stream.size()) {
                    // Closing the writing side once everything is sent lets the demo read the end
                    // of the stream.
                    shutdown(demo, SHUT_WR);
                }
            }
            syncEditorPoll();
            drain(demo);
            // Stops early only after the whole stream is sent, at least nine rounds have run and
            // the demo has dropped the connection.
            if (sent == stream.size() && i > 8 && !syncIsConnected()) {
                break;
            }
        }
        close(demo);
    }
    syncReset();
    // The stream may have moved the timer, so it is reset as well.
    timerReset();
    freeRegistry();
    return 0;
}

int fuzzPlaylist(const uint8_t *data, size_t size) {
    std::string path = writeInput("playlist.pls", data, size);
    soundLoadPlaylist(path.c_str());
    std::string text(reinterpret_cast<const char *>(data), size);
    convertTimeToSeconds(text.c_str());
    // The bound includes text.size(), so a final empty line is parsed too: "1:00\n" gives "1:00"
    // and then "". An empty input gives one empty string.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        convertTimeToSeconds(text.substr(start, end - start).c_str());
        start = end + 1;
    }
    soundReset();
    freeRegistry();
    return 0;
}

int fuzzCommandLine(const uint8_t *data, size_t size) {
    // Starts with a program name and an empty first argument; each NUL byte opens a new argument.
    // For example, "-a\0b" gives {"velmora", "-a", "b"}.
    std::vector<std::string> arguments(1, "velmora");
    arguments.emplace_back();
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += static_cast<char>(data[i]);
        }
    }
    // The pointers point into the strings in arguments, which must stay in place until
    // handleCommandLineArguments returns. The list ends with NULL, like a real argv.
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(NULL);
    handleCommandLineArguments(static_cast<int>(arguments.size()), argv.data());
    // Undoes every setting the parsed arguments may have changed.
    resetStartupSettings();
    windowResetSettings();
    captureReset();
    syncReset();
    setToolMode(0);
    setVerbose(0);
    freeRegistry();
    return 0;
}

int fuzzFontPicture(const uint8_t *data, size_t size) {
    writeInput("font.png", data, size);
    fontInit();
    setDrawTextString("Hostile glyphs");
    drawText2d();
    fontDeinit();
    setTextDefaults();
    while (glGetError() != GL_NO_ERROR) {
    }
    freeRegistry();
    return 0;
}

int fuzzMenuLabel(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    menuReset();
    // The first byte picks the entry and the rest is the label; the modulo gives 0 through
    // MENU_RESOLUTION_COUNT, that count itself included.
    std::string label(reinterpret_cast<const char *>(data + 1), size - 1);
    int entry = data[0] % (MENU_RESOLUTION_COUNT + 1);
    setMenuResolution(entry, label.c_str());
    setMenuComponentSelected(entry);
    int width = 0, height = 0;
    getMenuResolution(&width, &height);
    menuDrawFrame();
    while (glGetError() != GL_NO_ERROR) {
    }
    menuReset();
    return 0;
}

int fuzzSong(const uint8_t *data, size_t size) {
    std::string path = writeInput("song", data, size);
    analysisLoadSong(path.c_str());
    analysisGetLevelAt(0.5);
    // What the check's child does: the whole song through libsndfile and the mixer, and seeks.
    songCheckDecode(path.c_str());
    soundAddSongToPlaylist(path.c_str(), "fuzz", 1);
    soundPlaySong(0);
    soundSetPosition(1.0f);
    soundStop();
    // The check opens a mixer of its own, so this one closes for the next input.
    soundReset();
    freeRegistry();
    return 0;
}

int fuzzShader(const uint8_t *data, size_t size) {
    std::string path = writeInput("shader.fs", data, size);
    // Registers a program from the input as a fragment shader, builds it, draws a full-view
    // rectangle with it, then tears it down.
    addShaderProgram("fuzz");
    addShaderToProgramByName("fuzz", "fuzzFragment", path.c_str());
    initShaders();
    activateShaderProgram("fuzz");
    glRectf(-1, -1, 1, 1);
    disableShaderProgram();
    deinitShaders();
    while (glGetError() != GL_NO_ERROR) {
    }
    freeRegistry();
    return 0;
}

// The file reached lies in the working directory or in the start path's data folder, checked
// here apart from io's own check.
static bool reachedInside(const char *reached) {
    // A path that cannot be resolved counts as inside, since it reaches no file.
    char resolved[PATH_MAX], folder[PATH_MAX];
    if (realpath(reached, resolved) == NULL) {
        return true;
    }
    std::string file = resolved;
    for (const std::string &root : {std::string("."), fuzz.folder + "/data"}) {
        if (realpath(root.c_str(), folder) != NULL &&
            (file == folder || file.compare(0, strlen(folder) + 1, std::string(folder) + "/") == 0)) {
            return true;
        }
    }
    return false;
}

int fuzzPaths(const uint8_t *data, size_t size) {
    // Planted once per process: a file inside the data folder, plus links to the root, the parent,
    // the folder itself, a link to itself, /tmp and a system file. EEXIST is accepted because the
    // links can remain from an earlier run.
    static bool planted = false;
    if (!planted) {
        planted = true;
        writeInput("inside.txt", reinterpret_cast<const uint8_t *>("inside"), 6);
        for (const char *link : {"out=/", "up=..", "self=.", "loop=loop", "tmp=/tmp", "passwd=/etc/passwd"}) {
            std::string entry = link;
            size_t equals = entry.find('=');
            if (symlink(entry.substr(equals + 1).c_str(), dataPath(entry.substr(0, equals).c_str()).c_str()) != 0 &&
                errno != EEXIST) {
                perror(link);
            }
        }
    }
    // The name ends at the first NUL byte or at the end of the input.
    std::string name(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
    const char *path = getFilePath(name.c_str());
    if (path != NULL && !reachedInside(path)) {
        // abort is reported by libFuzzer as a crash, so a name that resolves outside both roots
        // becomes a finding.
        abort();
    }
    free(readTextFile(name.c_str()));
    int descriptor = ioOpenForReading(name.c_str(), 1 << 20);
    if (descriptor >= 0) {
        char opened[64];
        // The /proc link resolves to the file actually opened, not just to the name that was asked
        // for.
        snprintf(opened, sizeof(opened), "/proc/self/fd/%d", descriptor);
        if (!reachedInside(opened)) {
            abort();
        }
        close(descriptor);
    }
    hasFileExtension(name.c_str(), ".png");
    isDataFolderPath(path);
    freeRegistry();
    return 0;
}

// Scripts: short limits, so that an endless or greedy text costs the fuzzer little.
static const double FUZZ_SCRIPT_SECONDS = 0.1;
static const size_t FUZZ_SCRIPT_HEAP = 64u << 20;

int fuzzScript(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    // The current limits are saved here and restored after the run, so only this entry works under
    // the short ones.
    double seconds = jsGetCallTimeLimit();
    size_t ceiling = jsGetHeapCeiling();
    jsSetCallTimeLimit(FUZZ_SCRIPT_SECONDS);
    jsSetHeapCeiling(FUZZ_SCRIPT_HEAP);
    // As a running demo's frame: the run-time limit, not the loading one.
    loadingFinish();
    if (jsInit() == 0) {
        // The text goes through both routes, direct evaluation and compile-then-call.
        jsEvalString(text.c_str());
        int compiled = jsCompileString(text.c_str());
        jsCallCompiled(compiled);
        jsFreeCompiled(compiled);
    }
    // Runs even when jsInit failed, then resets every module a script can change.
    jsDeinit();
    playerReset();
    syncReset();
    soundReset();
    menuReset();
    setTextDefaults();
    loadingReset();
    jsSetCallTimeLimit(seconds);
    jsSetHeapCeiling(ceiling);
    while (glGetError() != GL_NO_ERROR) {
    }
    freeRegistry();
    return 0;
}

int fuzzTrueTypeFont(const uint8_t *data, size_t size) {
    writeInput("font.ttf", data, size);
    // Each face is loaded at a tiny, a common and a large pixel size.
    for (int pixelSize : {1, 16, 200}) {
        // The path is relative; it works because fuzzSetUpProcess changed into the scratch folder.
        FontFace *face = loadFontFace("data/font.ttf", pixelSize);
        if (face != NULL) {
            faceMeasureText(face, "Hostile glyphs \xc3\x84\xce\xa9\xe2\x82\xac\xef\xbf\xbd\n fi");
        }
    }
    freeRegistry();
    return 0;
}
