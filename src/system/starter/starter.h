#ifndef VELMORA_STARTER_H
#define VELMORA_STARTER_H

// The starter demo that `velmora --new NAME` writes: a demo folder that plays as it is.

#include <cstddef>

struct StarterFile {
    const char *path;  // below the demo folder, "data/js/engine.js"
    const unsigned char *bytes;
    size_t size;
};

// The starter's files, embedded from starter/ and the editor declarations when the program is
// built (in a generated source).
const StarterFile *getStarterFiles(int *count);

// Writes the starter into the folder, made with its missing parents. Refused (-1 with an error
// line) when the folder exists and is not empty, or when a file cannot be written.
int starterWrite(const char *folder);

#endif
