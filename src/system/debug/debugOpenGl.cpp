/*
 * Formats log messages, prints them on standard output as the verbose flag allows and hands each
 * one to the registered sinks; it also reads and reports OpenGL errors. All state lives in one
 * static LogState: the verbose and tool-mode flags, the sink list, the time formatter for location
 * lines and the OpenGL errors last read and last printed. printOpenGlErrors starts from the error
 * that checkOpenGlErrors stored, so the check has to come first.
 */
#include "system/debug/debugOpenGl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

struct LogState {
    int verbose = 0;
    int toolMode = 0;
    std::vector<LogSink> sinks;
    // While NULL, printLocation keeps its default text "0:00.000".
    void (*formatTime)(char *buffer, size_t size) = NULL;
    GLenum currentGlError = GL_NO_ERROR;
    // Lets checkOpenGlErrors tell a repeat of the printed error (1) from a new one (2).
    GLenum lastPrintedGlError = GL_NO_ERROR;
};

static LogState logState;

// Most messages fit in one pass; a longer one costs one realloc to its exact length.
static const int LOG_INITIAL_BUFFER = 128;

void setVerbose(int verbose) { logState.verbose = verbose; }

int isVerbose() { return logState.verbose; }

void setToolMode(int flag) {
    logState.toolMode = flag;
    // Tool mode turns verbose on; a later setVerbose can still change verbose on its own.
    setVerbose(flag);
}

int isToolMode() { return logState.toolMode; }

void logAddSink(LogSink sink) {
    // The scan keeps each sink once, so a sink added twice still hears each message once.
    for (LogSink known : logState.sinks) {
        if (known == sink) {
            return;
        }
    }
    logState.sinks.push_back(sink);
}

void logRemoveSink(LogSink sink) {
    for (size_t i = 0; i < logState.sinks.size(); i++) {
        if (logState.sinks[i] == sink) {
            logState.sinks.erase(logState.sinks.begin() + static_cast<long>(i));
            return;
        }
    }
}

void logTellSinks(int level, const char *file, const char *function, int line, const char *text) {
    // Walks a copy for the same reason as logPrintArguments: a sink may remove itself while the
    // list is being walked.
    const std::vector<LogSink> sinks = logState.sinks;
    for (LogSink sink : sinks) {
        sink(level, file, function, line, text);
    }
}

void logSetTimeSource(void (*formatTime)(char *buffer, size_t size)) { logState.formatTime = formatTime; }

static void logPrintArguments(int level, const char *file, const char *function, int line, const char *format,
                              va_list arguments) {
    static const char *const lineFormats[] = {"%s\n", "INFO: %s\n", "WARNING: %s\n", "ERROR: %s\n"};
    // The level indexes lineFormats, so any level outside 0..3 is dropped before that lookup.
    if (level < LEVEL_PLAIN || level > LEVEL_ERROR) {
        return;
    }
    // Sinks hear every message; standard output only errors unless verbose.
    bool printed = logState.verbose || level == LEVEL_ERROR;
    // Nothing would receive the text, so formatting is skipped.
    if (!printed && logState.sinks.empty()) {
        return;
    }

    int size = LOG_INITIAL_BUFFER;
    char *buffer = static_cast<char *>(malloc(size));
    if (buffer == NULL) {
        return;
    }
    va_list copy;
    // The arguments may be formatted twice, and a va_list can be consumed only once, so each pass
    // gets its own copy.
    va_copy(copy, arguments);
    int length = vsnprintf(buffer, size, format, copy);
    va_end(copy);
    if (length < 0 || length >= size) {
        // For a 200-character message, vsnprintf returns 200, which is at least 128, so size
        // becomes 201 and the second pass fits exactly; a negative return doubles the size to 256
        // for one more try.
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
    if (printed) {
        fprintf(stdout, lineFormats[level], buffer);
        fflush(stdout);
    }
    // A sink may log in turn or remove itself, so it walks a copy.
    const std::vector<LogSink> sinks = logState.sinks;
    for (LogSink sink : sinks) {
        sink(level, file, function, line, buffer);
    }
    free(buffer);
}

void logPrint(int level, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logPrintArguments(level, NULL, NULL, 0, format, arguments);
    va_end(arguments);
}

// The location line goes to standard output only: sinks get the place with the message.
static void printLocation(const char *file, const char *function, int line) {
    if (!logState.verbose) {
        return;
    }
    // The text shown when no time source is set.
    char timeText[64] = "0:00.000";
    if (logState.formatTime != NULL) {
        logState.formatTime(timeText, sizeof(timeText));
    }
    fprintf(stdout, "[%s] %s:%s():%d: \n", timeText, file, function, line);
}

void logStatement(int level, const char *file, const char *function, int line, const char *format, ...) {
    printLocation(file, function, line);
    va_list arguments;
    va_start(arguments, format);
    logPrintArguments(level, file, function, line, format, arguments);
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
    // Stack overflow and underflow are read but reported as no error, so they are never printed.
    case GL_STACK_OVERFLOW:
    case GL_STACK_UNDERFLOW:
        return 0;
    default:
        return logState.currentGlError == logState.lastPrintedGlError ? 1 : 2;
    }
}

void printOpenGlErrors() {
    // Each glGetError pulls the next pending error; the loop ends at GL_NO_ERROR.
    while (logState.currentGlError != GL_NO_ERROR) {
        const GLubyte *text = gluErrorString(logState.currentGlError);
        LOG(LEVEL_ERROR, "OpenGL Error: %s", text ? reinterpret_cast<const char *>(text) : "unknown error");
        logState.lastPrintedGlError = logState.currentGlError;
        logState.currentGlError = glGetError();
    }
}
