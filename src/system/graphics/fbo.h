#ifndef VELMORA_FBO_H
#define VELMORA_FBO_H

// Frame buffer objects: a colour and a depth texture, of the screen area's size or any other,
// kept in the registry by name until fboDeinit or the registry's shutdown (program end or deep
// refresh).

struct Texture;

struct Fbo {
    Texture *color;  // a registry texture named "<name>.color.fbo", freed with the FBO
    Texture *depth;  // a registry texture named "<name>.depth.fbo", freed with the FBO
    unsigned int width, height;
    unsigned int id;  // OpenGL frame buffer object name
    char *name;       // registry key, owned
};

// The registered FBO of that name, or a new one of the screen area's size; an incomplete
// frame buffer is logged and returned all the same. NULL, with a log line, without an OpenGL
// context.
Fbo *fboInit(const char *name);
// The same, a new one being of another size: widthOrScale x height pixels when height is above
// 0, else the screen area's size times widthOrScale (rounded) when that is not 0, else the
// screen area's size. A colour texture smaller than the screen area is filtered linearly, so that it
// can be drawn over the screen smoothly; others are filtered nearest. NULL, with a log line,
// for a size beyond 1 to the largest texture OpenGL takes.
Fbo *fboInitSized(const char *name, double widthOrScale, int height);
// Draws into the FBO from now on; NULL draws into the window (its multisampled frame when it has
// one). The viewport is not touched.
void fboBind(Fbo *fbo);
// Viewport and view follow the FBO (NULL: the screen area); clears the bound frame buffer.
void fboUpdateViewport(Fbo *fbo);
// Colour on texture unit 0 and depth on unit 1, texturing enabled; NULL unbinds and disables
// both. Unit 0 is active afterwards.
void fboBindTextures(Fbo *fbo);
// One textured rectangle over the whole viewport, whatever the FBO's size, in 2D, with
// whatever textures and shader are bound.
void fboDrawFullScreen(Fbo *fbo);
// Deletes the OpenGL frame buffer object and its two textures and takes the record out of the
// registry, which frees it; the window's viewport lets go of it. Does nothing for a pointer that
// is no registered FBO (NULL, or one deinitialised before).
void fboDeinit(Fbo *fbo);
// Tells the registry how to make, name and free FBO records; once is enough, and fboInit does it.
void fboRegisterMemoryKind();

#endif
