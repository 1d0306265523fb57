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
// 1 when the name ends with the extension, letter case ignored.
int hasFileExtension(const char *name, const char *extension);

#endif
