/*
 * Keeps texture records with their 2D placement and draws them as screen-space quads, and holds
 * the one camera and a 2D nesting counter in the static ViewState. Texture records live in the
 * memory registry, which is told here how to name and release them. Setters only store placement
 * and showImage reads it, drawing between perspective2dBegin and perspective2dEnd. The outermost
 * perspective2dEnd rebuilds the 3D view through viewReset, which adds any followed objects'
 * positions to the camera.
 */
#include "system/graphics/graphics.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/font.h"
#include "system/graphics/object/object3d.h"
#include "system/ui/window/builtInFont.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

struct ViewState {
    // Start values; setCameraDefaults sets the same ones but takes the aspect from the window
    // rather than 16:9.
    Camera camera = {{0, 0, 2}, {0, 0, 0}, {0, 1, 0}, NULL, NULL, 45.0, 16.0 / 9.0, 1.0, 1000.0};
    // How deep perspective2dBegin calls are nested; 0 means the 3D view is in force.
    int perspective2dCount = 0;
};

static ViewState view;

static const char *textureName(const void *record) { return static_cast<const Texture *>(record)->name; }

static void releaseTexture(void *record) { textureDeinit(static_cast<Texture *>(record)); }

// Registering only when the kind is absent makes repeated calls from textureInit harmless.
void textureRegisterMemoryKind() {
    if (!memoryHasKind(MEMORY_TEXTURE)) {
        memorySetKind(MEMORY_TEXTURE, MemoryKindRules{sizeof(Texture), textureName, releaseTexture});
    }
}

Texture *textureInit() {
    textureRegisterMemoryKind();
    Texture *texture = memoryAddTexture(NULL);
    ASSERT(texture != NULL);
    // Zeroing first makes name, id and isAtlasPart start empty, so textureDeinit on a fresh record
    // deletes nothing.
    memset(texture, 0, sizeof(Texture));
    // width and height are still 0 here, so the custom size copied from them is 0 too.
    setTextureDefaults(texture);
    return texture;
}

// The font's atlas and its glyphs ("Font character 'A'" and so on) are one resource to an
// author: the atlas speaks for all of them.
static void logCleaning(const char *name) {
    // sizeof minus one drops the terminator, so strncmp compares only the prefix text.
    static const char glyphPrefix[] = "Font character '";
    if (strcmp(name, FONT_ATLAS_NAME) == 0) {
        LOG(LEVEL_PLAIN, "Cleaning the font's %d characters", FONT_GLYPH_COUNT);
    } else if (strncmp(name, glyphPrefix, sizeof(glyphPrefix) - 1) != 0) {
        LOG(LEVEL_PLAIN, "Cleaning '%s'", name);
    }
}

void textureDeinit(Texture *texture) {
    if (texture == NULL) {
        return;
    }
    if (texture->name != NULL) {
        // Logged before the free because the message needs the name.
        logCleaning(texture->name);
        free(texture->name);
        // Cleared so a second deinit of the same record skips the log and the free.
        texture->name = NULL;
    }
    // An atlas part shares its owner's OpenGL id, so deleting it here would blank every glyph.
    if (texture->id != 0 && !texture->isAtlasPart) {
        GLuint id = texture->id;
        glDeleteTextures(1, &id);
    }
    // Zeroed even for atlas parts, so a repeated call never deletes the id.
    texture->id = 0;
}

// A zero screen dimension would make the fraction infinite; 0 says "not known" instead.
static double screenFraction(double value, int dimension) { return dimension != 0 ? value / dimension : 0.0; }

void setTextureDefaults(Texture *texture) {
    if (texture == NULL) {
        return;
    }
    texture->customWidth = texture->width;
    texture->customHeight = texture->height;
    texture->centerAlignment = 0;
    texture->hasCustomDimension = 0;
    texture->x = 0;
    texture->y = 0;
    texture->pivotX = 0;
    texture->pivotY = 0;
    texture->xPercent = screenFraction(texture->x, getScreenWidth());
    texture->yPercent = screenFraction(texture->y, getScreenHeight());
    texture->scaleX = 1.0;
    texture->scaleY = 1.0;
    texture->angle = 0;
    texture->blendSrc = GL_SRC_ALPHA;
    texture->blendDst = GL_ONE_MINUS_SRC_ALPHA;
}

void setTextureBlendFunc(Texture *texture, GLenum src, GLenum dst) {
    if (texture == NULL) {
        return;
    }
    texture->blendSrc = src;
    texture->blendDst = dst;
}

void alignTextureCenter(Texture *texture, int mode) {
    if (texture == NULL) {
        return;
    }
    texture->centerAlignment = mode;
}

void setTexturePositionPixel(Texture *texture, double x, double y) {
    if (texture == NULL) {
        return;
    }
    texture->x = x;
    texture->y = y;
    texture->xPercent = screenFraction(x, getScreenWidth());
    texture->yPercent = screenFraction(y, getScreenHeight());
}

void setTexturePositionPercent(Texture *texture, double fx, double fy) {
    if (texture == NULL) {
        return;
    }
    texture->x = static_cast<double>(getScreenWidth()) * fx;
    texture->y = static_cast<double>(getScreenHeight()) * fy;
    texture->xPercent = fx;
    texture->yPercent = fy;
}

void setTexturePivotPixel(Texture *texture, double px, double py) {
    if (texture == NULL) {
        return;
    }
    texture->pivotX = px;
    texture->pivotY = py;
}

void scaleTexture(Texture *texture, double sx, double sy) {
    if (texture == NULL) {
        return;
    }
    texture->scaleX = sx;
    texture->scaleY = sy;
}

void setTextureAngle(Texture *texture, double degrees) {
    if (texture == NULL) {
        return;
    }
    texture->angle = degrees;
}

void setCustomDimensionToTexture(Texture *texture, unsigned int w, unsigned int h) {
    if (texture == NULL) {
        return;
    }
    // Example: w 0 and h 64 marks a custom size, with the natural width kept and a height of 64.
    texture->hasCustomDimension = (w == 0 && h == 0) ? 0 : 1;
    texture->customWidth = w != 0 ? w : texture->width;
    texture->customHeight = h != 0 ? h : texture->height;
}

void setTextureSizeToScreenSize(Texture *texture) {
    setCustomDimensionToTexture(texture, static_cast<unsigned int>(getScreenWidth()),
                                static_cast<unsigned int>(getScreenHeight()));
}

// One quad of the size with its lower-left corner at (x, y), the whole texture on it.
static void drawTextureQuad(double x, double y, double w, double h) {
    glBegin(GL_QUADS);
    glTexCoord2f(1, 1);
    glVertex2d(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2d(x, y + h);
    glTexCoord2f(0, 0);
    glVertex2d(x, y);
    glTexCoord2f(1, 0);
    glVertex2d(x + w, y);
    glEnd();
}

void showImage(Texture *texture) {
    if (texture == NULL) {
        return;
    }
    int screenWidth = getScreenWidth();
    int screenHeight = getScreenHeight();

    glBlendFunc(texture->blendSrc, texture->blendDst);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    perspective2dBegin(screenWidth, screenHeight);

    // Example: a custom 100x50 picture scaled 2 and 2 is drawn 200x100.
    double ww = texture->customWidth * texture->scaleX;
    double hh = texture->customHeight * texture->scaleY;
    double px = texture->x;
    double py = texture->y;
    int mode = texture->centerAlignment;
    // Centring adds to x, so x becomes an offset from the centred spot; on a 1920-wide screen with
    // ww 200, px is x + 860.
    if (mode == 1 || mode == 2) {
        px += screenWidth * 0.5 - ww * 0.5;
    }
    if (mode == 1 || mode == 3) {
        py += screenHeight * 0.5 - hh * 0.5;
    }

    if (texture->angle == 0) {
        drawTextureQuad(px, py, ww, hh);
    } else {
        // The quad is drawn around the turning point, so it turns there and lands where an
        // unturned picture would be.
        double qx = texture->pivotX - ww * 0.5;
        double qy = texture->pivotY - hh * 0.5;
        glPushMatrix();
        // The translation moves the quad's corner qx,qy onto px,py, the spot an unturned picture
        // would have.
        glTranslated(px - qx, py - qy, 0);
        // OpenGL turns counter-clockwise for positive angles, so the angle is negated.
        glRotated(-texture->angle, 0, 0, 1);
        drawTextureQuad(qx, qy, ww, hh);
        glPopMatrix();
    }

    // Ending the 2D space before unbinding leaves the outermost End free to restore the 3D
    // matrices.
    perspective2dEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

void setCameraDefaults() {
    Camera &camera = view.camera;
    camera.position = {0, 0, 2};
    camera.lookAt = {0, 0, 0};
    camera.up = {0, 1, 0};
    camera.positionObject = NULL;
    camera.targetObject = NULL;
    camera.fov = 45.0;
    camera.aspect = getWindowScreenAreaAspectRatio();
    camera.zNear = 1.0;
    camera.zFar = 1000.0;
}

void setCameraPosition(float x, float y, float z) { view.camera.position = {x, y, z}; }

void setCameraLookAt(float x, float y, float z) { view.camera.lookAt = {x, y, z}; }

void setCameraUpVector(float x, float y, float z) { view.camera.up = {x, y, z}; }

void setCameraPerspective(double fov, double aspect, double zNear, double zFar) {
    view.camera.fov = fov;
    view.camera.aspect = aspect;
    view.camera.zNear = zNear;
    view.camera.zFar = zFar;
}

void setCameraPositionObject(Object3d *object) { view.camera.positionObject = object; }

void setCameraTargetObject(Object3d *object) { view.camera.targetObject = object; }

Camera *getCamera() { return &view.camera; }

void viewReset() {
    const Camera &camera = view.camera;
    // The viewport is set before the projection so the aspect matches the area drawn into.
    windowSetViewport();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The projection is rebuilt from identity on every call, so no earlier transform leaks in.
    gluPerspective(camera.fov, camera.aspect, camera.zNear, camera.zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    Vector3 eye = camera.position;
    // The position is an offset from the object: with position (0,0,2) and the object at (5,0,0),
    // the eye is at (5,0,2).
    if (camera.positionObject != NULL) {
        eye.x += camera.positionObject->position[0];
        eye.y += camera.positionObject->position[1];
        eye.z += camera.positionObject->position[2];
    }
    Vector3 center = camera.lookAt;
    if (camera.targetObject != NULL) {
        center.x += camera.targetObject->position[0];
        center.y += camera.targetObject->position[1];
        center.z += camera.targetObject->position[2];
    }
    gluLookAt(eye.x, eye.y, eye.z, center.x, center.y, center.z, camera.up.x, camera.up.y, camera.up.z);
}

void perspective2dBegin(int w, int h) {
    // Only the outermost Begin sets up the 2D space, so nested drawing keeps the outer size.
    if (view.perspective2dCount == 0) {
        glDisable(GL_DEPTH_TEST);
        // This push saves the modelview matrix; the push after the projection switch saves the
        // projection, and perspective2dEnd pops them in reverse order.
        glPushMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glPushMatrix();
        // Origin at the lower-left corner with y up, one unit per pixel, depth 0 to 1.
        glOrtho(0, w, 0, h, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // Capped at INT_MAX so unmatched Begins cannot overflow the counter.
    if (view.perspective2dCount < INT_MAX) {
        view.perspective2dCount++;
    }
}

void perspective2dEnd() {
    int count = view.perspective2dCount;
    // Only the End that matches the outermost Begin undoes its pushes and rebuilds the 3D view.
    if (count == 1) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
        viewReset();
    }
    // After an unmatched End the count goes negative, and the next Begin only brings it back to 0
    // without setting up the 2D space.
    if (count > INT_MIN) {
        view.perspective2dCount = count - 1;
    }
    if (count <= 0) {
        // The count logged is the value after the decrement.
        LOG(LEVEL_ERROR, "perspective2dBegin call missing! perspective2dCount:'%d'", view.perspective2dCount);
    }
}

int getPerspective2dCount() { return view.perspective2dCount; }

// Makes no OpenGL calls, so it works without a context.
void graphicsResetState() {
    setCameraDefaults();
    view.perspective2dCount = 0;
}
