#ifndef VELMORA_FBO_H
#define VELMORA_FBO_H

// Frame buffer objects: a colour and a depth texture of the screen area's size.

struct Texture;

struct Fbo {
    Texture *color;             // not owned: a registry texture
    Texture *depth;             // not owned: a registry texture
    unsigned int width, height;
    unsigned int id;            // OpenGL frame buffer object name
    char *name;                 // registry key, owned
};

// Deletes the OpenGL frame buffer object and the record's name (the registry frees the record).
void fboDeinit(Fbo *fbo);

#endif
