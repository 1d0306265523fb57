#ifndef VELMORA_3DSCHECK_H
#define VELMORA_3DSCHECK_H

#include <cstddef>

#include <lib3ds/types.h>

// lib3ds 1.3 trusts every length, count and index in a 3DS file: a chunk of length 0 loops for
// ever, a face naming a point past the point list reads past it, a node that is its own parent
// recurses without end. Its files are therefore walked here first, the way lib3ds will read
// them, and lib3ds only sees what passed.

// The largest 3DS file read; the whole file is held while it is checked and read.
const size_t MODEL3DS_MAX_FILE_BYTES = 64u << 20;

// 1 when lib3ds may read the bytes: every chunk it walks lies within its parent and within the
// file, every count it trusts fits its chunk, every text ends within its chunk, face corners
// and material groups name points and faces that exist, node ids are unique and no node is its
// own ancestor, animation tracks can be evaluated, and the model stays within the limits of
// the engine (meshes, materials, lights, cameras, nodes, keys, node depth). 0 otherwise, with
// the reason (one sentence) in reason.
int model3dsCheck(const unsigned char *bytes, size_t size, char *reason, size_t reasonSize);

// Checks the bytes and reads them with lib3ds from memory. NULL with the reason when they are
// refused or lib3ds fails; nothing lib3ds read is left behind then.
Lib3dsFile *model3dsRead(const unsigned char *bytes, size_t size, char *reason, size_t reasonSize);

#endif
