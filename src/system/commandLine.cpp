/*
 * Turns the program's arguments into one file-wide StartupSettings record that the rest of the
 * program reads through getStartupSettings. A table pairs each switch name, and an optional alias,
 * with a handler; handleCommandLineArguments walks argv, treats any argument not starting with '-'
 * as the demo folder, and hands a switch the following argument when its entry names a value.
 * Handlers either fill the record or pass the value straight on to the window, script, sync or
 * capture code. Any handler result other than COMMAND_LINE_OK stops the walk and is returned. The
 * walk can run more than once, so the record keeps what earlier passes set, except the demo
 * folder.
 */
#include "system/commandLine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/capture/capture.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/starter/starter.h"
#include "system/sync/syncEditor.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "velmora/version.h"

// Zero-initialised, so every switch not given stays off and the window size stays 0 until
// resetStartupSettings or a handler fills it.
static StartupSettings settings = {};

const StartupSettings &getStartupSettings() { return settings; }

void setStartupChoices(int fullscreen, int mute, int windowWidth, int windowHeight) {
    settings.fullscreen = fullscreen;
    settings.mute = mute;
    settings.windowWidth = windowWidth;
    settings.windowHeight = windowHeight;
}

// The size comes from the window, not from zero, so a size set earlier through --resolution (which
// also calls setWindowDimensions) survives the reset: after "--resolution 1280x720" the reset
// keeps 1280 and 720.
void resetStartupSettings() {
    settings = StartupSettings();
    settings.windowWidth = getWindowWidth();
    settings.windowHeight = getWindowHeight();
}

static int muteSound(const char *) {
    settings.mute = 1;
    LOG(LEVEL_PLAIN, "User requested sound muting.");
    return COMMAND_LINE_OK;
}

static int changePosition(const char *value) {
    // The test below also rejects NaN, since every comparison with NaN is false.
    float position = convertTimeToSeconds(value);
    // -1 ("N/A") and -2 (malformed) are no positions either.
    if (!(position >= 0.0f)) {
        LOG(LEVEL_ERROR, "Start position '%s' is not a time from the demo's start on, written M:SS.f", value);
        return COMMAND_LINE_INVALID;
    }
    settings.startPositionRequested = 1;
    settings.startPosition = position;
    return COMMAND_LINE_OK;
}

// Whether the text is 1 to 4 digits and nothing else, and its value above 0.
static bool readSize(const char *text, size_t length, int *size) {
    // strspn counts only the leading digits, so a count below length means a non-digit lies inside
    // the span; for the width the span ends before the 'x', which is why the length is passed
    // rather than read from the text.
    if (length < 1 || length > 4 || strspn(text, "0123456789") < length) {
        return false;
    }
    *size = atoi(std::string(text, length).c_str());
    return *size > 0;
}

static int resolution(const char *value) {
    const char *x = strchr(value, 'x');
    int width = 0, height = 0;
    // "1920x1080": x sits at offset 4, giving width "1920" of length 4 and height "1080" from the
    // rest; "1920x" fails because the height is empty, "12345x10" because the width has five
    // digits.
    if (x == NULL || !readSize(value, static_cast<size_t>(x - value), &width) ||
        !readSize(x + 1, strlen(x + 1), &height)) {
        LOG(LEVEL_ERROR, "Resolution '%s' is not <WIDTH>x<HEIGHT>, each a whole number from 1 to 9999", value);
        return COMMAND_LINE_INVALID;
    }
    settings.windowWidth = width;
    settings.windowHeight = height;
    setWindowDimensions(settings.windowWidth, settings.windowHeight);
    LOG(LEVEL_PLAIN, "User requested resolution: %dx%d", settings.windowWidth, settings.windowHeight);
    return COMMAND_LINE_OK;
}

static int fullscreen(const char *value) {
    if (strcmp(value, "0") != 0 && strcmp(value, "1") != 0) {
        LOG(LEVEL_ERROR, "Fullscreen option '%s' is not 0 or 1", value);
        return COMMAND_LINE_INVALID;
    }
    // Only "0" and "1" reach here, so the character minus '0' is exactly 0 or 1.
    settings.fullscreen = value[0] - '0';
    LOG(LEVEL_PLAIN, "Fullscreen option: %d", settings.fullscreen);
    return COMMAND_LINE_OK;
}

static int multisample(const char *value) {
    static const char *const counts[] = {"0", "2", "4", "8"};
    for (const char *count : counts) {
        if (strcmp(value, count) == 0) {
            setWindowMultisample(atoi(value));
            return COMMAND_LINE_OK;
        }
    }
    LOG(LEVEL_ERROR, "Multisample option '%s' is not 0, 2, 4 or 8", value);
    return COMMAND_LINE_INVALID;
}

static int noMenu(const char *) {
    settings.noMenu = 1;
    return COMMAND_LINE_OK;
}

static int verbose(const char *) {
    setVerbose(1);
    return COMMAND_LINE_OK;
}

static int tool(const char *) {
    setToolMode(1);
    return COMMAND_LINE_OK;
}

static int syncEditor(const char *value) {
    // Unlike the other value switches, a bad address also prints the help and counts as an unknown
    // switch.
    if (syncSetEditorAddress(value)) {
        return COMMAND_LINE_OK;
    }
    LOG(LEVEL_ERROR, "Sync editor address '%s' is not HOST:PORT with a port from 1 to 65535", value);
    printCommandLineHelp();
    return COMMAND_LINE_UNKNOWN;
}

static int captureTarget(const char *value) {
    // A capture runs unattended and silent: the video gets the song from its file.
    settings.noMenu = 1;
    settings.mute = 1;
    return captureSetTarget(value) == 0 ? COMMAND_LINE_OK : COMMAND_LINE_INVALID;
}

static int captureFps(const char *value) {
    return captureSetFramesPerSecond(value) == 0 ? COMMAND_LINE_OK : COMMAND_LINE_INVALID;
}

static int captureLength(const char *value) {
    return captureSetLength(value) == 0 ? COMMAND_LINE_OK : COMMAND_LINE_INVALID;
}

static int demoFolder(const char *folder) {
    // The bundled demo goes through this same check, so --demo together with a folder argument is
    // refused too.
    if (!settings.demoFolder.empty()) {
        LOG(LEVEL_ERROR, "Only one demo can be played: '%s' and '%s' were given", settings.demoFolder.c_str(),
            folder);
        return COMMAND_LINE_INVALID;
    }
    // The second pass runs inside the demo folder: a relative name still means the first one.
    if (checkDemoFolder(getLaunchPath(folder).c_str()) != 0) {
        return COMMAND_LINE_INVALID;
    }
    // The name is stored as the user wrote it, not as the launch path built for the check.
    settings.demoFolder = folder;
    return COMMAND_LINE_OK;
}

static int bundledDemo(const char *) { return demoFolder(getBundledDemoFolder()); }

static int newDemo(const char *folder) {
    if (starterWrite(folder) != 0) {
        return COMMAND_LINE_INVALID;
    }
    printf("Made the demo '%s'. Play it in tool mode with: velmora --tool %s\n", folder, folder);
    fflush(stdout);
    // DONE stops the walk at once, so switches after --new are not read.
    return COMMAND_LINE_DONE;
}

static int vsync(const char *value) {
    if (strcmp(value, "on") != 0 && strcmp(value, "off") != 0) {
        LOG(LEVEL_ERROR, "Vsync '%s' is neither on nor off", value);
        return COMMAND_LINE_INVALID;
    }
    settings.vsyncOff = strcmp(value, "off") == 0;
    return COMMAND_LINE_OK;
}

static int framesPerSecond(const char *value) {
    int fps = 0;
    char end = '\0';
    // "%d%c" yields 1 only when nothing follows the number: "60" gives 1, "60x" gives 2 and "abc"
    // gives 0, and both of those are refused.
    if (sscanf(value, "%d%c", &fps, &end) != 1 || fps < 1 || fps > MAX_FRAMES_PER_SECOND) {
        LOG(LEVEL_ERROR, "Frame rate '%s' is not a whole number from 1 to %d", value, MAX_FRAMES_PER_SECOND);
        return COMMAND_LINE_INVALID;
    }
    settings.framesPerSecond = fps;
    return COMMAND_LINE_OK;
}

static int scriptTimeout(const char *value) {
    char *end = NULL;
    double seconds = strtod(value, &end);
    // strtod also accepts "inf" and "nan", which the isfinite test refuses; "0.5" passes, while
    // "0.5s" fails because end points at the 's'.
    if (end == value || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 ||
        seconds > MAX_SCRIPT_TIMEOUT_SECONDS) {
        LOG(LEVEL_ERROR, "Script timeout '%s' is not a number of seconds above 0 and at most %g", value,
            MAX_SCRIPT_TIMEOUT_SECONDS);
        return COMMAND_LINE_INVALID;
    }
    jsSetCallTimeLimit(seconds);
    return COMMAND_LINE_OK;
}

static int checkOnly(const char *) {
    settings.check = 1;
    return COMMAND_LINE_OK;
}

static int help(const char *) {
    printCommandLineHelp();
    return COMMAND_LINE_DONE;
}

static int version(const char *) {
    printf("velmora %s\n", VELMORA_VERSION);
    fflush(stdout);
    return COMMAND_LINE_DONE;
}

// These tie the numbers written in the help lines to the constants: changing a limit stops the
// build until the text and the assertion are updated together.
static_assert(MAX_FRAMES_PER_SECOND == 1000, "the --fps help line names it");
static_assert(CAPTURE_MAX_FPS == 240 && CAPTURE_DEFAULT_FPS == 60, "the --captureFps help line names both");

// The order here is the order of the help listing and of the search. An entry whose value
// placeholder is not NULL takes the next argument as its value; NULL entries get NULL.
static const CommandLineSwitch switches[] = {
    {"--muteSound", NULL, NULL, "Mutes audio playing", muteSound},
    {"--changePosition", NULL, "<SECONDS>", "Jumps to following position in the demo", changePosition},
    {"--resolution", NULL, "<WIDTH>x<HEIGHT>", "Sets width and height of the window", resolution},
    {"--fullscreen", NULL, "<0|1>", "1=fullscreen, 0=windowed", fullscreen},
    {"--multisample", NULL, "<0|2|4|8>", "Samples per pixel that smooth the edges (0: none)", multisample},
    {"--noMenu", NULL, NULL, "Starts the demo without the start-up menu", noMenu},
    {"--verbose", NULL, NULL, "Logs every step, not only errors", verbose},
    {"--tool", NULL, NULL, "Tool mode: verbose log, keys to pause, seek and reload, saved files reloaded", tool},
    {"--syncEditor", NULL, "<HOST>:<PORT>", "Connects to a sync editor (tool mode tries localhost:1338)", syncEditor},
    {"--capture", NULL, "<FOLDER|FILE.mp4|FILE.mkv|FILE.webm>",
     "Draws the demo at a steady frame rate into PNG frames or a video with its music, instead of playing it",
     captureTarget},
    {"--captureFps", NULL, "<N>", "Frames per second of a capture, 1 to 240 (default 60)", captureFps},
    {"--captureLength", NULL, "<SECONDS>", "How much to capture (default: to the demo's end)", captureLength},
    {"--demo", NULL, NULL, "Plays the demo installed with the program", bundledDemo},
    {"--new", NULL, "<FOLDER>", "Writes a starter demo into a new folder, to play and change", newDemo},
    {"--vsync", NULL, "<on|off>", "Swaps frames in step with the display where the driver offers it (default on)",
     vsync},
    {"--fps", NULL, "<N>", "Caps live frames per second at N, 1 to 1000, sleeping between frames (default: no cap)",
     framesPerSecond},
    {"--scriptTimeout", NULL, "<N>",
     "Stops a script call (an effect's init, run or deinit) that takes more than N seconds of processor time "
     "(default 1; ten times as long while loading)",
     scriptTimeout},
    {"--check", NULL, NULL,
     "Checks the demo's scripts and shaders without playing it, printing each error as file:line:column: message; "
     "exit status 1 when there is any",
     checkOnly},
    {"--version", NULL, NULL, "Prints the program's version", version},
    {"--help", "-h", NULL, "Shows this text", help},
};

// Derived from the array, so adding an entry needs no other change.
static const int SWITCH_COUNT = static_cast<int>(sizeof(switches) / sizeof(switches[0]));

int getCommandLineSwitchCount() { return SWITCH_COUNT; }

const CommandLineSwitch &getCommandLineSwitch(int index) {
    ASSERT(index >= 0 && index < SWITCH_COUNT);
    return switches[index];
}

void printCommandLineHelp() {
    printf("Usage: velmora [DEMO] [SWITCHES]\n");
    printf("DEMO - The folder of the demo to play, which holds data/ (default: the working directory)\n");
    printf("Available command line switches are:\n");
    for (const CommandLineSwitch &entry : switches) {
        // An entry prints as "--help, -h - Shows this text" or "--fps <N> - ...": the separator
        // and the placeholder appear only when the alias or the value is set.
        printf("%s%s%s%s%s - %s\n", entry.name, entry.alias ? ", " : "", entry.alias ? entry.alias : "",
               entry.value ? " " : "", entry.value ? entry.value : "", entry.help);
    }
    printf("<SECONDS> is written M:SS.f, for example 1:30.5; a bare number counts minutes\n");
    fflush(stdout);
}

static void printUsage(const char *argument) {
    printf("Unknown command line switch '%s'\n", argument);
    printCommandLineHelp();
}

static const CommandLineSwitch *findSwitch(const char *argument) {
    for (const CommandLineSwitch &entry : switches) {
        // The first entry whose name or alias matches exactly wins; no prefix or case-insensitive
        // matching is done.
        if (strcmp(argument, entry.name) == 0 || (entry.alias != NULL && strcmp(argument, entry.alias) == 0)) {
            return &entry;
        }
    }
    return NULL;
}

int handleCommandLineArguments(int argc, char **argv) {
    // Each pass names the demo anew, so that two given are caught in either.
    settings.demoFolder.clear();
    for (int i = 1; i < argc; i++) {
        // Any argument not starting with '-', an empty one included, is taken as the demo folder.
        if (argv[i][0] != '-') {
            int result = demoFolder(argv[i]);
            if (result != COMMAND_LINE_OK) {
                return result;
            }
            continue;
        }
        const CommandLineSwitch *entry = findSwitch(argv[i]);
        // A switch that needs a value but stands last has nothing to consume: as unknown as a typo.
        if (entry == NULL || (entry->value != NULL && i + 1 >= argc)) {
            printUsage(argv[i]);
            return COMMAND_LINE_UNKNOWN;
        }
        // The value is taken even when it starts with '-', so "--changePosition -1" hands "-1" to
        // the handler, which refuses it as a time. The increment keeps the loop from reading the
        // value again as an argument.
        const char *value = entry->value != NULL ? argv[++i] : NULL;
        int result = entry->handle(value);
        if (result != COMMAND_LINE_OK) {
            return result;
        }
    }
    return COMMAND_LINE_OK;
}
