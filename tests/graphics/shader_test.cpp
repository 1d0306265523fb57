#include <gtest/gtest.h>

#include <string>

#include "system/graphics/shader.h"

// Whether .gs files are handed to the driver: geometry shaders are core from OpenGL 3.2 on.
TEST(ShaderGeometryVersion, GeometryShadersNeedOpenGl32) {
    const struct {
        const char *version;
        int geometry;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 1},
        {"3.2.0 NVIDIA 340.108", 1},
        {"3.3", 1},
        {"4.0", 1},
        {"10.0", 1},
        {"3.1 Mesa 10.1.3", 0},
        {"3.0", 0},
        {"2.1 Mesa 7.8", 0},
        {"1.4", 0},
        {"OpenGL ES 3.2 Mesa 22.3.6", 0},
        {"", 0},
        {NULL, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(openGlVersionHasGeometryShaders(c.version), c.geometry)
            << (c.version != NULL ? c.version : "NULL");
    }
}
