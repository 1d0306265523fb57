#include "system/capture/captureWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"

extern char **environ;

// Frames waiting for a writer: enough to smooth out a slow file, few enough that memory stays
// flat on a long capture (a 1920x1080 frame is 6 MB).
static const size_t QUEUE_LIMIT = 4;
// ffmpeg's input pipe: room for a good part of a frame, so that it reads while a writer writes.
static const int PIPE_BYTES = 1 << 20;

struct CaptureFrame {
    long long index;
    std::vector<unsigned char> pixels;  // RGB rows, bottom row first
};

struct CaptureWriterState {
    CaptureOutput output;

    // The writer threads, one per core, and the frames they have not written yet; the fields
    // below the lock are shared with them.
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<CaptureFrame> queue;
    // Buffers the writers are done with, handed out again for the next frames.
    std::vector<std::vector<unsigned char>> pool;
    int closing = 0;
    int failed = 0;  // the rest is dropped after the first failure
    std::string error;
    long long written = 0;
    long long nextToPipe = 0;  // the frame ffmpeg takes next: the writers hand them over in order

    pid_t ffmpeg = -1;
    int pipe = -1;  // ffmpeg's standard input, written only by the writers
    // ffmpeg's error output, read by a thread of its own until ffmpeg ends, so that a full
    // pipe never stops it.
    std::thread errorReader;
    std::string ffmpegErrors;
};

static CaptureWriterState writer;

// --- Names and folders ----------------------------------------------------------------------

static int hasSuffix(const std::string &text, const char *suffix) {
    size_t length = strlen(suffix);
    return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

int captureIsVideoName(const std::string &path) {
    return hasSuffix(path, ".mp4") || hasSuffix(path, ".mkv") || hasSuffix(path, ".webm");
}

std::string captureFramePath(long long index) {
    char name[32];
    snprintf(name, sizeof(name), "frame_%06lld.png", index);
    std::string path = writer.output.target;
    if (path.back() != '/') {
        path += '/';
    }
    return path + name;
}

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

int captureWriterPrepare(const std::string &target, int video) {
    if (video) {
        if (!isOnPath("ffmpeg")) {
            LOG(LEVEL_ERROR,
                "Capturing the video '%s' needs ffmpeg (Debian package ffmpeg), which is not on the PATH; "
                "capture to a folder of PNG frames instead",
                target.c_str());
            return -1;
        }
        size_t slash = target.rfind('/');
        if (slash != std::string::npos && slash > 0 && makeFolders(target.substr(0, slash)) != 0) {
            LOG(LEVEL_ERROR, "Cannot create the folder of the capture video '%s': %s", target.c_str(),
                strerror(errno));
            return -1;
        }
    } else if (makeFolders(target) != 0) {
        LOG(LEVEL_ERROR, "Cannot create the capture folder '%s': %s", target.c_str(), strerror(errno));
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

// ffmpeg's arguments for the frames read by the input arguments, with the song (none when empty)
// from the first captured time, both cut to the length of that many frames.
static std::vector<std::string> videoArguments(const std::vector<std::string> &input, long long frames,
                                               const std::string &songPath, const std::string &output) {
    const CaptureOutput &capture = writer.output;
    std::string duration = secondsText(static_cast<double>(frames) / capture.framesPerSecond);
    std::vector<std::string> arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    arguments.insert(arguments.end(), input.begin(), input.end());
    int sound = !songPath.empty();
    if (sound) {
        arguments.insert(arguments.end(), {"-ss", secondsText(capture.startTime), "-t", duration, "-i", songPath});
    }
    arguments.insert(arguments.end(), {"-map", "0:v"});
    if (sound) {
        arguments.insert(arguments.end(), {"-map", "1:a"});
    }
    // The usual video formats need even sizes: an odd window gains one black column or row.
    arguments.insert(arguments.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2"});
    if (hasSuffix(output, ".webm")) {
        arguments.insert(arguments.end(),
                         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "0", "-crf",
                          "30"});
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
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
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
    std::string folder = writer.output.target;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + ".mp4";
}

// The song's path is relative to the demo folder, which the user need not be in: the printed
// command names it from the root.
static std::string pathFromRoot(const std::string &path) {
    char folder[PATH_MAX];
    if (path.empty() || path[0] == '/' || getcwd(folder, sizeof(folder)) == NULL) {
        return path;
    }
    return std::string(folder) + "/" + path;
}

// For the frames written, so that a capture ended early gets a video of what it has.
std::string captureFolderCommand() {
    std::string framePattern = writer.output.target;
    if (framePattern.back() != '/') {
        framePattern += '/';
    }
    framePattern += "frame_%06d.png";
    std::vector<std::string> arguments =
        videoArguments({"-framerate", std::to_string(writer.output.framesPerSecond), "-i", framePattern},
                       writer.written, pathFromRoot(writer.output.songPath), folderVideoName());
    std::string command;
    for (const std::string &argument : arguments) {
        command += (command.empty() ? "" : " ") + shellWord(argument);
    }
    return command;
}

// Keeps the start of what ffmpeg says at the error level; the rest of a long complaint is read
// and dropped.
static void readFfmpegErrors(int fd) {
    static const size_t KEPT = 4096;
    char buffer[1024];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof(buffer))) != 0) {
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        size_t room = KEPT - std::min(KEPT, writer.ffmpegErrors.size());
        writer.ffmpegErrors.append(buffer, std::min(room, static_cast<size_t>(count)));
    }
    close(fd);
}

// Starts ffmpeg reading raw frames from a pipe, without a shell, so no name is ever interpreted.
static int startFfmpeg() {
    const CaptureOutput &capture = writer.output;
    char size[32];
    snprintf(size, sizeof(size), "%dx%d", capture.width, capture.height);
    std::vector<std::string> arguments =
        videoArguments({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate",
                        std::to_string(capture.framesPerSecond), "-i", "-"},
                       capture.frameTotal, capture.songPath, capture.target);
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(&argument[0]);
    }
    argv.push_back(NULL);

    int fds[2];
    int errorFds[2];
    if (pipe(fds) != 0) {
        LOG(LEVEL_ERROR, "Cannot start ffmpeg for '%s': %s", capture.target.c_str(), strerror(errno));
        return -1;
    }
    if (pipe(errorFds) != 0) {
        LOG(LEVEL_ERROR, "Cannot start ffmpeg for '%s': %s", capture.target.c_str(), strerror(errno));
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    fcntl(errorFds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, errorFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, errorFds[1]);
    int result = posix_spawnp(&writer.ffmpeg, "ffmpeg", &actions, NULL, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    close(errorFds[1]);
    if (result != 0) {
        close(fds[1]);
        close(errorFds[0]);
        writer.ffmpeg = -1;
        LOG(LEVEL_ERROR, "Cannot start ffmpeg for '%s': %s", capture.target.c_str(), strerror(result));
        return -1;
    }
    writer.ffmpegErrors.clear();
    writer.errorReader = std::thread(readFfmpegErrors, errorFds[0]);
    // An ffmpeg that stops early must give a write error, not end this program.
    signal(SIGPIPE, SIG_IGN);
    // A larger pipe than the default 64 kB; where it cannot be had, the default serves too.
    fcntl(fds[1], F_SETPIPE_SZ, PIPE_BYTES);
    writer.pipe = fds[1];
    writer.nextToPipe = 0;
    return 0;
}

int captureWriterEndVideo() {
    if (writer.pipe != -1) {
        close(writer.pipe);
        writer.pipe = -1;
    }
    if (writer.ffmpeg <= 0) {
        return 0;
    }
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(writer.ffmpeg, &status, 0);
    } while (ended == -1 && errno == EINTR);
    writer.ffmpeg = -1;
    writer.errorReader.join();
    std::string errors = writer.ffmpegErrors;
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) {
        errors.pop_back();
    }
    if (ended == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        LOG(LEVEL_ERROR, "ffmpeg failed (status %d): the video '%s' is not complete%s%s",
            WIFEXITED(status) ? WEXITSTATUS(status) : -1, writer.output.target.c_str(), errors.empty() ? "" : ":\n",
            errors.c_str());
        return -1;
    }
    // ffmpeg ends with status 0 also when the disk filled while it wrote the file ("No space
    // left on device" in its error output); at the error level it says nothing about a good video.
    if (!errors.empty()) {
        LOG(LEVEL_ERROR, "ffmpeg reported errors: the video '%s' is not complete:\n%s", writer.output.target.c_str(),
            errors.c_str());
        return -1;
    }
    return 0;
}

// --- Writing --------------------------------------------------------------------------------

struct PngWrite {
    char *error;
    int errorSize;
    std::vector<unsigned char> bytes;
};

static void pngError(png_structp png, png_const_charp message) {
    PngWrite *write = static_cast<PngWrite *>(png_get_error_ptr(png));
    snprintf(write->error, write->errorSize, "%s", message);
    longjmp(png_jmpbuf(png), 1);
}

static void pngWarning(png_structp, png_const_charp) {}

static void pngAppend(png_structp png, png_bytep data, png_size_t length) {
    PngWrite *write = static_cast<PngWrite *>(png_get_io_ptr(png));
    write->bytes.insert(write->bytes.end(), data, data + length);
}

static void pngFlush(png_structp) {}

int captureWritePng(const char *path, int width, int height, const unsigned char *rgbBottomFirst, char *error,
                    int errorSize) {
    PngWrite write = {error, errorSize, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &write, pngError, pngWarning);
    png_infop info = png != NULL ? png_create_info_struct(png) : NULL;
    if (info == NULL) {
        snprintf(error, errorSize, "out of memory");
        png_destroy_write_struct(&png, NULL);
        return -1;
    }
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; y++) {
        rows[y] = const_cast<png_bytep>(rgbBottomFirst + static_cast<size_t>(height - 1 - y) * width * 3);
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    // Made in memory, then written whole: a link planted where the frame goes is not followed.
    png_set_write_fn(png, &write, pngAppend, pngFlush);
    // Fast settings: a capture writes thousands of frames, and size matters less than time; runs
    // of equal bytes, which the filtered rows of a drawn frame are full of, are found cheapest.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return ioWriteWhole(path, write.bytes.data(), write.bytes.size(), error, static_cast<size_t>(errorSize)) ? 0 : -1;
}

// Hands the frame to ffmpeg top row first, the rows gathered straight from the buffer: no copy,
// and few calls. (ffmpeg's own vertical flip would make its colour conversion take a slow path.)
static int pipeFrame(const CaptureFrame &frame, char *error, int errorSize) {
    const CaptureOutput &capture = writer.output;
    size_t rowSize = static_cast<size_t>(capture.width) * 3;
    std::vector<iovec> rows(capture.height);
    for (int y = 0; y < capture.height; y++) {
        rows[y].iov_base = const_cast<unsigned char *>(frame.pixels.data()) + (capture.height - 1 - y) * rowSize;
        rows[y].iov_len = rowSize;
    }
    size_t next = 0;
    while (next < rows.size()) {
        int batch = static_cast<int>(std::min(rows.size() - next, static_cast<size_t>(IOV_MAX)));
        ssize_t count = writev(writer.pipe, &rows[next], batch);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            snprintf(error, errorSize, "Cannot hand frame %lld to ffmpeg for '%s': %s", frame.index,
                     capture.target.c_str(), strerror(errno));
            return -1;
        }
        // A write cut short goes on where it stopped.
        for (size_t written = static_cast<size_t>(count); written > 0;) {
            size_t part = std::min(written, rows[next].iov_len);
            rows[next].iov_base = static_cast<unsigned char *>(rows[next].iov_base) + part;
            rows[next].iov_len -= part;
            written -= part;
            if (rows[next].iov_len == 0) {
                next++;
            }
        }
    }
    return 0;
}

// Runs on a writer thread: nothing here logs or touches OpenGL. PNG files are written side by
// side; a video takes the frames in their order, each writer waiting for its frame's turn.
static int writeFrame(const CaptureFrame &frame, char *error, int errorSize) {
    const CaptureOutput &capture = writer.output;
    if (!capture.video) {
        std::string path = captureFramePath(frame.index);
        if (captureWritePng(path.c_str(), capture.width, capture.height, frame.pixels.data(), error, errorSize) !=
            0) {
            std::string reason = error;
            snprintf(error, errorSize, "Cannot write the frame '%s': %s", path.c_str(), reason.c_str());
            return -1;
        }
        return 0;
    }
    {
        std::unique_lock<std::mutex> guard(writer.lock);
        writer.changed.wait(guard, [&] { return writer.nextToPipe == frame.index || writer.failed; });
        if (writer.failed) {
            return 0;
        }
    }
    int result = pipeFrame(frame, error, errorSize);
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        writer.nextToPipe++;
    }
    writer.changed.notify_all();
    return result;
}

static void writerLoop() {
    for (;;) {
        CaptureFrame frame;
        int dropped;
        {
            std::unique_lock<std::mutex> guard(writer.lock);
            writer.changed.wait(guard, [] { return !writer.queue.empty() || writer.closing; });
            if (writer.queue.empty()) {
                break;
            }
            frame = std::move(writer.queue.front());
            writer.queue.pop_front();
            // After a failure the rest is dropped: the capture is ending anyway.
            dropped = writer.failed;
        }
        writer.changed.notify_all();
        char error[512] = "";
        int result = dropped ? -1 : writeFrame(frame, error, sizeof(error));
        {
            std::lock_guard<std::mutex> guard(writer.lock);
            if (result == 0 && !writer.failed) {
                writer.written++;
            } else if (result != 0 && !dropped && !writer.failed) {
                writer.failed = 1;
                writer.error = error;
            }
            writer.pool.push_back(std::move(frame.pixels));
        }
        // A writer waiting for its turn at the pipe goes on after a failure.
        writer.changed.notify_all();
    }
}

// --- The threads' life ---------------------------------------------------------------------

int captureWriterStart(const CaptureOutput &output) {
    writer.output = output;
    if (output.video && startFfmpeg() != 0) {
        return -1;
    }
    writer.closing = 0;
    unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned int i = 0; i < cores; i++) {
        writer.threads.emplace_back(writerLoop);
    }
    return 0;
}

std::vector<unsigned char> captureWriterBuffer() {
    std::vector<unsigned char> pixels;
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        if (!writer.pool.empty()) {
            pixels = std::move(writer.pool.back());
            writer.pool.pop_back();
        }
    }
    pixels.resize(static_cast<size_t>(writer.output.width) * writer.output.height * 3);
    return pixels;
}

void captureWriterPush(long long index, std::vector<unsigned char> pixels) {
    {
        std::unique_lock<std::mutex> guard(writer.lock);
        writer.changed.wait(guard, [] { return writer.queue.size() < QUEUE_LIMIT; });
        writer.queue.push_back(CaptureFrame{index, std::move(pixels)});
    }
    writer.changed.notify_all();
}

std::string captureWriterError() {
    std::lock_guard<std::mutex> guard(writer.lock);
    return writer.error;
}

void captureWriterStop() {
    if (writer.threads.empty()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(writer.lock);
        writer.closing = 1;
    }
    writer.changed.notify_all();
    for (std::thread &thread : writer.threads) {
        thread.join();
    }
    writer.threads.clear();
    writer.pool.clear();
}

long long captureWriterWritten() { return writer.written; }

void captureWriterReset() {
    captureWriterStop();
    captureWriterEndVideo();
    writer.output = CaptureOutput();
    writer.queue.clear();
    writer.pool.clear();
    writer.closing = 0;
    writer.failed = 0;
    writer.error.clear();
    writer.written = 0;
    writer.nextToPipe = 0;
}
