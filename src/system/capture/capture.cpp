/*
 * Captures the demo at a fixed frame rate, keeping all settings and progress in the single static
 * CaptureState. The calls must come in order: the setters from the command line, then
 * capturePrepare, capturePlan, captureStart, then captureIsFinished each frame and finally
 * captureFinish. captureStart hooks takeFrame before each player swap. takeFrame reads the back
 * buffer, queues the pixels to captureWriter and steps the clock one frame. Errors from writer
 * threads reach the log only through reportWriterError, so they are logged on the main thread and
 * only once.
 */
#include "system/capture/capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "system/audio/sound.h"
#include "system/capture/captureWriter.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/loading/loading.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/pixelStore.h"
#include "system/ui/window/window.h"

// Seconds between two progress lines on a terminal.
static const double PROGRESS_INTERVAL = 0.25;
// Math.random's seed in a capture: any fixed value makes two captures draw the same.
static const unsigned long long RANDOM_SEED = 1;

// Cleared back to its initial settings by captureReset; every function here reads or writes this
// one instance.
struct CaptureState {
    std::string target;
    int video = 0;
    int framesPerSecond = CAPTURE_DEFAULT_FPS;
    float length = -1.0f;  // -1: to the demo's end
    float startTime = 0.0f;
    long long frameTotal = 0;
    long long frameCount = 0;  // frames taken from the player
    int width = 0, height = 0;
    std::string songPath;  // resolved start-up song, empty for none
    // Set by captureStart and cleared by captureFinish or captureReset; it keeps captureIsFinished
    // and captureFinish from acting outside a capture.
    int started = 0;
    int failed = 0;  // a write failed; logged once by the main thread
    int songRefused = 0;
    // splitmix64 state, advanced once per Math.random draw while the capture's source is
    // installed.
    unsigned long long randomState = RANDOM_SEED;

    std::chrono::steady_clock::time_point startedAt;
    // Elapsed seconds at the last terminal progress line; -1 lets the first line through at once.
    double lastProgress = -1.0;
    // Tenths of the frame total already reported when stdout is not a terminal.
    long long lastTenth = 0;
    int terminal = 0;
    // A "\r" line was left open, so captureFinish ends it with a newline.
    int progressShown = 0;
};

static CaptureState capture;

// --- Settings -------------------------------------------------------------------------------

int captureSetTarget(const char *path) {
    // A refused path leaves the earlier target, and so the capture mode, unchanged.
    if (path == NULL || path[0] == '\0') {
        LOG(LEVEL_ERROR, "Capture target is empty: give a folder, or a file ending in .mp4, .mkv or .webm");
        return -1;
    }
    // A relative name is the user's, from where the program was started.
    capture.target = getLaunchPath(path);
    // The suffix must follow at least one character, so a target named just ".mp4" is a folder.
    capture.video = captureIsVideoName(capture.target);
    // The video has the start-up song, cut from its file; nothing is played meanwhile.
    soundSetRefusal(captureRefuseSong);
    return 0;
}

int captureSetFramesPerSecond(const char *text) {
    char *end = NULL;
    errno = 0;
    long value = text != NULL ? strtol(text, &end, 10) : 0;
    // The text is rejected with no digits, trailing characters ("60fps", "60 "), overflow (errno)
    // or a value outside 1 to CAPTURE_MAX_FPS. For example, "0" is refused and "240" is accepted.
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

static double nextRandom() {
    // splitmix64: small, fast and the same on every machine.
    unsigned long long z = (capture.randomState += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits divided by 2^53 give a double in [0, 1), as Math.random must return.
    return static_cast<double>(z >> 11) / 9007199254740992.0;
}

static void seedScriptRandom() {
    // The state is restarted here, so each prepared capture draws the same sequence from its first
    // call.
    capture.randomState = RANDOM_SEED;
    jsSetRandomSource(nextRandom);
}

int capturePrepare() {
    // Named on the command line before the demo folder was entered.
    capture.target = getLaunchPath(capture.target.c_str());
    if (captureWriterPrepare(capture.target, capture.video) != 0) {
        return -1;
    }
    // Reached only when the writer is ready; a failed prepare leaves Math.random as it was.
    seedScriptRandom();
    return 0;
}

int capturePlan(float startTime, float demoLength, const char *songName) {
    capture.startTime = startTime > 0.0f ? startTime : 0.0f;
    capture.songPath.clear();
    if (songName != NULL && songName[0] != '\0') {
        const char *path = getFilePath(songName);
        // Checked now so that an unreadable song gives a warning and a silent video, not a failing
        // ffmpeg.
        if (path != NULL && access(path, R_OK) == 0) {
            capture.songPath = path;
        } else {
            LOG(LEVEL_WARNING, "The capture has no sound: the start-up song '%s' cannot be read", songName);
        }
    }
    char start[32], end[32];
    timerFormatSeconds(capture.startTime, start, sizeof(start));
    timerFormatSeconds(demoLength, end, sizeof(end));

    // Example: a demo ending at 10 s captured from 2 s gives 8 s with no length set, and a length
    // of 12 is cut back to the same 8 s.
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
    // Zero or fewer frames happens when the start is at or past the demo's end.
    if (capture.frameTotal <= 0) {
        capture.frameTotal = 0;
        LOG(LEVEL_ERROR, "Nothing to capture: the first captured time %s is at or past the demo's end at %s", start,
            end);
        return -1;
    }
    return 0;
}

// --- Taking frames --------------------------------------------------------------------------

void captureReadWindow(int width, int height, unsigned char *pixels) {
    GLint framebuffer = 0;
    GLint readBuffer = GL_BACK;
    // The bound frame buffer and the read buffer are saved here and put back afterwards, so the
    // effect's GL state continues unchanged after the read.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
    if (framebuffer != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    }
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    // Rows of width * 3 bytes, one after the other.
    PixelStore scripts = pixelStoreBegin(1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(readBuffer);
    pixelStoreEnd(scripts);
    if (framebuffer != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    }
}

// Logs a writer failure once, on the main thread.
static void reportWriterError() {
    std::string error = captureWriterError();
    // Once failed is set, later errors are not logged, so a failure appears once however often
    // this is polled.
    if (!error.empty() && !capture.failed) {
        capture.failed = 1;
        LOG(LEVEL_ERROR, "%s", error.c_str());
    }
}

static double secondsSinceStart() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - capture.startedAt).count();
}

// Printed directly, not through the log, so that a capture shows how far it is without --verbose.
static void reportProgress() {
    double elapsed = secondsSinceStart();
    long long done = capture.frameCount;
    // The final frame always prints on a terminal, whatever the throttle says.
    int last = done == capture.frameTotal;
    double rate = elapsed > 0.0 ? done / elapsed : 0.0;
    // Example: 300 of 1200 frames in 10 s is 30 fps, and 900 / 30 gives "0:30 left".
    long long secondsLeft = rate > 0.0 ? static_cast<long long>((capture.frameTotal - done) / rate + 0.5) : 0;
    char line[160];
    snprintf(line, sizeof(line), "Capture: frame %lld of %lld, %.1f fps, %lld:%02lld left", done, capture.frameTotal,
             rate, secondsLeft / 60, secondsLeft % 60);
    if (capture.terminal) {
        if (!last && capture.lastProgress >= 0.0 && elapsed - capture.lastProgress < PROGRESS_INTERVAL) {
            return;
        }
        capture.lastProgress = elapsed;
        // Padded to 70 characters so that a shorter line fully covers the longer one before it.
        printf("\r%-70s", line);
        capture.progressShown = 1;
    } else {
        // capturePlan fails on a zero total, so this never divides by zero. Starting from
        // lastTenth 0, lines print at 10 %, 20 % and so on up to 100 %.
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
    // Frames past the total, frames after a failure, frames on a paused clock and frames while
    // loading are all skipped.
    if (capture.frameCount >= capture.frameTotal || capture.failed || timerIsPaused() ||
        getPlayerResourceTotal() != -1) {
        return;
    }
    std::vector<unsigned char> pixels = captureWriterBuffer();
    captureReadWindow(capture.width, capture.height, pixels.data());
    // The pixels move to the writer, and this call waits while the writer's queue is full, so the
    // main thread can run at most a few frames ahead.
    captureWriterPush(capture.frameCount, std::move(pixels));
    capture.frameCount++;
    // The clock steps only after a frame is kept, so a skipped redraw never moves the captured
    // time.
    timerStepFrame();
    reportProgress();
    reportWriterError();
}

int captureStart() {
    // The window size is fixed for the whole capture; every buffer and the ffmpeg input use it.
    capture.width = getWindowWidth();
    capture.height = getWindowHeight();
    CaptureOutput output;
    output.target = capture.target;
    output.video = capture.video;
    output.framesPerSecond = capture.framesPerSecond;
    output.frameTotal = capture.frameTotal;
    output.width = capture.width;
    output.height = capture.height;
    output.startTime = capture.startTime;
    output.songPath = capture.songPath;
    if (captureWriterStart(output) != 0) {
        return -1;
    }
    // The clock goes to the fixed step only after the writer has started, so a failed start leaves
    // it running as before.
    timerSetFixedStep(capture.framesPerSecond);
    setPlayerBeforeSwap(takeFrame);
    capture.terminal = isatty(fileno(stdout));
    capture.startedAt = std::chrono::steady_clock::now();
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

int captureFinish() {
    if (!capture.started) {
        return 0;
    }
    // Cleared first, so a second call returns 0 without doing anything.
    capture.started = 0;
    setPlayerBeforeSwap(NULL);
    // Joining the writers here makes every queued frame either written or dropped before errors
    // and counts are read.
    captureWriterStop();
    if (capture.progressShown) {
        printf("\n");
    }
    reportWriterError();
    int failed = capture.failed;
    // For a folder there is no ffmpeg and this returns 0. For a video it closes the pipe and waits
    // for ffmpeg to end.
    if (captureWriterEndVideo() != 0) {
        failed = 1;
    }
    if (capture.frameCount < capture.frameTotal) {
        LOG(LEVEL_WARNING, "Capture ended early: %lld of %lld frames taken", capture.frameCount, capture.frameTotal);
    }
    if (failed) {
        return -1;
    }
    if (capture.video) {
        printf("Captured %lld frames into the video '%s'\n", captureWriterWritten(), capture.target.c_str());
    } else {
        printf("Captured %lld frames into the folder '%s'\n", captureWriterWritten(), capture.target.c_str());
        // Frames left over from a longer capture would join the video made from the folder.
        struct stat info;
        // Example: with 480 planned frames, an existing frame_000480.png can only come from an
        // earlier capture.
        if (stat(captureFramePath(capture.frameTotal).c_str(), &info) == 0) {
            LOG(LEVEL_WARNING, "The folder '%s' holds frames from an earlier, longer capture after frame %lld",
                capture.target.c_str(), capture.frameTotal - 1);
        }
        printf("Make a video of them with:\n%s\n", captureFolderCommand().c_str());
    }
    fflush(stdout);
    return 0;
}

void captureRefuseSong(int index) {
    // One warning per capture; captureReset clears the flag.
    if (capture.songRefused) {
        return;
    }
    capture.songRefused = 1;
    LOG(LEVEL_WARNING, "Song %d is not played during a capture: the video keeps the start-up song", index);
}

void captureReset() {
    // Unhooks takeFrame without the waiting and reporting that captureFinish does.
    if (capture.started) {
        capture.started = 0;
        setPlayerBeforeSwap(NULL);
    }
    captureWriterReset();
    if (!capture.target.empty()) {
        // Only a non-empty target could have installed the refusal in captureSetTarget, so only
        // then is it removed.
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
    capture.lastProgress = -1.0;
    capture.lastTenth = 0;
    capture.progressShown = 0;
}
