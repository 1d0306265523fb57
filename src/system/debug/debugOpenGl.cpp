#include "system/debug/debugOpenGl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "system/timer/timer.h"
#include "system/ui/overlay/overlay.h"

struct LogState {
    int verbose = 0;
    int currentLevel = 0;
    GLenum currentGlError = GL_NO_ERROR;
    GLenum lastPrintedGlError = GL_NO_ERROR;
};

static LogState logState;

static const int LOG_INITIAL_BUFFER = 128;

void setVerbose(int verbose) { logState.verbose = verbose; }

int isVerbose() { return logState.verbose; }

static void logPrintArguments(int level, const char *format, va_list arguments) {
    if (!logState.verbose && level < LEVEL_ERROR) {
        return;
    }
    static const char *const lineFormats[] = {"%s\n", "INFO: %s\n", "WARNING: %s\n", "ERROR: %s\n"};
    if (level < LEVEL_PLAIN || level > LEVEL_ERROR) {
        return;
    }

    int size = LOG_INITIAL_BUFFER;
    char *buffer = static_cast<char *>(malloc(size));
    if (buffer == NULL) {
        return;
    }
    va_list copy;
    va_copy(copy, arguments);
    int length = vsnprintf(buffer, size, format, copy);
    va_end(copy);
    if (length < 0 || length >= size) {
        size = length < 0 ? size * 2 : length + 1;
        char *grown = static_cast<char *>(realloc(buffer, size));
        if (grown == NULL) {
            free(buffer);
            return;
        }
        buffer = grown;
        va_copy(copy, arguments);
        length = vsnprintf(buffer, size, format, copy);
        va_end(copy);
        if (length < 0) {
            free(buffer);
            return;
        }
    }
    if (level == LEVEL_ERROR) {
        overlayAddError(buffer);
    }
    fprintf(stdout, lineFormats[level], buffer);
    fflush(stdout);
    free(buffer);
}

void logPrint(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logPrintArguments(level, format, arguments);
    va_end(arguments);
}

void logStatement(int level, const char *file, const char *function, int line, const char *format, ...) {
    logState.currentLevel = level;
    char timeText[64];
    timerFormatTime(timeText, sizeof(timeText));
    logPrint(LEVEL_PLAIN, "[%s] %s:%s():%d: ", timeText, file, function, line);
    va_list arguments;
    va_start(arguments, format);
    logPrintArguments(logState.currentLevel, format, arguments);
    va_end(arguments);
}

void assertFailed(const char *condition, const char *file, const char *function, int line) {
    logStatement(LEVEL_ERROR, file, function, line, "Assertion failed: %s", condition);
    exit(EXIT_FAILURE);
}

int checkOpenGlErrors() {
    logState.currentGlError = glGetError();
    switch (logState.currentGlError) {
    case GL_NO_ERROR:
    case GL_STACK_OVERFLOW:
    case GL_STACK_UNDERFLOW:
        return 0;
    default:
        return logState.currentGlError == logState.lastPrintedGlError ? 1 : 2;
    }
}

void printOpenGlErrors() {
    while (logState.currentGlError != GL_NO_ERROR) {
        const GLubyte *text = gluErrorString(logState.currentGlError);
        LOG(LEVEL_ERROR, "OpenGL Error: %s", text ? reinterpret_cast<const char *>(text) : "unknown error");
        logState.lastPrintedGlError = logState.currentGlError;
        logState.currentGlError = glGetError();
    }
}
