#include "system/graphics/graphics.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <climits>
#include <cstdlib>

#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/object3d.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

struct ViewState {
    Camera camera = {{0, 0, 2}, {0, 0, 0}, {0, 1, 0}, NULL, NULL, 45.0, 16.0 / 9.0, 1.0, 1000.0};
    int perspective2dCount = 0;
};

static ViewState view;

void textureDeinit(Texture *texture) {
    if (texture == NULL) {
        return;
    }
    if (texture->id != 0) {
        GLuint id = texture->id;
        glDeleteTextures(1, &id);
        texture->id = 0;
    }
    free(texture->name);
    texture->name = NULL;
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
    windowSetViewport();

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.fov, camera.aspect, camera.zNear, camera.zFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    Vector3 eye = camera.position;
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
        glPushMatrix();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glPushMatrix();
        glOrtho(0, w, 0, h, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    if (view.perspective2dCount < INT_MAX) {
        view.perspective2dCount++;
    }
}

void perspective2dEnd() {
    int count = view.perspective2dCount;
    if (count == 1) {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glEnable(GL_DEPTH_TEST);
        viewReset();
    }
    if (count > INT_MIN) {
        view.perspective2dCount = count - 1;
    }
    if (count <= 0) {
        LOG(LEVEL_ERROR, "perspective2dBegin call missing! perspective2dCount:'%d'", view.perspective2dCount);
    }
}

int getPerspective2dCount() { return view.perspective2dCount; }

void graphicsResetState() {
    setCameraDefaults();
    view.perspective2dCount = 0;
}
