#include "system/starter/starter.h"

#include <dirent.h>
#include <errno.h>

#include <cstdio>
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

static int writeStarterFile(const std::string &folder, const StarterFile &file) {
    std::string path = folder + "/" + file.path;
    std::string parent = path.substr(0, path.rfind('/'));
    FILE *out = makeFolders(parent) == 0 ? fopen(path.c_str(), "wb") : NULL;
    if (out == NULL) {
        LOG(LEVEL_ERROR, "Cannot write '%s': %s", path.c_str(), strerror(errno));
        return -1;
    }
    size_t written = fwrite(file.bytes, 1, file.size, out);
    if (fclose(out) != 0 || written != file.size) {
        LOG(LEVEL_ERROR, "Cannot write '%s': %s", path.c_str(), strerror(errno));
        return -1;
    }
    return 0;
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
    if (makeFolders(folder) != 0) {
        LOG(LEVEL_ERROR, "Cannot make the demo folder '%s': %s", folder, strerror(errno));
        return -1;
    }
    int count = 0;
    const StarterFile *files = getStarterFiles(&count);
    for (int i = 0; i < count; i++) {
        if (writeStarterFile(folder, files[i]) != 0) {
            return -1;
        }
    }
    return 0;
}
