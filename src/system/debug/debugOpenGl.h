#ifndef VELMORA_DEBUG_OPENGL_H
#define VELMORA_DEBUG_OPENGL_H

#include <cstddef>

// The log on standard output, its sinks, the tool-mode switch and the OpenGL error report.

enum LogLevel {
    LEVEL_PLAIN = 0,    // progress and information, no prefix
    LEVEL_INFO = 1,     // "INFO: "
    LEVEL_WARNING = 2,  // "WARNING: "
    LEVEL_ERROR = 3     // "ERROR: ", printed even without the verbose flag
};

// One log statement: a location line "[time] file:function():line: " (verbose only), then the message.
#define LOG(level, ...) logStatement((level), __FILE__, __func__, __LINE__, __VA_ARGS__)

// Stops the program with a log line naming the failed condition and exit status 1.
#define ASSERT(condition) ((condition) ? (void)0 : assertFailed(#condition, __FILE__, __func__, __LINE__))

void setVerbose(int verbose);
int isVerbose();
// Tool mode: the authoring switch (keys, reloads, the error panel); switching it sets the
// verbose flag to the same value.
void setToolMode(int flag);
int isToolMode();

// A sink receives every message logged at levels 0 to 3, verbose or not, after it is printed: its level, where it
// was logged (file and function NULL and line 0 for a message without a statement) and its text.
typedef void (*LogSink)(int level, const char *file, const char *function, int line, const char *text);
// Adds a sink (once; adding it again changes nothing) or removes it.
void logAddSink(LogSink sink);
void logRemoveSink(LogSink sink);
// Hands a message logged before to the sinks again, without printing it: a repeat that the
// log counts instead of printing (the error panel counts it too).
void logTellSinks(int level, const char *file, const char *function, int line, const char *text);
// Writes the demo time for the location line; NULL (the start) writes the clock's start, 0:00.000.
void logSetTimeSource(void (*formatTime)(char *buffer, size_t size));

// Formats and prints one message at the level; prints nothing for levels outside 0..3
// and, without the verbose flag, for levels below 3.
void logPrint(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The body of LOG: prints the location line and then the message.
void logStatement(int level, const char *file, const char *function, int line, const char *format, ...)
    __attribute__((format(printf, 5, 6)));

[[noreturn]] void assertFailed(const char *condition, const char *file, const char *function, int line);

// Reads one OpenGL error: 0 for none or a stack overflow/underflow, 1 for the error
// printed last, 2 for a new one.
int checkOpenGlErrors();

// Logs the current OpenGL error and every one still pending, until none is left.
void printOpenGlErrors();

#endif
