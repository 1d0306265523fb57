#include "system/graphics/fbo.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <cstdlib>

void fboDeinit(Fbo *fbo) {
    if (fbo == NULL) {
        return;
    }
    if (fbo->id != 0) {
        glDeleteFramebuffersEXT(1, &fbo->id);
        fbo->id = 0;
    }
    free(fbo->name);
    fbo->name = NULL;
}
