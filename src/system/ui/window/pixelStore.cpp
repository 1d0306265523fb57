/*
 * Saves the sixteen pack and unpack parameters into a PixelStore and sets them to OpenGL's initial
 * values, with the alignment taken from the caller; pixelStoreEnd must then get that same
 * PixelStore to put the values back in the same table order.
 */
#include "system/ui/window/pixelStore.h"

#include <GL/gl.h>

// Every parameter of glPixelStorei, packing then unpacking; alignment is the one whose
// initial value is not 0.
static const GLenum PARAMETERS[PIXEL_STORE_PARAMETER_COUNT] = {
    GL_PACK_SWAP_BYTES,   GL_PACK_LSB_FIRST,     GL_PACK_ROW_LENGTH,    GL_PACK_IMAGE_HEIGHT,
    GL_PACK_SKIP_ROWS,    GL_PACK_SKIP_PIXELS,   GL_PACK_SKIP_IMAGES,   GL_PACK_ALIGNMENT,
    GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,   GL_UNPACK_ROW_LENGTH,  GL_UNPACK_IMAGE_HEIGHT,
    GL_UNPACK_SKIP_ROWS,  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_IMAGES, GL_UNPACK_ALIGNMENT,
};

static bool isAlignment(GLenum parameter) {
    return parameter == GL_PACK_ALIGNMENT || parameter == GL_UNPACK_ALIGNMENT;
}

PixelStore pixelStoreBegin(int alignment) {
    PixelStore saved;
    for (int i = 0; i < PIXEL_STORE_PARAMETER_COUNT; i++) {
        GLint value = 0;
        glGetIntegerv(PARAMETERS[i], &value);
        saved.values[i] = value;
        // Each value is read before it is overwritten, so the saved one is what was in force on
        // entry.
        glPixelStorei(PARAMETERS[i], isAlignment(PARAMETERS[i]) ? alignment : 0);
    }
    return saved;
}

void pixelStoreEnd(const PixelStore &saved) {
    for (int i = 0; i < PIXEL_STORE_PARAMETER_COUNT; i++) {
        glPixelStorei(PARAMETERS[i], saved.values[i]);
    }
}
