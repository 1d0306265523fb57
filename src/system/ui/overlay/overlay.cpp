/*
 * Collects the log's errors into a fixed array, newest first with a repeat count, and keeps the
 * gaps between draws in a ring of frame times. overlayInit hooks the file in: addLoggedError
 * receives log lines, overlayAddError splits messages into lines for addErrorLine, and the player
 * calls overlayDraw after each frame's scenes. overlayDraw always records the frame time and, when
 * there is something to show in tool mode, draws the error panel at the bottom and the status
 * panel at the top. Both panels are drawn between beginOverlayState and endOverlayState.
 */
#include "system/ui/overlay/overlay.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/player/player.h"
#include "system/timer/timer.h"
#include "system/ui/window/builtInFont.h"
#include "system/ui/window/window.h"

// One text line of the built-in font, with a pixel between lines.
static const int OVERLAY_LINE_HEIGHT = FONT_BUILT_IN_HEIGHT + 2;
static const int OVERLAY_MARGIN = 4;
// Preferred width of the status panel; narrower windows get a panel as wide as the window.
static const int OVERLAY_STATUS_WIDTH = 420;
// Frame times above this fill the graph's height.
static const float OVERLAY_GRAPH_MILLISECONDS = 50.0f;
static const int OVERLAY_GRAPH_HEIGHT = 40;
// Texture units whose targets are switched off while drawing, so no script texture tints the panels.
static const int OVERLAY_TEXTURE_UNITS = 8;

// errors[0, errorCount) holds the newest line first. frameIndex is the ring slot written next,
// frameCount how many slots hold a time (at most OVERLAY_FRAME_HISTORY), and lastTicks of 0 means
// no frame has been seen yet.
struct OverlayState {
    OverlayError errors[OVERLAY_MAX_ERRORS];
    int errorCount;
    int statusShown;
    int enabled;
    float frameTimes[OVERLAY_FRAME_HISTORY];  // milliseconds, a ring
    int frameIndex;
    int frameCount;
    Uint32 lastTicks;
};

static const OverlayState OVERLAY_INITIAL_STATE = {{}, 0, 0, 1, {}, 0, 0, 0};

static OverlayState overlay = OVERLAY_INITIAL_STATE;

// Printable ASCII only, since the font has nothing else; tabs become blanks.
static void copyLine(char *target, size_t size, const char *line, size_t length) {
    size_t n = 0;
    // n + 1 < size keeps room for the terminator, so a line longer than 319 characters is cut for
    // the 320-byte text.
    for (size_t i = 0; i < length && n + 1 < size; i++) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        target[n++] = c == '\t' ? ' ' : (c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
    }
    target[n] = '\0';
}

static void addErrorLine(const char *line, size_t length) {
    OverlayError entry;
    copyLine(entry.text, sizeof(entry.text), line, length);
    entry.count = 1;
    // Only a zero-length line ends up empty, because every other byte becomes a character; this
    // drops blank lines and the piece after a trailing newline.
    if (entry.text[0] == '\0') {
        return;
    }
    // When not full, the default slot is a new one at the end; when full, it is the oldest, so the
    // shift below drops it. With 8 lines and a new text, found is 7: entries 0..6 move to 1..7 and
    // entry 7 is lost.
    int found = overlay.errorCount < OVERLAY_MAX_ERRORS ? overlay.errorCount : OVERLAY_MAX_ERRORS - 1;
    for (int i = 0; i < overlay.errorCount; i++) {
        if (strcmp(overlay.errors[i].text, entry.text) == 0) {
            entry.count = overlay.errors[i].count + 1;
            found = i;
            break;
        }
    }
    // Shifting over the found line (or the oldest when full) keeps the newest first.
    if (found == overlay.errorCount) {
        overlay.errorCount++;
    }
    // The ranges overlap, so this needs memmove and not memcpy.
    memmove(&overlay.errors[1], &overlay.errors[0], sizeof(OverlayError) * found);
    overlay.errors[0] = entry;
    // A paused player draws no new frames by itself, so the new error would otherwise stay hidden.
    playerRequestForcedDraw();
}

void overlayAddError(const char *message) {
    if (message == NULL) {
        return;
    }
    // Each line goes in front of the ones before it, so the last goes in first and the message
    // reads top to bottom as the newest entry.
    const char *end = message + strlen(message);
    // Scans from the end. For "a\nb\n", the empty piece after the last newline is skipped, then
    // "b" goes in, then "a", which leaves "a" above "b".
    while (end > message) {
        const char *start = end;
        while (start > message && start[-1] != '\n') {
            start--;
        }
        addErrorLine(start, static_cast<size_t>(end - start));
        // Steps over the newline that ended the previous line.
        end = start > message ? start - 1 : start;
    }
}

void overlayClearErrors() { overlay.errorCount = 0; }

int overlayGetErrorCount() { return overlay.errorCount; }

const OverlayError *overlayGetError(int index) {
    return index >= 0 && index < overlay.errorCount ? &overlay.errors[index] : NULL;
}

void overlayToggleStatus() {
    overlay.statusShown = !overlay.statusShown;
    playerRequestForcedDraw();
}

int overlayIsStatusShown() { return overlay.statusShown; }

void overlaySetEnabled(int enabled) { overlay.enabled = enabled; }

int overlayIsEnabled() { return overlay.enabled; }

// Some modules write their errors as plain lines that say "ERROR" themselves.
static void addLoggedError(int level, const char *, const char *, int, const char *text) {
    // The caller's file, function and line are ignored. The "ERROR" prefix test is case-sensitive
    // and looks only at the start of the text.
    if (level == LEVEL_ERROR || (text != NULL && strncmp(text, "ERROR", 5) == 0)) {
        overlayAddError(text);
    }
}

void overlayInit() {
    logAddSink(addLoggedError);
    playerAddDrawOver(overlayDraw);
    playerAddRebuildListener(overlayClearErrors);
}

// Removes only the log sink; the draw and rebuild hooks added by overlayInit are left alone.
void overlayReset() {
    logRemoveSink(addLoggedError);
    overlay = OVERLAY_INITIAL_STATE;
}

// Stores the milliseconds since the previous call. The first call only sets lastTicks, so one draw
// gives no entry and two draws give one.
static void recordFrameTime() {
    Uint32 now = SDL_GetTicks();
    if (overlay.lastTicks != 0) {
        overlay.frameTimes[overlay.frameIndex] = static_cast<float>(now - overlay.lastTicks);
        overlay.frameIndex = (overlay.frameIndex + 1) % OVERLAY_FRAME_HISTORY;
        if (overlay.frameCount < OVERLAY_FRAME_HISTORY) {
            overlay.frameCount++;
        }
    }
    overlay.lastTicks = now;
}

// Everything the panels touch, so the scripts' next frame starts from their own state.
struct SavedGlState {
    GLint program;
    GLint framebuffer;
    GLint activeTexture;
};

static SavedGlState beginOverlayState(int width, int height) {
    SavedGlState saved;
    // These bindings are read before the attribute push and set again by hand after the pop.
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved.framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.activeTexture);
    // Matrices live on their own stacks, not the attribute stack, so all three modes are pushed
    // separately below.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit per pixel with the origin at the bottom left, so y = 0 is the window's lower edge.
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glUseProgram(0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glViewport(0, 0, width, height);
    // Counts down so that unit 0 is the active one when the loop ends, ready for the drawing.
    for (int unit = OVERLAY_TEXTURE_UNITS - 1; unit >= 0; unit--) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POLYGON_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With a pixel unpack buffer bound, pixel pointers would be read as offsets into that buffer
    // rather than as client memory.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return saved;
}

static void endOverlayState(const SavedGlState &saved) {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // The frame buffer comes back first: the draw buffer popped below belongs to it.
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved.framebuffer));
    // The pops come in the reverse order of the pushes in beginOverlayState.
    glPopClientAttrib();
    glPopAttrib();
    // Set after the pop so that the popped attributes cannot overwrite the saved values.
    glActiveTexture(static_cast<GLenum>(saved.activeTexture));
    glUseProgram(static_cast<GLuint>(saved.program));
}

static void fillRectangle(float x, float y, float width, float height, float r, float g, float b, float a) {
    // Blending is on only for the translucent quad. Text drawn afterwards is not blended.
    glEnable(GL_BLEND);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x, y);
    glVertex2f(x + width, y);
    glVertex2f(x + width, y + height);
    glVertex2f(x, y + height);
    glEnd();
    glDisable(GL_BLEND);
}

// One line of the built-in font with its lower-left corner at (x, y), at most maxCharacters long.
static void drawLine(int x, int y, const char *text, int maxCharacters, float r, float g, float b) {
    glColor4f(r, g, b, 1.0f);
    drawBuiltInText(x, y, text, maxCharacters, FONT_BUILT_IN_WIDTH, 0);
}

static int charactersThatFit(int width) {
    // The window width minus a margin on each side, in whole characters; never negative.
    int characters = (width - 2 * OVERLAY_MARGIN) / FONT_BUILT_IN_WIDTH;
    return characters > 0 ? characters : 0;
}

// The rows an error takes at fit characters a row: broken after the last blank that leaves a row
// at least half full, else cut at the width.
static std::vector<std::string> wrapError(const OverlayError &error, int fit) {
    // Sixteen spare bytes leave room for the " (xN)" suffix after a full 319-character line.
    char text[sizeof(error.text) + 16];
    if (error.count > 1) {
        snprintf(text, sizeof(text), "%s (x%d)", error.text, error.count);
    } else {
        snprintf(text, sizeof(text), "%s", error.text);
    }
    std::vector<std::string> rows;
    std::string rest = text;
    // A width of at least 1 makes sure each pass cuts something; a cut of 0 would loop forever.
    size_t width = static_cast<size_t>(fit > 0 ? fit : 1);
    while (rest.size() > width) {
        size_t blank = rest.rfind(' ', width);
        // With fit 10, "abcdef ghijkl" breaks after the blank at 6 (6 >= 5), giving "abcdef " and
        // "ghijkl". In "abc defghijkl" the blank at 3 is too early, so the cut falls at 10: "abc
        // defghi" and "jkl".
        size_t cut = blank != std::string::npos && blank >= width / 2 ? blank + 1 : width;
        rows.push_back(rest.substr(0, cut));
        rest.erase(0, cut);
    }
    rows.push_back(rest);
    return rows;
}

static void drawErrorPanel(int width, int height) {
    if (overlay.errorCount == 0) {
        return;
    }
    int fit = charactersThatFit(width);
    // Half the window's height, minus the panel's top and bottom margins, counted in text lines.
    int maxRows = (height / 2 - 2 * OVERLAY_MARGIN) / OVERLAY_LINE_HEIGHT;
    // Newest on top: the rows in drawing order, as many errors as fit.
    std::vector<std::string> rows;
    for (int i = 0; i < overlay.errorCount; i++) {
        std::vector<std::string> wrapped = wrapError(overlay.errors[i], fit);
        // The first error is always taken, even if it needs more rows than fit; each later error
        // goes in whole or not at all.
        if (!rows.empty() && static_cast<int>(rows.size() + wrapped.size()) > maxRows) {
            break;
        }
        rows.insert(rows.end(), wrapped.begin(), wrapped.end());
    }
    int panelHeight = static_cast<int>(rows.size()) * OVERLAY_LINE_HEIGHT + 2 * OVERLAY_MARGIN;
    fillRectangle(0, 0, static_cast<float>(width), static_cast<float>(panelHeight), 0.0f, 0.0f, 0.0f, 0.75f);
    for (size_t i = 0; i < rows.size(); i++) {
        // Rows run from the top of the panel downwards; the + 2 lifts each line off the bottom of
        // its cell.
        int y = panelHeight - OVERLAY_MARGIN - static_cast<int>(i + 1) * OVERLAY_LINE_HEIGHT + 2;
        drawLine(OVERLAY_MARGIN, y, rows[i].c_str(), fit, 1.0f, 0.45f, 0.4f);
    }
}

static long residentKilobytes() {
    FILE *file = fopen("/proc/self/statm", "r");
    if (file == NULL) {
        return -1;
    }
    long size = 0;
    long resident = -1;
    // The second field of statm is the resident size in pages. With 4096-byte pages, each page
    // counts as 4 KB below.
    if (fscanf(file, "%ld %ld", &size, &resident) != 2) {
        resident = -1;
    }
    fclose(file);
    return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct StatusText {
    // Up to 40 lines of 95 characters each; addStatusLine drops further lines and vsnprintf cuts
    // longer ones.
    char lines[40][96];
    int count;
};

// Lets the compiler check each call's arguments against its format.
static void addStatusLine(StatusText &status, const char *format, ...) __attribute__((format(printf, 2, 3)));
static void addStatusLine(StatusText &status, const char *format, ...) {
    if (status.count >= static_cast<int>(sizeof(status.lines) / sizeof(status.lines[0]))) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(status.lines[status.count], sizeof(status.lines[0]), format, arguments);
    va_end(arguments);
    status.count++;
}

// Lists the scenes whose [start, end) range holds the time. It descends only into active scenes,
// and each level adds two spaces of indent through the "%*s" width.
static void addActiveScenes(StatusText &status, const PlayerScene *scene, float time, int depth) {
    for (; scene != NULL; scene = scene->next) {
        if (time < scene->startTime || time >= scene->endTime) {
            continue;
        }
        float length = scene->endTime - scene->startTime;
        float percent = length > 0.0f ? (time - scene->startTime) / length * 100.0f : 0.0f;
        addStatusLine(status, "%*s%s %3.0f%%", 2 + depth * 2, "", scene->name ? scene->name : "", percent);
        addActiveScenes(status, scene->firstChild, time, depth + 1);
    }
}

static float averageFrameTime() {
    if (overlay.frameCount == 0) {
        return 0.0f;
    }
    float sum = 0.0f;
    // Until the ring has filled, the filled slots are exactly 0 to frameCount - 1; after that
    // every slot counts.
    for (int i = 0; i < overlay.frameCount; i++) {
        sum += overlay.frameTimes[i];
    }
    return sum / overlay.frameCount;
}

static void drawStatus(int width, int height) {
    StatusText status;
    status.count = 0;
    float time = timerGetTime();
    char now[32];
    char length[32];
    timerFormatTime(now, sizeof(now));
    timerFormatClock(getPlaylistLength(), 1, length, sizeof(length));
    addStatusLine(status, "%s / %s  %s", now, length, timerIsPaused() ? "paused" : "playing");
    float frameTime = averageFrameTime();
    // For example, an average of 20 ms reads "FPS 50.0 (20.0 ms)".
    addStatusLine(status, "FPS %.1f (%.1f ms)", frameTime > 0.0f ? 1000.0f / frameTime : 0.0f, frameTime);
    addStatusLine(status, "Scenes:");
    addActiveScenes(status, getFirstScene(), time, 0);
    const char *song = analysisGetSongPath();
    // Falls back to the sound player's current song when the analysis has no song path.
    if (song[0] == '\0' && soundGetPlaylistSize() > 0) {
        song = soundGetSongFilename(soundGetCurrentSong());
    }
    char position[32];
    // The time since the current song started, not the demo time.
    timerFormatClock(time - soundGetSongStartTime(), 1, position, sizeof(position));
    addStatusLine(status, "Song: %s  %s", song[0] != '\0' ? song : "none", position);
    long resident = residentKilobytes();
    addStatusLine(status, "Memory: %.1f MB", resident >= 0 ? resident / 1024.0 : 0.0);

    int panelWidth = OVERLAY_STATUS_WIDTH < width ? OVERLAY_STATUS_WIDTH : width;
    // The text lines plus the graph, with a margin above the text, one below the graph and one
    // between them.
    int panelHeight = status.count * OVERLAY_LINE_HEIGHT + OVERLAY_GRAPH_HEIGHT + 3 * OVERLAY_MARGIN;
    float top = static_cast<float>(height);
    fillRectangle(0, top - panelHeight, static_cast<float>(panelWidth), static_cast<float>(panelHeight), 0.0f, 0.0f,
                  0.0f, 0.6f);
    int fit = charactersThatFit(panelWidth);
    for (int i = 0; i < status.count; i++) {
        int y = height - OVERLAY_MARGIN - (i + 1) * OVERLAY_LINE_HEIGHT + 2;
        drawLine(OVERLAY_MARGIN, y, status.lines[i], fit, 0.85f, 0.95f, 0.85f);
    }

    // Frame times, oldest on the left; a bar per frame.
    float graphBottom = top - panelHeight + OVERLAY_MARGIN;
    // All OVERLAY_FRAME_HISTORY bars share the inner width: 412 / 240 is about 1.7 pixels per bar
    // in a 420-pixel panel.
    float barWidth = static_cast<float>(panelWidth - 2 * OVERLAY_MARGIN) / OVERLAY_FRAME_HISTORY;
    glColor4f(0.4f, 0.9f, 0.4f, 1.0f);
    glBegin(GL_QUADS);
    for (int i = 0; i < overlay.frameCount; i++) {
        // Starts at the oldest entry. When full with frameIndex 5, i = 0 reads slot 5; with 3
        // entries and frameIndex 3, it reads slot 0. Adding the history length keeps the operand
        // of % from going negative.
        int slot = (overlay.frameIndex - overlay.frameCount + i + OVERLAY_FRAME_HISTORY) % OVERLAY_FRAME_HISTORY;
        float share = overlay.frameTimes[slot] / OVERLAY_GRAPH_MILLISECONDS;
        // Times are scaled to 50 ms: 25 ms fills 20 of the 40 pixels, and 75 ms is clamped to the
        // full height.
        float barHeight = (share < 1.0f ? share : 1.0f) * OVERLAY_GRAPH_HEIGHT;
        float x = OVERLAY_MARGIN + i * barWidth;
        glVertex2f(x, graphBottom);
        glVertex2f(x + barWidth, graphBottom);
        glVertex2f(x + barWidth, graphBottom + barHeight);
        glVertex2f(x, graphBottom + barHeight);
    }
    glEnd();
}

void overlayDraw() {
    // Recorded before the checks below, so the graph already has a history when the status panel
    // is first shown.
    recordFrameTime();
    if (!isToolMode() || !overlay.enabled || (overlay.errorCount == 0 && !overlay.statusShown)) {
        return;
    }
    int width = getWindowWidth();
    int height = getWindowHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    SavedGlState saved = beginOverlayState(width, height);
    drawErrorPanel(width, height);
    if (overlay.statusShown) {
        drawStatus(width, height);
    }
    endOverlayState(saved);
}
