/*
 * Tests the engine's frame buffer objects from C and through the script bindings, in a window
 * whose screen area FboTest fixes at 640 x 360 pixels, 60 pixels above the bottom edge. Each test
 * makes FBOs by name, binds them, draws into them or through them, and reads back GL state,
 * registry lookups, the log or window pixels. The static helpers query OpenGL directly, so checks
 * do not depend on the engine's own getters. Each test starts from a fresh registry and a live
 * script context. TearDown unbinds any frame buffer and clears the window's viewport FBO, so a
 * failing test does not leave a later one drawing off screen.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/scriptValue.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/fbo.h"
#include "system/graphics/graphics.h"
#include "system/javascript/javascript.h"
#include "system/ui/window/window.h"

// Frame buffer objects in a 640 x 480 window whose 16:9 screen area is 640 x 360 at y 60.

struct Viewport {
    // Same order as OpenGL's GL_VIEWPORT: origin in window pixels from the bottom left, then size.
    GLint x, y, w, h;
};

static Viewport currentViewport() {
    // The -1 fill shows up as an impossible viewport in a failure message if the query writes
    // nothing.
    GLint v[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, v);
    return Viewport{v[0], v[1], v[2], v[3]};
}

static GLint boundFramebuffer() {
    // Starts at -1 so an unwritten result cannot pass as the default frame buffer 0.
    GLint id = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &id);
    return id;
}

// Leaves GL_TEXTURE_2D on the active unit bound to 0, not to what was bound before; tests that
// check unit bindings read them before calling this.
static GLint textureParameter(GLuint texture, GLenum name) {
    GLint value = -1;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

class FboTest : public ScreenAreaGlTest {
  protected:
    // 640 / (16 / 9) = 360 rows, centred in 480, which puts the area's bottom at y 60.
    double screenAreaRatio() const override { return 16.0 / 9.0; }
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        if (setUpEnded()) {
            return;
        }
        // Every pixel and viewport expectation below assumes this placement, so the test stops
        // here if the window came out otherwise.
        ASSERT_EQ(area.y, 60);
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        memoryInit();
    }
    // The registry is freed before the unbind, so any frame buffer it deletes is gone before
    // binding 0 and clearing the viewport FBO.
    void TearDown() override {
        memoryDeinit();
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        setViewportFbo(NULL, 0, 0);
        ScreenAreaGlTest::TearDown();
    }
};

TEST_F(FboTest, AttachmentsHaveTheScreenAreaSizeAndAreRegisteredTextures) {
    Fbo *fbo = NULL;
    std::string log = logOf([&] {
        fbo = fboInit("blur");
        // A second call with the same name gives back the first FBO; the log count below shows it
        // was initialised once.
        EXPECT_EQ(fboInit("blur"), fbo);
    });
    ASSERT_NE(fbo, nullptr);
    EXPECT_EQ(countOccurrences(log, "Initializing FBO 'blur'\n"), 1) << log;
    EXPECT_EQ(log.find("Issue with FBO creation!"), std::string::npos) << log;
    EXPECT_EQ(getFboFromMemory("blur"), fbo);
    EXPECT_EQ(fbo->width, 640u);
    EXPECT_EQ(fbo->height, 360u);
    EXPECT_NE(fbo->id, 0u);
    EXPECT_EQ(boundFramebuffer(), 0);

    struct AttachmentCase {
        const char *name;
        Texture *texture;
        GLint filter;
    };
    // Colour samples nearest and depth linear; both are registered as textures named after the FBO
    // with a .color.fbo or .depth.fbo suffix.
    for (const AttachmentCase &c : {AttachmentCase{"blur.color.fbo", fbo->color, GL_NEAREST},
                                    AttachmentCase{"blur.depth.fbo", fbo->depth, GL_LINEAR}}) {
        ASSERT_NE(c.texture, nullptr) << c.name;
        EXPECT_EQ(getTextureFromMemory(c.name), c.texture) << c.name;
        EXPECT_EQ(c.texture->width, 640u) << c.name;
        EXPECT_EQ(c.texture->height, 360u) << c.name;
        EXPECT_EQ(c.texture->customWidth, 640u) << c.name;
        EXPECT_EQ(c.texture->customHeight, 360u) << c.name;
        EXPECT_EQ(c.texture->scaleX, 1.0) << c.name;
        EXPECT_EQ(c.texture->scaleY, 1.0) << c.name;
        EXPECT_EQ(c.texture->blendSrc, static_cast<GLenum>(GL_SRC_ALPHA)) << c.name;
        EXPECT_EQ(c.texture->blendDst, static_cast<GLenum>(GL_ONE_MINUS_SRC_ALPHA)) << c.name;
        EXPECT_EQ(c.texture->alpha, 0) << c.name;
        EXPECT_EQ(glIsTexture(c.texture->id), GL_TRUE) << c.name;
        EXPECT_EQ(textureParameter(c.texture->id, GL_TEXTURE_MIN_FILTER), c.filter) << c.name;
        EXPECT_EQ(textureParameter(c.texture->id, GL_TEXTURE_MAG_FILTER), c.filter) << c.name;
    }
    GLuint depth = fbo->depth->id;
    EXPECT_EQ(textureParameter(depth, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(depth, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // The depth texture is set up for shadow-style comparison: a lookup returns the result of
    // comparing against the stored depth, passing where less or equal.
    EXPECT_EQ(textureParameter(depth, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    EXPECT_EQ(textureParameter(depth, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Scripts ask for the screen area's size (as before), a scale of it, or a size in pixels; only
// FBOs smaller than the screen area filter their colour linearly, clamped at the edges.
TEST_F(FboTest, SizesByScaleOrPixels) {
    // One number scales the 640 x 360 area, two numbers are width and height in pixels; 'third'
    // gives 640 / 3 = 213.3 shown as 213 and 360 / 3 = 120.
    const struct {
        const char *call;
        unsigned int width, height;
        GLint filter, wrap;
    } cases[] = {
        {"fboInit('area')", 640, 360, GL_NEAREST, GL_REPEAT},
        {"fboInit('areaAgain', undefined)", 640, 360, GL_NEAREST, GL_REPEAT},
        {"fboInit('quarter', 0.25)", 160, 90, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"fboInit('third', 1 / 3)", 213, 120, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"fboInit('double', 2)", 1280, 720, GL_NEAREST, GL_REPEAT},
        {"fboInit('pixels', 64, 32)", 64, 32, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {"fboInit('wide', 1000, 100)", 1000, 100, GL_LINEAR, GL_CLAMP_TO_EDGE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        // Width and height are read from the FBO and again from its colour and depth textures, so
        // all three must agree.
        EXPECT_EQ(scriptValue(
                      std::string("var f = ") + c.call + "; [f.width, f.height, f.color.w, f.depth.h].join()"),
                  std::to_string(c.width) + "," + std::to_string(c.height) + "," + std::to_string(c.width) + "," +
                      std::to_string(c.height));
        // The script returns a handle, not the name, so the C record is found from the colour
        // texture's name with its suffix removed.
        Fbo *fbo = getFboFromMemory(scriptValue("f.color.name.replace('.color.fbo', '')").c_str());
        ASSERT_NE(fbo, nullptr);
        EXPECT_EQ(textureParameter(fbo->color->id, GL_TEXTURE_MIN_FILTER), c.filter);
        EXPECT_EQ(textureParameter(fbo->color->id, GL_TEXTURE_MAG_FILTER), c.filter);
        EXPECT_EQ(textureParameter(fbo->color->id, GL_TEXTURE_WRAP_S), c.wrap);
        EXPECT_EQ(textureParameter(fbo->color->id, GL_TEXTURE_WRAP_T), c.wrap);
        // Completeness is checked at each size, including 1280 x 720 and the 1000-wide one.
        fboBind(fbo);
        EXPECT_EQ(glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
        fboBind(NULL);
    }
    // The first call's size holds for the name.
    EXPECT_EQ(scriptValue("var again = fboInit('quarter', 64, 64); [again.width, again.height].join()"), "160,90");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FboTest, SizesOutOfRangeAreRefused) {
    // The upper limit in the expected message is whatever this driver reports, so the text is
    // built at run time.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    const std::string range = "each side must be 1 to " + std::to_string(largest);
    const struct {
        const char *name, *size, *logged;
    } cases[] = {
        {"noWidth", "0, 32", "0x32"},     {"negative", "-1", "-640x-360"}, {"tiny", "0.0001", "0x0"},
        {"notANumber", "NaN", "nanxnan"}, {"huge", "1e9, 8", "1e+09x8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string value;
        std::string log =
            logOf([&] { value = scriptValue(std::string("fboInit('") + c.name + "', " + c.size + ")"); });
        // Refusal shows as a null script value, exactly one error line and no registry entry under
        // the name.
        EXPECT_EQ(value, "null");
        EXPECT_EQ(log,
                  std::string("ERROR: Cannot create FBO '") + c.name + "' of " + c.logged + " pixels: " + range +
                      "\n");
        EXPECT_EQ(getFboFromMemory(c.name), nullptr);
    }
}

// A quarter-size frame drawn over the screen area fills it, its pixels blended smoothly.
TEST_F(FboTest, SmallerFboIsDrawnOverTheWholeScreenArea) {
    // The FBO's colour texture is cleared blue with a red quad drawn over its left half, then
    // drawn full screen into the window after rebinding the default frame buffer and area
    // viewport.
    scriptValue(
        "var small = fboInit('small', 0.25);"
        "glClearColor(0, 0, 1, 1);"
        "fboBind(small.ptr); fboUpdateViewport(small.ptr);"
        "perspective2dBegin(2, 1); glColor4f(1, 0, 0, 1);"
        "glBegin(GL_QUADS); glVertex2f(0, 0); glVertex2f(1, 0); glVertex2f(1, 1); glVertex2f(0, 1); glEnd();"
        "perspective2dEnd();"
        "glClearColor(0, 0, 0, 1);"
        "fboBind(); fboUpdateViewport();"
        "glColor4f(1, 1, 1, 1); fboBindTextures(small.ptr); fboDrawFullScreen(small.ptr); fboBindTextures();");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    struct PixelCase {
        int x, y, r, g, b;
    };
    // Sample points keep four pixels from x 320, because at a quarter size each texel covers four
    // window pixels and linear filtering blends across the seam.
    const PixelCase cases[] = {
        {1, 61, 255, 0, 0},   {160, 240, 255, 0, 0}, {316, 418, 255, 0, 0},  // left half
        {324, 61, 0, 0, 255}, {480, 240, 0, 0, 255}, {638, 418, 0, 0, 255},  // right half
        {320, 30, 0, 0, 0},   {320, 450, 0, 0, 0},                           // letterbox bars
    };
    for (const PixelCase &c : cases) {
        Pixel pixel = readPixel(c.x, c.y);
        EXPECT_TRUE(pixelNear(pixel, c.r, c.g, c.b)) << c.x << "," << c.y << " " << pixel;
    }
    // Across the boundary the two halves blend.
    Pixel middle = readPixel(320, 240);
    // Both channels above 60 at the seam show the blend; nearest filtering would give one pure
    // colour.
    EXPECT_GT(middle.r, 60) << middle;
    EXPECT_GT(middle.b, 60) << middle;
}

TEST_F(FboTest, SceneRenderedIntoTheFboIsDrawnFullScreenInTheScreenArea) {
    scriptValue(
        "var post = fboInit('scene');"
        "glClearColor(0, 0, 1, 1);"
        "fboBind(post.ptr); fboUpdateViewport(post.ptr);"
        "perspective2dBegin(2, 1); glColor4f(1, 0, 0, 1);"
        "glBegin(GL_QUADS); glVertex2f(0, 0); glVertex2f(1, 0); glVertex2f(1, 1); glVertex2f(0, 1); glEnd();"
        "perspective2dEnd();"
        "glClearColor(0, 0, 0, 1);"
        "fboBind(); fboUpdateViewport();"
        "glColor4f(1, 1, 1, 1); fboBindTextures(post.ptr); fboDrawFullScreen(post.ptr); fboBindTextures();");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    struct PixelCase {
        int x, y, r, g, b;
    };
    // At full size with nearest filtering the seam is sharp, so samples sit at 318 and 321, next
    // to the middle.
    const PixelCase cases[] = {
        {160, 240, 255, 0, 0}, {1, 61, 255, 0, 0},   {318, 418, 255, 0, 0},  // left half of the scene
        {480, 240, 0, 0, 255}, {321, 61, 0, 0, 255}, {638, 418, 0, 0, 255},  // right half, cleared blue
        {320, 30, 0, 0, 0},    {320, 450, 0, 0, 0},                          // letterbox bars
    };
    for (const PixelCase &c : cases) {
        Pixel pixel = readPixel(c.x, c.y);
        EXPECT_TRUE(pixelNear(pixel, c.r, c.g, c.b)) << c.x << "," << c.y << " " << pixel;
    }
    // Object.keys fixes both the set of fields the script object exposes and their order.
    EXPECT_EQ(scriptValue("[post.width, post.height, post.id > 0, post.color.name, post.depth.name,"
                          " post.color.w, Object.keys(post).join('/')].join(',')"),
              "640,360,true,scene.color.fbo,scene.depth.fbo,640,ptr/width/height/id/color/depth");
    // Zero means every perspective2dBegin in the script was matched by an end.
    EXPECT_EQ(getPerspective2dCount(), 0);
}

TEST_F(FboTest, ViewportFollowsTheFboAndReturnsToTheScreenArea) {
    Fbo *fbo = fboInit("view");
    // The window is first made white, so the black read below shows fboUpdateViewport cleared what
    // was bound, here the window, since the FBO itself is not bound.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 1);
    fboUpdateViewport(fbo);
    Viewport v = currentViewport();
    EXPECT_EQ(getViewportFbo(), fbo);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_EQ(v.w, 640);
    EXPECT_EQ(v.h, 360);
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 0, 0, 0)) << "the bound frame buffer, the window, is cleared";

    // With no argument the viewport returns to the screen area and no FBO is followed.
    scriptValue("fboUpdateViewport()");
    v = currentViewport();
    EXPECT_EQ(getViewportFbo(), nullptr);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 60);
    EXPECT_EQ(v.w, 640);
    EXPECT_EQ(v.h, 360);
}

TEST_F(FboTest, BindTexturesUsesUnitsZeroAndOneAndLeavesUnitZeroActive) {
    Fbo *fbo = fboInit("units");
    struct UnitState {
        GLint enabled, binding;
    };
    // Switches the active unit as a side effect; the active-unit check is made before any call to
    // it.
    auto unitState = [](GLenum unit) {
        glActiveTexture(unit);
        UnitState state = {glIsEnabled(GL_TEXTURE_2D), -1};
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.binding);
        return state;
    };
    // Starting on unit 3 shows fboBindTextures itself selects unit 0 at the end rather than
    // leaving the caller's unit.
    glActiveTexture(GL_TEXTURE3);
    fboBindTextures(fbo);
    GLint active = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    UnitState one = unitState(GL_TEXTURE1);
    UnitState zero = unitState(GL_TEXTURE0);
    EXPECT_EQ(one.enabled, GL_TRUE);
    EXPECT_EQ(one.binding, static_cast<GLint>(fbo->depth->id));
    EXPECT_EQ(zero.enabled, GL_TRUE);
    EXPECT_EQ(zero.binding, static_cast<GLint>(fbo->color->id));

    // With no argument both units are unbound and their 2D texturing disabled.
    scriptValue("fboBindTextures()");
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    one = unitState(GL_TEXTURE1);
    zero = unitState(GL_TEXTURE0);
    EXPECT_EQ(one.enabled, GL_FALSE);
    EXPECT_EQ(one.binding, 0);
    EXPECT_EQ(zero.enabled, GL_FALSE);
    EXPECT_EQ(zero.binding, 0);
}

TEST_F(FboTest, DeinitFreesTheFrameBufferItsTexturesAndTheRecord) {
    Fbo *fbo = fboInit("gone");
    GLuint id = fbo->id;
    GLuint color = fbo->color->id, depth = fbo->depth->id;
    // Binding it and making it the viewport FBO first tests that deinit undoes both.
    fboBind(fbo);
    fboUpdateViewport(fbo);
    std::string log = logOf([&] { fboDeinit(fbo); });
    EXPECT_NE(log.find("Deinitializing FBO 'gone'\n"), std::string::npos) << log;
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(glIsFramebufferEXT(id), GL_FALSE);
    EXPECT_EQ(memoryIsFbo(fbo), 0);
    EXPECT_EQ(getFboFromMemory("gone"), nullptr);
    EXPECT_EQ(getViewportFbo(), nullptr);
    EXPECT_EQ(getTextureFromMemory("gone.color.fbo"), nullptr);
    EXPECT_EQ(getTextureFromMemory("gone.depth.fbo"), nullptr);
    EXPECT_EQ(glIsTexture(color), GL_FALSE);
    EXPECT_EQ(glIsTexture(depth), GL_FALSE);
    // A second deinit of the same pointer, and a null one, log nothing.
    EXPECT_EQ(logOf([&] { fboDeinit(fbo); }), "");
    EXPECT_EQ(logOf([&] { fboDeinit(NULL); }), "");

    // The name is free again, and the new FBO's colour texture is the one registered under it.
    log = logOf([&] { fbo = fboInit("gone"); });
    EXPECT_NE(log.find("Initializing FBO 'gone'\n"), std::string::npos) << log;
    EXPECT_EQ(getTextureFromMemory("gone.color.fbo"), fbo->color);
}

// The guide's pattern of an FBO made in init and freed in deinit, or one made and freed every
// frame, keeps no textures behind: every texture name OpenGL gave out comes back.
TEST_F(FboTest, FbosMadeAndFreedAgainAndAgainKeepNothing) {
    std::set<GLuint> textures;
    // Fifty create-free cycles under one name; any texture name OpenGL still knows afterwards was
    // kept.
    for (int i = 0; i < 50; i++) {
        Fbo *fbo = fboInit("cycle");
        ASSERT_NE(fbo, nullptr);
        textures.insert(fbo->color->id);
        textures.insert(fbo->depth->id);
        fboDeinit(fbo);
    }
    for (GLuint texture : textures) {
        EXPECT_EQ(glIsTexture(texture), GL_FALSE) << texture;
    }
    // The same through script handles, which keep their blocks out of circulation.
    EXPECT_EQ(scriptValue("for (var i = 0; i < 50; i++) { var f = fboInit('cycle'); fboDeinit(f.ptr); } 'done'"),
              "done");
    EXPECT_EQ(getFboFromMemory("cycle"), nullptr);
    EXPECT_EQ(getTextureFromMemory("cycle.color.fbo"), nullptr);
    EXPECT_EQ(getTextureFromMemory("cycle.depth.fbo"), nullptr);
}

// A deep refresh frees every FBO; the window must not keep the one its viewport follows.
TEST_F(FboTest, FreeingTheRegistryClearsTheViewportFbo) {
    // Covers both ways the FBO can be gone when the registry is freed: still live and followed, or
    // already freed by deinit.
    struct Case {
        const char *name;
        bool deinitFirst;  // a script deinitialised it before the refresh
    };
    for (const Case &c : {Case{"kept as viewport", false}, Case{"deinitialised by a script", true}}) {
        Fbo *fbo = fboInit("viewport");
        fboUpdateViewport(fbo);
        if (c.deinitFirst) {
            fboDeinit(fbo);
        }
        // The deep refresh frees every record, so the viewport FBO pointer must be cleared or it
        // would point at freed memory.
        memoryDeinit();
        EXPECT_EQ(getViewportFbo(), nullptr) << c.name;
        // After the clear, resetting the view must land on the screen area, not on the freed FBO's
        // size.
        viewReset();
        Viewport v = currentViewport();
        EXPECT_EQ(v.y, 60) << c.name;
        EXPECT_EQ(v.w, 640) << c.name;
        EXPECT_EQ(v.h, 360) << c.name;
    }
}

TEST_F(FboTest, HandlesKeptAcrossADeepRefreshAreRefused) {
    scriptValue("var kept = fboInit('keep');");
    // The pointer text is kept so the warning can be matched exactly after the record is gone.
    const std::string pointer = scriptValue("String(kept.ptr)");
    memoryDeinit();
    const char *const calls[] = {
        "fboBind(kept.ptr)",         "fboDeinit(kept.ptr)",         "fboUpdateViewport(kept.ptr)",
        "fboBindTextures(kept.ptr)", "fboDrawFullScreen(kept.ptr)",
    };
    for (const char *call : calls) {
        // Each call starts on black with white drawing colour, so any draw the stale handle let
        // through would show at the centre.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        std::string log = logOf([&] { scriptValue(call); });
        EXPECT_NE(log.find("WARNING: Handle " + pointer + " is not a live frame buffer object, ignored"),
                  std::string::npos)
            << call << "\n"
            << log;
        EXPECT_EQ(boundFramebuffer(), 0) << call;
        EXPECT_EQ(getViewportFbo(), nullptr) << call;
        EXPECT_TRUE(pixelNear(readPixel(320, 240), 0, 0, 0)) << call;
    }
    // A handle of another kind is refused as well.
    scriptValue("var other = fboInit('other');");
    // The colour texture's handle is live but not an FBO, and must be refused the same way.
    std::string log = logOf([&] { scriptValue("fboBind(other.color.ptr)"); });
    EXPECT_NE(log.find("is not a live frame buffer object, ignored"), std::string::npos) << log;
    EXPECT_EQ(boundFramebuffer(), 0);
}

TEST_F(FboTest, DrawFullScreenWithoutAnFboDrawsNothing) {
    // White colour, so any quad drawn without an FBO would show as a non-black centre.
    glColor4f(1, 1, 1, 1);
    scriptValue("fboDrawFullScreen(); fboDrawFullScreen(undefined);");
    EXPECT_TRUE(pixelNear(readPixel(320, 240), 0, 0, 0)) << readPixel(320, 240);
    // Returning early must not leave a 2D perspective begun.
    EXPECT_EQ(getPerspective2dCount(), 0);
}

TEST_F(FboTest, IncompleteFrameBufferIsReportedAndReturned) {
    // So narrow a ratio leaves a screen area 0 pixels wide.
    setWindowScreenAreaAspectRatio(1, 1e6);
    Fbo *fbo = NULL;
    std::string log = logOf([&] { fbo = fboInit("empty"); });
    // An incomplete FBO is still returned and registered; only the log reports the problem.
    ASSERT_NE(fbo, nullptr);
    EXPECT_EQ(getFboFromMemory("empty"), fbo);
    GLenum status = 0;
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo->id);
    status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    ASSERT_NE(status, static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE_EXT));
    char expected[64];
    // The status is logged in upper-case hexadecimal, so the expected line is built from the
    // status read here.
    snprintf(expected, sizeof(expected), "ERROR: Issue with FBO creation! '%X'\n", status);
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // Drains any errors left by the zero-sized creation so they do not carry into TearDown or
    // later tests.
    while (glGetError() != GL_NO_ERROR) {
    }
}
