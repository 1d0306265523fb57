#ifndef VELMORA_GRAPHICS_H
#define VELMORA_GRAPHICS_H

#include <GL/gl.h>

// Textures with their 2D placement and drawing, the 3D view, the 2D mode and the engine camera.

struct Object3d;

struct Texture {
    char *name;  // registry key, owned
    unsigned int width, height;
    unsigned int customWidth, customHeight;
    int centerAlignment;
    unsigned int id;  // OpenGL texture name
    int alpha;
    int hasCustomDimension;
    double x, y;
    double pivotX, pivotY;
    double xPercent, yPercent;
    double scaleX, scaleY;
    double angle;
    GLenum blendSrc, blendDst;
    // A part of another record's texture (a font glyph in the font's atlas): drawn from region,
    // its id belongs to that record and is not deleted with this one.
    int isAtlasPart;
    double region[4];  // left, bottom, right, top in texture coordinates
};

struct Vector3 {
    float x, y, z;
};

struct Camera {
    Vector3 position;
    Vector3 lookAt;
    Vector3 up;
    Object3d *positionObject;  // not owned; its position is added to the eye point
    Object3d *targetObject;    // not owned; its position is added to the point looked at
    double fov;
    double aspect;
    double zNear;
    double zFar;
};

// A new registered texture record: every field 0 or none, then the placement defaults.
Texture *textureInit();
// Logs "Cleaning" with the name (one line for all of the font's glyphs) and frees it, then
// deletes the OpenGL texture (the registry frees the record).
void textureDeinit(Texture *texture);
// Tells the registry how to make, name and free texture records (textureDeinit); once is enough,
// and textureInit does it.
void textureRegisterMemoryKind();

// Placement setters store values only; showImage applies them. Each ignores a NULL texture.
// Position, centring, pivot, scale, angle, blend factors and drawn size back to their defaults.
void setTextureDefaults(Texture *texture);
void setTextureBlendFunc(Texture *texture, GLenum src, GLenum dst);
// 0 none, 1 centre on both axes, 2 horizontally, 3 vertically; other values draw as 0.
void alignTextureCenter(Texture *texture, int mode);
// Lower-left corner in screen-dimension pixels; the fractions follow.
void setTexturePositionPixel(Texture *texture, double x, double y);
// Lower-left corner as fractions of the screen dimensions (1.0 is the full width).
void setTexturePositionPercent(Texture *texture, double fx, double fy);
void setTexturePivotPixel(Texture *texture, double px, double py);
void scaleTexture(Texture *texture, double sx, double sy);
// Degrees; positive turns the picture clockwise on the screen.
void setTextureAngle(Texture *texture, double degrees);
// Drawn size before scaling; 0 keeps the picture's own size on that axis, 0 and 0 clears it.
void setCustomDimensionToTexture(Texture *texture, unsigned int w, unsigned int h);
void setTextureSizeToScreenSize(Texture *texture);
// Draws the texture as a picture in the 2D space of the screen dimensions, with its placement;
// restores the default blend function and leaves blending and texturing off.
void showImage(Texture *texture);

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
