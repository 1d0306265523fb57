#ifndef VELMORA_EDITOR_DRAW_H
#define VELMORA_EDITOR_DRAW_H

union SDL_Event;

// The editor on screen, with Dear ImGui: SDL 1.2 events into ImGui's input, ImGui's draw lists
// drawn with OpenGL 1.x client arrays and one font texture.

// For the player's drawOver hook: while the editor is shown or asks a question, draws it into the
// current frame (after the scenes and the overlays); every OpenGL state it changes is restored.
void editorDraw();
// For inputSetEventHandler: Escape and closing the window go to editorHandleQuit, a question's
// answer keys to the editor also while hidden; while the editor is shown, feeds ImGui and the
// editor's keys and clicks. 1 when the editor took the event (a paused frame is then drawn again).
int editorHandleEvent(const SDL_Event *event);
// Frees the ImGui context and its font texture (made again on the next draw).
void editorDrawDeinit();

#endif
