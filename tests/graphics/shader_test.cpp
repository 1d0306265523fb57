#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scriptValue.h"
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
