#ifndef VELMORA_GL_CAPABILITIES_H
#define VELMORA_GL_CAPABILITIES_H

// Logs the OpenGL version, limits and every missing extension the engine uses.
void openGlExtensionsInit();

#endif
