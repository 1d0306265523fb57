#include "system/capture/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/loading/loading.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"

extern char **environ;

// Frames waiting for the writer: enough to smooth out a slow file, few enough that memory stays
// flat on a long capture (a 1920x1080 frame is 6 MB).
static const size_t QUEUE_LIMIT = 4;
// Seconds between two progress lines on a terminal.
static const double PROGRESS_INTERVAL = 0.25;
// Math.random's seed in a capture: any fixed value makes two captures draw the same.
static const unsigned long long RANDOM_SEED = 1;

struct CaptureFrame {
    long long index;
    std::vector<unsigned char> pixels;  // RGB rows, bottom row first
};

struct CaptureState {
    std::string target;
    int video = 0;
    int framesPerSecond = CAPTURE_DEFAULT_FPS;
    float length = -1.0f;           // -1: to the demo's end
    float startTime = 0.0f;
    long long frameTotal = 0;
    long long frameCount = 0;       // frames taken from the player
    int width = 0, height = 0;
    std::string songPath;           // resolved start-up song, empty for none
    int started = 0;
    int failed = 0;                 // a write failed; logged once by the main thread
    int songRefused = 0;
    unsigned long long randomState = RANDOM_SEED;

    // The writer thread and the frames it has not written yet; the fields below the lock are
    // shared with it.
    std::thread writer;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<CaptureFrame> queue;
    int closing = 0;
    std::string writerError;
    long long written = 0;

    pid_t ffmpeg = -1;
    FILE *pipe = NULL;              // ffmpeg's standard input, written only by the writer

    std::chrono::steady_clock::time_point startedAt;
    double lastProgress = -1.0;
    long long lastTenth = 0;
    int terminal = 0;
    int progressShown = 0;
};

static CaptureState capture;

// --- Settings -------------------------------------------------------------------------------

static int hasSuffix(const std::string &text, const char *suffix) {
    size_t length = strlen(suffix);
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

int captureSetTarget(const char *path) {
    if (path == NULL || path[0] == '\0') {
        LOG(LEVEL_ERROR, "Capture target is empty: give a folder, or a file ending in .mp4, .mkv or .webm");
        return -1;
    }
    capture.target = path;
    capture.video = hasSuffix(capture.target, ".mp4") || hasSuffix(capture.target, ".mkv") ||
                    hasSuffix(capture.target, ".webm");
    // The video has the start-up song, cut from its file; nothing is played meanwhile.
    soundSetRefusal(captureRefuseSong);
    return 0;
}

int captureSetFramesPerSecond(const char *text) {
    char *end = NULL;
    errno = 0;
    long value = text != NULL ? strtol(text, &end, 10) : 0;
    if (text == NULL || end == text || *end != '\0' || errno != 0 || value < 1 || value > CAPTURE_MAX_FPS) {
        LOG(LEVEL_ERROR, "Capture frames per second '%s' is not a whole number from 1 to %d", text ? text : "",
            CAPTURE_MAX_FPS);
        return -1;
    }
    capture.framesPerSecond = static_cast<int>(value);
    return 0;
}

int captureSetLength(const char *text) {
    float length = convertTimeToSeconds(text);
    // -1 ("N/A") and -2 (malformed) are no lengths either.
    if (!(length > 0.0f) || std::isinf(length)) {
        LOG(LEVEL_ERROR, "Capture length '%s' is not a time above zero, written M:SS.f", text ? text : "");
        return -1;
    }
    capture.length = length;
    return 0;
}

int isCaptureMode() { return !capture.target.empty(); }

int isCaptureVideo() { return capture.video; }

int getCaptureFramesPerSecond() { return capture.framesPerSecond; }

long long getCaptureFrameTotal() { return capture.frameTotal; }

// --- Preparing ------------------------------------------------------------------------------

static int isExecutableFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

static int isOnPath(const char *program) {
    const char *path = getenv("PATH");
    if (path == NULL) {
        return 0;
    }
    std::string folders = path;
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) {
            end = folders.size();
        }
        // An empty entry is the working folder.
        std::string folder = end > begin ? folders.substr(begin, end - begin) : ".";
        if (isExecutableFile(folder + "/" + program)) {
            return 1;
        }
        begin = end + 1;
    }
    return 0;
}

// Creates the folder and its missing parents; 0, or -1 with errno set.
static int makeFolders(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            return -1;
        }
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return -1;
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

static double nextRandom() {
    // splitmix64: small, fast and the same on every machine.
    unsigned long long z = (capture.randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;
}

static void seedScriptRandom() {
    capture.randomState = RANDOM_SEED;
    jsSetRandomSource(nextRandom);
}

int capturePrepare() {
    if (capture.video) {
        if (!isOnPath("ffmpeg")) {
            LOG(LEVEL_ERROR,
                "Capturing the video '%s' needs ffmpeg (Debian package ffmpeg), which is not on the PATH; "
                "capture to a folder of PNG frames instead",
                capture.target.c_str());
            return -1;
        }
        size_t slash = capture.target.rfind('/');
        if (slash != std::string::npos && slash > 0 && makeFolders(capture.target.substr(0, slash)) != 0) {
            LOG(LEVEL_ERROR, "Cannot create the folder of the capture video '%s': %s", capture.target.c_str(),
                strerror(errno));
            return -1;
        }
    } else if (makeFolders(capture.target) != 0) {
        LOG(LEVEL_ERROR, "Cannot create the capture folder '%s': %s", capture.target.c_str(), strerror(errno));
        return -1;
    }
    seedScriptRandom();
    return 0;
}

int capturePlan(float startTime, float demoLength, const char *songName) {
    capture.startTime = startTime > 0.0f ? startTime : 0.0f;
    capture.songPath.clear();
    if (songName != NULL && songName[0] != '\0') {
        const char *path = getFilePath(songName);
        if (path != NULL && access(path, R_OK) == 0) {
            capture.songPath = path;
        } else {
            LOG(LEVEL_WARNING, "The capture has no sound: the start-up song '%s' cannot be read", songName);
        }
    }
    char start[32], end[32];
    timerFormatSeconds(capture.startTime, start, sizeof(start));
    timerFormatSeconds(demoLength, end, sizeof(end));

    double length = capture.length;
    if (capture.length < 0.0f) {
        if (demoLength == -1.0f) {
            LOG(LEVEL_ERROR, "The demo has no end (length N/A): give --captureLength to say how much to capture");
            return -1;
        }
        length = static_cast<double>(demoLength) - capture.startTime;
    } else if (demoLength != -1.0f && capture.startTime + length > demoLength) {
        char asked[32];
        timerFormatSeconds(capture.length, asked, sizeof(asked));
        LOG(LEVEL_WARNING, "Capture length %s from %s goes past the demo's end at %s: capturing to the end", asked,
            start, end);
        length = static_cast<double>(demoLength) - capture.startTime;
    }
    // Frame k shows start + k / fps, and every frame starts before the end. The small allowance
    // keeps a length given in float (1.1 is 1.10000002) from gaining a frame.
    capture.frameTotal = static_cast<long long>(ceil(length * capture.framesPerSecond - 1e-3));
    if (capture.frameTotal <= 0) {
        capture.frameTotal = 0;
        LOG(LEVEL_ERROR, "Nothing to capture: the first captured time %s is at or past the demo's end at %s", start,
            end);
        return -1;
    }
    return 0;
}

// --- Video ----------------------------------------------------------------------------------

static std::string secondsText(double seconds) {
    char text[64];
    snprintf(text, sizeof(text), "%.6f", seconds);
    return text;
}

// ffmpeg's arguments for the frames read by the input arguments, with the start-up song from
// the first captured time, both cut to the length of that many frames.
static std::vector<std::string> videoArguments(const std::vector<std::string> &input, long long frames,
                                               const std::string &output) {
    std::string duration = secondsText(static_cast<double>(frames) / capture.framesPerSecond);
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    int sound = !capture.songPath.empty();
    if (sound) {
        arguments.insert(arguments.end(),
                         {"-ss", secondsText(capture.startTime), "-t", duration, "-i", capture.songPath});
    }
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (sound) {
        arguments.insert(arguments.end(), {"-map", "1:a"});
    }
    // The usual video formats need even sizes: an odd window gains one black column or row.
    arguments.insert(arguments.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    if (hasSuffix(output, ".webm")) {
        arguments.insert(arguments.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v",
                                           "0", "-crf", "30"});
        if (sound) {
            arguments.insert(arguments.end(), {"-c:a", "libopus"});
        }
    } else {
        arguments.insert(arguments.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "18"});
        if (sound) {
            arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k"});
        }
    }
    arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p", "-t", duration, output});
    return arguments;
}

// Quoted for a POSIX shell where needed, so that the printed command can be pasted.
static std::string shellWord(const std::string &word) {
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "_-+=.,/:%") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

static std::string folderVideoName() {
    std::string folder = capture.target;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + ".mp4";
}

// For the frames written, so that a capture ended early gets a video of what it has.
static std::string folderCommand() {
    std::string framePattern = capture.target;
    if (framePattern.back() != '/') {
        framePattern += '/';
    }
    framePattern += "frame_%06d.png";
    std::vector<std::string> arguments =
        videoArguments({"-framerate", std::to_string(capture.framesPerSecond), "-i", framePattern}, capture.written,
                       folderVideoName());
    std::string command;
    for (const std::string &argument : arguments) {
        command += (command.empty() ? "" : " ") + shellWord(argument);
    }
    return command;
}

// Starts ffmpeg reading raw frames from a pipe, without a shell, so no name is ever interpreted.
static int startFfmpeg() {
    char size[32];
    snprintf(size, sizeof(size), "%dx%d", capture.width, capture.height);
    std::vector<std::string> arguments =
        videoArguments({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate",
                        std::to_string(capture.framesPerSecond), "-i", "-"},
                       capture.frameTotal, capture.target);
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(NULL);

    int fds[2];
    if (pipe(fds) != 0) {
        LOG(LEVEL_ERROR, "Cannot start ffmpeg for '%s': %s", capture.target.c_str(), strerror(errno));
        return -1;
    }
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    int result = posix_spawnp(&capture.ffmpeg, "ffmpeg", &actions, NULL, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (result != 0) {
        close(fds[1]);
        capture.ffmpeg = -1;
        LOG(LEVEL_ERROR, "Cannot start ffmpeg for '%s': %s", capture.target.c_str(), strerror(result));
        return -1;
    }
    // An ffmpeg that stops early must give a write error, not end this program.
    signal(SIGPIPE, SIG_IGN);
    capture.pipe = fdopen(fds[1], "wb");
    ASSERT(capture.pipe != NULL);
    return 0;
}

// 0 when ffmpeg ended well.
static int waitForFfmpeg() {
    if (capture.pipe != NULL) {
        fclose(capture.pipe);
        capture.pipe = NULL;
    }
    if (capture.ffmpeg <= 0) {
        return 0;
    }
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(capture.ffmpeg, &status, 0);
    } while (ended == -1 && errno == EINTR);
    capture.ffmpeg = -1;
    if (ended == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        LOG(LEVEL_ERROR, "ffmpeg failed (status %d): the video '%s' is not complete", WIFEXITED(status) ?
            WEXITSTATUS(status) : -1, capture.target.c_str());
        return -1;
    }
    return 0;
}

// --- Writing --------------------------------------------------------------------------------

struct PngWrite {
    char *error;
    int errorSize;
};

static void pngError(png_structp png, png_const_charp message) {
    PngWrite *write = static_cast<PngWrite *>(png_get_error_ptr(png));
    snprintf(write->error, write->errorSize, "%s", message);
    longjmp(png_jmpbuf(png), 1);
}

static void pngWarning(png_structp, png_const_charp) {}

int captureWritePng(const char *path, int width, int height, const unsigned char *rgbBottomFirst, char *error,
                    int errorSize) {
    FILE *file = fopen(path, "wb");
    if (file == NULL) {
        snprintf(error, errorSize, "%s", strerror(errno));
        return -1;
    }
    PngWrite write = {error, errorSize};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, pngError, pngWarning);
    png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
    if (info == NULL) {
        snprintf(error, errorSize, "out of memory");
        png_destroy_write_struct(&png, NULL);
        fclose(file);
        return -1;
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; y++) {
        rows[y] = const_cast<png_bytep>(rgbBottomFirst + static_cast<size_t>(height - 1 - y) * width * 3);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return -1;
    }
    png_init_io(png, file);
    // Fast settings: a capture writes thousands of frames, and size matters less than time.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0) {
        snprintf(error, errorSize, "%s", strerror(errno));
        return -1;
    }
    return 0;
}

static std::string framePath(long long index) {
    char name[32];
    snprintf(name, sizeof(name), "frame_%06lld.png", index);
    std::string path = capture.target;
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

// Runs on the writer thread: nothing here logs or touches OpenGL.
static int writeFrame(const CaptureFrame &frame, char *error, int errorSize) {
    if (!capture.video) {
        std::string path = framePath(frame.index);
        if (captureWritePng(path.c_str(), capture.width, capture.height, frame.pixels.data(), error, errorSize) != 0) {
            std::string reason = error;
            snprintf(error, errorSize, "Cannot write the frame '%s': %s", path.c_str(), reason.c_str());
            return -1;
        }
        return 0;
    }
    size_t rowSize = static_cast<size_t>(capture.width) * 3;
    for (int y = capture.height - 1; y >= 0; y--) {
        if (fwrite(frame.pixels.data() + y * rowSize, 1, rowSize, capture.pipe) != rowSize) {
            snprintf(error, errorSize, "Cannot hand frame %lld to ffmpeg for '%s': %s", frame.index,
                     capture.target.c_str(), strerror(errno));
            return -1;
        }
    }
    return 0;
}

static void writerLoop() {
    int failed = 0;
    for (;;) {
        CaptureFrame frame;
        {
            std::unique_lock<std::mutex> guard(capture.lock);
            capture.changed.wait(guard, [] { return !capture.queue.empty() || capture.closing; });
            if (capture.queue.empty()) {
                break;
            }
            frame = std::move(capture.queue.front());
            capture.queue.pop_front();
        }
        capture.changed.notify_all();
        char error[512] = "";
        // After a failure the rest is dropped: the capture is ending anyway.
        if (!failed && writeFrame(frame, error, sizeof(error)) != 0) {
            failed = 1;
        }
        std::lock_guard<std::mutex> guard(capture.lock);
        if (failed && capture.writerError.empty()) {
            capture.writerError = error;
        } else if (!failed) {
            capture.written++;
        }
    }
    if (capture.pipe != NULL) {
        fflush(capture.pipe);
    }
}

// Logs a writer failure once, on the main thread.
static void reportWriterError() {
    std::string error;
    {
        std::lock_guard<std::mutex> guard(capture.lock);
        error = capture.writerError;
    }
    if (!error.empty() && !capture.failed) {
        capture.failed = 1;
        LOG(LEVEL_ERROR, "%s", error.c_str());
    }
}

// --- Taking frames --------------------------------------------------------------------------

// The window's back buffer, whatever frame buffer an effect left bound, at the window's size.
static void readWindowPixels(int width, int height, unsigned char *pixels) {
    GLint framebuffer = 0;
    GLint alignment = 4;
    GLint readBuffer = GL_BACK;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    if (framebuffer != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (framebuffer != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    }
}

static double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - capture.startedAt).count();
}

// Printed directly, not through the log, so that a capture shows how far it is without --verbose.
static void reportProgress() {
    double elapsed = secondsSinceStart();
    long long done = capture.frameCount;
    int last = done == capture.frameTotal;
    double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    long long secondsLeft = rate > 0.0 ? static_cast<long long>((capture.frameTotal - done) / rate + 0.5) : 0;
    char line[160];
    snprintf(line, sizeof(line), "Capture: frame %lld of %lld, %.1f fps, %lld:%02lld left", done, capture.frameTotal,
             rate, secondsLeft / 60, secondsLeft % 60);
    if (capture.terminal) {
        if (!last && capture.lastProgress >= 0.0 && elapsed - capture.lastProgress < PROGRESS_INTERVAL) {
            return;
        }
        capture.lastProgress = elapsed;
        printf("\r%-70s", line);
        capture.progressShown = 1;
    } else {
        long long tenth = done * 10 / capture.frameTotal;
        if (tenth <= capture.lastTenth) {
            return;
        }
        capture.lastTenth = tenth;
        printf("%s\n", line);
    }
    fflush(stdout);
}

// Before each swap of the player: the frame still in the back buffer is the one to keep. The
// loading bar's swaps (a tool-mode refresh) and a paused clock's redraws are no frames of the
// time line.
static void takeFrame() {
    if (capture.frameCount >= capture.frameTotal || capture.failed || timerIsPaused() ||
        getPlayerResourceTotal() != -1) {
        return;
    }
    CaptureFrame frame;
    frame.index = capture.frameCount;
    frame.pixels.resize(static_cast<size_t>(capture.width) * capture.height * 3);
    readWindowPixels(capture.width, capture.height, frame.pixels.data());
    {
        std::unique_lock<std::mutex> guard(capture.lock);
        capture.changed.wait(guard, [] { return capture.queue.size() < QUEUE_LIMIT; });
        capture.queue.push_back(std::move(frame));
    }
    capture.changed.notify_all();
    capture.frameCount++;
    timerStepFrame();
    reportProgress();
    reportWriterError();
}

int captureStart() {
    capture.width = getWindowWidth();
    capture.height = getWindowHeight();
    if (capture.video && startFfmpeg() != 0) {
        return -1;
    }
    timerSetFixedStep(capture.framesPerSecond);
    setPlayerBeforeSwap(takeFrame);
    capture.terminal = isatty(fileno(stdout));
    capture.startedAt = std::chrono::steady_clock::now();
    capture.closing = 0;
    capture.writer = std::thread(writerLoop);
    capture.started = 1;
    char start[32];
    timerFormatSeconds(capture.startTime, start, sizeof(start));
    LOG(LEVEL_PLAIN, "Capturing %lld frames at %d frames per second from %s to '%s'", capture.frameTotal,
        capture.framesPerSecond, start, capture.target.c_str());
    return 0;
}

int captureIsFinished() {
    if (!capture.started) {
        return 0;
    }
    reportWriterError();
    return capture.failed || capture.frameCount >= capture.frameTotal;
}

static void stopWriter() {
    if (!capture.writer.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(capture.lock);
        capture.closing = 1;
    }
    capture.changed.notify_all();
    capture.writer.join();
}

int captureFinish() {
    if (!capture.started) {
        return 0;
    }
    capture.started = 0;
    setPlayerBeforeSwap(NULL);
    stopWriter();
    if (capture.progressShown) {
        printf("\n");
    }
    reportWriterError();
    int failed = capture.failed;
    if (capture.video && waitForFfmpeg() != 0) {
        failed = 1;
    }
    if (capture.frameCount < capture.frameTotal) {
        LOG(LEVEL_WARNING, "Capture ended early: %lld of %lld frames taken", capture.frameCount, capture.frameTotal);
    }
    if (failed) {
        return -1;
    }
    if (capture.video) {
        printf("Captured %lld frames into the video '%s'\n", capture.written, capture.target.c_str());
    } else {
        printf("Captured %lld frames into the folder '%s'\n", capture.written, capture.target.c_str());
        // Frames left over from a longer capture would join the video made from the folder.
        struct stat info;
        if (stat(framePath(capture.frameTotal).c_str(), &info) == 0) {
            LOG(LEVEL_WARNING, "The folder '%s' holds frames from an earlier, longer capture after frame %lld",
                capture.target.c_str(), capture.frameTotal - 1);
        }
        printf("Make a video of them with:\n%s\n", folderCommand().c_str());
    }
    fflush(stdout);
    return 0;
}

void captureRefuseSong(int index) {
    if (capture.songRefused) {
        return;
    }
    capture.songRefused = 1;
    LOG(LEVEL_WARNING, "Song %d is not played during a capture: the video keeps the start-up song", index);
}

// --- Screenshot -----------------------------------------------------------------------------

int captureScreenshot() {
    if (getPlayerResourceTotal() != -1) {
        LOG(LEVEL_WARNING, "No screenshot while the demo is loading");
        return -1;
    }
    const char *folder = "screenshots";
    if (makeFolders(folder) != 0) {
        LOG(LEVEL_ERROR, "Cannot create the screenshot folder '%s': %s", folder, strerror(errno));
        return -1;
    }
    char time[32];
    timerFormatTime(time, sizeof(time));
    for (char *c = time; *c != '\0'; c++) {
        if (*c == ':') {
            *c = '_';
        }
    }
    // A screenshot of the same moment taken earlier is kept: the new one gets a number.
    std::string path = std::string(folder) + "/velmora-" + time + ".png";
    struct stat info;
    for (int number = 2; stat(path.c_str(), &info) == 0; number++) {
        path = std::string(folder) + "/velmora-" + time + "-" + std::to_string(number) + ".png";
    }
    int width = getWindowWidth();
    int height = getWindowHeight();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    // The front buffer cannot be read back with every driver (Mesa's software one gives black),
    // so the frame on screen is drawn again into the back buffer, at the same demo time (the clock
    // moves on only after the keys are read), and read there without a swap. A paused demo draws
    // for it too; the pass that follows then shows the same frame again.
    playerRequestForcedDraw();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
    playerRun();
    readWindowPixels(width, height, pixels.data());
    char error[256];
    if (captureWritePng(path.c_str(), width, height, pixels.data(), error, sizeof(error)) != 0) {
        LOG(LEVEL_ERROR, "Cannot write the screenshot '%s': %s", path.c_str(), error);
        return -1;
    }
    LOG(LEVEL_PLAIN, "Screenshot written: %s", path.c_str());
    return 0;
}

void captureReset() {
    if (capture.started) {
        capture.started = 0;
        setPlayerBeforeSwap(NULL);
        stopWriter();
        waitForFfmpeg();
    }
    if (!capture.target.empty()) {
        soundSetRefusal(NULL);
    }
    capture.target.clear();
    capture.video = 0;
    capture.framesPerSecond = CAPTURE_DEFAULT_FPS;
    capture.length = -1.0f;
    capture.startTime = 0.0f;
    capture.frameTotal = 0;
    capture.frameCount = 0;
    capture.songPath.clear();
    capture.failed = 0;
    capture.songRefused = 0;
    capture.randomState = RANDOM_SEED;
    capture.queue.clear();
    capture.closing = 0;
    capture.writerError.clear();
    capture.written = 0;
    capture.lastProgress = -1.0;
    capture.lastTenth = 0;
    capture.progressShown = 0;
}
