#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scriptValue.h"
#include "system/graphics/shader.h"
#include "system/javascript/javascript.h"

// The shader and FBO script functions: registered with their argument counts, in their runs of
// the engine's list.

struct RegisteredFunction {
    const char *name;
    int arity;      // as the function's length shows it; variable counts show 0
};

TEST(ShaderScriptFunctions, AreRegisteredInTheirRunsWithTheirArgumentCounts) {
    ASSERT_EQ(jsInit(), 0);
    const RegisteredFunction functions[] = {
        {"addShaderProgram", 1},   {"addShaderToProgramByName", 3}, {"getUniformLocation", 1},
        {"setUniformFloat", 2},    {"setUniformInt", 2},            {"disableShaderProgram", 0},
        {"activateShaderProgram", 1}, {"fboInit", 1},               {"fboBind", 0},
        {"fboDeinit", 1},          {"fboUpdateViewport", 0},        {"fboBindTextures", 0},
        {"fboDrawFullScreen", 0},
    };
    for (const RegisteredFunction &f : functions) {
        EXPECT_EQ(scriptValue(std::string("typeof ") + f.name), "function") << f.name;
        EXPECT_EQ(scriptValue(std::string(f.name) + ".length"), std::to_string(f.arity)) << f.name;
    }
    // Global properties keep the order they were made in.
    const std::vector<std::string> runs = {
        "soundSetPosition,soundGetLevel,soundGetSpectrum,addShaderProgram,addShaderToProgramByName,getSceneName",
        "getCamera,fboInit,fboBind,fboDeinit,fboUpdateViewport,fboBindTextures,fboDrawFullScreen,",
        "addTwVariable,getUniformLocation,setUniformFloat,setUniformInt,disableShaderProgram,"
        "activateShaderProgram,glActiveTexture",
    };
    std::string order = scriptValue("Object.keys(this).join(',')");
    for (const std::string &run : runs) {
        EXPECT_NE(order.find(run), std::string::npos) << run << "\nin\n" << order;
    }
    jsDeinit();
}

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
