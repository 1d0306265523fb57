#include <GL/gl.h>

#include <string>

#include "support/glWindow.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/builtInFont.h"
#include "system/ui/window/window.h"

// The error panel's size in a real 800 x 600 window: a long error goes on over more lines
// instead of losing its end (where its place and count are), and the panel never takes more
// than half the window.

namespace {

const int WIDTH = 800;
const int HEIGHT = 600;

class OverlayPanelSizeTest : public GlWindowTest {
  protected:
    int windowWidth() const override { return WIDTH; }
    int windowHeight() const override { return HEIGHT; }
    void SetUp() override {
        GlWindowTest::SetUp();
        if (IsSkipped())
            return;
        windowResetSettings();
        setWindowDimensions(WIDTH, HEIGHT);
        playerReset();
        overlayReset();
        setToolMode(1);
        setVerbose(0);
    }
    void TearDown() override {
        overlayReset();
        playerReset();
        setToolMode(0);
    }
    // The height in pixels of the panel drawn over a blue window: the rows from the bottom that
    // are not blue in the panel's first column.
    static int panelHeight() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        overlayDraw();
        int rows = 0;
        while (rows < HEIGHT && !pixelNear(readPixel(1, rows), 0, 0, 255))
            rows++;
        return rows;
    }
};

TEST_F(OverlayPanelSizeTest, LongErrorGoesOnOverTheNextLinesAndThePanelStaysInTheLowerHalf) {
    const int perLine = (WIDTH - 8) / FONT_BUILT_IN_WIDTH;
    overlayAddError("short");
    int oneLine = panelHeight();
    ASSERT_GT(oneLine, 0);

    overlayClearErrors();
    // Three lines' worth of text, said three times: the count goes after its end.
    std::string longError(perLine * 2 + perLine / 2, 'e');
    for (int i = 0; i < 3; i++)
        overlayAddError(longError.c_str());
    EXPECT_EQ(panelHeight(), oneLine + 2 * (FONT_BUILT_IN_HEIGHT + 2));

    for (int i = 0; i < OVERLAY_MAX_ERRORS; i++)
        overlayAddError((std::to_string(i) + longError).c_str());
    int full = panelHeight();
    EXPECT_LE(full, HEIGHT / 2);
    EXPECT_GT(full, HEIGHT / 2 - 3 * (FONT_BUILT_IN_HEIGHT + 2));
}

}  // namespace
