#ifndef VELMORA_IO_H
#define VELMORA_IO_H

// Data paths and file access.

// Keeps the directory of the program path (up to and including its last '/') as the start path.
void setStartPath(const char *programPath);
const char *getStartPath();
// The path to open for a name: the name itself when it names a file, else a registry-owned path
// below the start path ("data/" added to bare names, last component lower-cased, .jpg/.bmp
// falling back to .png). The same built path is handed out again for an equal name.
const char *getFilePath(const char *name);
// The whole file as a new zero-terminated string that the caller frees; NULL when the name is
// NULL or the file is missing, unreadable or empty.
char *readTextFile(const char *name);
// What a watcher last saw of a file: its modification time to the nanosecond, its size and
// its inode (a save that renames a new file over the old one brings a new inode), and where it
// stands in the folder watch. A zero-filled stamp has seen nothing yet. The watch fields belong
// to this module.
struct FileStamp {
    long long seconds;
    long nanoseconds;
    long long size;
    int exists;
    long long inode;
    int watch;          // 1 + the watched file it follows, 0 none yet
    unsigned epoch;     // the folder watch it follows, 0 while it looks at the file on each check
    unsigned changes;   // the watched file's change count when it last looked
    unsigned polls;     // the watch's poll count when it last looked
};

// 1 when the file changed since the stamp was taken, 0 when not, -1 when it cannot be looked
// at (the stamp then records it as missing). Any change counts: a newer or older time, another
// size, a new file renamed over it, and any write the kernel reports for it, even one that left
// time and size as they were. The folders of watched files are followed by the kernel's file
// notification, so a check costs no file-system call while nothing happens there (the queue is
// read by fileWatchPoll); where notification cannot be had, each check looks at the file.
int isFileModified(const char *path, FileStamp *stamp);
// Reads what the kernel reported since the last poll. Called once per frame, it lets every check
// of the frame see the saves made before it; without it, a stamp checked twice since the last
// poll polls itself.
void fileWatchPoll();
// 1 when the stamp's file is followed by kernel notification, 0 when its checks look at the file.
int isFileNotified(const FileStamp *stamp);
// 1 (the start value): follow the folders of watched files by kernel notification; 0: look at
// each file on every check. Either way every watch is dropped; stamps follow the new way at
// their next check.
void setFileNotification(int enabled);
// Closes the kernel notification and forgets every watched file; stamps that followed it take
// their file anew at their next check.
void fileWatchDeinit();
// 1 when the name ends with the extension, letter case ignored.
int hasFileExtension(const char *name, const char *extension);

#endif
