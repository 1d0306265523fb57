#include "system/main.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "system/audio/songCheck.h"
#include "system/audio/sound.h"
#include "system/capture/capture.h"
#include "system/check/check.h"
#include "system/capture/screenshot.h"
#include "system/commandLine.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/extensions/gl/gl.h"
#include "system/io/fileWatch.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/mainScript.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/editor/editor.h"
#include "system/ui/editor/editorDraw.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/menu.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

// Shows the menu and takes the viewer's choices into the start-up settings; "Die" ends the run.
static void runStartupMenu() {
    if (menuDraw() == -1) {
        exit(1);
    }
    if (getMenuComponent(MENU_DIE)->state) {
        SDL_Quit();
        exit(0);
    }
    if (!getMenuComponent(MENU_DEMO)->state) {
        return;
    }
    int fullscreen = getMenuComponent(MENU_FULLSCREEN)->state;
    int mute = !getMenuComponent(MENU_MUSIC)->state;
    int width = getStartupSettings().windowWidth, height = getStartupSettings().windowHeight;
    getMenuResolution(&width, &height);
    setStartupChoices(fullscreen, mute, width, height);
    setWindowDimensions(width, height);
    LOG(LEVEL_PLAIN, "Menu choice: %dx%d, fullscreen %d, music %d", width, height, fullscreen, !mute);
}

static void carryOut(InputCommand command) {
    switch (command) {
    case INPUT_SEEK_BACK:
        timerSeek(-1);
        break;
    case INPUT_SEEK_FORWARD:
        timerSeek(1);
        break;
    case INPUT_PAUSE:
        timerPause();
        break;
    case INPUT_REFRESH_SHALLOW:
        playerRequestRefresh(REFRESH_SHALLOW);
        break;
    case INPUT_REFRESH_DEEP:
        playerRequestRefresh(REFRESH_DEEP);
        break;
    case INPUT_TOGGLE_STATUS:
        overlayToggleStatus();
        break;
    case INPUT_SCREENSHOT:
        captureScreenshot();
        break;
    case INPUT_REDRAW:
        playerRequestForcedDraw();
        break;
    case INPUT_TOGGLE_EDITOR:
        editorToggle();
        break;
    case INPUT_NONE:
    case INPUT_QUIT:
        break;
    }
}

// Carries out every command waiting in the event queue; 1 once the user asked to quit.
static int handleInput() {
    InputCommand command;
    while ((command = inputNextCommand()) != INPUT_NONE) {
        carryOut(command);
    }
    return isUserExit();
}

// The heap is kept (systemKeepFreedMemory), so what a rebuild frees (an effect's frame buffer
// textures, a refresh's scripts) stays resident, and blocks made later in between keep it from
// being reused: without this, each save of an effect with a frame buffer added its textures' size.
// Called as a rebuild begins, it returns what the rebuild before freed.
static void returnFreedMemory() { malloc_trim(0); }

// Who listens to whom: the log's time, the music, the caption and a paused frame follow the
// clock, the error panel takes the log's errors and draws over the player's frames, a rebuilt
// demo takes the error caption away, the loading loop hears a quit.
static void wireModules() {
    logSetTimeSource(timerFormatTime);
    // Songs are checked by this program started with the hidden switch.
    songCheckSetProgram("/proc/self/exe");
    timerAddListener(soundFollowClock);
    timerAddListener(windowFollowClock);
    timerAddListener(playerFollowClock);
    overlayInit();
    playerAddRebuildListener(windowClearErrorCaption);
    playerAddRebuildListener(returnFreedMemory);
    setPlayerQuitCheck(handleInput);
}

// A start at or past the end would end the demo before its first frame. A capture's plan says
// so in its own words.
static int checkStartPosition() {
    const StartupSettings &settings = getStartupSettings();
    float length = getPlaylistLength();
    if (isCaptureMode() || !settings.startPositionRequested || length < 0.0f || settings.startPosition < length) {
        return 0;
    }
    char start[32], end[32];
    timerFormatClock(settings.startPosition, 3, start, sizeof(start));
    timerFormatClock(length, 3, end, sizeof(end));
    LOG(LEVEL_ERROR, "--changePosition %s lies at or past the demo's end (%s)", start, end);
    return -1;
}

static void systemInit(int argc, char **argv) {
    const StartupSettings &settings = getStartupSettings();
    wireModules();
    resetStartupSettings();

    int parsed = handleCommandLineArguments(argc, argv);
    if (parsed != COMMAND_LINE_OK) {
        exit(parsed == COMMAND_LINE_DONE ? 0 : 1);
    }
    if (settings.demoFolder.empty()) {
        setStartPath(argc > 0 ? argv[0] : NULL);
    } else if (enterDemoFolder(settings.demoFolder.c_str()) != 0) {
        exit(1);
    }
    setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    memoryInit();
    // Before the scripts, which may preselect and relabel the resolutions.
    menuInit();

    jsSetFunctionTables(getScriptFunctionTables());
    if (jsInit() == -1) {
        exit(1);
    }
    if (settings.check) {
        exit(checkDemo(settings.demoFolder.c_str()));
    }
    if (isCaptureMode() && capturePrepare() != 0) {
        exit(1);
    }
    // First evaluation: settings that must be known before the window exists.
    jsEvalFile("data/js/engine.js");
    jsEvalString("processDemoScript();");

    // Again, so that the command line overrides what the scripts set.
    handleCommandLineArguments(argc, argv);
    if (checkStartPosition() != 0) {
        exit(1);
    }

    if (!settings.noMenu) {
        runStartupMenu();
    }

    if (isCaptureMode() &&
        capturePlan(settings.startPositionRequested ? settings.startPosition : 0.0f, getPlaylistLength(),
                    getPlaylistMusic()) != 0) {
        exit(1);
    }
    soundMute(settings.mute);
    setWindowFullscreen(settings.fullscreen);
    // A capture draws at its own steady pace, never the display's or a cap's.
    setWindowVsync(!settings.vsyncOff && !isCaptureMode());
    timerSetFrameCap(isCaptureMode() ? 0 : settings.framesPerSecond);
    // Both steps log SDL's reason when they fail.
    if (windowInit() == -1 || windowSetVideoMode() == -1) {
        exit(1);
    }
    windowSetTitle("Velmora");

    LOG(LEVEL_PLAIN, "Extension and remaining initializations started.");
    openGlExtensionsInit();
    if (checkOpenGlErrors()) {
        LOG(LEVEL_ERROR, "OpenGL initialization problems in extensions initialization");
        printOpenGlErrors();
    }

    // The editor is an author's tool: a capture never has it, so its frames cannot show it.
    if (isToolMode() && !isCaptureMode()) {
        editorInit();
        inputSetEventHandler(editorHandleEvent);
    }

    // From loading on, SIGTERM and SIGINT end the run through the shutdown, where the editor
    // keeps unsaved edits.
    inputCatchSignals();
    // Loading happens before the clock starts, so it is not demo time.
    playerInit();

    if (isCaptureMode() && captureStart() != 0) {
        exit(1);
    }
    // A demo without music has no song to look for and starts no sound.
    int playsMusic = !settings.mute && getPlaylistMusic()[0] != '\0';
    if (playsMusic) {
        soundInit();
        soundClearPlaylist();
        soundAddSongToPlaylist(getPlaylistMusic(), "", 0);
    }
    timerStart(getPlaylistLength());
    // Started on the running clock, the song's start is demo time 0, not the time since SDL started.
    if (playsMusic) {
        soundPlaySong(0);
    }
    if (settings.startPositionRequested) {
        timerSeek(settings.startPosition);
    }
    timerUpdate();
    srand(1);
}

// In tool mode the end pauses on the last frame instead of ending the session, so that the
// author can seek back; Escape or closing the window ends it. A capture ends as always.
static int isHeldAtEnd() { return isToolMode() && !isCaptureMode(); }

// Keeps a clock that reached the end paused just before it, where the last scenes still run.
static void holdAtEnd() {
    if (!isHeldAtEnd() || !timerIsEnd()) {
        return;
    }
    if (!timerIsPaused()) {
        LOG(LEVEL_PLAIN, "Demo end reached: paused on its last frame (Escape ends the demo).");
        timerPause();
    }
    const float lastFrameBeforeEnd = 0.001f;
    float last = getPlaylistLength() > lastFrameBeforeEnd ? getPlaylistLength() - lastFrameBeforeEnd : 0.0f;
    if (timerGetTime() != last) {
        timerSeek(last - timerGetTime());
    }
}

static void systemRun() {
    LOG(LEVEL_PLAIN, "Demo started.");
    while ((isHeldAtEnd() || !timerIsEnd()) && !handleInput() && !captureIsFinished()) {
        timerUpdate();
        // The loop section's wrap, before the end is held.
        editorUpdate();
        holdAtEnd();
        // Moves a playlist on to its next song once the current one has run its length.
        soundUpdate();
        // Saves reported by the kernel since the last frame, for the effect and shader checks.
        fileWatchPoll();
        // The sync editor's keys, seeks and pauses, before the frame that shows them.
        syncPoll();
        playerRefresh();
        timerWaitFrame();
    }
    LOG(LEVEL_PLAIN, "Demo ended, deinitialization started.");
}

static int systemDeinit() {
    // Before the window and its OpenGL context go.
    editorDeinit();
    if (!getStartupSettings().mute) {
        soundDeinit();
    }
    playerDeinit();
    memoryDeinit();
    windowDeinit();
    jsDeinit();
    LOG(LEVEL_PLAIN, "System deinitialized successfully");
    return 0;
}

void systemKeepFreedMemory() {
    // Blocks below glibc's largest mmap threshold come from the heap, and freed heap memory
    // is only trimmed past a gigabyte.
    const int largestMmapThreshold = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, largestMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

int systemMain(int argc, char **argv) {
    // The song check's child: kept out of the switch table, so that no parse of a demo's command
    // line can put the program's own limits on itself.
    if (argc == 3 && strcmp(argv[1], SONG_CHECK_SWITCH) == 0) {
        return songCheckRunChild(argv[2]);
    }
    systemKeepFreedMemory();
    systemInit(argc, argv);
    systemRun();
    // A capture that could not write every frame it took is a failed run.
    int captured = captureFinish();
    int status = systemDeinit();
    return captured == 0 ? status : 1;
}
