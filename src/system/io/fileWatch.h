#ifndef VELMORA_FILE_WATCH_H
#define VELMORA_FILE_WATCH_H

// The file watch behind hot reloading: has this file changed since I last looked?

// What a caller last saw of a file: its modification time to the nanosecond, its size and its
// inode (a save that renames a new file over the old one brings a new inode). A zero-filled
// stamp has seen nothing yet; a copy goes on seeing as the original would have.
struct FileStamp {
    long long seconds;
    long nanoseconds;
    long long size;
    int exists;
    long long inode;
    unsigned long long watch;  // the watch's mark of the last look, read by this module only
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

#endif
