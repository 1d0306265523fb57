#include "system/starter/starter.h"

#include <dirent.h>
#include <errno.h>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"

// 1 when the path is a folder with nothing in it, or nothing at all.
static int isEmptyPlace(const char *folder) {
    DIR *dir = opendir(folder);
    if (dir == NULL) {
        return errno == ENOENT;
    }
    int empty = 1;
    while (struct dirent *entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) {
            empty = 0;
            break;
        }
    }
    closedir(dir);
    return empty;
}

// Removes what a starter left half written: files and folders, links not followed.
static int removeEntry(const char *path, const struct stat *, int kind, struct FTW *) {
    return kind == FTW_DP ? rmdir(path) : unlink(path);
}

int starterWrite(const char *folder) {
    if (folder == NULL || folder[0] == '\0') {
        LOG(LEVEL_ERROR, "The new demo needs a folder name");
        return -1;
    }
    if (!isEmptyPlace(folder)) {
        LOG(LEVEL_ERROR, "Cannot make the demo '%s': it exists and is not an empty folder", folder);
        return -1;
    }
    std::string target = folder;
    while (target.size() > 1 && target.back() == '/') {
        target.pop_back();
    }
    size_t slash = target.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    char parentPath[PATH_MAX];
    if (makeFolders(parent) != 0 || realpath(parent.c_str(), parentPath) == NULL) {
        LOG(LEVEL_ERROR, "Cannot make the demo folder '%s': %s", folder, strerror(errno));
        return -1;
    }
    // The folder the user named, as named: its files are then written below an absolute path.
    target = std::string(parentPath) + (strcmp(parentPath, "/") == 0 ? "" : "/") + target.substr(slash + 1);
    // Written beside the folder and moved into place when whole, so a full disk leaves no
    // half starter that a second --new would refuse.
    std::string partial = target + ".partial-XXXXXX";
    if (mkdtemp(&partial[0]) == NULL) {
        LOG(LEVEL_ERROR, "Cannot make the demo folder '%s': %s", folder, strerror(errno));
        return -1;
    }
    // mkdtemp makes it private; the demo gets the mode any new folder gets.
    mode_t mask = umask(0);
    umask(mask);
    chmod(partial.c_str(), 0777 & ~mask);
    int count = 0;
    const StarterFile *files = getStarterFiles(&count);
    for (int i = 0; i < count; i++) {
        std::string path = partial + "/" + files[i].path;
        std::string parentOfFile = path.substr(0, path.rfind('/'));
        char error[512] = "";
        if (makeFolders(parentOfFile) != 0) {
            snprintf(error, sizeof(error), "%s", strerror(errno));
        }
        if (error[0] != '\0' || !ioWriteWhole(path.c_str(), files[i].bytes, files[i].size, error, sizeof(error))) {
            LOG(LEVEL_ERROR, "Cannot write '%s/%s': %s", folder, files[i].path, error);
            nftw(partial.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
            return -1;
        }
    }
    // Over an empty folder too: rename replaces it.
    if (rename(partial.c_str(), target.c_str()) != 0) {
        LOG(LEVEL_ERROR, "Cannot make the demo folder '%s': %s", folder, strerror(errno));
        nftw(partial.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        return -1;
    }
    return 0;
}
