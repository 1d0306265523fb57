#include "support/glQueryCounter.h"

#include <GL/gl.h>
#include <dlfcn.h>

// The program's own definitions come before the driver's for every caller linked into it,
// the engine's library included; each one reaches the driver's through RTLD_NEXT.

struct GlQueryCounter {
    bool counting = false;
    int queries = 0;
};

static GlQueryCounter counter;

template <typename Entry>
static Entry driverEntry(const char *name) {
    return reinterpret_cast<Entry>(dlsym(RTLD_NEXT, name));
}

static void countQuery() {
    if (counter.counting) {
        counter.queries++;
    }
}

void glQueryCountStart() {
    counter.queries = 0;
    counter.counting = true;
}

int glQueryCountStop() {
    counter.counting = false;
    return counter.queries;
}

extern "C" {

void GLAPIENTRY glGetIntegerv(GLenum name, GLint *values) {
    static auto driver = driverEntry<void(GLAPIENTRY *)(GLenum, GLint *)>("glGetIntegerv");
    countQuery();
    driver(name, values);
}

const GLubyte *GLAPIENTRY glGetString(GLenum name) {
    static auto driver = driverEntry<const GLubyte *(GLAPIENTRY *)(GLenum)>("glGetString");
    countQuery();
    return driver(name);
}

GLboolean GLAPIENTRY glIsEnabled(GLenum capability) {
    static auto driver = driverEntry<GLboolean(GLAPIENTRY *)(GLenum)>("glIsEnabled");
    countQuery();
    return driver(capability);
}
}
