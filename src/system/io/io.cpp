#include "system/io/io.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"

static const int PATH_BUFFER_SIZE = 2048;
// Distinct names a demo resolves are few; past this the cache simply starts over.
static const size_t PATH_CACHE_LIMIT = 1024;

// A folder that holds watched files, followed by one kernel watch.
struct WatchedFolder {
    std::string path;
    int descriptor = -1;  // the kernel watch; -1 while its files are looked at on every check
    unsigned epoch = 0;   // which watch of the folder this is, unique in the program's run
    int retry = 1;        // worth watching again: it was missing, or went away
};

struct WatchedFile {
    std::string path;    // as the callers name it
    std::string name;    // the last component, as the folder's events name it
    int folder = -1;     // -1 for a file that cannot be followed (a symbolic link)
    unsigned changes = 0;
};

struct FileWatch {
    int notification = 1;
    int descriptor = -1;  // the kernel notification queue
    int failed = 0;       // the queue could not be had: files are looked at on every check
    unsigned polls = 0;
    unsigned epochs = 0;
    std::vector<WatchedFolder> folders;
    std::vector<WatchedFile> files;
    std::unordered_map<std::string, int> fileIndex;
};

struct IoState {
    char startPath[PATH_BUFFER_SIZE] = "";
    // Name -> path handed out for it, valid while the registry's general generation is unchanged.
    std::unordered_map<std::string, const char *> pathCache;
    unsigned int pathCacheGeneration = 0;
    FileWatch watch;
};

static IoState io;

static int fileExists(const char *path) {
    struct stat info;
    return stat(path, &info) == 0;
}

void setStartPath(const char *programPath) {
    io.startPath[0] = '\0';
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
        return name;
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

char *readTextFile(const char *name) {
    if (name == NULL) {
        return NULL;
    }
    const char *path = getFilePath(name);
    if (path == NULL) {
        return NULL;
    }
    FILE *file = fopen(path, "r");
    if (file == NULL) {
        return NULL;
    }
    // Only a regular file has a size to read; a directory "opens" and reports a bogus end.
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 1 ||
        static_cast<uintmax_t>(info.st_size) >= SIZE_MAX) {
        fclose(file);
        return NULL;
    }
    size_t size = static_cast<size_t>(info.st_size);
    char *text = static_cast<char *>(malloc(size + 1));
    ASSERT(text != NULL);
    size_t read = fread(text, 1, size, file);
    text[read] = '\0';
    fclose(file);
    return text;
}

// Everything a save can do to a watched file, and the folder itself going away.
static const uint32_t WATCH_EVENTS = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                     IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR;

static int startFileWatch() {
    FileWatch &watch = io.watch;
    if (!watch.notification || watch.failed) {
        return 0;
    }
    if (watch.descriptor < 0) {
        watch.descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch.descriptor < 0) {
            LOG(LEVEL_WARNING, "No file notification (%s): watched files are looked at on every check",
                strerror(errno));
            watch.failed = 1;
            return 0;
        }
    }
    return 1;
}

static int watchFolder(WatchedFolder &folder) {
    if (!folder.retry) {
        return 0;
    }
    int descriptor = inotify_add_watch(io.watch.descriptor, folder.path.c_str(), WATCH_EVENTS);
    if (descriptor < 0) {
        // A missing folder may come later; out of watches or refused, it stays looked at by stat.
        folder.retry = errno == ENOENT;
        if (!folder.retry) {
            LOG(LEVEL_WARNING, "Cannot watch folder '%s' (%s): its files are looked at on every check",
                folder.path.c_str(), strerror(errno));
        }
        return 0;
    }
    folder.descriptor = descriptor;
    folder.epoch = ++io.watch.epochs;
    return 1;
}

static void dropFolderWatch(int descriptor) {
    for (WatchedFolder &folder : io.watch.folders) {
        if (folder.descriptor == descriptor) {
            folder.descriptor = -1;
            folder.epoch = 0;
            folder.retry = 1;
        }
    }
}

static void noteWatchEvent(const struct inotify_event *event) {
    FileWatch &watch = io.watch;
    if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: every watched file may have changed.
        for (WatchedFile &file : watch.files) {
            file.changes++;
        }
        return;
    }
    if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
        // A moved folder would still be followed under its new name.
        if (event->mask & IN_MOVE_SELF) {
            inotify_rm_watch(watch.descriptor, event->wd);
        }
        dropFolderWatch(event->wd);
        return;
    }
    if (event->len == 0) {
        return;
    }
    for (WatchedFile &file : watch.files) {
        if (file.folder >= 0 && watch.folders[file.folder].descriptor == event->wd && file.name == event->name) {
            file.changes++;
        }
    }
}

void fileWatchPoll() {
    FileWatch &watch = io.watch;
    watch.polls++;
    if (watch.descriptor < 0) {
        return;
    }
    alignas(struct inotify_event) char buffer[16 * 1024];
    // Bounded: a file written without pause in a watched folder (a log) must not hold the frame.
    for (int reads = 0; reads < 16; reads++) {
        ssize_t length = read(watch.descriptor, buffer, sizeof(buffer));
        if (length <= 0) {
            return;  // EAGAIN: the queue is empty
        }
        for (ssize_t offset = 0; offset < length;) {
            const struct inotify_event *event = reinterpret_cast<const struct inotify_event *>(buffer + offset);
            noteWatchEvent(event);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
}

static int folderFor(const std::string &path) {
    FileWatch &watch = io.watch;
    for (size_t i = 0; i < watch.folders.size(); i++) {
        if (watch.folders[i].path == path) {
            return static_cast<int>(i);
        }
    }
    WatchedFolder folder;
    folder.path = path;
    watch.folders.push_back(folder);
    return static_cast<int>(watch.folders.size() - 1);
}

// The watched file of that path, registered on first use; -1 when the path has no name.
static int watchedFileFor(const char *path) {
    FileWatch &watch = io.watch;
    auto found = watch.fileIndex.find(path);
    if (found != watch.fileIndex.end()) {
        return found->second;
    }
    const char *slash = strrchr(path, '/');
    const char *name = slash != NULL ? slash + 1 : path;
    if (*name == '\0') {
        return -1;
    }
    WatchedFile file;
    file.path = path;
    file.name = name;
    // Saves to a linked file happen in the target's folder; such a file is looked at each time.
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) {
        file.folder = folderFor(slash == NULL ? std::string(".")
                                : slash == path ? std::string("/")
                                                : std::string(path, static_cast<size_t>(slash - path)));
    }
    watch.files.push_back(file);
    int index = static_cast<int>(watch.files.size() - 1);
    watch.fileIndex[file.path] = index;
    return index;
}

// The watched file the stamp follows, with its folder watched; NULL when the file has to be
// looked at on this check.
static WatchedFile *followedFile(const char *path, FileStamp *stamp) {
    FileWatch &watch = io.watch;
    if (!startFileWatch()) {
        return NULL;
    }
    int index = stamp->watch - 1;
    if (index < 0 || index >= static_cast<int>(watch.files.size()) || watch.files[index].path != path) {
        index = watchedFileFor(path);
        stamp->watch = index + 1;
        stamp->epoch = 0;
        if (index < 0) {
            return NULL;
        }
    }
    WatchedFile &file = watch.files[index];
    if (file.folder < 0) {
        return NULL;
    }
    WatchedFolder &folder = watch.folders[file.folder];
    if (folder.descriptor < 0 && !watchFolder(folder)) {
        return NULL;
    }
    return &file;
}

// Compares the file with the stamp and takes what it saw; a change the kernel reported counts
// even where time and size look the same.
static int lookAtFile(const char *path, FileStamp *stamp, int reported) {
    struct stat info;
    if (stat(path, &info) != 0) {
        stamp->seconds = 0;
        stamp->nanoseconds = 0;
        stamp->size = 0;
        stamp->exists = 0;
        stamp->inode = 0;
        return -1;
    }
    int result = reported || !stamp->exists || stamp->seconds != info.st_mtim.tv_sec ||
                 stamp->nanoseconds != info.st_mtim.tv_nsec || stamp->size != info.st_size ||
                 stamp->inode != static_cast<long long>(info.st_ino);
    stamp->seconds = static_cast<long long>(info.st_mtim.tv_sec);
    stamp->nanoseconds = info.st_mtim.tv_nsec;
    stamp->size = static_cast<long long>(info.st_size);
    stamp->exists = 1;
    stamp->inode = static_cast<long long>(info.st_ino);
    return result;
}

int isFileModified(const char *path, FileStamp *stamp) {
    if (path == NULL) {
        if (stamp != NULL) {
            *stamp = FileStamp{};
        }
        return -1;
    }
    if (stamp == NULL) {
        return fileExists(path) ? 0 : -1;
    }
    WatchedFile *file = followedFile(path, stamp);
    if (file == NULL) {
        stamp->epoch = 0;
        return lookAtFile(path, stamp, 0);
    }
    FileWatch &watch = io.watch;
    // The main loop polls once per frame. A stamp looked at twice since the last poll asks for
    // one itself (a caller without that loop), as does a stamp new to its folder's watch.
    if (stamp->polls == watch.polls || stamp->epoch != watch.folders[file->folder].epoch) {
        fileWatchPoll();
    }
    stamp->polls = watch.polls;
    const WatchedFolder &folder = watch.folders[file->folder];
    if (folder.descriptor < 0 || stamp->epoch != folder.epoch) {
        // First look through this watch, or the folder went away: events before it are unknown.
        stamp->epoch = folder.epoch;
        stamp->changes = file->changes;
        return lookAtFile(path, stamp, 0);
    }
    if (stamp->changes == file->changes) {
        return stamp->exists ? 0 : -1;
    }
    stamp->changes = file->changes;
    return lookAtFile(path, stamp, 1);
}

int isFileNotified(const FileStamp *stamp) {
    const FileWatch &watch = io.watch;
    if (stamp == NULL || stamp->epoch == 0 || stamp->watch < 1 ||
        stamp->watch > static_cast<int>(watch.files.size())) {
        return 0;
    }
    const WatchedFile &file = watch.files[stamp->watch - 1];
    return file.folder >= 0 && watch.folders[file.folder].descriptor >= 0 &&
           watch.folders[file.folder].epoch == stamp->epoch;
}

void fileWatchDeinit() {
    FileWatch &watch = io.watch;
    if (watch.descriptor >= 0) {
        close(watch.descriptor);
    }
    watch.descriptor = -1;
    watch.failed = 0;
    watch.folders.clear();
    watch.files.clear();
    watch.fileIndex.clear();
}

void setFileNotification(int enabled) {
    fileWatchDeinit();
    io.watch.notification = enabled;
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
