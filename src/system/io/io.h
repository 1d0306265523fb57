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
// falling back to .png). The same built path is handed out again for an equal name. A downloaded
// demo reads only its own folder: a name whose file lies, its links resolved, outside the working
// directory (the demo folder once entered) and outside data/ below the start path (the engine's
// own data) is refused with an error line naming it, and the result is "", which no open finds.
const char *getFilePath(const char *name);
// The most a data file read whole by readTextFile or a script's readFile may hold.
const size_t IO_READ_LIMIT = 64u * 1024 * 1024;
// The whole file as a new zero-terminated string that the caller frees; NULL when the name is
// NULL or the file is missing, unreadable, empty, larger than IO_READ_LIMIT, not a regular file
// or outside the demo folder.
char *readTextFile(const char *name);
// Opens the path (as given, no resolution) for reading if it is a regular file of at most
// maxBytes that, its links resolved, lies inside the demo as getFilePath confines it. Opening never
// waits, so a FIFO put where a data file was expected cannot stall a load. -1 when it is missing
// (errno set, no log), else -1 with a log line saying why it is refused (errno EPERM).
int ioOpenForReading(const char *path, size_t maxBytes);
// ioOpenForReading's file read whole into a new buffer that the caller frees, with a zero byte
// after its size bytes; NULL when it cannot be opened (errno set, EPERM when refused) or is
// empty (errno 0).
char *ioReadWhole(const char *path, size_t limit, size_t *size);
// Opens the path (as given, no resolution) for reading bytes when it names a regular file of at
// most a gigabyte, wherever it lies: for paths getFilePath confined already, fonts fontconfig
// found and files the user named. NULL when it is missing or unreadable, and with a log line when
// it is a FIFO, a device, a folder or too large.
FILE *openRegularFile(const char *path);
// openRegularFile's file read whole, as ioReadWhole reads it; NULL also when it is larger than
// limit bytes (logged).
char *readFileBytes(const char *path, size_t limit, size_t *size);
// Writes bytes to the path: a new temporary file beside it (O_CREAT | O_EXCL | O_NOFOLLOW)
// renamed over the old one, so a crash never leaves half a file, and a planted link is never
// followed: a link where the file goes is refused. A relative path lies in the demo folder:
// each of its folders is opened from the working directory without following a link (and made
// when missing). An absolute path is one the user gave: its folder, which must exist, is taken
// as given. False with the reason in error; nothing is logged, so writer threads may call it.
bool ioWriteWhole(const char *path, const void *bytes, size_t size, char *error, size_t errorSize);
// 1 when the resolved path lies in the demo's data folder, where getFilePath finds data: data/
// below the working directory or below the start path, read as written (no ".." component).
// Names from inside data files are only opened there.
int isDataFolderPath(const char *path);
// 1 when the name ends with the extension, letter case ignored.
int hasFileExtension(const char *name, const char *extension);

#endif
