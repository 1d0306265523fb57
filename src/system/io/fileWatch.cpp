#include "system/io/fileWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "system/debug/debugOpenGl.h"

// The watch counts in ticks: one per poll and one per folder watch started, never reset, so a
// tick names a moment of the program's run. A stamp's mark holds 1 + the watched file it
// follows above TICK_BITS and, below, the tick of its last look through the folder watch
// (0: not through a watch). Forty bits of ticks outlast any run by far.
static const int TICK_BITS = 40;
static const unsigned long long TICK_MASK = (1ULL << TICK_BITS) - 1;
static const size_t MAX_WATCHED_FILES = (1u << (64 - TICK_BITS)) - 2;

// A folder that holds watched files, followed by one kernel watch.
struct WatchedFolder {
    std::string path;
    int descriptor = -1;           // the kernel watch; -1 while its files are looked at on every check
    unsigned long long since = 0;  // the tick its kernel watch began, 0 while it has none
    int retry = 1;                 // worth watching again: it was missing, or went away
};

struct WatchedFile {
    std::string path;                // as the callers name it
    std::string name;                // the last component, as the folder's events name it
    int folder = -1;                 // -1 for a file that cannot be followed (a symbolic link)
    unsigned long long changed = 0;  // the tick of the poll that read its last reported change
};

struct FileWatch {
    int notification = 1;
    int descriptor = -1;  // the kernel notification queue
    int failed = 0;       // the queue could not be had: files are looked at on every check
    unsigned long long ticks = 0;
    unsigned long long lastPoll = 0;  // the tick of the last poll
    std::vector<WatchedFolder> folders;
    std::vector<WatchedFile> files;
    std::unordered_map<std::string, int> fileIndex;
};

static FileWatch watch;

static unsigned long long markOf(int file, unsigned long long tick) {
    return (static_cast<unsigned long long>(file + 1) << TICK_BITS) | tick;
}

static int markedFile(unsigned long long mark) { return static_cast<int>(mark >> TICK_BITS) - 1; }

static unsigned long long markedTick(unsigned long long mark) { return mark & TICK_MASK; }

// Everything a save can do to a watched file, and the folder itself going away.
static const uint32_t WATCH_EVENTS = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
    IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

static int startFileWatch() {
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
    int descriptor = inotify_add_watch(watch.descriptor, folder.path.c_str(), WATCH_EVENTS);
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
    folder.since = ++watch.ticks;
    return 1;
}

static void dropFolderWatch(int descriptor) {
    for (WatchedFolder &folder : watch.folders) {
        if (folder.descriptor == descriptor) {
            folder.descriptor = -1;
            folder.since = 0;
            folder.retry = 1;
        }
    }
}

static void noteWatchEvent(const struct inotify_event *event) {
    if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: every watched file may have changed.
        for (WatchedFile &file : watch.files) {
            file.changed = watch.lastPoll;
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
            file.changed = watch.lastPoll;
        }
    }
}

void fileWatchPoll() {
    watch.lastPoll = ++watch.ticks;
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

// The watched file of that path, registered on first use; -1 when the path has no name or the
// marks have no room for another file.
static int watchedFileFor(const char *path) {
    auto found = watch.fileIndex.find(path);
    if (found != watch.fileIndex.end()) {
        return found->second;
    }
    const char *slash = strrchr(path, '/');
    const char *name = slash != NULL ? slash + 1 : path;
    if (*name == '\0' || watch.files.size() >= MAX_WATCHED_FILES) {
        return -1;
    }
    WatchedFile file;
    file.path = path;
    file.name = name;
    // Saves to a linked file happen in the target's folder; such a file is looked at each time.
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) {
        file.folder = folderFor(slash == NULL       ? std::string(".")
                                    : slash == path ? std::string("/")
                                                    : std::string(path, static_cast<size_t>(slash - path)));
    }
    watch.files.push_back(file);
    int index = static_cast<int>(watch.files.size() - 1);
    watch.fileIndex[file.path] = index;
    return index;
}

// The watched file the stamp follows, with its folder watched; NULL when the file has to be
// looked at on this check. A stamp handed another path starts over with that file's.
static WatchedFile *followedFile(const char *path, FileStamp *stamp) {
    if (!startFileWatch()) {
        return NULL;
    }
    int index = markedFile(stamp->watch);
    if (index < 0 || index >= static_cast<int>(watch.files.size()) || watch.files[index].path != path) {
        index = watchedFileFor(path);
        stamp->watch = markOf(index, 0);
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
        struct stat info;
        return stat(path, &info) == 0 ? 0 : -1;
    }
    WatchedFile *file = followedFile(path, stamp);
    int index = markedFile(stamp->watch);
    if (file == NULL) {
        stamp->watch = markOf(index, 0);
        return lookAtFile(path, stamp, 0);
    }
    unsigned long long seen = markedTick(stamp->watch);
    // The main loop polls once per frame. A stamp looked at twice since the last poll asks for
    // one itself (a caller without that loop), as does a stamp new to its folder's watch.
    if (seen >= watch.lastPoll || seen < watch.folders[file->folder].since) {
        fileWatchPoll();
    }
    const WatchedFolder &folder = watch.folders[file->folder];
    if (folder.descriptor < 0) {
        // The folder went away: the next check watches it anew.
        stamp->watch = markOf(index, 0);
        return lookAtFile(path, stamp, 0);
    }
    stamp->watch = markOf(index, watch.ticks);
    if (seen < folder.since) {
        // First look through this watch: what happened before it is unknown.
        return lookAtFile(path, stamp, 0);
    }
    if (file->changed <= seen) {
        return stamp->exists ? 0 : -1;
    }
    return lookAtFile(path, stamp, 1);
}

int isFileNotified(const FileStamp *stamp) {
    if (stamp == NULL) {
        return 0;
    }
    int index = markedFile(stamp->watch);
    unsigned long long seen = markedTick(stamp->watch);
    if (seen == 0 || index < 0 || index >= static_cast<int>(watch.files.size())) {
        return 0;
    }
    const WatchedFile &file = watch.files[index];
    return file.folder >= 0 && watch.folders[file.folder].descriptor >= 0 &&
        seen >= watch.folders[file.folder].since;
}

void fileWatchDeinit() {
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
    watch.notification = enabled;
}
