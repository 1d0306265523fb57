#include "system/check/check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/debug/debugOpenGl.h"
#include "system/extensions/gl/gl.h"
#include "system/graphics/shader.h"
#include "system/io/io.h"
#include "system/javascript/javascript.h"
#include "system/javascript/scriptError.h"
#include "system/player/player.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

struct CheckState {
    std::string shownFolder;
    int problems = 0;      // printed by the check itself
    int loggedErrors = 0;  // what the scripts' run and the shader links logged as errors
    int scripts = 0;
    int shaders = 0;
};

static CheckState check;

static const char ENGINE_SCRIPT[] = "data/js/engine.js";
// The shaders are compiled in a small window: only its OpenGL context is needed.
static const int CHECK_WINDOW_SIZE = 64;

static void countLoggedError(int level, const char *, const char *, int, const char *) {
    if (level == LEVEL_ERROR) {
        check.loggedErrors++;
    }
}

// The path as the user can open it from where the program started.
static std::string shownPath(const char *path) {
    if (path[0] == '/' || check.shownFolder.empty()) {
        return path;
    }
    return check.shownFolder + "/" + path;
}

static void report(const char *path, int line, int column, const std::string &message) {
    printf("%s:%d:%d: %s\n", shownPath(path).c_str(), line, column, message.c_str());
    check.problems++;
}

// Compiles the script file without running it; 0 when it compiles, else -1 with the error printed.
static int checkScript(const char *path, const char *missing) {
    check.scripts++;
    char *source = readTextFile(path);
    if (source == NULL) {
        report(path, 1, 1, missing);
        return -1;
    }
    ScriptParseError error;
    int result = jsFindParseError(jsGetContext(), source, strlen(source), path, &error);
    free(source);
    if (result != 0) {
        printf("%s\n", jsFormatParseError(shownPath(path).c_str(), error).c_str());
        check.problems++;
    }
    return result;
}

static void checkEffects() {
    for (PlayerEffect *effect = getFirstEffect(); effect != NULL; effect = effect->next) {
        if (effect->type == EFFECT_SCRIPT) {
            std::string missing = "effect '" + std::string(effect->name) + "': its file cannot be read";
            checkScript(effect->reference, missing.c_str());
        }
    }
}

// Each line of the driver's log, placed in the file where the driver says: Mesa writes
// "0:LINE(COLUMN): error: message"; a line in another form is placed at the file's start.
static void reportShaderLog(const char *path, const std::string &log) {
    size_t start = 0;
    int reported = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        std::string line = log.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? log.size() : end + 1;
        int source = 0, lineNumber = 0, column = 0, consumed = 0;
        if (line.empty()) {
            continue;
        }
        if (sscanf(line.c_str(), "%d:%d(%d): %n", &source, &lineNumber, &column, &consumed) == 3 && consumed > 0) {
            report(path, lineNumber, column, line.substr(static_cast<size_t>(consumed)));
        } else {
            report(path, 1, 1, line);
        }
        reported++;
    }
    if (reported == 0) {
        report(path, 1, 1, "shader does not compile");
    }
}

static void checkShaders(int compile) {
    for (unsigned int i = 0; i < getShaderCount(); i++) {
        Shader *shader = getShader(i);
        check.shaders++;
        char *source = readTextFile(shader->filename);
        if (source == NULL) {
            report(shader->filename, 1, 1, "shader '" + std::string(shader->name) + "': its file cannot be read");
            continue;
        }
        free(source);
        std::string log;
        // The compile logs its failure as well: counted once, by the lines printed here.
        int loggedBefore = check.loggedErrors;
        if (compile && !compileShader(shader, &log)) {
            check.loggedErrors = loggedBefore;
            reportShaderLog(shader->filename, log);
        }
    }
    // The links log their own errors, which are counted.
    if (compile) {
        attachShadersToProgram();
    }
}

// Opens the window whose context compiles the shaders; 0 when there is one.
static int openCheckWindow() {
    const char *display = getenv("DISPLAY");
    if (display == NULL || display[0] == '\0') {
        return -1;
    }
    setWindowDimensions(CHECK_WINDOW_SIZE, CHECK_WINDOW_SIZE);
    setWindowFullscreen(0);
    if (windowInit() == -1 || windowSetVideoMode() == -1) {
        return -1;
    }
    openGlExtensionsInit();
    return 0;
}

static const char *plural(int count, const char *one, const char *more) { return count == 1 ? one : more; }

int checkDemo(const char *shownFolder) {
    check = CheckState();
    check.shownFolder = shownFolder != NULL ? shownFolder : "";
    int window = openCheckWindow() == 0;
    logAddSink(countLoggedError);

    const char *engine = getFilePath(ENGINE_SCRIPT);
    if (checkScript(engine, "the demo's main script cannot be read") == 0) {
        // Run far enough to register the effects and shaders; no effect is initialised.
        jsEvalFile(ENGINE_SCRIPT);
        jsEvalString("processDemoScript();");
        jsEvalString("processPlayer();");
        checkEffects();
    }
    checkShaders(window);
    logRemoveSink(countLoggedError);

    int errors = check.problems + check.loggedErrors;
    if (!window) {
        printf("Shaders were not compiled: no window could be opened (a display is needed)\n");
    }
    printf("Checked %d %s and %d %s: %d %s\n", check.scripts, plural(check.scripts, "script", "scripts"),
           check.shaders, plural(check.shaders, "shader", "shaders"), errors, plural(errors, "error", "errors"));
    fflush(stdout);

    deinitShaders();
    playerClear();
    if (window) {
        windowDeinit();
    }
    jsDeinit();
    return errors > 0 ? 1 : 0;
}
