#include "system/main.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/audio/sound.h"
#include "system/capture/capture.h"
#include "system/capture/screenshot.h"
#include "system/datatypes/memory.h"
#include "system/debug/debugOpenGl.h"
#include "system/extensions/gl/gl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/player/player.h"
#include "system/sync/sync.h"
#include "system/timer/timer.h"
#include "system/ui/input/inputSdl.h"
#include "system/ui/overlay/overlay.h"
#include "system/ui/window/menu.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

struct MainState {
    StartupSettings settings = {};
};

static MainState mainState;

const StartupSettings &getStartupSettings() { return mainState.settings; }

void resetStartupSettings() {
    mainState.settings = StartupSettings();
    mainState.settings.windowWidth = getWindowWidth();
    mainState.settings.windowHeight = getWindowHeight();
}

// Printed directly, not through the log, so it shows whatever the verbose flag says.
static void printSwitches() {
    printf("Available command line switches are:\n");
    printf("%s - Mutes audio playing\n", "--muteSound");
    printf("%s <SECONDS> - Jumps to following position in the demo\n", "--changePosition");
    printf("%s <WIDTH>x<HEIGHT> - Sets width and height of the window\n", "--resolution");
    printf("%s <0|1> - 1=fullscreen, 0=windowed\n", "--fullscreen");
    printf("%s - Starts the demo without the start-up menu\n", "--noMenu");
    printf("%s - Logs every step, not only errors\n", "--verbose");
    printf("%s - Tool mode: verbose log, keys to pause, seek and reload, saved files reloaded\n", "--tool");
    printf("%s <HOST>:<PORT> - Connects to a sync editor (tool mode tries localhost:1338)\n", "--syncEditor");
    printf("%s <FOLDER|FILE.mp4|FILE.mkv|FILE.webm> - Draws the demo at a steady frame rate into PNG frames or "
           "a video with its music, instead of playing it\n",
           "--capture");
    printf("%s <N> - Frames per second of a capture, 1 to %d (default %d)\n", "--captureFps", CAPTURE_MAX_FPS,
           CAPTURE_DEFAULT_FPS);
    printf("%s <SECONDS> - How much to capture (default: to the demo's end)\n", "--captureLength");
    printf("%s, %s - Shows this text\n", "--help", "-h");
    printf("<SECONDS> is written M:SS.f, for example 1:30.5; a bare number counts minutes\n");
    fflush(stdout);
}

static void printUsage(const char *argument) {
    printf("Unknown command line switch '%s'\n", argument);
    printSwitches();
}

int handleCommandLineArguments(int argc, char **argv) {
    StartupSettings &settings = mainState.settings;
    for (int i = 1; i < argc; i++) {
        const char *argument = argv[i];
        int takesValue = strcmp(argument, "--changePosition") == 0 || strcmp(argument, "--resolution") == 0 ||
                         strcmp(argument, "--fullscreen") == 0 || strcmp(argument, "--syncEditor") == 0 ||
                         strcmp(argument, "--capture") == 0 || strcmp(argument, "--captureFps") == 0 ||
                         strcmp(argument, "--captureLength") == 0;
        // A switch that needs a value but stands last has nothing to consume: as unknown as a typo.
        if (takesValue && i + 1 >= argc) {
            printUsage(argument);
            return COMMAND_LINE_UNKNOWN;
        }

        if (strcmp(argument, "--muteSound") == 0) {
            settings.mute = 1;
            LOG(LEVEL_PLAIN, "User requested sound muting.");
        } else if (strcmp(argument, "--changePosition") == 0) {
            settings.startPositionRequested = 1;
            settings.startPosition = convertTimeToSeconds(argv[++i]);
        } else if (strcmp(argument, "--resolution") == 0) {
            sscanf(argv[++i], "%4dx%4d", &settings.windowWidth, &settings.windowHeight);
            setWindowDimensions(settings.windowWidth, settings.windowHeight);
            LOG(LEVEL_PLAIN, "User requested resolution: %dx%d", settings.windowWidth, settings.windowHeight);
        } else if (strcmp(argument, "--fullscreen") == 0) {
            sscanf(argv[++i], "%1d", &settings.fullscreen);
            LOG(LEVEL_PLAIN, "Fullscreen option: %d", settings.fullscreen);
        } else if (strcmp(argument, "--noMenu") == 0) {
            settings.noMenu = 1;
        } else if (strcmp(argument, "--verbose") == 0) {
            setVerbose(1);
        } else if (strcmp(argument, "--tool") == 0) {
            setToolMode(1);
        } else if (strcmp(argument, "--syncEditor") == 0) {
            if (!syncSetEditorAddress(argv[++i])) {
                LOG(LEVEL_ERROR, "Sync editor address '%s' is not HOST:PORT with a port from 1 to 65535", argv[i]);
                printSwitches();
                return COMMAND_LINE_UNKNOWN;
            }
        } else if (strcmp(argument, "--capture") == 0) {
            // A capture runs unattended and silent: the video gets the song from its file.
            settings.noMenu = 1;
            settings.mute = 1;
            if (captureSetTarget(argv[++i]) != 0) {
                return COMMAND_LINE_INVALID;
            }
        } else if (strcmp(argument, "--captureFps") == 0) {
            if (captureSetFramesPerSecond(argv[++i]) != 0) {
                return COMMAND_LINE_INVALID;
            }
        } else if (strcmp(argument, "--captureLength") == 0) {
            if (captureSetLength(argv[++i]) != 0) {
                return COMMAND_LINE_INVALID;
            }
        } else if (strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0) {
            printSwitches();
            return COMMAND_LINE_HELP;
        } else {
            printUsage(argument);
            return COMMAND_LINE_UNKNOWN;
        }
    }
    return COMMAND_LINE_OK;
}

// Shows the menu and takes the viewer's choices into the start-up settings; "Die" ends the run.
static void runStartupMenu() {
    StartupSettings &settings = mainState.settings;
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
    settings.fullscreen = getMenuComponent(MENU_FULLSCREEN)->state;
    settings.mute = !getMenuComponent(MENU_MUSIC)->state;
    getMenuResolution(&settings.windowWidth, &settings.windowHeight);
    setWindowDimensions(settings.windowWidth, settings.windowHeight);
    LOG(LEVEL_PLAIN, "Menu choice: %dx%d, fullscreen %d, music %d", settings.windowWidth, settings.windowHeight,
        settings.fullscreen, !settings.mute);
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

// Who listens to whom: the log's time, the music and the caption follow the clock, the error
// panel takes the log's errors and draws over the player's frames, the loading loop hears a quit.
static void wireModules() {
    logSetTimeSource(timerFormatTime);
    timerAddListener(soundFollowClock);
    timerAddListener(windowFollowClock);
    overlayInit();
    setPlayerQuitCheck(handleInput);
}

static void systemInit(int argc, char **argv) {
    StartupSettings &settings = mainState.settings;
    wireModules();
    settings.windowWidth = getWindowWidth();
    settings.windowHeight = getWindowHeight();

    int parsed = handleCommandLineArguments(argc, argv);
    if (parsed != COMMAND_LINE_OK) {
        exit(parsed == COMMAND_LINE_HELP ? 0 : 1);
    }
    setStartPath(argc > 0 ? argv[0] : NULL);
    setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    memoryInit();
    // Before the scripts, which may preselect and relabel the resolutions.
    menuInit();

    if (jsInit() == -1) {
        exit(1);
    }
    if (isCaptureMode() && capturePrepare() != 0) {
        exit(1);
    }
    // First evaluation: settings that must be known before the window exists.
    jsEvalFile("data/js/engine.js");
    jsEvalString("processDemoScript();");

    // Again, so that the command line overrides what the scripts set.
    handleCommandLineArguments(argc, argv);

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

    // Loading happens before the clock starts, so it is not demo time.
    playerInit();

    if (isCaptureMode() && captureStart() != 0) {
        exit(1);
    }
    if (!settings.mute) {
        soundInit();
        soundClearPlaylist();
        soundAddSongToPlaylist(getPlaylistMusic(), "", 0);
    }
    timerStart(getPlaylistLength());
    // Started on the running clock, the song's start is demo time 0, not the time since SDL started.
    if (!settings.mute) {
        soundPlaySong(0);
    }
    if (settings.startPositionRequested) {
        timerSeek(settings.startPosition);
    }
    timerUpdate();
    srand(1);
}

static void systemRun() {
    LOG(LEVEL_PLAIN, "Demo started.");
    while (!timerIsEnd() && !handleInput() && !captureIsFinished()) {
        timerUpdate();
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
    if (!mainState.settings.mute) {
        soundDeinit();
    }
    playerDeinit();
    memoryDeinit();
    windowDeinit();
    jsDeinit();
    LOG(LEVEL_PLAIN, "System deinitialized successfully");
    return 0;
}

int systemMain(int argc, char **argv) {
    systemInit(argc, argv);
    systemRun();
    // A capture that could not write every frame it took is a failed run.
    int captured = captureFinish();
    int status = systemDeinit();
    return captured == 0 ? status : 1;
}
