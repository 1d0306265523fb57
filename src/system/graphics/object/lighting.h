#ifndef VELMORA_LIGHTING_H
#define VELMORA_LIGHTING_H

#include <GL/gl.h>

// The engine's eight lights, bound one to one to GL_LIGHT0..GL_LIGHT7. The table is the only
// store of their parameters: setters change the table, lightSetOn sends the whole entry.

struct Object3d;

enum {
    MAX_LIGHTS = 8
};

struct Light {
    GLenum id;  // GL_LIGHT0 + table index
    int enabled;
    float position[3];  // sent as a direction (w = 0)
    float spotDirection[3];
    float constantAttenuation;
    float linearAttenuation;
    float quadraticAttenuation;
    float spotExponent;
    float spotCutoff;  // degrees
    float ambient[4];
    float diffuse[4];
    float specular[4];
    Object3d *positionObject;  // not owned; its position is added to position
};

// Logs "Initializing lighting" and resets all eight entries; every OpenGL light and lighting
// itself are switched off, so the table and OpenGL agree after a refresh.
void lightingInit();

// Light numbers run from 0 to 7; any other is refused with "Incorrect light id" and the
// operation changes nothing, neither in the table nor in OpenGL.
// The entry of the number, or NULL (logged).
Light *getLightPtr(int number);
// The entry back to its defaults with its id; no OpenGL call, the OpenGL light stays as it is.
void lightInit(int number);
// Every field but id to OpenGL's initial values (white diffuse and specular for GL_LIGHT0);
// returns the light.
Light *lightSetDefaults(Light *light);
void lightSetAmbientColor(int number, float r, float g, float b, float a);
void lightSetDiffuseColor(int number, float r, float g, float b, float a);
void lightSetSpecularColor(int number, float r, float g, float b, float a);
void lightSetPosition(int number, float x, float y, float z);
// NULL detaches the object.
void lightSetPositionObject(int number, Object3d *object);
// Enables lighting and the light and sends the entry, under the current modelview matrix.
void lightSetOn(int number);
// Disables the light and puts its OpenGL parameters back to the defaults (the entry keeps its
// own); lighting goes off with the last enabled light.
void lightSetOff(int number);
// Sends one entry to its OpenGL light: position, spot direction, colours, attenuations, spot.
void lightCalculate(const Light *light);
// 1 when any entry is enabled, from the table only.
int isLightingEnabled();

// A raw four-value light parameter straight to OpenGL (light enumerant, not a table number);
// the table is not touched.
void setLight4f(GLenum light, GLenum parameter, float a, float b, float c, float d);
// The same with values of 0 to 255, each divided by 255.
void setLight4ub(GLenum light, GLenum parameter, unsigned int a, unsigned int b, unsigned int c, unsigned int d);

#endif
