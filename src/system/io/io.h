#ifndef VELMORA_IO_H
#define VELMORA_IO_H

// Data paths and file access.

#include <cstddef>
#include <cstdio>
#include <string>

// Keeps the directory of the program path (up to and including its last '/') as the start path,
// for the demo of the working directory.
void setStartPath(const char *programPath);
const char *getStartPath();
// 0 when the folder holds a demo (data/js/engine.js); -1 with an error line saying what is missing.
int checkDemoFolder(const char *folder);
// Plays the demo of that folder: the working directory becomes the folder, so its data paths
// resolve and are logged as they are written in its scripts, and the start path is left empty.
// Paths the user gave relative to where the program started are then read with getLaunchPath.
// -1 (logged) when the folder cannot be entered.
int enterDemoFolder(const char *folder);
// A path the user gave, relative to the working directory the program was started in: unchanged
// until a demo folder is entered, then taken from that first working directory.
std::string getLaunchPath(const char *path);
// The demo installed with the program, at the install layout's place relative to the program file.
const char *getBundledDemoFolder();
// Makes the folder and its missing parents; -1 with errno set when one cannot be made or the
// path names something other than a folder.
int makeFolders(const std::string &path);
// The path to open for a name: the name itself when it names a file, else a registry-owned path
// below the start path ("data/" added to bare names, last component lower-cased, .jpg/.bmp
// falling back to .png). The same built path is handed out again for an equal name.
const char *getFilePath(const char *name);
// The whole file as a new zero-terminated string that the caller frees; NULL when the name is
// NULL or the file is missing, unreadable, empty or not a regular file.
char *readTextFile(const char *name);
// Opens the path (as given, no resolution) for reading bytes when it names a regular file. NULL
// when it is missing or unreadable, and with a warning when it is a FIFO, a device or a folder:
// opening never waits, so such a file put where a data file was expected cannot stall a load.
// Every reader of data files opens them through here.
FILE *openRegularFile(const char *path);
// The whole regular file at the path (as given) in a new buffer that the caller frees, with a
// zero byte after its size bytes. NULL when it cannot be opened, is empty, or is larger than
// limit bytes (logged).
char *readFileBytes(const char *path, size_t limit, size_t *size);
// 1 when the resolved path lies in the demo's data folder, where getFilePath finds data: data/
// below the working directory or below the start path, read as written (no ".." component).
// Names from inside data files are only opened there.
int isDataFolderPath(const char *path);
// 1 when the name ends with the extension, letter case ignored.
int hasFileExtension(const char *name, const char *extension);

#endif
