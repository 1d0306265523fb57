#include "system/ui/window/menu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/debug/debugOpenGl.h"
#include "system/ui/window/builtInFont.h"

// Each character is an 8x13 bitmap drawn 2 pixels below the raster position, 10 pixels apart.
static const int MENU_GLYPH_DESCENT = 2;
static const int MENU_GLYPH_ADVANCE = 10;

enum class MenuEventKind {
    NONE,
    KEY,
    PRESS,
    RELEASE,
    QUIT
};

struct MenuState {
    MenuComponent components[MENU_COMPONENT_COUNT] = {};
    int done = 0;
    int pressLatched = 0;        // a left press acted and its release has not been seen
    int mouseX = 0, mouseY = 0;  // where the last mouse event happened, y upward
    // Reset at the start of every frame; an event of no interest keeps what the one before left.
    MenuEventKind eventKind = MenuEventKind::NONE;
    int keyStart = 0;
    int leftButton = 0;  // of the event being handled
};

static MenuState menu;

static void setComponent(int index, unsigned int kind, const char *label, int x, int y, int width, int height,
                         int alignment, int state) {
    MenuComponent &component = menu.components[index];
    component.state = state;
    component.visible = 1;
    component.x = x;
    component.y = y;
    component.width = width;
    component.height = height;
    component.kind = kind;
    component.group = 0;
    component.alignment = alignment;
    setMenuComponentLabel(&component, label);
}

void menuInit() {
    setComponent(0, MENU_RADIO, "1024x768", 10, 100, 15, 15, MENU_ALIGN_LEFT, 0);
    setComponent(1, MENU_RADIO, "1280x720", 10, 80, 15, 15, MENU_ALIGN_LEFT, 1);
    setComponent(2, MENU_RADIO, "1366x768", 10, 60, 15, 15, MENU_ALIGN_LEFT, 0);
    setComponent(3, MENU_RADIO, "1920x1080", 10, 40, 15, 15, MENU_ALIGN_LEFT, 0);
    setComponent(MENU_DEMO, MENU_BUTTON, "Demo", 10, 10, 60, 25, MENU_ALIGN_CENTER, 0);
    setComponent(MENU_DIE, MENU_BUTTON, "Die", 80, 10, 60, 25, MENU_ALIGN_CENTER, 0);
    setComponent(MENU_FULLSCREEN, MENU_CHECKBOX, "fullscreen", 160, 100, 15, 15, MENU_ALIGN_LEFT, 1);
    setComponent(MENU_MUSIC, MENU_CHECKBOX, "music", 160, 80, 15, 15, MENU_ALIGN_LEFT, 1);
    menu.pressLatched = 0;
    menu.mouseX = 0;
    menu.mouseY = 0;
}

void menuReset() {
    menuInit();
    menu.done = 0;
}

int isMenuDone() { return menu.done; }

MenuComponent *getMenuComponent(int n) {
    if (n < 0 || n >= MENU_COMPONENT_COUNT) {
        return NULL;
    }
    return &menu.components[n];
}

void activateMenuComponent(MenuComponent *component) {
    if (component == NULL) {
        return;
    }
    if (component->kind == MENU_CHECKBOX) {
        component->state = !component->state;
        return;
    }
    if (component->kind == MENU_RADIO) {
        for (MenuComponent &other : menu.components) {
            if (other.kind == MENU_RADIO && other.group == component->group) {
                other.state = 0;
            }
        }
    }
    component->state = 1;
}

void setMenuComponentLabel(MenuComponent *component, const char *text) {
    if (component == NULL || text == NULL) {
        return;
    }
    snprintf(component->label, sizeof(component->label), "%s", text);
}

// Scripts reach only the four resolution entries.
static MenuComponent *resolutionEntry(const char *function, int component) {
    if (component < 0 || component >= MENU_RESOLUTION_COUNT) {
        LOG(LEVEL_WARNING, "%s: there is no resolution entry %d (the entries are 0 to %d), nothing changed",
            function, component, MENU_RESOLUTION_COUNT - 1);
        return NULL;
    }
    return getMenuComponent(component);
}

void setMenuComponentSelected(int component) {
    activateMenuComponent(resolutionEntry("setMenuComponentSelected", component));
}

void setMenuResolution(int component, const char *text) {
    setMenuComponentLabel(resolutionEntry("setMenuResolution", component), text);
}

// Reads "WIDTHxHEIGHT" (at most four digits each); 1 when both parts are there.
static int readResolution(const char *text, int *width, int *height) {
    return sscanf(text, "%4dx%4d", width, height) == 2;
}

static std::string modeText(const SDL_Rect *mode) {
    char text[32];
    snprintf(text, sizeof(text), "%dx%d", static_cast<int>(mode->w), static_cast<int>(mode->h));
    return text;
}

void setValidMenuScreenModes() {
    SDL_Rect **fullscreenModes = SDL_ListModes(NULL, SDL_FULLSCREEN | SDL_OPENGL);
    SDL_Rect **anyModes = fullscreenModes == NULL ? SDL_ListModes(NULL, SDL_OPENGL) : NULL;
    setValidMenuScreenModesFrom(fullscreenModes, anyModes);
}

void setValidMenuScreenModesFrom(SDL_Rect **fullscreenModes, SDL_Rect **anyModes) {
    SDL_Rect **modes = fullscreenModes;
    if (modes == NULL) {
        LOG(LEVEL_WARNING, "Fullscreen resolutions are not supported!");
        menu.components[MENU_FULLSCREEN].state = 0;
        menu.components[MENU_FULLSCREEN].visible = 0;
        modes = anyModes;
        if (modes == NULL) {
            LOG(LEVEL_ERROR, "No screen resolutions available!\n");
            return;
        }
    }

    // Whole labels are compared, so a long one is never matched by its first characters only.
    std::string entries[MENU_RESOLUTION_COUNT];
    int maxWidth = 0;
    int maxHeight = 0;
    for (int i = 0; i < MENU_RESOLUTION_COUNT; i++) {
        entries[i] = menu.components[i].label;
        int width = 0;
        int height = 0;
        readResolution(entries[i].c_str(), &width, &height);
        maxWidth = std::max(maxWidth, width);
        maxHeight = std::max(maxHeight, height);
    }

    if (modes == reinterpret_cast<SDL_Rect **>(-1)) {
        LOG(LEVEL_PLAIN, "All fullscreen resolutions supported");
        return;
    }

    int count = 0;
    while (modes[count] != NULL) {
        count++;
    }
    // Slot 3 takes its mode from the top of the list, slot 0 from position 3.
    for (int j = 0; j < MENU_RESOLUTION_COUNT; j++) {
        int slot = MENU_RESOLUTION_COUNT - 1 - j;
        if (j >= count) {
            // A short list has no mode for this slot: its label stays.
            LOG(LEVEL_PLAIN, "Resolution '%s' kept: the display lists only %d mode%s", entries[slot].c_str(), count,
                count == 1 ? "" : "s");
        } else {
            bool fitting = false;
            bool found = false;
            for (int m = j; m < count; m++) {
                if (modes[m]->w > maxWidth || modes[m]->h > maxHeight) {
                    continue;
                }
                fitting = true;
                found = found || modeText(modes[m]) == entries[slot];
            }
            bool duplicate = false;
            for (int above = slot + 1; above < MENU_RESOLUTION_COUNT; above++) {
                duplicate = duplicate || entries[above] == entries[slot];
            }
            duplicate = duplicate && fitting;
            if (duplicate || !found) {
                std::string replacement = modeText(modes[j]);
                if (duplicate) {
                    LOG(LEVEL_PLAIN, "Changing resolution '%s' to '%s'", entries[slot].c_str(), replacement.c_str());
                } else {
                    LOG(LEVEL_PLAIN, "Not supported resolution '%s'! Changing resolution to '%s'",
                        entries[slot].c_str(), replacement.c_str());
                }
                entries[slot] = replacement;
                setMenuComponentLabel(&menu.components[slot], replacement.c_str());
            }
        }
        if (j == 0) {
            activateMenuComponent(&menu.components[slot]);
        }
    }
}

int getMenuResolution(int *width, int *height) {
    const MenuComponent *chosen = menu.components[0].state ? &menu.components[0] : NULL;
    for (int i = 1; i < MENU_RESOLUTION_COUNT; i++) {
        if (menu.components[i].state) {
            chosen = &menu.components[i];
            break;
        }
    }
    if (chosen == NULL) {
        LOG(LEVEL_WARNING, "No resolution is selected in the menu, keeping %dx%d", *width, *height);
        return 0;
    }
    int chosenWidth = 0;
    int chosenHeight = 0;
    // A size of 0 would stop the window's start; such a label is no size.
    if (!readResolution(chosen->label, &chosenWidth, &chosenHeight) || chosenWidth <= 0 || chosenHeight <= 0) {
        LOG(LEVEL_WARNING, "Resolution '%s' is not WIDTHxHEIGHT, keeping %dx%d", chosen->label, *width, *height);
        return 0;
    }
    *width = chosenWidth;
    *height = chosenHeight;
    return 1;
}

static void drawLabel(const MenuComponent &component) {
    int length = static_cast<int>(strlen(component.label));
    int dx = component.kind == MENU_BUTTON ? 0 : component.width;
    int dy = component.kind == MENU_BUTTON ? 1 : 0;
    int px = component.x + dx + 3;
    if (component.alignment == MENU_ALIGN_CENTER) {
        int cells = component.width / MENU_GLYPH_ADVANCE;
        int free = (cells - std::min(cells, length)) * MENU_GLYPH_ADVANCE;
        px = component.x + dx + free / 2;
    }
    int py = component.y + dy + component.height / 2 - 5;
    glColor3f(0, 0, 0);
    drawBuiltInText(px, py, component.label, length, MENU_GLYPH_ADVANCE, MENU_GLYPH_DESCENT);
}

static void drawMenuComponent(const MenuComponent &component) {
    if (!component.visible) {
        return;
    }
    float x = static_cast<float>(component.x);
    float y = static_cast<float>(component.y);
    float w = static_cast<float>(component.width);
    float h = static_cast<float>(component.height);
    glColor3f(0.6f, 0.6f, 0.6f);
    glRectf(x, y, x + w, y + h);
    glColor3f(0, 0, 0);
    if (component.kind == MENU_RADIO && component.state) {
        glRectf(x + 0.2f * w, y + 0.2f * h, x + 0.8f * w, y + 0.8f * h);
    }
    if (component.kind == MENU_CHECKBOX && component.state) {
        glLineWidth(0.2f * w);
        glBegin(GL_LINES);
        glVertex2f(x + 0.2f * w, y + 0.2f * h);
        glVertex2f(x + 0.8f * w, y + 0.8f * h);
        glVertex2f(x + 0.8f * w, y + 0.2f * w);
        glVertex2f(x + 0.2f * w, y + h - 0.2f * w);
        glEnd();
    }
    drawLabel(component);
}

void menuDrawFrame() {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glLineWidth(1);
    glClearColor(0.8f, 0.8f, 0.8f, 0.8f);
    glClear(GL_DEPTH_BUFFER_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, MENU_WIDTH, 0, MENU_HEIGHT, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    for (const MenuComponent &component : menu.components) {
        drawMenuComponent(component);
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void menuBeginFrame() {
    menu.eventKind = MenuEventKind::NONE;
    menu.keyStart = 0;
}

int getMenuComponentAt(int x, int y) {
    for (int i = 0; i < MENU_COMPONENT_COUNT; i++) {
        const MenuComponent &c = menu.components[i];
        if (c.visible && x >= c.x && x <= c.x + c.width && y >= c.y && y <= c.y + c.height) {
            return i;
        }
    }
    return -1;
}

// The left-button flag belongs to the event, not to the frame: a key or a right press that shares a
// frame with a left release must not act as a click on whatever lies under the mouse.
static void classifyEvent(const SDL_Event &event) {
    menu.leftButton = 0;
    switch (event.type) {
    case SDL_KEYDOWN:
        menu.eventKind = MenuEventKind::KEY;
        if (event.key.keysym.sym == SDLK_RETURN) {
            menu.keyStart = 1;
        } else if (event.key.keysym.sym == SDLK_ESCAPE) {
            menu.eventKind = MenuEventKind::QUIT;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        menu.eventKind = event.type == SDL_MOUSEBUTTONDOWN ? MenuEventKind::PRESS : MenuEventKind::RELEASE;
        if (event.button.button == SDL_BUTTON_LEFT) {
            menu.leftButton = 1;
        }
        break;
    case SDL_QUIT:
        menu.eventKind = MenuEventKind::QUIT;
        break;
    default:
        break;
    }
}

// A left press acts only once the release of the one before has been seen.
static void handlePress(int hit) {
    if (hit < 0 || menu.pressLatched || !menu.leftButton) {
        return;
    }
    MenuComponent *component = &menu.components[hit];
    activateMenuComponent(component);
    if (component->kind == MENU_BUTTON) {
        menu.done = 1;
    }
    menu.pressLatched = 1;
}

// Mouse events carry where they happened. Several clicks can wait in one frame's queue, and the
// pointer's position after the last one would put every earlier click in the wrong place.
static void followMouse(const SDL_Event &event) {
    if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
        menu.mouseX = event.button.x;
        menu.mouseY = MENU_HEIGHT - event.button.y;
    } else if (event.type == SDL_MOUSEMOTION) {
        menu.mouseX = event.motion.x;
        menu.mouseY = MENU_HEIGHT - event.motion.y;
    }
}

void menuHandleEvent(const SDL_Event &event) {
    followMouse(event);
    classifyEvent(event);
    int hit = getMenuComponentAt(menu.mouseX, menu.mouseY);
    switch (menu.eventKind) {
    case MenuEventKind::QUIT:
        // Later events of the frame keep the kind; the decision is made and logged once.
        if (!menu.components[MENU_DIE].state) {
            LOG(LEVEL_PLAIN, "User requested quit in the menu");
        }
        menu.components[MENU_DIE].state = 1;
        menu.done = 1;
        break;
    case MenuEventKind::KEY:
        // A key is no click: it starts the demo (Return) or does nothing.
        if (menu.keyStart) {
            menu.components[MENU_DEMO].state = 1;
            menu.done = 1;
        }
        break;
    case MenuEventKind::PRESS:
        handlePress(hit);
        break;
    case MenuEventKind::RELEASE:
        // A pressed button keeps its state: its press ends the menu with this frame, so its release
        // can only come in the same frame, and clearing it would drop the viewer's decision.
        if (menu.pressLatched && menu.leftButton) {
            menu.pressLatched = 0;
        }
        break;
    case MenuEventKind::NONE:
        break;
    }
}

// The window's own error lines: a menu that cannot be shown is a window that cannot be opened.
int menuDraw() {
    LOG(LEVEL_PLAIN, "SDL menu initialization...");
    static char centered[] = "SDL_VIDEO_CENTERED=1";
    putenv(centered);
    // The menu works without audio; only video has to come up.
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO);
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        LOG(LEVEL_ERROR, "Cannot open the window: video initialization failed: %s", SDL_GetError());
        return -1;
    }
    setValidMenuScreenModes();
    SDL_WM_SetCaption("", NULL);
    if (SDL_SetVideoMode(MENU_WIDTH, MENU_HEIGHT, 0, SDL_OPENGL) == NULL) {
        LOG(LEVEL_ERROR, "Cannot open the window: no %dx%d windowed OpenGL video mode: %s", MENU_WIDTH, MENU_HEIGHT,
            SDL_GetError());
        return -1;
    }
    LOG(LEVEL_PLAIN, "Menu window open, waiting for the viewer's choice");
    while (!menu.done) {
        menuBeginFrame();
        SDL_Delay(1);
        menuDrawFrame();
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            menuHandleEvent(event);
        }
        SDL_GL_SwapBuffers();
    }
    glColor3f(1, 1, 1);
    return 1;
}
