#include <gtest/gtest.h>

#include <string>

#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/javascript/javascript.h"

// Without a window there is no OpenGL context: demo scripts are evaluated once before it opens.
TEST(FboWithoutWindow, IsRefusedWithAReasonAndNothingIsRegistered) {
    ASSERT_EQ(jsInit(), 0);
    memoryInit();
    std::string value{};
    std::string log = logOf([&] { value = scriptValue("String(fboInit('early'))"); });
    EXPECT_EQ(value, "null");
    EXPECT_NE(log.find("ERROR: Cannot create FBO 'early' before the window is open!\n"), std::string::npos) << log;
    EXPECT_EQ(getFboFromMemory("early"), nullptr);
    EXPECT_EQ(getTextureFromMemory("early.color.fbo"), nullptr);
    memoryDeinit();
    jsDeinit();
}
