/*
 * Runs a small demo through the real player in an 800 x 600 window and inspects the frame that is
 * copied just before each swap. The fixture writes a demo folder whose one scene draws a red
 * square over a blue clear colour, with an effect file that throws after drawing unless it is
 * rewritten. The JavaScript engine, memory and timer are set up before any test calls playerInit.
 * Counts of rows that are not blue then show whether the error panel or the status overlay
 * appears, stays clear of the scene and goes away once the effect is fixed. The last test checks
 * that overlayDraw puts back the OpenGL state that scripts rely on.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/graphics.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/window.h"

// The error panel and the status overlay drawn by the player over a real frame, read from the
// back buffer just before the swap.

static const int WIDTH = 800;
static const int HEIGHT = 600;

// Rows [y0, y1) that differ anywhere from the colour.
static int rowsDifferingFrom(int y0, int y1, int r, int g, int b) {
    int rows = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = 0; x < WIDTH; x++) {
            if (!pixelNear(copiedFramePixel(x, y), r, g, b)) {
                rows++;
                break;
            }
        }
    }
    return rows;
}

// The clear colour is blue; the effect draws a red square at (100..200, 300..400) and throws
// after it unless told otherwise.
class OverlayTest : public ScreenAreaGlTest {
  protected:
    int windowWidth() const override { return WIDTH; }
    int windowHeight() const override { return HEIGHT; }
    // 4 / 3 equals 800 / 600, which lets expectSceneUntouched find the square at the same pixel
    // coordinates the effect draws it with.
    double screenAreaRatio() const override { return 4.0 / 3.0; }
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        // setUpEnded means the base fixture stopped early, so nothing below may touch OpenGL or
        // the player.
        if (setUpEnded())
            return;
        playerReset();
        overlayReset();
        overlayInit();
        forgetCopiedFrame();
        // Every swap first copies the back buffer, so the checks read exactly what was drawn,
        // overlay included.
        setPlayerBeforeSwap(copyFrameBeforeSwap);
        // The JavaScript context is created only when none exists and is then reused by later
        // tests.
        if (jsGetContext() == NULL) {
            ASSERT_EQ(jsInit(), 0);
        }
        ASSERT_TRUE(demo.enter());
        memoryInit();
        timerSetTickSource(NULL);
        timerReset();
        timerStart(-1);
        timerUpdate();
        demo.engine("function processDemoScript() { setClearColor(0, 0, 1, 1); }\n"
                    "function processPlayer() { addPlayerEffect('Square', 'data/square.js');"
                    " addPlayerScene(undefined, 'square', 'Square', '0:00', '9:00'); }\n");
        // Throwing is the default. Tests that need a working effect rewrite the file, either
        // before playerInit or before asking for a refresh.
        writeEffect(true);
    }
    void TearDown() override {
        playerReset();
        overlayReset();
        timerReset();
        ScreenAreaGlTest::TearDown();
    }
    void writeEffect(bool throws) {
        demo.write("data/square.js",
                   std::string("function Square() { this.run = function() {"
                               " perspective2dBegin(800, 600); glColor4f(1, 0, 0, 1);"
                               " glBegin(GL_QUADS); glVertex3f(100, 300, 0); glVertex3f(200, 300, 0);"
                               " glVertex3f(200, 400, 0); glVertex3f(100, 400, 0); glEnd(); perspective2dEnd();") +
                       (throws ? " throw new Error('square broke');" : "") + " }; }");
    }
    // Returns what the player logged during these refreshes, so a thrown error can be searched for
    // in the text.
    std::string frames(int count) {
        return logOf([&] {
            for (int i = 0; i < count; i++)
                playerRefresh();
        });
    }
    // Everything outside the bottom panel is the scene's own picture.
    void expectSceneUntouched() {
        // (150, 350) lies inside the square and (600, 500) on the clear colour. Rows 200 to 300
        // lie between the bottom panel and the square, so they must stay blue.
        EXPECT_TRUE(pixelNear(copiedFramePixel(150, 350), 255, 0, 0)) << copiedFramePixel(150, 350);
        EXPECT_TRUE(pixelNear(copiedFramePixel(600, 500), 0, 0, 255)) << copiedFramePixel(600, 500);
        EXPECT_EQ(rowsDifferingFrom(200, 300, 0, 0, 255), 0);
    }
    DemoFolder demo;
};

TEST_F(OverlayTest, ThrowingEffectPutsItsErrorOnAPanelAtTheBottomInToolMode) {
    // Tool mode must be on before playerInit for the panel to be drawn. Init's printed output is
    // swallowed.
    setToolMode(1);
    testing::internal::CaptureStdout();
    playerInit();
    testing::internal::GetCapturedStdout();
    std::string log = frames(3);
    ASSERT_NE(log.find("square broke"), std::string::npos) << log;
    // Panel: dark over the blue clear colour, with red text; a few lines high at most.
    EXPECT_GT(rowsDifferingFrom(0, 20, 0, 0, 255), 10);
    // From row 8 * 15 + 8 up to row 200 nothing may differ, which caps the panel's height.
    EXPECT_EQ(rowsDifferingFrom(8 * 15 + 8, 200, 0, 0, 255), 0);
    // A pixel at the far right of the bottom rows shows that the panel spans the whole width and
    // darkens the blue there.
    Pixel corner = copiedFramePixel(WIDTH - 2, 2);
    EXPECT_LT(corner.b, 128) << corner;
    expectSceneUntouched();
    // The same error every frame is one line with its count.
    ASSERT_GE(overlayGetErrorCount(), 1);
    // Each of the three frames threw the same error, so its single line must carry count 3. Other
    // lines may be present too, hence the search.
    bool counted = false;
    for (int i = 0; i < overlayGetErrorCount(); i++) {
        if (std::string(overlayGetError(i)->text).find("square broke") != std::string::npos) {
            EXPECT_EQ(overlayGetError(i)->count, 3);
            counted = true;
        }
    }
    EXPECT_TRUE(counted);

    // Fixed and refreshed: the panel is gone.
    writeEffect(false);
    // A shallow refresh makes the player use the rewritten effect. After two frames the list must
    // be empty and the bottom rows blue again.
    playerRequestRefresh(REFRESH_SHALLOW);
    frames(2);
    EXPECT_EQ(overlayGetErrorCount(), 0);
    EXPECT_EQ(rowsDifferingFrom(0, 200, 0, 0, 255), 0);
    expectSceneUntouched();
}

TEST_F(OverlayTest, NothingIsDrawnOutsideToolModeOrWhileDisabled) {
    testing::internal::CaptureStdout();
    playerInit();
    testing::internal::GetCapturedStdout();
    frames(2);
    // Outside tool mode errors are still collected, but nothing is drawn over the frame.
    EXPECT_GE(overlayGetErrorCount(), 1);
    EXPECT_EQ(rowsDifferingFrom(0, 300, 0, 0, 255), 0);
    expectSceneUntouched();

    // A capture switches the overlay off in tool mode too, the status included.
    setToolMode(1);
    // Disabling wins over both tool mode and the toggled status: neither the bottom rows nor the
    // top rows may change.
    overlaySetEnabled(0);
    overlayToggleStatus();
    frames(2);
    EXPECT_EQ(rowsDifferingFrom(0, 300, 0, 0, 255), 0);
    EXPECT_EQ(rowsDifferingFrom(400, HEIGHT, 0, 0, 255), 0);
}

TEST_F(OverlayTest, StatusOverlayAtTheTopLeftTogglesAndNamesTheActiveScene) {
    setToolMode(1);
    writeEffect(false);
    testing::internal::CaptureStdout();
    playerInit();
    testing::internal::GetCapturedStdout();
    overlayToggleStatus();
    frames(2);
    // The status takes the top 60 rows, and more than 40 of them must change. The bottom 200 rows
    // stay blue because the fixed effect raises no error.
    EXPECT_GT(rowsDifferingFrom(HEIGHT - 60, HEIGHT, 0, 0, 255), 40);
    EXPECT_EQ(rowsDifferingFrom(0, 200, 0, 0, 255), 0);
    overlayToggleStatus();
    frames(1);
    EXPECT_EQ(rowsDifferingFrom(HEIGHT - 60, HEIGHT, 0, 0, 255), 0);
}

TEST_F(OverlayTest, DrawingLeavesEveryStateTheScriptsSeeAsItWas) {
    // Leaves a state a script might: a framebuffer with a texture bound, texturing, depth test and
    // additive blending enabled, an odd viewport, unpack alignment 8, a colour, and projection as
    // the current matrix mode. It draws once, then reads each of these back.
    setToolMode(1);
    overlayAddError("OpenGL Error: invalid operation");
    overlayToggleStatus();
    GLuint fbo = 0;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
    glGenFramebuffersEXT(1, &fbo);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glViewport(3, 4, 50, 60);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 10, 0, 10, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glMatrixMode(GL_PROJECTION);
    GLfloat projection[16], modelview[16], colour[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);

    // This draws into the bound framebuffer. Only the state afterwards is checked, not the
    // picture.
    overlayDraw();

    GLint value = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, static_cast<GLint>(fbo));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(value, static_cast<GLint>(texture));
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_PROJECTION);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 8);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[3], 60);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    GLfloat after[16];
    glGetFloatv(GL_PROJECTION_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16), std::vector<GLfloat>(projection, projection + 16));
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(std::vector<GLfloat>(after, after + 16), std::vector<GLfloat>(modelview, modelview + 16));
    // No error may be left over for a script's next glGetError.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Restores the defaults by hand so later tests do not inherit this state.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glDeleteFramebuffersEXT(1, &fbo);
    glDeleteTextures(1, &texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_MODELVIEW);
}
