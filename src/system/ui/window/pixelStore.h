#ifndef VELMORA_PIXEL_STORE_H
#define VELMORA_PIXEL_STORE_H

// OpenGL's initial pixel store around one transfer between the engine's memory and OpenGL.
// Scripts set the pixel store with glPixelStorei; a row length or skip left by a script makes
// glReadPixels write, and glTexImage2D or glBitmap read, outside the engine's buffers.

const int PIXEL_STORE_PARAMETER_COUNT = 16;

// The pack and unpack parameters a transfer found, to put back after it.
struct PixelStore {
    int values[PIXEL_STORE_PARAMETER_COUNT];
};

// Saves every pack and unpack parameter and sets OpenGL's initial values, rows aligned to
// `alignment` bytes (1, 2, 4 or 8) in both directions. Needs no client attribute stack, which a
// script may have filled.
PixelStore pixelStoreBegin(int alignment);
// Puts back the parameters pixelStoreBegin saved.
void pixelStoreEnd(const PixelStore &saved);

#endif
