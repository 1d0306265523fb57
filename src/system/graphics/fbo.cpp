#include "system/graphics/fbo.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/graphics/image.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

static const char *fboName(const void *record) { return static_cast<const Fbo *>(record)->name; }

// The registry's release of a record, at its shutdown or for fboDeinit.
static void releaseFbo(void *record) {
    Fbo *fbo = static_cast<Fbo *>(record);
    // The record is freed right after this, so the window must not keep it.
    if (getViewportFbo() == fbo) {
        setViewportFbo(NULL, 0, 0);
    }
    LOG(LEVEL_PLAIN, "Deinitializing FBO '%s'", fbo->name);
    free(fbo->name);
    fbo->name = NULL;
    if (fbo->id != 0) {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, windowGetFramebuffer());
        glDeleteFramebuffersEXT(1, &fbo->id);
        fbo->id = 0;
    }
    // Two textures of the screen area's size: an FBO made and freed every frame would pile
    // them up until the next shutdown.
    memoryRemove(MEMORY_TEXTURE, fbo->color);
    memoryRemove(MEMORY_TEXTURE, fbo->depth);
    fbo->color = NULL;
    fbo->depth = NULL;
}

void fboRegisterMemoryKind() {
    if (!memoryHasKind(MEMORY_FBO)) {
        memorySetKind(MEMORY_FBO, MemoryKindRules{sizeof(Fbo), fboName, releaseFbo});
    }
}

// The size asked for (see fboInitSized); false, logged, when it is out of range.
static bool fboSize(const char *name, double widthOrScale, int height, unsigned int *width, unsigned int *heightOut) {
    const int areaWidth = std::max(getScreenAreaWidth(), 0), areaHeight = std::max(getScreenAreaHeight(), 0);
    if (height <= 0 && widthOrScale == 0) {
        *width = static_cast<unsigned int>(areaWidth);
        *heightOut = static_cast<unsigned int>(areaHeight);
        return true;
    }
    const double w = height > 0 ? std::floor(widthOrScale) : std::round(areaWidth * widthOrScale);
    const double h = height > 0 ? height : std::round(areaHeight * widthOrScale);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (!(w >= 1 && h >= 1 && w <= largest && h <= largest)) {
        LOG(LEVEL_ERROR, "Cannot create FBO '%s' of %gx%g pixels: each side must be 1 to %d", name, w, h, largest);
        return false;
    }
    *width = static_cast<unsigned int>(w);
    *heightOut = static_cast<unsigned int>(h);
    return true;
}

Fbo *fboInit(const char *name) { return fboInitSized(name, 0, 0); }

Fbo *fboInitSized(const char *name, double widthOrScale, int height) {
    if (name == NULL) {
        name = "";
    }
    Fbo *fbo = getFboFromMemory(name);
    if (fbo != NULL) {
        return fbo;
    }
    // Demo scripts are first evaluated before the window opens; an FBO made then would stay
    // registered without any OpenGL objects for the rest of the run.
    if (glGetString(GL_VERSION) == NULL) {
        LOG(LEVEL_ERROR, "Cannot create FBO '%s' before the window is open!", name);
        return NULL;
    }
    unsigned int width = 0, fboHeight = 0;
    if (!fboSize(name, widthOrScale, height, &width, &fboHeight)) {
        return NULL;
    }
    fboRegisterMemoryKind();
    fbo = memoryAddFbo(NULL);
    fbo->name = memoryCopyText(name);
    LOG(LEVEL_PLAIN, "Initializing FBO '%s'", fbo->name);

    fbo->width = width;
    fbo->height = fboHeight;
    const bool smaller = static_cast<int>(width) < getScreenAreaWidth() ||
        static_cast<int>(fboHeight) < getScreenAreaHeight();
    fbo->color = imageCreateEmptyTexture((std::string(name) + ".color.fbo").c_str(), smaller ? 0 : 1, GL_RGBA,
                                         fbo->width, fbo->height);
    if (smaller) {
        // Linear filtering at an edge would blend in the opposite edge.
        glBindTexture(GL_TEXTURE_2D, fbo->color->id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    fbo->depth = imageCreateEmptyTexture((std::string(name) + ".depth.fbo").c_str(), 1, GL_DEPTH_COMPONENT,
                                         fbo->width, fbo->height);

    glGenFramebuffersEXT(1, &fbo->id);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo->id);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, fbo->color->id, 0);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, fbo->depth->id, 0);
    GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        LOG(LEVEL_ERROR, "Issue with FBO creation! '%X'", status);
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, windowGetFramebuffer());
    return fbo;
}

void fboBind(Fbo *fbo) { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo != NULL ? fbo->id : windowGetFramebuffer()); }

void fboUpdateViewport(Fbo *fbo) {
    setViewportFbo(fbo, fbo != NULL ? static_cast<int>(fbo->width) : 0,
                   fbo != NULL ? static_cast<int>(fbo->height) : 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    viewReset();
}

// Binds the texture on the unit with texturing on, or unbinds it with texturing off.
static void bindUnitTexture(GLenum unit, const Texture *texture) {
    glActiveTexture(unit);
    if (texture != NULL) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->id);
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
}

void fboBindTextures(Fbo *fbo) {
    bindUnitTexture(GL_TEXTURE1, fbo != NULL ? fbo->depth : NULL);
    bindUnitTexture(GL_TEXTURE0, fbo != NULL ? fbo->color : NULL);
}

void fboDrawFullScreen(Fbo *fbo) {
    if (fbo == NULL) {
        return;
    }
    GLfloat w = static_cast<GLfloat>(fbo->width);
    GLfloat h = static_cast<GLfloat>(fbo->height);
    perspective2dBegin(static_cast<int>(fbo->width), static_cast<int>(fbo->height));
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2f(w, h);
    glTexCoord2f(0, 1);
    glVertex2f(0, h);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(w, 0);
    glEnd();
    perspective2dEnd();
}

void fboDeinit(Fbo *fbo) { memoryRemove(MEMORY_FBO, fbo); }
