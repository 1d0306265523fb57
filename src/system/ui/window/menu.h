#ifndef VELMORA_MENU_H
#define VELMORA_MENU_H

#include <SDL/SDL.h>

#include <cstdint>

// The start-up menu: a 350x130 OpenGL window with four resolutions, the "fullscreen" and "music"
// check boxes and the "Demo" and "Die" buttons, shown before the demo's own window opens.

const int MENU_WIDTH = 350;
const int MENU_HEIGHT = 130;
const int MENU_LABEL_SIZE = 512;  // a label holds at most 511 characters
const int MENU_COMPONENT_COUNT = 8;
const int MENU_RESOLUTION_COUNT = 4;  // components 0 to 3 are the resolution entries

// The components after the four resolution entries.
enum MenuComponentIndex {
    MENU_DEMO = 4,
    MENU_DIE = 5,
    MENU_FULLSCREEN = 6,
    MENU_MUSIC = 7
};

enum MenuComponentKind : unsigned int {
    MENU_BUTTON,
    MENU_CHECKBOX,
    MENU_RADIO
};

enum MenuAlignment {
    MENU_ALIGN_LEFT,
    MENU_ALIGN_CENTER
};

struct MenuComponent {
    int state;                // button: pressed; checkbox: checked; radio: selected
    int visible;              // only visible components are drawn and can be hit
    int x, y, width, height;  // pixels in the menu window, origin at the lower left
    unsigned int kind;        // MenuComponentKind
    uintptr_t group;          // radios of equal keys exclude each other
    int alignment;            // MenuAlignment of the label
    char label[MENU_LABEL_SIZE];
};

// Fills the component table with its defaults and forgets the press latch and the mouse;
// a menu that is done stays done.
void menuInit();
// The component at index n (0 to 7), or NULL for any other index.
MenuComponent *getMenuComponent(int n);
// A checkbox toggles; any other component gets state 1, a radio clearing the other radios of
// its group. NULL does nothing.
void activateMenuComponent(MenuComponent *component);
// Copies the text into the label, cut at 511 characters. NULL does nothing.
void setMenuComponentLabel(MenuComponent *component, const char *text);

// Selects resolution entry 0 to 3; any other number is logged and changes nothing.
void setMenuComponentSelected(int component);
// Relabels resolution entry 0 to 3; any other number is logged and changes nothing.
void setMenuResolution(int component, const char *text);

// Opens the menu window and shows the menu until the viewer decides (no frame when the menu is
// already done): 1; -1 with the window's error line when the menu window cannot be opened.
int menuDraw();
int isMenuDone();

// Makes the four resolution entries sizes that the display offers in fullscreen (asking SDL).
void setValidMenuScreenModes();
// The same with SDL's answers given: the fullscreen modes, and the modes of any kind, each
// NULL (none), (SDL_Rect **)-1 (every size) or a NULL-terminated list, largest first. The
// second answer is used only when the first is none.
void setValidMenuScreenModesFrom(SDL_Rect **fullscreenModes, SDL_Rect **anyModes);

// The size the chosen resolution entry names: radio 0 first, then the first selected of radios
// 1 to 3, which wins. 1 with width and height set; 0 (a warning logged, width and height
// unchanged) when no selected label reads as WIDTHxHEIGHT.
int getMenuResolution(int *width, int *height);

// One frame's parts, for the loop of menuDraw and for tests.
// Draws the eight components into the current buffer, in menu window pixels.
void menuDrawFrame();
// Forgets the frame's event kind and key action.
void menuBeginFrame();
// Acts on one event, at the position of the last mouse event (button or motion) handled.
void menuHandleEvent(const SDL_Event &event);
// The first visible component whose rectangle holds the point (y upward, edges included), or -1.
int getMenuComponentAt(int x, int y);

// menuInit and a menu that is not done. For tests.
void menuReset();

#endif
