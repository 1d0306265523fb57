/*
 * Keeps one table of eight lights, each entry bound to GL_LIGHT0 plus its index, as the only store
 * of their parameters. The setters write the table alone and send nothing to OpenGL. lightSetOn
 * marks an entry enabled and sends it through lightCalculate, so changes made after that reach
 * OpenGL only when the entry is sent again. lightSetOff sends a default entry in place of the
 * stored one and switches lighting off once isLightingEnabled finds no enabled entry.
 */
#include "system/graphics/object/lighting.h"

#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/object3d.h"

// One static table for the program; a light number is its index, checked by getLightPtr.
struct LightingState {
    Light lights[MAX_LIGHTS];
};

static LightingState lighting;

static void setVector4(float vector[4], float a, float b, float c, float d) {
    vector[0] = a;
    vector[1] = b;
    vector[2] = c;
    vector[3] = d;
}

void lightingInit() {
    LOG(LEVEL_PLAIN, "Initializing lighting");
    for (int number = 0; number < MAX_LIGHTS; number++) {
        lightInit(number);
        // A light left on by the run before a refresh would light everything drawn until the
        // script switched it off, while the table says it is off.
        glDisable(GL_LIGHT0 + number);
    }
    // Matches the table, where every entry is now disabled, so isLightingEnabled returns 0.
    glDisable(GL_LIGHTING);
}

Light *getLightPtr(int number) {
    // For example, number 8 or -1 gives NULL, and every caller then returns without touching the
    // table or OpenGL.
    if (number < 0 || number >= MAX_LIGHTS) {
        LOG(LEVEL_ERROR, "Incorrect light id '%d'! Maximum lights:'%d'", number, MAX_LIGHTS);
        return NULL;
    }
    return &lighting.lights[number];
}

void lightInit(int number) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        light->id = GL_LIGHT0 + number;
        lightSetDefaults(light);
    }
}

Light *lightSetDefaults(Light *light) {
    ASSERT(light != NULL);
    float white = light->id == GL_LIGHT0 ? 1.0f : 0.0f;
    light->enabled = 0;
    light->position[0] = 0;
    light->position[1] = 0;
    light->position[2] = 1;
    light->spotDirection[0] = 0;
    light->spotDirection[1] = 0;
    light->spotDirection[2] = -1;
    light->constantAttenuation = 1;
    light->linearAttenuation = 0;
    light->quadraticAttenuation = 0;
    light->spotExponent = 0;
    // A cutoff of 180 degrees makes the light shine evenly in all directions, with no spot cone.
    light->spotCutoff = 180;
    setVector4(light->ambient, 0, 0, 0, 1);
    setVector4(light->diffuse, white, white, white, 1);
    setVector4(light->specular, white, white, white, 1);
    light->positionObject = NULL;
    return light;
}

void lightSetAmbientColor(int number, float r, float g, float b, float a) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        setVector4(light->ambient, r, g, b, a);
    }
}

void lightSetDiffuseColor(int number, float r, float g, float b, float a) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        setVector4(light->diffuse, r, g, b, a);
    }
}

void lightSetSpecularColor(int number, float r, float g, float b, float a) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        setVector4(light->specular, r, g, b, a);
    }
}

void lightSetPosition(int number, float x, float y, float z) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        light->position[0] = x;
        light->position[1] = y;
        light->position[2] = z;
    }
}

void lightSetPositionObject(int number, Object3d *object) {
    Light *light = getLightPtr(number);
    if (light != NULL) {
        light->positionObject = object;
    }
}

void lightSetOn(int number) {
    Light *light = getLightPtr(number);
    if (light == NULL) {
        return;
    }
    light->enabled = 1;
    glEnable(GL_LIGHTING);
    glEnable(light->id);
    // Sent after the enables, under whatever modelview matrix is current at this call.
    lightCalculate(light);
}

void lightSetOff(int number) {
    Light *light = getLightPtr(number);
    if (light == NULL) {
        return;
    }
    light->enabled = 0;
    glDisable(light->id);
    // The copied id decides the defaults: light 0 goes back to white diffuse and specular, and
    // light 3 to black.
    Light defaults = {};
    defaults.id = light->id;
    lightCalculate(lightSetDefaults(&defaults));
    // Checked after enabled was cleared. Switching off the last enabled light turns lighting off,
    // but it stays on while, say, light 2 is still enabled.
    if (!isLightingEnabled()) {
        glDisable(GL_LIGHTING);
    }
}

void lightCalculate(const Light *light) {
    ASSERT(light != NULL);
    // w is 0, so OpenGL takes this as a direction. With position (0, 0, 1) and an object at (2, 0,
    // 0), the direction (2, 0, 1, 0) is sent, not a point.
    float position[4] = {light->position[0], light->position[1], light->position[2], 0};
    const Object3d *object = light->positionObject;
    // A deep refresh frees every object; one attached before it is not read afterwards.
    if (object != NULL && !memoryIsObject(object)) {
        LOG(LEVEL_WARNING, "The object attached to light %u is gone, its position is left out",
            static_cast<unsigned int>(light->id - GL_LIGHT0));
        object = NULL;
    }
    if (object != NULL) {
        position[0] += object->position[0];
        position[1] += object->position[1];
        position[2] += object->position[2];
    }
    float spotDirection[4] = {light->spotDirection[0], light->spotDirection[1], light->spotDirection[2], 0};
    glLightfv(light->id, GL_POSITION, position);
    glLightfv(light->id, GL_SPOT_DIRECTION, spotDirection);
    glLightfv(light->id, GL_AMBIENT, light->ambient);
    glLightfv(light->id, GL_DIFFUSE, light->diffuse);
    glLightfv(light->id, GL_SPECULAR, light->specular);
    glLightf(light->id, GL_CONSTANT_ATTENUATION, light->constantAttenuation);
    glLightf(light->id, GL_LINEAR_ATTENUATION, light->linearAttenuation);
    glLightf(light->id, GL_QUADRATIC_ATTENUATION, light->quadraticAttenuation);
    glLightf(light->id, GL_SPOT_EXPONENT, light->spotExponent);
    glLightf(light->id, GL_SPOT_CUTOFF, light->spotCutoff);
}

int isLightingEnabled() {
    // Reads only the table's flags; glIsEnabled is not asked.
    for (const Light &light : lighting.lights) {
        if (light.enabled) {
            return 1;
        }
    }
    return 0;
}

void setLight4f(GLenum light, GLenum parameter, float a, float b, float c, float d) {
    const float values[4] = {a, b, c, d};
    glLightfv(light, parameter, values);
}

void setLight4ub(GLenum light, GLenum parameter, unsigned int a, unsigned int b, unsigned int c, unsigned int d) {
    // For example, 255 gives 1.0 and 128 gives about 0.502; values above 255 pass through above 1.
    setLight4f(light, parameter, a / 255.0f, b / 255.0f, c / 255.0f, d / 255.0f);
}
