#include "system/io/io.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "velmora/installLayout.h"

static const int PATH_BUFFER_SIZE = 2048;
// Distinct names a demo resolves are few; past this the cache simply starts over.
static const size_t PATH_CACHE_LIMIT = 1024;
// Music is streamed, everything else read whole: no data file of a demo comes near this.
static const size_t REGULAR_FILE_LIMIT = static_cast<size_t>(1) << 30;

struct IoState {
    char startPath[PATH_BUFFER_SIZE] = "";
    // Name -> path handed out for it, valid while the registry's general generation is unchanged.
    std::unordered_map<std::string, const char *> pathCache;
    unsigned int pathCacheGeneration = 0;
    // The working directory the program was started in, once a demo folder was entered.
    std::string launchFolder;
    std::string bundledDemo;
};

static IoState io;

static int fileExists(const char *path) {
    struct stat info;
    return stat(path, &info) == 0;
}

// What getFilePath gives for a refused name: no open finds it.
static const char REFUSED_PATH[] = "";

static bool isBelow(const std::string &path, const std::string &folder) {
    if (folder.empty()) {
        return false;
    }
    if (folder == "/") {
        return true;
    }
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

static std::string realPathOf(const char *path) {
    char resolved[PATH_MAX];
    return realpath(path, resolved) != NULL ? resolved : "";
}

// 1 when the resolved path lies in the working directory (the demo folder once entered) or in
// data/ below the start path (the engine's own data).
static bool isInsideDemo(const std::string &resolved) {
    std::string engineData = io.startPath[0] != '\0' ? realPathOf((std::string(io.startPath) + "data").c_str()) : "";
    return !resolved.empty() && (isBelow(resolved, realPathOf(".")) || isBelow(resolved, engineData));
}

// 1 when the file at path (resolved through the link opened, /proc/self/fd/N, when given) lies
// inside the demo; else logs the name as given.
static bool isReadable(const char *name, const char *opened = NULL) {
    if (isInsideDemo(realPathOf(opened != NULL ? opened : name))) {
        return true;
    }
    LOG(LEVEL_ERROR, "'%s' lies outside the demo folder and is not read!", name);
    return false;
}

void setStartPath(const char *programPath) {
    io.startPath[0] = '\0';
    // The demo is the working directory's: user paths stay as they are.
    io.launchFolder.clear();
    const char *slash = programPath ? strrchr(programPath, '/') : NULL;
    if (slash != NULL) {
        int length = static_cast<int>(slash - programPath) + 1;
        if (length < PATH_BUFFER_SIZE) {
            snprintf(io.startPath, sizeof(io.startPath), "%.*s", length, programPath);
        } else {
            LOG(LEVEL_ERROR, "Start path of '%s' is longer than %d characters!", programPath, PATH_BUFFER_SIZE - 1);
        }
    }
    LOG(LEVEL_PLAIN, "Start path: '%s'", io.startPath);
}

const char *getStartPath() { return io.startPath; }

static bool isFolder(const char *path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int checkDemoFolder(const char *folder) {
    struct stat info;
    if (stat(folder, &info) != 0) {
        LOG(LEVEL_ERROR, "Demo folder '%s' does not exist", folder);
        return -1;
    }
    if (!S_ISDIR(info.st_mode)) {
        LOG(LEVEL_ERROR, "Demo folder '%s' is not a folder", folder);
        return -1;
    }
    std::string engine = std::string(folder) + "/data/js/engine.js";
    if (stat(engine.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG(LEVEL_ERROR, "Demo folder '%s' holds no data/js/engine.js", folder);
        return -1;
    }
    return 0;
}

int enterDemoFolder(const char *folder) {
    char launch[PATH_MAX];
    if (getcwd(launch, sizeof(launch)) == NULL || chdir(folder) != 0) {
        LOG(LEVEL_ERROR, "Cannot enter the demo folder '%s': %s", folder, strerror(errno));
        return -1;
    }
    io.launchFolder = launch;
    // Beside the program lies no part of this demo.
    io.startPath[0] = '\0';
    LOG(LEVEL_PLAIN, "Demo folder: '%s'", folder);
    return 0;
}

std::string getLaunchPath(const char *path) {
    if (path == NULL) {
        return "";
    }
    if (path[0] == '/' || io.launchFolder.empty()) {
        return path;
    }
    return io.launchFolder + "/" + path;
}

const char *getBundledDemoFolder() {
    if (!io.bundledDemo.empty()) {
        return io.bundledDemo.c_str();
    }
    // The program file with its links resolved, so a link to it elsewhere still finds the demo.
    char program[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    if (length <= 0) {
        io.bundledDemo = VELMORA_BUNDLED_DEMO_FROM_PROGRAM;
        return io.bundledDemo.c_str();
    }
    program[length] = '\0';
    std::string folder(program, strrchr(program, '/') - program);
    std::string relative = VELMORA_BUNDLED_DEMO_FROM_PROGRAM;
    // Named without "bin/..", also where it does not exist.
    while (relative.compare(0, 3, "../") == 0) {
        folder.erase(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
        relative.erase(0, 3);
    }
    io.bundledDemo = folder + "/" + relative;
    return io.bundledDemo.c_str();
}

int makeFolders(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) {
            return -1;
        }
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return -1;
    }
    if (!isFolder(path.c_str())) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

// Builds the path for a name that names no file as it is; 0 when it does not fit the buffer.
static int buildFilePath(const char *name, char *path, size_t size) {
    char relative[PATH_BUFFER_SIZE];
    int length = snprintf(relative, sizeof(relative), strchr(name, '/') ? "%s" : "data/%s", name);
    if (length < 0 || length >= static_cast<int>(sizeof(relative))) {
        return 0;
    }
    length = snprintf(path, size, "%s%s", io.startPath, relative);
    if (length < 0 || length >= static_cast<int>(size)) {
        return 0;
    }

    // Directory names keep their case; data file names are lower case on disk.
    char *lastSlash = strrchr(path, '/');
    for (char *c = lastSlash ? lastSlash : path; *c; c++) {
        *c = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
    }

    if (!fileExists(path)) {
        char *extension = strrchr(path, '.');
        if (extension != NULL && (strcmp(extension, ".jpg") == 0 || strcmp(extension, ".bmp") == 0)) {
            LOG(LEVEL_WARNING, "Image file type not supported for '%s'. Searching for PNG instead.", path);
            // ".png" has the length of the extension it replaces, so the path still fits.
            snprintf(extension, size - (extension - path), ".png");
        }
        if (!fileExists(path)) {
            LOG(LEVEL_WARNING, "Couldn't find file '%s'!", name);
        }
    }
    return 1;
}

const char *getFilePath(const char *name) {
    if (name == NULL) {
        return NULL;
    }
    if (fileExists(name)) {
        return isReadable(name) ? name : REFUSED_PATH;
    }
    if (strchr(name, '\\') != NULL) {
        LOG(LEVEL_ERROR, "File path must not contains backslashes!");
        // The caller's own open then fails on the name and reports it in its words.
        return name;
    }

    char path[PATH_BUFFER_SIZE];
    if (!buildFilePath(name, path, sizeof(path))) {
        LOG(LEVEL_ERROR, "File path for '%s' is longer than %d characters!", name, PATH_BUFFER_SIZE - 1);
        return name;
    }

    // A script may resolve the same name every frame: hand out the path registered for it
    // before instead of registering a copy each time.
    if (io.pathCacheGeneration != memoryGetGeneralGeneration()) {
        io.pathCache.clear();
        io.pathCacheGeneration = memoryGetGeneralGeneration();
    }
    auto cached = io.pathCache.find(name);
    if (cached != io.pathCache.end() && strcmp(cached->second, path) == 0) {
        return cached->second;
    }

    if (fileExists(path) && !isReadable(path)) {
        return REFUSED_PATH;
    }

    char *registered = static_cast<char *>(memoryAddGeneral(NULL, PATH_BUFFER_SIZE));
    size_t length = strlen(path);
    memcpy(registered, path, length + 1);
    registered = static_cast<char *>(memoryAddGeneral(registered, length + 1));

    if (io.pathCache.size() >= PATH_CACHE_LIMIT) {
        io.pathCache.clear();
    }
    io.pathCache[name] = registered;
    return registered;
}

// Opens the path for reading when it is a regular file of at most maxBytes and, when confined,
// lies in the demo folder as opened (its links resolved by the kernel, so none can be swapped in
// between a check and the open). -1 when missing (errno from open, no log) or refused (logged,
// errno EPERM).
static int openChecked(const char *path, size_t maxBytes, bool confined) {
    if (path == NULL) {
        errno = ENOENT;
        return -1;
    }
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        LOG(LEVEL_WARNING, "'%s' is not a regular file and is not read!", path);
        close(descriptor);
        errno = EPERM;
        return -1;
    }
    // From the size alone, so a sparse file of a terabyte is refused at once.
    if (static_cast<uintmax_t>(info.st_size) > maxBytes) {
        LOG(LEVEL_ERROR, "'%s' has %lld bytes, more than the %zu that are read!", path,
            static_cast<long long>(info.st_size), maxBytes);
        close(descriptor);
        errno = EPERM;
        return -1;
    }
    if (confined) {
        char opened[64];
        snprintf(opened, sizeof(opened), "/proc/self/fd/%d", descriptor);
        if (!isReadable(path, opened)) {
            close(descriptor);
            errno = EPERM;
            return -1;
        }
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return descriptor;
}

// The opened file read whole, with a zero byte after it; NULL with errno 0 for an empty file.
// Closes it.
static char *readOpened(int descriptor, size_t *size) {
    struct stat info;
    if (descriptor < 0) {
        return NULL;
    }
    if (fstat(descriptor, &info) != 0 || info.st_size < 1) {
        close(descriptor);
        errno = 0;
        return NULL;
    }
    size_t length = static_cast<size_t>(info.st_size);
    char *bytes = static_cast<char *>(malloc(length + 1));
    ASSERT(bytes != NULL);
    // A file that shrank while it was read gives what was there.
    size_t done = 0;
    while (done < length) {
        ssize_t count = read(descriptor, bytes + done, length - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        done += static_cast<size_t>(count);
    }
    bytes[done] = '\0';
    close(descriptor);
    if (size != NULL) {
        *size = done;
    }
    return bytes;
}

int ioOpenForReading(const char *path, size_t maxBytes) { return openChecked(path, maxBytes, true); }

char *ioReadWhole(const char *path, size_t limit, size_t *size) {
    return readOpened(openChecked(path, limit, true), size);
}

FILE *openRegularFile(const char *path) {
    int descriptor = openChecked(path, REGULAR_FILE_LIMIT, false);
    if (descriptor < 0) {
        return NULL;
    }
    FILE *file = fdopen(descriptor, "rb");
    if (file == NULL) {
        close(descriptor);
    }
    return file;
}

char *readFileBytes(const char *path, size_t limit, size_t *size) {
    return readOpened(openChecked(path, limit, false), size);
}

char *readTextFile(const char *name) {
    if (name == NULL) {
        return NULL;
    }
    return ioReadWhole(getFilePath(name), IO_READ_LIMIT, NULL);
}

// The folder a file is written in, opened: see ioWriteWhole. -1 with the reason in why.
static int openWriteFolder(const std::string &folder, std::string *why) {
    if (folder[0] == '/') {
        int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) {
            *why = "the folder '" + folder + "' cannot be opened: " + strerror(errno);
        }
        return descriptor;
    }
    int descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string walked;
    for (size_t start = 0; descriptor >= 0 && start < folder.size();) {
        size_t end = folder.find('/', start);
        if (end == std::string::npos) {
            end = folder.size();
        }
        std::string part = folder.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        walked += walked.empty() ? part : "/" + part;
        if (mkdirat(descriptor, part.c_str(), 0777) != 0 && errno != EEXIST) {
            *why = "the folder '" + walked + "' cannot be made: " + strerror(errno);
            close(descriptor);
            return -1;
        }
        int next = openat(descriptor, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (next < 0 && fstatat(descriptor, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            *why = "'" + walked + "' is a link, which is not followed";
        } else if (next < 0) {
            *why = "the folder '" + walked + "' cannot be opened: " + strerror(errno);
        }
        close(descriptor);
        descriptor = next;
    }
    if (descriptor < 0 && why->empty()) {
        *why = std::string("the working folder cannot be opened: ") + strerror(errno);
    }
    return descriptor;
}

static bool writeAll(int descriptor, const char *bytes, size_t size) {
    while (size > 0) {
        ssize_t count = write(descriptor, bytes, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        bytes += count;
        size -= static_cast<size_t>(count);
    }
    return true;
}

bool ioWriteWhole(const char *path, const void *bytes, size_t size, char *error, size_t errorSize) {
    std::string whole = path != NULL ? path : "";
    size_t slash = whole.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);
    std::string why;
    if (name.empty() || name == "." || name == "..") {
        snprintf(error, errorSize, "'%s' names no file", whole.c_str());
        return false;
    }
    int descriptor = openWriteFolder(folder, &why);
    if (descriptor < 0) {
        snprintf(error, errorSize, "%s", why.c_str());
        return false;
    }
    // Hidden beside the file, so a folder's readers skip it.
    std::string temporary = (name[0] == '.' ? name : "." + name) + ".tmp";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int file = openat(descriptor, temporary.c_str(), flags, 0666);
    if (file < 0 && errno == EEXIST && unlinkat(descriptor, temporary.c_str(), 0) == 0) {
        // Left by a crash, or planted: removing a link leaves its target alone.
        file = openat(descriptor, temporary.c_str(), flags, 0666);
    }
    bool written = file >= 0 && writeAll(file, static_cast<const char *>(bytes), size);
    if (file >= 0 && close(file) != 0) {
        written = false;
    }
    if (!written) {
        why = strerror(errno);
    } else {
        struct stat info;
        if (fstatat(descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            why = "a link stands there, which is not written through";
            written = false;
        } else if (renameat(descriptor, temporary.c_str(), descriptor, name.c_str()) != 0) {
            why = strerror(errno);
            written = false;
        }
    }
    if (!written) {
        if (file >= 0) {
            unlinkat(descriptor, temporary.c_str(), 0);
        }
        snprintf(error, errorSize, "%s", why.c_str());
    }
    close(descriptor);
    return written;
}

int isDataFolderPath(const char *path) {
    if (path == NULL) {
        return 0;
    }
    std::string resolved(path);
    size_t start = 0;
    for (const std::string &folder : {std::string("data/"), std::string(io.startPath) + "data/"}) {
        if (resolved.compare(0, folder.size(), folder) == 0) {
            start = folder.size();
        }
    }
    if (start == 0) {
        return 0;
    }
    // Read as written: a ".." component could climb out of the folder.
    while (start <= resolved.size()) {
        size_t end = resolved.find('/', start);
        if (end == std::string::npos) {
            end = resolved.size();
        }
        if (resolved.compare(start, end - start, "..") == 0) {
            return 0;
        }
        start = end + 1;
    }
    return 1;
}

int hasFileExtension(const char *name, const char *extension) {
    if (name == NULL || extension == NULL) {
        return 0;
    }
    size_t nameLength = strlen(name);
    size_t extensionLength = strlen(extension);
    if (nameLength < extensionLength) {
        return 0;
    }
    const char *ending = name + nameLength - extensionLength;
    for (size_t i = 0; i < extensionLength; i++) {
        if (tolower(static_cast<unsigned char>(ending[i])) != tolower(static_cast<unsigned char>(extension[i]))) {
            return 0;
        }
    }
    return 1;
}
