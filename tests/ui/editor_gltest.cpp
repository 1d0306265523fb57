/*
 * Checks the editor in a real window and with real SDL events. The fixture resets the sync tracks,
 * editor, player, input and clock, turns tool mode on, starts a 10 s demo and only then calls
 * editorInit; TearDown undoes all of it before the window goes away. Tests draw a frame over a
 * blue clear and count the pixels that are no longer blue. Events are pushed into SDL's queue, and
 * queuedCommands collects the commands they produce before the tests check the clock, the sync
 * tracks and the editor's state.
 */
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>

#include <string>
#include <vector>

#include "support/demoFolder.h"
#include "support/fakeClock.h"
#include "support/glWindow.h"
#include "support/logCapture.h"
#include "support/testSupport.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editor.h"
#include "system/ui/editor/editorDraw.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/window/window.h"

// The editor drawn with ImGui into a real window's back buffer over a cleared frame, and real SDL
// events reaching it through the input module.

namespace {

// The window size. changedPixels reads whole rows of WIDTH pixels, so a band that the editor fully
// covers counts WIDTH times its height.
const int WIDTH = 640;
const int HEIGHT = 360;

class EditorGlTest : public ScreenAreaGlTest {
  protected:
    int windowWidth() const override { return WIDTH; }
    int windowHeight() const override { return HEIGHT; }
    void SetUp() override {
        ScreenAreaGlTest::SetUp();
        // Stops here when the base fixture's set-up has already ended the test, so nothing below
        // runs without a window.
        if (setUpEnded())
            return;
        ASSERT_TRUE(demo.enter());
        syncReset();
        editorReset();
        playerReset();
        inputReset();
        setToolMode(1);
        timerReset();
        // With a 10 s length, a ruler click at a fraction of the width maps to that fraction of 10
        // s, as the Tab test uses.
        timerStart(10.0f);
        timerUpdate();
        editorInit();
    }
    void TearDown() override {
        editorReset();
        playerReset();
        syncReset();
        inputReset();
        setToolMode(0);
        setVerbose(0);
        timerReset();
        ScreenAreaGlTest::TearDown();
    }
    // Clears to blue and draws the editor (when shown) as the player's hook would.
    void drawFrame() {
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        editorDraw();
        glFinish();
    }
    // Pixels in the rows [y0, y1) (from the bottom) that are not the clear colour.
    static int changedPixels(int y0, int y1) {
        // Four bytes per RGBA pixel. The full ruler and time line band is WIDTH × (ruler + time
        // line height) × 4 bytes.
        std::vector<unsigned char> pixels(static_cast<size_t>(WIDTH) * (y1 - y0) * 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, y0, WIDTH, y1 - y0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        int changed = 0;
        // Allows for rounding: a pixel still counts as the clear colour when red and green are
        // below 2 and blue is above 253.
        for (size_t i = 0; i < pixels.size(); i += 4)
            changed += !(pixels[i] < 2 && pixels[i + 1] < 2 && pixels[i + 2] > 253);
        return changed;
    }

    FakeClock clock{50000};
    DemoFolder demo;
};

TEST_F(EditorGlTest, ShownItCoversTheBottomAndLeavesTheRestOfTheFrame) {
    // Hidden, the editor must leave every pixel of the frame blue. Shown, it must cover the bottom
    // band edge to edge and leave the picture above it alone.
    drawFrame();
    EXPECT_EQ(changedPixels(0, HEIGHT), 0) << "drawn while hidden";

    editorToggle();
    drawFrame();
    // The ruler and the time line above it cover the whole width.
    EXPECT_EQ(changedPixels(0, EDITOR_RULER_HEIGHT + EDITOR_TIMELINE_HEIGHT),
              WIDTH * (EDITOR_RULER_HEIGHT + EDITOR_TIMELINE_HEIGHT));
    // The picture shows at the left above the panel's header line.
    int aboveEditor = EDITOR_RULER_HEIGHT + EDITOR_TIMELINE_HEIGHT + EDITOR_PANEL_HEADER_HEIGHT;
    // Samples at x = 10, just above the panel header, at mid height and two rows below the top
    // edge.
    for (int y : {aboveEditor + 2, HEIGHT / 2, HEIGHT - 2}) {
        EXPECT_TRUE(pixelNear(readPixel(10, y), 0, 0, 255)) << y << " " << readPixel(10, y);
    }

    editorToggle();
    drawFrame();
    EXPECT_EQ(changedPixels(0, HEIGHT), 0) << "drawn after hiding";
}

// Puts distinctive state on two texture units, the blend and depth switches, the colour, the
// viewport, both matrices and a client array. Then it draws and reads each value back, so any
// state the editor changes and does not restore shows up.
TEST_F(EditorGlTest, EveryOpenGlStateItTouchesIsRestored) {
    editorToggle();
    GLuint texture = 0, texture0 = 0;
    glGenTextures(1, &texture);
    glGenTextures(1, &texture0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glViewport(5, 6, 70, 80);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -3, 3);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, 3);
    glEnableClientState(GL_NORMAL_ARRAY);

    drawFrame();

    GLint active = 0, bound = 0, viewport[4] = {}, mode = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(glIsEnabled(GL_NORMAL_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{5, 6, 70, 80}));
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    GLfloat colour[4], modelview[16], projection[16];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    // Element 14 is the z translation, 3 from glTranslatef(1, 2, 3).
    EXPECT_FLOAT_EQ(modelview[14], 3.0f);
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // glOrtho with near −3 and far 3 puts −2/(3 − (−3)) = −1/3 in element 10.
    EXPECT_FLOAT_EQ(projection[10], -1.0f / 3.0f);
    glActiveTexture(GL_TEXTURE0);
    GLint environment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture0);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    EXPECT_EQ(environment, GL_REPLACE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Puts unit 0's environment, the bindings, the textures, the client array and depth testing
    // back to their defaults so later tests start clean.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture0);
    glActiveTexture(GL_TEXTURE1);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_DEPTH_TEST);
}

// Edge cases for the drawing code: a demo of length 0, a demo with no end (−1), ten thousand keys,
// and a track name of the longest allowed length. Each case needs the lane band more than half
// covered, the top-left pixel still blue and no GL error.
TEST_F(EditorGlTest, HostileTracksAndAZeroLengthDemoDraw) {
    struct Case {
        const char *what;
        float length;
        int keys;
        int nameLength;
    } cases[] = {
        {"no length", 0.0f, 0, 1},
        {"ten thousand keys", 10.0f, 10000, 12},
        {"a name of the longest length", 10.0f, 3, SYNC_MAX_NAME_LENGTH},
        {"no end", -1.0f, 2, 5},
    };
    // Each case resets the sync tracks, editor and clock and starts its own length, so one case's
    // tracks do not carry into the next.
    for (const Case &c : cases) {
        syncReset();
        editorReset();
        timerReset();
        timerStart(c.length);
        timerUpdate();
        editorInit();
        SyncTrack *track = syncGetTrack(std::string(c.nameLength, 'x').c_str());
        ASSERT_NE(track, nullptr) << c.what;
        for (int row = 0; row < c.keys; row++)
            syncSetKey(track, row, static_cast<float>(row % 13), row % SYNC_INTERPOLATION_COUNT);
        editorToggle();
        drawFrame();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.what;
        // Top of the first track lane, which sits directly above the ruler and the time line.
        int laneTop = EDITOR_RULER_HEIGHT + EDITOR_TIMELINE_HEIGHT + EDITOR_LANE_HEIGHT;
        EXPECT_GT(changedPixels(EDITOR_RULER_HEIGHT + EDITOR_TIMELINE_HEIGHT, laneTop), WIDTH / 2) << c.what;
        EXPECT_TRUE(pixelNear(readPixel(10, HEIGHT - 2), 0, 0, 255)) << c.what;
    }
}

// Real SDL events through the input module into the editor.
void pushButton(Uint8 type, int x, int y) {
    // SDL 1.2 button events carry Uint16 coordinates in window space (y down), so callers pass y =
    // HEIGHT − 3 for a point near the bottom.
    SDL_Event event = {};
    event.type = type;
    event.button.type = type;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

void pushKey(SDLKey key, Uint8 type = SDL_KEYDOWN) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Escape pressed and let go, as a keyboard sends it.
void pushEscape() {
    pushKey(SDLK_ESCAPE);
    pushKey(SDLK_ESCAPE, SDL_KEYUP);
}

// Takes commands until INPUT_NONE comes back. The tests call it after pushing events and before
// checking what those events did.
std::vector<InputCommand> queuedCommands() {
    std::vector<InputCommand> found;
    InputCommand command;
    while ((command = inputNextCommand()) != INPUT_NONE)
        found.push_back(command);
    return found;
}

TEST_F(EditorGlTest, TabTogglesAndTheEditorTakesItsClicksAndKeysOnlyWhileShown) {
    // Only the events of the test (the window's own, such as an expose, go first).
    SDL_Event pending;
    // Drops the window's own pending events, such as an expose, so only the test's events are
    // handled.
    while (SDL_PollEvent(&pending)) {
    }
    inputSetEventHandler(editorHandleEvent);
    SyncTrack *track = syncGetTrack("bright");
    timerPause();

    // Hidden: the ruler's place and I are the demo's, and nothing happens.
    pushButton(SDL_MOUSEBUTTONDOWN, WIDTH / 2, HEIGHT - 3);
    pushKey(SDLK_i);
    pushKey(SDLK_TAB);
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{INPUT_TOGGLE_EDITOR});
    EXPECT_FLOAT_EQ(timerGetTime(), 0.0f);
    EXPECT_TRUE(track->keys.empty());

    editorToggle();
    // At 3/4 of the width on the 10 s ruler: 480 / 640 × 10 = 7.5 s. The clock is paused, so the
    // time stays there for the check below.
    pushButton(SDL_MOUSEBUTTONDOWN, WIDTH * 3 / 4, HEIGHT - 3);
    pushButton(SDL_MOUSEBUTTONUP, WIDTH * 3 / 4, HEIGHT - 3);
    pushKey(SDLK_i);
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
    EXPECT_FLOAT_EQ(timerGetTime(), 7.5f);
    EXPECT_EQ(track->keys.size(), 1u);
    drawFrame();

    // Outside tool mode Tab is no command.
    setToolMode(0);
    pushKey(SDLK_TAB);
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
}

TEST_F(EditorGlTest, EscapeReachesTheEditorFirstAndItsQuitQuestionShowsAlsoWhileHidden) {
    SDL_Event pending;
    while (SDL_PollEvent(&pending)) {
    }
    inputSetEventHandler(editorHandleEvent);
    SyncTrack *track = syncGetTrack("bright");
    timerPause();
    editorToggle();
    // Typing, Escape cancels it; then it hides the editor. Neither press nor release quits.
    pushKey(SDLK_RETURN);
    pushKey(SDLK_1);
    pushEscape();
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
    EXPECT_FALSE(editorIsEditingValue());
    EXPECT_TRUE(editorIsShown());
    EXPECT_TRUE(track->keys.empty());
    pushEscape();
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
    EXPECT_FALSE(editorIsShown());

    // Unsaved, Escape asks on screen; D answers it with a quit.
    editorToggle();
    pushKey(SDLK_i);
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
    ASSERT_EQ(track->keys.size(), 1u);
    editorToggle();
    // The key added above is unsaved, so Escape while hidden queues no quit and shows a question
    // instead.
    pushEscape();
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{});
    EXPECT_EQ(isUserExit(), 0);
    drawFrame();
    // The question sits in rows HEIGHT/2 to 3/4 of the height and must change more than a full
    // row's worth of pixels, while the ruler band stays blue.
    EXPECT_GT(changedPixels(HEIGHT / 2, HEIGHT * 3 / 4), WIDTH) << "no question on screen";
    EXPECT_EQ(changedPixels(0, EDITOR_RULER_HEIGHT), 0) << "the hidden editor was drawn";
    pushKey(SDLK_d);
    // A comes after D has already answered, and the check expects only the single INPUT_QUIT.
    pushKey(SDLK_a);
    EXPECT_EQ(queuedCommands(), std::vector<InputCommand>{INPUT_QUIT});
    EXPECT_EQ(isUserExit(), 1);
}

// The editor's effects list is an ImGui window at the top right; below its title bar, its Rebuild
// button is the one thing there in ImGui's button blue. Its middle, in window coordinates (y
// down), or -1s.
void findRebuildButton(int *x, int *y) {
    // Skips a 22-row title bar. rows = 360/2 − 22 = 158, read from row 180 (counted from the
    // bottom) upward, so the top 22 rows are left out.
    const int titleBar = 22;
    const int rows = HEIGHT / 2 - titleBar;
    std::vector<unsigned char> pixels(static_cast<size_t>(WIDTH) * rows * 3);
    glReadBuffer(GL_BACK);
    // Packs the RGB rows tightly, as the row × WIDTH × 3 indexing assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, HEIGHT / 2, WIDTH, rows, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    long sumX = 0, sumY = 0, count = 0;
    for (int row = 0; row < rows; row++) {
        for (int column = WIDTH / 2; column < WIDTH; column++) {
            const unsigned char *p = &pixels[(static_cast<size_t>(row) * WIDTH + column) * 3];
            // Counts as button blue when blue is above 90 and exceeds red by more than 50 and
            // green by more than 25.
            if (p[2] > 90 && p[2] > p[0] + 50 && p[2] > p[1] + 25) {
                sumX += column;
                // Converts to window coordinates: read row 0 is bottom-up row 180, which is
                // top-down y = 179.
                sumY += HEIGHT / 2 - 1 - row;
                count++;
            }
        }
    }
    *x = count > 0 ? static_cast<int>(sumX / count) : -1;
    *y = count > 0 ? static_cast<int>(sumY / count) : -1;
}

TEST_F(EditorGlTest, RebuildButtonRebuildsItsEffect) {
    SDL_Event pending;
    while (SDL_PollEvent(&pending)) {
    }
    inputSetEventHandler(editorHandleEvent);
    addPlayerEffect("Native", "native_test", NULL, NULL, NULL);
    addPlayerScene(NULL, "only", "Native", "0:00", "0:10");
    editorToggle();
    // Over black, so that only the button is blue.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    editorDraw();
    int x, y;
    findRebuildButton(&x, &y);
    ASSERT_GE(x, 0) << "no Rebuild button drawn";

    // A press and a release over it, each seen by a frame, as ImGui's buttons take clicks.
    LogCapture log;
    // The motion frame moves ImGui's pointer over the button first. Press and release each then
    // get their own frame, and no refresh is requested before the click.
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = static_cast<Uint16>(x);
    motion.motion.y = static_cast<Uint16>(y);
    ASSERT_EQ(SDL_PushEvent(&motion), 0);
    queuedCommands();
    editorDraw();
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_NONE);
    pushButton(SDL_MOUSEBUTTONDOWN, x, y);
    queuedCommands();
    editorDraw();
    pushButton(SDL_MOUSEBUTTONUP, x, y);
    queuedCommands();
    editorDraw();
    EXPECT_TRUE(log.text().find("Editor: rebuilding effect 'Native'") != std::string::npos) << log.text();
    // A native effect is rebuilt with a reload of the scripts.
    EXPECT_EQ(getPlayerRefreshRequest(), REFRESH_SHALLOW);
}

}  // namespace
