/*
 * Draws an in-engine editor with Dear ImGui over the demo's own picture, and feeds SDL 1.2 events
 * to ImGui and to the editor's handlers. Events come in through editorHandleEvent. It routes quit
 * and Escape first, then mouse and keys either to ImGui's IO or to the editor, and asks the player
 * for a fresh frame whenever one is taken. editorDraw saves the OpenGL state it touches and starts
 * an ImGui frame from the buffered mouse state. It then fills the background draw list with the
 * time line and track lanes, adds the effects window and any pending question, replays ImGui's
 * draw lists with fixed-function OpenGL from two reused buffer objects, and restores the state.
 * Both paths share one static EditorDrawState, which is built lazily on first use and reset by
 * editorDrawDeinit.
 */
#include "system/ui/editor/editorDraw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL/SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "system/audio/analysis.h"
#include "system/debug/debugOpenGl.h"
#include "system/graphics/object/vbo.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editor.h"
#include "system/ui/window/window.h"

// Fixed-function texture units the scenes may have left textures enabled on.
static const int EDITOR_TEXTURE_UNITS = 8;
// Slots for left, right and middle in that order, matching ImGui's MouseDown[0..2]; mouseIndex
// maps SDL buttons onto them.
static const int MOUSE_BUTTONS = 3;
// Height of a scene row while the time line has room; drawScenes shrinks rows below it when more
// are needed, and drawSceneBar writes names only while a row is at least 2 pixels less than this.
static const float SCENE_ROW_HEIGHT = 13.0f;
// Loudness is sampled once per this many pixels of the time line.
static const int LOUDNESS_STEP = 2;
// Width of the effects window in pixels, capped by drawEffects at half the window's width.
static const int EFFECTS_WIDTH = 420;
// A track's curve is sampled every few pixels of its lane, at most this many times.
static const int CURVE_STEP = 4;
// Sized for lanes up to EDITOR_PANEL_MAX_WIDTH pixels: x from 0 to that width in steps of
// CURVE_STEP is width/CURVE_STEP + 1 points, plus one spare; drawLane also stops at this count, so
// a wider lane loses only its right end.
static const int CURVE_POINTS = EDITOR_PANEL_MAX_WIDTH / CURVE_STEP + 2;

// Everything the input and drawing code keeps between calls, held in the single static instance
// below.
struct EditorDrawState {
    // Null until ensureContext runs; every ImGui call here needs it current.
    ImGuiContext *context = nullptr;
    // Zero until ensureFontTexture uploads ImGui's font atlas.
    GLuint fontTexture = 0;
    // One upload of the frame's vertices and indices (client arrays would be copied again for
    // every draw command), into buffers that keep their storage while it is large enough:
    // storage made anew every frame costs the software renderer fresh pages.
    GLuint buffers[2] = {};
    // Bytes of storage now allocated in buffers[0] (vertices) and buffers[1] (indices), grown only
    // by reserveBuffer.
    size_t bufferSizes[2] = {};
    // SDL tick count at the previous frame's start, for ImGui's DeltaTime.
    Uint32 lastTicks = 0;
    // Button up or down as of the latest event, per slot of mouseIndex.
    bool held[MOUSE_BUTTONS] = {};
    // Shift and Ctrl as of the event at hand (KMOD_SHIFT, KMOD_CTRL bits).
    int modifiers = 0;
    // The editor took the press of Escape, so its release is not a quit either.
    bool escapeTaken = false;
    // A press not yet seen by a frame: a click within one frame still reaches ImGui.
    bool pressedSinceFrame[MOUSE_BUTTONS] = {};
    // The song's loudness along the time line, for this width, length and song.
    std::vector<float> loudness;
    // The width, length and song path the cached loudness was computed for; a change in any of
    // them makes updateLoudness sample again.
    int loudnessWidth = 0;
    float loudnessLength = 0.0f;
    std::string loudnessSong;
};

// editorDrawDeinit resets it by assigning a default-constructed state, which is what makes the
// lazy creation below run again.
static EditorDrawState view;

// ImGui's input from SDL 1.2

static void ensureContext() {
    // Called before the first use of ImGui's IO from both the event path and the draw path, so the
    // context exists whichever comes first.
    if (view.context != nullptr) {
        return;
    }
    view.context = ImGui::CreateContext();
    ImGuiIO &io = ImGui::GetIO();
    // The editor keeps its own settings file; ImGui writes none.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // ImGui's key slots mapped to SDL keysyms; editorHandleEvent indexes KeysDown by keysym, so
    // these keys drive ImGui's navigation and text-editing shortcuts.
    const int keys[][2] = {
        {ImGuiKey_Tab, SDLK_TAB},
        {ImGuiKey_LeftArrow, SDLK_LEFT},
        {ImGuiKey_RightArrow, SDLK_RIGHT},
        {ImGuiKey_UpArrow, SDLK_UP},
        {ImGuiKey_DownArrow, SDLK_DOWN},
        {ImGuiKey_PageUp, SDLK_PAGEUP},
        {ImGuiKey_PageDown, SDLK_PAGEDOWN},
        {ImGuiKey_Home, SDLK_HOME},
        {ImGuiKey_End, SDLK_END},
        {ImGuiKey_Insert, SDLK_INSERT},
        {ImGuiKey_Delete, SDLK_DELETE},
        {ImGuiKey_Backspace, SDLK_BACKSPACE},
        {ImGuiKey_Space, SDLK_SPACE},
        {ImGuiKey_Enter, SDLK_RETURN},
        {ImGuiKey_Escape, SDLK_ESCAPE},
        {ImGuiKey_KeyPadEnter, SDLK_KP_ENTER},
        {ImGuiKey_A, SDLK_a},
        {ImGuiKey_C, SDLK_c},
        {ImGuiKey_V, SDLK_v},
        {ImGuiKey_X, SDLK_x},
        {ImGuiKey_Y, SDLK_y},
        {ImGuiKey_Z, SDLK_z},
    };
    for (const auto &key : keys) {
        io.KeyMap[key[0]] = key[1];
    }
    // Starting the clock here keeps the first frame's DeltaTime from spanning all the time since
    // SDL started.
    view.lastTicks = SDL_GetTicks();
}

// Returns -1 for the wheel and any other button, which handleButton then leaves out of the held
// state.
static int mouseIndex(int button) {
    switch (button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    default:
        return -1;
    }
}

// Returns nonzero when the editor or ImGui takes the event. SDL 1.2 reports the wheel as button
// presses and releases, so only the press adds a notch; the release falls through to mouseIndex,
// gets -1 and returns 0.
static int handleButton(const SDL_MouseButtonEvent &button, bool pressed) {
    ImGuiIO &io = ImGui::GetIO();
    // Taken from the button event too, so a click with no motion before it lands where it
    // happened.
    io.MousePos = ImVec2(button.x, button.y);
    if (pressed && (button.button == SDL_BUTTON_WHEELUP || button.button == SDL_BUTTON_WHEELDOWN)) {
        io.MouseWheel += button.button == SDL_BUTTON_WHEELUP ? 1.0f : -1.0f;
        return io.WantCaptureMouse;
    }
    int index = mouseIndex(button.button);
    if (index < 0) {
        return 0;
    }
    // held follows the button, while pressedSinceFrame keeps a press until beginImGuiFrame reads
    // it, even if the release came first.
    view.held[index] = pressed;
    view.pressedSinceFrame[index] = view.pressedSinceFrame[index] || pressed;
    // Over an ImGui window (as of the last frame) the press is ImGui's alone.
    if (io.WantCaptureMouse && pressed) {
        return 1;
    }
    // Releases reach the editor even over an ImGui window, so a drag the editor began is ended
    // there too.
    return editorHandleMouseButton(button.x, button.y, button.button, pressed, view.modifiers) ||
        io.WantCaptureMouse;
}

// Follows Shift and Ctrl through the events, in their order.
static void trackModifiers(const SDL_Event &event) {
    // Only the Shift and Ctrl keys change the mask; any other key returns before it.
    int bit = 0;
    switch (event.key.keysym.sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        bit = KMOD_SHIFT;
        break;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        bit = KMOD_CTRL;
        break;
    default:
        return;
    }
    // A key-down sets the bit and a key-up clears it, e.g. pressing Shift turns 0 into KMOD_SHIFT,
    // and releasing it turns that back into 0.
    view.modifiers = event.type == SDL_KEYDOWN ? view.modifiers | bit : view.modifiers & ~bit;
}

// Escape and the window's close button: the editor may take them before they quit.
static int handleQuit(const SDL_Event &event) {
    // A key-up here is Escape's release; it counts as taken only if its press was, and the flag is
    // cleared for the next press.
    if (event.type == SDL_KEYUP) {
        bool taken = view.escapeTaken;
        view.escapeTaken = false;
        return taken;
    }
    // SDL_QUIT passes false here, and escapeTaken is set only by a key-down the editor took.
    int taken = editorHandleQuit(event.type == SDL_KEYDOWN);
    view.escapeTaken = event.type == SDL_KEYDOWN && taken;
    return taken;
}

int editorHandleEvent(const SDL_Event *event) {
    // Modifiers are followed before anything else, including while the editor is hidden, so they
    // are right whenever it shows.
    bool key = event->type == SDL_KEYDOWN || event->type == SDL_KEYUP;
    if (key) {
        trackModifiers(*event);
    }
    // Escape and quit go to handleQuit before ImGui sees them, so Escape never reaches
    // io.KeysDown.
    if (event->type == SDL_QUIT || (key && event->key.keysym.sym == SDLK_ESCAPE)) {
        return handleQuit(*event);
    }
    if (!editorIsShown()) {
        // A question on screen takes its answer also with the editor hidden.
        return event->type == SDL_KEYDOWN && editorHandleKey(event->key.keysym.sym, view.modifiers);
    }
    // The ImGui context is made only once the editor is shown; the hidden path above uses none.
    ensureContext();
    ImGuiIO &io = ImGui::GetIO();
    int taken = 0;
    switch (event->type) {
    case SDL_MOUSEMOTION:
        io.MousePos = ImVec2(event->motion.x, event->motion.y);
        editorHandleMouseMotion(event->motion.x, event->motion.y);
        // Hover changes what ImGui shows.
        taken = 1;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        taken = handleButton(event->button, event->type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_KEYDOWN:
        // KeysDown holds 512 entries; keysyms at or above that are not passed to ImGui.
        if (event->key.keysym.sym < 512) {
            io.KeysDown[event->key.keysym.sym] = true;
        }
        // Text goes to ImGui only while it wants the keyboard and no question is showing; with a
        // question up, keys go to editorHandleKey so the answer reaches it. That call passes the
        // event's own modifier state.
        if (io.WantCaptureKeyboard && editorGetQuestion().empty()) {
            // Codes below 32 are control characters such as Enter or Backspace, which ImGui gets
            // through KeysDown instead.
            if (event->key.keysym.unicode >= 32) {
                io.AddInputCharacter(event->key.keysym.unicode);
            }
            taken = 1;
        } else {
            taken = editorHandleKey(event->key.keysym.sym, event->key.keysym.mod);
        }
        break;
    case SDL_KEYUP:
        if (event->key.keysym.sym < 512) {
            io.KeysDown[event->key.keysym.sym] = false;
        }
        break;
    default:
        break;
    }
    // Anything taken asks the player for a fresh frame, so what ImGui or the editor changed gets
    // drawn.
    if (taken) {
        playerRequestForcedDraw();
    }
    return taken;
}

static void beginImGuiFrame(int width, int height) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    Uint32 now = SDL_GetTicks();
    // Floored at 1 ms because two frames within one SDL tick would give 0. The Uint32 subtraction
    // also stays right when the tick count wraps.
    io.DeltaTime = std::max(0.001f, (now - view.lastTicks) / 1000.0f);
    view.lastTicks = now;
    // Modifiers for ImGui are read from SDL's own state, not from view.modifiers.
    SDLMod modifiers = SDL_GetModState();
    io.KeyCtrl = (modifiers & KMOD_CTRL) != 0;
    io.KeyShift = (modifiers & KMOD_SHIFT) != 0;
    io.KeyAlt = (modifiers & KMOD_ALT) != 0;
    bool releasePending = false;
    for (int i = 0; i < MOUSE_BUTTONS; i++) {
        // A click within one frame, such as press and release with no frame between, gives held
        // false and pressedSinceFrame true. ImGui sees the button down now and up in the next
        // frame, and releasePending asks for that frame.
        io.MouseDown[i] = view.held[i] || view.pressedSinceFrame[i];
        releasePending = releasePending || (view.pressedSinceFrame[i] && !view.held[i]);
        view.pressedSinceFrame[i] = false;
    }
    ImGui::NewFrame();
    // A click that came and went between two frames is let go in the next one, also while paused.
    if (releasePending) {
        playerRequestForcedDraw();
    }
}

// ImGui's draw lists with OpenGL 1.x

struct SavedGlState {
    // Bindings and selectors that glPushAttrib with EDITOR_ATTRIBUTES does not save, kept by hand
    // and restored by endEditorState.
    GLint program, framebuffer, activeTexture, clientActiveTexture, arrayBuffer, elementBuffer, unpackBuffer;
    GLint texture, textureEnvironment;  // of unit 0
};

// Only the attribute groups the editor changes: Mesa copies every texture unit's state for the
// texture group, and GL_ALL_ATTRIB_BITS costs more than the rest of the editor's frame.
static const GLbitfield EDITOR_ATTRIBUTES = GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT |
    GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT;

// Must pair with endEditorState. The integer bindings are read before anything changes. Then the
// attribute groups and every client attribute are pushed, and each texture unit's matrix is pushed
// and cleared, before the editor's own settings are made.
static SavedGlState beginEditorState(int width, int height) {
    SavedGlState saved;
    glGetIntegerv(GL_CURRENT_PROGRAM, &saved.program);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved.framebuffer);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &saved.activeTexture);
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &saved.clientActiveTexture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &saved.arrayBuffer);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &saved.elementBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &saved.unpackBuffer);
    glPushAttrib(EDITOR_ATTRIBUTES);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    // The lists are drawn from arrays; one a script left enabled would be read as well.
    vboResetClientArrays();
    // Runs from the highest unit down so the loop ends with unit 0 active, where the font and
    // ImGui textures are bound later. The texture enables come back with GL_ENABLE_BIT, and the
    // matrices are popped per unit in endEditorState.
    for (int unit = EDITOR_TEXTURE_UNITS - 1; unit >= 0; unit--) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glDisable(GL_TEXTURE_1D);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_3D);
        glDisable(GL_TEXTURE_CUBE_MAP);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
    // The texture coordinate pointer set in renderDrawData then lands on unit 0.
    glClientActiveTexture(GL_TEXTURE0);
    // Unit 0's binding and texture environment are not in the pushed groups, so they are read
    // here, after the loop has made unit 0 active.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved.texture);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &saved.textureEnvironment);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // ImGui's y runs down the window.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Fixed-function pipeline, window framebuffer and no bound buffers. A zero unpack buffer
    // matters because ensureFontTexture runs after this and gives glTexImage2D a pointer into
    // client memory.
    glUseProgram(0);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_FOG);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_COLOR_LOGIC_OP);
    glDisable(GL_COLOR_MATERIAL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawBuffer(GL_BACK);
    // ImGui's colours carry alpha, blended over the scene. MODULATE multiplies the font texture's
    // alpha by each vertex colour.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glShadeModel(GL_SMOOTH);
    return saved;
}

// Undoes beginEditorState: first the matrices it pushed, then unit 0's binding and environment
// while unit 0 is active, then the buffer and framebuffer bindings. The attribute pops come before
// the active texture units and program are set back.
static void endEditorState(const SavedGlState &saved) {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    for (int unit = 0; unit < EDITOR_TEXTURE_UNITS; unit++) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(saved.texture));
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, saved.textureEnvironment);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(saved.arrayBuffer));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLuint>(saved.elementBuffer));
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(saved.unpackBuffer));
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(saved.framebuffer));
    glPopClientAttrib();
    glPopAttrib();
    glClientActiveTexture(static_cast<GLenum>(saved.clientActiveTexture));
    glActiveTexture(static_cast<GLenum>(saved.activeTexture));
    glUseProgram(static_cast<GLuint>(saved.program));
}

// Uploads the atlas again whenever the stored name no longer names a texture in the current
// context.
static void ensureFontTexture() {
    if (view.fontTexture != 0 && glIsTexture(view.fontTexture)) {
        return;
    }
    ImGuiIO &io = ImGui::GetIO();
    unsigned char *pixels = nullptr;
    int width = 0, height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    glGenTextures(1, &view.fontTexture);
    glBindTexture(GL_TEXTURE_2D, view.fontTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Tightly packed RGBA rows from the start of ImGui's pixel data. The client pixel store was
    // pushed in beginEditorState, so these settings are undone there too.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The GL texture name becomes ImGui's texture id; renderDrawData casts it back for each draw
    // command.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(view.fontTexture)));
}

// Makes the bound buffer hold at least size bytes.
static void reserveBuffer(GLenum target, int which, size_t size) {
    // The target must already be bound to buffers[which]. Storage grows to at least twice its old
    // size, e.g. 1000 bytes asked for 1500 become 2000, while 5000 stay 5000. Growing drops the
    // old contents, which is harmless because the whole frame is uploaded after.
    if (size > view.bufferSizes[which]) {
        view.bufferSizes[which] = std::max(size, 2 * view.bufferSizes[which]);
        glBufferData(target, static_cast<GLsizeiptr>(view.bufferSizes[which]), nullptr, GL_STREAM_DRAW);
    }
}

static void renderDrawData(const ImDrawData *data, int height) {
    // New names, and sizes reset to zero so reserveBuffer allocates storage for them, when there
    // are none yet or the old names are no longer buffers.
    if (view.buffers[0] == 0 || !glIsBuffer(view.buffers[0])) {
        glGenBuffers(2, view.buffers);
        view.bufferSizes[0] = view.bufferSizes[1] = 0;
    }
    glBindBuffer(GL_ARRAY_BUFFER, view.buffers[0]);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, view.buffers[1]);
    // The whole frame's size is reserved before any list is copied, so growing cannot drop lists
    // already uploaded.
    reserveBuffer(GL_ARRAY_BUFFER, 0, static_cast<size_t>(data->TotalVtxCount) * sizeof(ImDrawVert));
    reserveBuffer(GL_ELEMENT_ARRAY_BUFFER, 1, static_cast<size_t>(data->TotalIdxCount) * sizeof(ImDrawIdx));
    size_t vertexOffset = 0, indexOffset = 0;
    // Lists are packed back to back in both buffers; the second loop walks the same offsets again
    // to point at each one.
    for (int n = 0; n < data->CmdListsCount; n++) {
        const ImDrawList *list = data->CmdLists[n];
        size_t vertexBytes = static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
        size_t indexBytes = static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(vertexOffset), static_cast<GLsizeiptr>(vertexBytes),
                        list->VtxBuffer.Data);
        glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(indexOffset),
                        static_cast<GLsizeiptr>(indexBytes), list->IdxBuffer.Data);
        vertexOffset += vertexBytes;
        indexOffset += indexBytes;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Follows the compiled size of ImDrawIdx, 16- or 32-bit.
    const GLenum indexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    // Buffer offsets as pointers; each list's indices count from its own first vertex.
    const char *start = nullptr;
    vertexOffset = indexOffset = 0;
    for (int n = 0; n < data->CmdListsCount; n++) {
        const ImDrawList *list = data->CmdLists[n];
        // Vertex, texture coordinate and colour pointers are reset at each list's first vertex,
        // because its indices count from there.
        const char *vertices = start + vertexOffset;
        glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, pos));
        glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, uv));
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vertices + offsetof(ImDrawVert, col));
        for (const ImDrawCmd &command : list->CmdBuffer) {
            const ImVec4 &clip = command.ClipRect;
            // A command with an empty clip rectangle draws nothing and is skipped.
            if (clip.z <= clip.x || clip.w <= clip.y) {
                continue;
            }
            // ImGui's y grows down and the scissor's from the bottom: with height 600, a clip from
            // y 100 to 200 becomes a box at y 400, 100 high.
            glScissor(static_cast<int>(clip.x), static_cast<int>(height - clip.w), static_cast<int>(clip.z - clip.x),
                      static_cast<int>(clip.w - clip.y));
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(command.GetTexID())));
            // IdxOffset counts indices within this list, so it is scaled by the index size and
            // added to the list's byte offset.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.ElemCount), indexType,
                           start + indexOffset + command.IdxOffset * sizeof(ImDrawIdx));
        }
        vertexOffset += static_cast<size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert);
        indexOffset += static_cast<size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx);
    }
}

// The time line

// Text cut off at the rectangle's edges without a clip rectangle of its own, which would start
// another draw command.
static void addClippedText(ImDrawList *draw, const ImVec2 &at, ImU32 colour, const char *text, const ImVec2 &from,
                           const ImVec2 &to) {
    // The clip rectangle is passed to AddText, which culls glyphs outside it without starting
    // another draw command.
    ImVec4 clip(from.x, from.y, to.x, to.y);
    draw->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, colour, text, nullptr, 0.0f, &clip);
}

// A length of zero or less puts every time at 0, avoiding the division. For example, 30 s of 120
// across 800 pixels is x 200.
static float timeX(float time, float length, int width) { return length > 0.0f ? time / length * width : 0.0f; }

// Samples the song's level once per LOUDNESS_STEP pixels and keeps the result until the width,
// length or song path changes.
static void updateLoudness(int width, float length) {
    const char *song = analysisGetSongPath();
    if (view.loudnessWidth == width && view.loudnessLength == length && view.loudnessSong == song) {
        return;
    }
    view.loudnessWidth = width;
    view.loudnessLength = length;
    view.loudnessSong = song;
    view.loudness.clear();
    // With no song path or no length the cache stays empty, and drawLoudness draws nothing.
    if (song[0] == '\0' || length <= 0.0f) {
        return;
    }
    for (int x = 0; x < width; x += LOUDNESS_STEP) {
        // Each sample is taken at the middle of its strip, e.g. width 800 and step 2 give 400
        // samples, the first at 1/800 of the length.
        view.loudness.push_back(analysisGetLevelAt((x + 0.5 * LOUDNESS_STEP) / width * length));
    }
}

static void drawLoudness(ImDrawList *draw, const EditorRect &area, float length) {
    updateLoudness(area.width, length);
    float bottom = static_cast<float>(area.y + area.height);
    for (size_t i = 0; i < view.loudness.size(); i++) {
        float x = static_cast<float>(area.x + static_cast<int>(i) * LOUDNESS_STEP);
        // The level is doubled and capped at 1, so a level of 0.3 fills 60% of the height and 0.5
        // or more fills all of it.
        float top = bottom - std::min(1.0f, view.loudness[i] * 2.0f) * area.height;
        draw->AddRectFilled(ImVec2(x, top), ImVec2(x + LOUDNESS_STEP, bottom), IM_COL32(60, 90, 140, 140));
    }
}

static void drawBeatGrid(ImDrawList *draw, const EditorRect &area, float length) {
    double beatSeconds = 60.0 / syncGetBpm();
    // The negated test also stops on NaN, and a BPM of zero gives infinity, so it draws no grid.
    if (length <= 0.0f || !(beatSeconds > 0.0)) {
        return;
    }
    // Every beat while they are 6 pixels apart, else every 2nd, 4th, ... beat.
    int every = 1;
    // For example, 120 BPM (0.5 s beats) over 180 s across 900 pixels gives 2.5 pixels, then 5,
    // then 10 at every fourth beat. The cap stops the doubling if the gap never reaches 6 pixels.
    while (beatSeconds * every / length * area.width < 6.0 && every < (1 << 24)) {
        every *= 2;
    }
    double step = beatSeconds * every;
    for (long beat = 0; beat * step <= length; beat++) {
        float x = area.x + static_cast<float>(beat * step / length * area.width);
        // A drawn beat is brighter when its beat number is a multiple of 4.
        bool bar = (beat * every) % 4 == 0;
        draw->AddLine(ImVec2(x, static_cast<float>(area.y)), ImVec2(x, static_cast<float>(area.y + area.height)),
                      bar ? IM_COL32(255, 255, 255, 50) : IM_COL32(255, 255, 255, 22));
    }
}

// Rows a scene takes on the time line: its own, and beneath it those of its children.
static int sceneDepth(const PlayerScene *scene) {
    // A scene with no children takes one row, one with a child that has a child takes three.
    int deepest = 0;
    for (const PlayerScene *child = scene->firstChild; child != nullptr; child = child->next) {
        deepest = std::max(deepest, sceneDepth(child));
    }
    return 1 + deepest;
}

static void drawSceneBar(ImDrawList *draw, const PlayerScene *scene, const EditorRect &area, float length,
                         float time, int row, float rowHeight) {
    // Row 0 starts 2 pixels below the top; a row that would reach past the bottom is skipped,
    // along with its children.
    float top = area.y + 2.0f + row * rowHeight;
    if (top + rowHeight > area.y + area.height) {
        return;
    }
    // Both ends are clamped to the area. An end that is NaN or before the start runs to the right
    // edge, and the bar is at least 2 pixels wide.
    float start = std::max(0.0f, timeX(scene->startTime, length, area.width));
    float end = std::min(static_cast<float>(area.width), timeX(scene->endTime, length, area.width));
    if (!std::isfinite(end) || end < start) {
        end = static_cast<float>(area.width);
    }
    bool active = time >= scene->startTime && time < scene->endTime;
    // A pixel between rows keeps thin bars apart.
    float bottom = top + std::max(1.0f, rowHeight - 1.0f);
    ImVec2 from(area.x + start, top), to(area.x + std::max(end, start + 2.0f), bottom);
    draw->AddRectFilled(from, to, active ? IM_COL32(230, 170, 60, 220) : IM_COL32(110, 110, 130, 180));
    // Names go inside the bar, clipped to it, only while rows are tall enough; thinner bars get a
    // tooltip instead.
    if (rowHeight >= SCENE_ROW_HEIGHT - 2.0f) {
        addClippedText(draw, ImVec2(from.x + 3.0f, top - 1.0f),
                       active ? IM_COL32(0, 0, 0, 255) : IM_COL32(235, 235, 235, 255), scene->name, from, to);
    } else if (ImGui::IsMouseHoveringRect(from, to, false)) {
        // Bars too thin for their names name themselves under the mouse.
        ImGui::SetTooltip("%s", scene->name);
    }
    // Each child goes one row below its parent, at the same clamped time scale.
    for (const PlayerScene *child = scene->firstChild; child != nullptr; child = child->next) {
        drawSceneBar(draw, child, area, length, time, row + 1, rowHeight);
    }
}

// Each top-level scene goes on the first row where it and its children's rows are free for its
// time. The rows share the time line's height, down to bars of two pixels named only under the
// mouse; only scenes past that many rows are left out.
static void drawScenes(ImDrawList *draw, const EditorRect &area, float length, float time) {
    const float thinnest = 2.0f;
    // Rows of the thinnest height that fit below the 2-pixel margin, e.g. 49 for an area 100 high.
    const int mostRows = std::max(0, static_cast<int>((area.height - 2) / thinnest));
    std::vector<float> rowEnd;
    std::vector<std::pair<const PlayerScene *, int>> placed;
    for (const PlayerScene *scene = getFirstScene(); scene != nullptr; scene = scene->next) {
        int need = sceneDepth(scene);
        // First fit: the scene takes the lowest row from which all its need rows are free. A scene
        // that fits nowhere is not added to placed and is not drawn.
        for (int row = 0; row + need <= mostRows; row++) {
            bool free = true;
            // Rows not yet in rowEnd count as free.
            for (int r = row; r < row + need && free && r < static_cast<int>(rowEnd.size()); r++) {
                // A row is free when its last scene ends no later than this one starts, so
                // touching scenes share a row.
                free = rowEnd[r] <= scene->startTime;
            }
            if (free) {
                if (static_cast<int>(rowEnd.size()) < row + need) {
                    // New rows start at minus infinity, so any start time fits them.
                    rowEnd.resize(static_cast<size_t>(row + need), -INFINITY);
                }
                for (int r = row; r < row + need; r++) {
                    rowEnd[r] = scene->endTime;
                }
                placed.emplace_back(scene, row);
                break;
            }
        }
    }
    if (rowEnd.empty()) {
        return;
    }
    // Rows share the height and are never taller than SCENE_ROW_HEIGHT, e.g. 20 rows in an area
    // 100 high are 4.9 pixels each.
    const float rowHeight = std::min(SCENE_ROW_HEIGHT, (area.height - 2) / static_cast<float>(rowEnd.size()));
    for (const auto &[scene, row] : placed) {
        drawSceneBar(draw, scene, area, length, time, row, rowHeight);
    }
}

static void drawRuler(ImDrawList *draw, const EditorRect &ruler, float length) {
    draw->AddRectFilled(ImVec2(ruler.x, ruler.y), ImVec2(ruler.x + ruler.width, ruler.y + ruler.height),
                        IM_COL32(25, 25, 30, 235));
    if (length <= 0.0f) {
        draw->AddText(ImVec2(ruler.x + 6.0f, ruler.y + 5.0f), IM_COL32(200, 200, 200, 255),
                      "The demo has no length to seek in");
        return;
    }
    // Labels at least 70 pixels apart, on round seconds.
    const float steps[] = {0.1f, 0.25f, 0.5f, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600};
    float step = steps[0];
    for (float candidate : steps) {
        step = candidate;
        if (candidate / length * ruler.width >= 70.0f) {
            break;
        }
    }
    // The count cap bounds the labels however short the step is against the length.
    for (int i = 0; i * step <= length && i < 100000; i++) {
        float x = ruler.x + timeX(i * step, length, ruler.width);
        char label[32];
        // Two decimals for steps below one second, none otherwise.
        timerFormatClock(i * step, step < 1.0f ? 2 : 0, label, sizeof(label));
        draw->AddLine(ImVec2(x, static_cast<float>(ruler.y)), ImVec2(x, ruler.y + 6.0f),
                      IM_COL32(200, 200, 200, 255));
        draw->AddText(ImVec2(x + 3.0f, ruler.y + 6.0f), IM_COL32(200, 200, 200, 255), label);
    }
}

static void drawTimeline(ImDrawList *draw, const EditorLayout &layout) {
    const EditorRect &area = layout.timeline;
    const EditorRect &ruler = layout.ruler;
    float length = editorGetTimelineLength();
    float time = timerGetTime();
    draw->AddRectFilled(ImVec2(area.x, area.y), ImVec2(area.x + area.width, area.y + area.height),
                        IM_COL32(10, 10, 14, 200));
    drawLoudness(draw, area, length);
    drawBeatGrid(draw, area, length);
    drawScenes(draw, area, length, time);
    drawRuler(draw, ruler, length);
    // The loop section: a band on the ruler and its two ends across the scenes.
    if (editorGetLoopEnd() > editorGetLoopStart() && length > 0.0f) {
        float from = timeX(editorGetLoopStart(), length, area.width);
        float to = timeX(editorGetLoopEnd(), length, area.width);
        ImU32 colour = editorIsLooping() ? IM_COL32(80, 220, 120, 255) : IM_COL32(200, 200, 200, 255);
        draw->AddRectFilled(ImVec2(from, static_cast<float>(ruler.y)), ImVec2(to, ruler.y + 5.0f), colour);
        draw->AddLine(ImVec2(from, static_cast<float>(area.y)), ImVec2(from, static_cast<float>(ruler.y)), colour);
        draw->AddLine(ImVec2(to, static_cast<float>(area.y)), ImVec2(to, static_cast<float>(ruler.y)), colour);
    }
    if (length > 0.0f) {
        // The playhead stops at the right edge once time passes the length.
        float x = timeX(std::min(time, length), length, area.width);
        draw->AddLine(ImVec2(x, static_cast<float>(area.y)), ImVec2(x, static_cast<float>(ruler.y + ruler.height)),
                      IM_COL32(255, 60, 60, 255), 2.0f);
    }
}

// The tracks

static ImU32 interpolationColour(int interpolation) {
    // Any other interpolation value gets the last colour.
    switch (interpolation) {
    case SYNC_STEP:
        return IM_COL32(230, 80, 80, 255);
    case SYNC_LINEAR:
        return IM_COL32(90, 200, 90, 255);
    case SYNC_SMOOTH:
        return IM_COL32(90, 150, 240, 255);
    default:
        return IM_COL32(220, 200, 70, 255);
    }
}

static void drawLane(ImDrawList *draw, const EditorLayout &layout, int index) {
    // The name column runs from the panel's left edge to the key area, with the track's name and,
    // below it, its value at the current row, prefixed with "* " while unsaved.
    const SyncTrack &track = *syncGetTrackAt(index);
    EditorRect keys = editorGetLaneKeys(layout, index);
    bool selected = index == editorGetSelectedTrack();
    float top = static_cast<float>(keys.y), bottom = static_cast<float>(keys.y + keys.height);
    ImVec2 nameFrom(static_cast<float>(layout.panel.x), top), nameTo(static_cast<float>(keys.x), bottom - 1.0f);
    draw->AddRectFilled(nameFrom, nameTo, selected ? IM_COL32(70, 70, 110, 230) : IM_COL32(35, 35, 45, 220));
    char value[48];
    snprintf(value, sizeof(value), "%s%g", editorIsTrackUnsaved(track) ? "* " : "",
             syncInterpolate(track.keys, syncGetRow()));
    addClippedText(draw, ImVec2(nameFrom.x + 4.0f, top + 2.0f), IM_COL32(235, 235, 235, 255), track.name.c_str(),
                   nameFrom, nameTo);
    addClippedText(draw, ImVec2(nameFrom.x + 4.0f, top + 16.0f), IM_COL32(170, 170, 170, 255), value, nameFrom,
                   nameTo);
    // A lane with no key area still shows its name and value.
    if (keys.width <= 0) {
        return;
    }
    ImVec2 from(static_cast<float>(keys.x), top), to(static_cast<float>(keys.x + keys.width), bottom - 1.0f);
    draw->AddRectFilled(from, to, IM_COL32(20, 20, 26, 220));
    // Everything of the lane lies inside it but the halves of the keys at its edges.
    double firstRow = editorGetLaneFirstRow();
    int rowsPerBeat = syncGetRowsPerBeat();
    // Beat lines start at the first multiple of rowsPerBeat at or after firstRow, e.g. first row
    // 37 with 8 rows per beat gives 40, 48 and so on.
    for (long row = static_cast<long>(std::ceil(firstRow / rowsPerBeat)) * rowsPerBeat;
         row <= firstRow + EDITOR_LANE_ROWS; row += rowsPerBeat) {
        float x = editorGetLaneX(keys, static_cast<double>(row));
        draw->AddLine(ImVec2(x, top), ImVec2(x, bottom), IM_COL32(255, 255, 255, 20));
    }
    float low, high;
    editorGetValueRange(track, &low, &high);
    // Maps low to 3 pixels above the lane's bottom and high to 3 pixels below its top.
    auto yOf = [&](float v) { return bottom - 3.0f - (v - low) / (high - low) * (keys.height - 6.0f); };
    if (!track.keys.empty()) {
        ImVec2 points[CURVE_POINTS];
        int count = 0;
        // One curve point every CURVE_STEP pixels, at the row that pixel stands for across
        // EDITOR_LANE_ROWS rows.
        for (int x = 0; x <= keys.width && count < CURVE_POINTS; x += CURVE_STEP) {
            double row = firstRow + static_cast<double>(x) * EDITOR_LANE_ROWS / keys.width;
            points[count++] = ImVec2(static_cast<float>(keys.x + x), yOf(syncInterpolate(track.keys, row)));
        }
        draw->AddPolyline(points, count, IM_COL32(200, 200, 255, 200), 0, 1.0f);
        // Keys are ordered by row, so the search starts at the first visible row, clamped at 0,
        // and stops after the last one in view.
        auto key = track.keys.lower_bound(static_cast<uint32_t>(std::max(0.0, firstRow)));
        for (; key != track.keys.end() && key->first <= firstRow + EDITOR_LANE_ROWS; ++key) {
            ImVec2 at(editorGetLaneX(keys, key->first), yOf(key->second.value));
            // Each key is a diamond 8 pixels across, coloured by its interpolation.
            draw->AddQuadFilled(ImVec2(at.x, at.y - 4), ImVec2(at.x + 4, at.y), ImVec2(at.x, at.y + 4),
                                ImVec2(at.x - 4, at.y), interpolationColour(key->second.interpolation));
        }
    }
    float playhead = editorGetLaneX(keys, syncGetRow());
    draw->AddLine(ImVec2(playhead, top), ImVec2(playhead, bottom), IM_COL32(255, 60, 60, 200));
}

static void drawTracks(ImDrawList *draw, const EditorLayout &layout) {
    const EditorRect &panel = layout.panel;
    draw->AddRectFilled(ImVec2(panel.x, panel.y), ImVec2(panel.x + panel.width, panel.y + EDITOR_PANEL_HEADER_HEIGHT),
                        IM_COL32(25, 25, 30, 235));
    char header[160];
    // The header's text is chosen in this order: read-only, a value being typed, no tracks yet,
    // else the row and the shortcut hints.
    if (editorIsReadOnly()) {
        snprintf(header, sizeof(header), "Rocket editor connected: its keys, read-only here");
    } else if (editorIsEditingValue()) {
        snprintf(header, sizeof(header), "Value at row %u: %s_   (Enter sets it)", editorGetPlayheadRow(),
                 editorGetValueText().c_str());
    } else if (syncGetTrackCount() == 0) {
        snprintf(header, sizeof(header), "No sync tracks yet: scripts ask for them with syncGetValue");
    } else {
        snprintf(header, sizeof(header), "Row %u%s  I key  Del remove  Enter value  T ease  Ctrl+S save",
                 editorGetPlayheadRow(), editorGetUnsavedCount() > 0 ? "  * unsaved" : "");
    }
    addClippedText(draw, ImVec2(panel.x + 4.0f, panel.y + 3.0f), IM_COL32(230, 230, 230, 255), header,
                   ImVec2(panel.x, panel.y), ImVec2(panel.x + panel.width, panel.y + panel.height));
    // Lanes from firstLane onward, as many as the layout has room for.
    for (int lane = 0; lane < layout.laneCount; lane++) {
        drawLane(draw, layout, layout.firstLane + lane);
    }
}

// The effects

static const char *effectState(const PlayerEffect *effect) {
    // An error outranks the running and loaded states.
    if (editorGetEffectError(effect)[0] != '\0') {
        return "failed";
    }
    if (editorIsEffectRunning(effect)) {
        return "running";
    }
    return effect->initialized ? "loaded" : "not loaded";
}

// Lists each scene, then its children one level further in. IDs are pushed per scene pointer, so
// scenes with the same name keep separate Rebuild buttons, and the children's IDs nest inside
// their parent's.
static void listScenes(PlayerScene *scene, int depth) {
    for (; scene != nullptr; scene = scene->next) {
        ImGui::PushID(scene);
        // The indent is undone before recursing, so each level indents by its own depth from the
        // base.
        ImGui::Indent(depth * 12.0f + 1.0f);
        PlayerEffect *effect = scene->effect;
        ImGui::Text("%s: %s", scene->name, effect != nullptr ? effect->name : "(no effect)");
        if (effect != nullptr) {
            ImGui::SameLine();
            ImGui::TextColored(editorGetEffectError(effect)[0] != '\0' ? ImVec4(1, 0.4f, 0.4f, 1)
                                                                       : ImVec4(0.6f, 1, 0.6f, 1),
                               "[%s]", effectState(effect));
            ImGui::SameLine();
            if (ImGui::SmallButton("Rebuild")) {
                editorRebuildEffect(effect);
            }
            if (effect->reference != nullptr && effect->reference[0] != '\0') {
                ImGui::TextDisabled("%s", effect->reference);
            }
            if (editorGetEffectError(effect)[0] != '\0') {
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextColored(ImVec4(1, 0.5f, 0.5f, 1), "%s", editorGetEffectError(effect));
                ImGui::PopTextWrapPos();
            }
        }
        ImGui::Unindent(depth * 12.0f + 1.0f);
        listScenes(scene->firstChild, depth + 1);
        ImGui::PopID();
    }
}

static void drawEffects(int width, const EditorLayout &layout) {
    // At most EFFECTS_WIDTH, and never more than half the window, pinned to the top right.
    float panelWidth = static_cast<float>(std::min(EFFECTS_WIDTH, width / 2));
    // The window ends at the track panel's top, or at the time line's when the panel's y is not
    // positive; its height is kept between 60 and 260 pixels.
    float bottom = static_cast<float>(layout.panel.y > 0 ? layout.panel.y : layout.timeline.y);
    ImGui::SetNextWindowPos(ImVec2(width - panelWidth, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(panelWidth, std::max(60.0f, std::min(bottom, 260.0f))), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Scenes and effects", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    listScenes(getFirstScene(), 0);
    ImGui::End();
}

// The editor's question, in the middle of the window over everything.
static void drawQuestion(int width, int height) {
    std::string question = editorGetQuestion();
    if (question.empty()) {
        return;
    }
    // Sized here: a window that sizes itself stays hidden in its first frame, which may be the
    // only one a paused demo draws.
    ImVec2 text = ImGui::CalcTextSize(question.c_str());
    ImVec2 padding = ImGui::GetStyle().WindowPadding;
    ImGui::SetNextWindowSize(ImVec2(text.x + 2 * padding.x, text.y + 2 * padding.y + ImGui::GetFrameHeight()),
                             ImGuiCond_Always);
    // The pivot centres the window horizontally and at 40% of the height.
    ImGui::SetNextWindowPos(ImVec2(width * 0.5f, height * 0.4f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowBgAlpha(0.95f);
    ImGui::Begin("Velmora editor", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(question.c_str());
    ImGui::End();
}

// Runs while the editor is shown, or while it is hidden but a question is pending, in which case
// only the question is drawn. State is saved before the font upload so its texture binding is
// undone too; the frame is built, rendered and replayed, then the state is restored.
void editorDraw() {
    if (!editorIsShown() && editorGetQuestion().empty()) {
        return;
    }
    int width = getWindowWidth();
    int height = getWindowHeight();
    if (width <= 0 || height <= 0) {
        return;
    }
    ensureContext();
    SavedGlState saved = beginEditorState(width, height);
    ensureFontTexture();
    beginImGuiFrame(width, height);
    if (editorIsShown()) {
        EditorLayout layout = editorGetLayout(width, height);
        // The background list lies beneath ImGui's windows, so the effects window and the question
        // draw over the time line and lanes.
        ImDrawList *draw = ImGui::GetBackgroundDrawList();
        drawTimeline(draw, layout);
        drawTracks(draw, layout);
        drawEffects(width, layout);
    }
    drawQuestion(width, height);
    ImGui::Render();
    renderDrawData(ImGui::GetDrawData(), height);
    endEditorState(saved);
}

// Releases the GL objects and the ImGui context, then resets all state so the next event or draw
// builds everything again.
void editorDrawDeinit() {
    if (view.fontTexture != 0) {
        glDeleteTextures(1, &view.fontTexture);
        glDeleteBuffers(2, view.buffers);
    }
    if (view.context != nullptr) {
        ImGui::DestroyContext(view.context);
    }
    view = EditorDrawState();
}
