#ifndef VELMORA_GRAPHICS_H
#define VELMORA_GRAPHICS_H

#include <GL/gl.h>

// Textures with their 2D placement, the 3D view, the 2D mode and the engine camera.

struct Object3d;

struct Texture {
    char *name;                 // registry key, owned
    unsigned int width, height;
    unsigned int customWidth, customHeight;
    int centerAlignment;
    unsigned int id;            // OpenGL texture name
    int alpha;
    int hasCustomDimension;
    double x, y;
    double pivotX, pivotY;
    double xPercent, yPercent;
    double scaleX, scaleY;
    double angle;
    GLenum blendSrc, blendDst;
};

struct Vector3 {
    float x, y, z;
};

struct Camera {
    Vector3 position;
    Vector3 lookAt;
    Vector3 up;
    Object3d *positionObject;   // not owned; its position is added to the eye point
    Object3d *targetObject;     // not owned; its position is added to the point looked at
    double fov;
    double aspect;
    double zNear;
    double zFar;
};

// Deletes the OpenGL texture and the record's name (the registry frees the record).
void textureDeinit(Texture *texture);

void setCameraDefaults();
void setCameraPosition(float x, float y, float z);
void setCameraLookAt(float x, float y, float z);
void setCameraUpVector(float x, float y, float z);
void setCameraPerspective(double fov, double aspect, double zNear, double zFar);
void setCameraPositionObject(Object3d *object);
void setCameraTargetObject(Object3d *object);
Camera *getCamera();

// Viewport, perspective projection and camera transform.
void viewReset();
// Enters the w x h orthographic 2D space (only the outermost call sets it up).
void perspective2dBegin(int w, int h);
// Leaves the 2D space; the outermost call restores the 3D view.
void perspective2dEnd();
int getPerspective2dCount();
// Camera defaults and a 2D nesting counter of 0, without touching OpenGL. For tests.
void graphicsResetState();

#endif
