/*
 * Logs the OpenGL and GLSL versions and three limits of the current context. It then checks each
 * row of a fixed table of extension names against the driver's extension string. Every missing
 * name is logged, followed by that row's feature message when the row has one. Nothing is returned
 * or stored, so callers learn only from the log. The GL_VERSION assertion runs first, as every
 * query here needs a context.
 */
#include "system/extensions/gl/gl.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstddef>

#include "system/debug/debugOpenGl.h"

// One table row: an extension name, compared as a whole name against GL_EXTENSIONS.
struct RequiredExtension {
    const char *name;
    const char *featureMessage;  // NULL when no engine feature depends on it alone
};

// Several rows share each message, so a feature's line is logged once per missing extension it
// needs.
static const char *const SHADERS_MESSAGE = "->Extension is needed for Shaders to work";
static const char *const FBO_MESSAGE = "-> Extension is needed for Frame Buffer Objects to work";
static const char *const VBO_MESSAGE = "-> Extension is needed for Vertex Buffer Objects to work";
static const char *const BILLBOARDS_MESSAGE = "->Extension is needed for Billboards to work";

static const RequiredExtension requiredExtensions[] = {
    {"GL_ARB_fragment_shader", SHADERS_MESSAGE},
    {"GL_ARB_fragment_program", SHADERS_MESSAGE},
    {"GL_ARB_shading_language_100", SHADERS_MESSAGE},
    {"GL_ARB_vertex_shader", SHADERS_MESSAGE},
    {"GL_ARB_shader_objects", SHADERS_MESSAGE},
    {"GL_ARB_multitexture", NULL},
    {"GL_EXT_texture_env_combine", NULL},
    {"GL_EXT_framebuffer_object", FBO_MESSAGE},
    {"GL_ARB_depth_texture", FBO_MESSAGE},
    {"GL_ARB_texture_compression", NULL},
    {"GL_ARB_texture_cube_map", NULL},
    {"GL_ARB_texture_env_add", NULL},
    {"GL_ARB_vertex_program", NULL},
    {"GL_ARB_vertex_buffer_object", VBO_MESSAGE},
    {"GL_ARB_point_sprite", BILLBOARDS_MESSAGE},
    {"GL_ARB_point_parameters", BILLBOARDS_MESSAGE},
};

// glGetString gives NULL when it fails; the empty string keeps "%s" from ever receiving NULL.
static const char *glText(GLenum name) {
    const GLubyte *text = glGetString(name);
    return text != NULL ? reinterpret_cast<const char *>(text) : "";
}

void openGlExtensionsInit() {
    LOG(LEVEL_PLAIN, "Initializing OpenGL extensions");
    ASSERT(glGetString(GL_VERSION) != NULL);
    LOG(LEVEL_PLAIN, "OpenGL: %s", glText(GL_VERSION));
    LOG(LEVEL_PLAIN, "GLSL: %s", glText(GL_SHADING_LANGUAGE_VERSION));

    // Zeroed first: a query that fails leaves its output unchanged, so the log then shows 0.
    GLfloat maxPointSize = 0.0f;
    GLint maxTextureUnits = 0;
    GLint maxTextureSize = 0;
    glGetFloatv(GL_POINT_SIZE_MAX, &maxPointSize);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &maxTextureUnits);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    LOG(LEVEL_PLAIN, "Max Texture Units: %d\nMax Texture Size: %d\nMax Point Size: %.2f", maxTextureUnits,
        maxTextureSize, maxPointSize);

    // When this is NULL, every row is reported missing.
    const GLubyte *extensions = glGetString(GL_EXTENSIONS);
    LOG(LEVEL_PLAIN, "Checking for required OpenGL extensions");
    for (const RequiredExtension &extension : requiredExtensions) {
        // gluCheckExtension matches whole names, so a longer name with the same prefix does not count.
        if (extensions != NULL && gluCheckExtension(reinterpret_cast<const GLubyte *>(extension.name), extensions)) {
            continue;
        }
        LOG(LEVEL_PLAIN, "Graphics card doesn't support %s", extension.name);
        if (extension.featureMessage != NULL) {
            LOG(LEVEL_PLAIN, "%s", extension.featureMessage);
        }
    }
}
