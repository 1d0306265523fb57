#ifndef VELMORA_SCRIPT_ERROR_H
#define VELMORA_SCRIPT_ERROR_H

#include <duktape.h>

#include <cstddef>
#include <string>

// Where a script file fails to parse. Duktape names only the line, so the column is found by
// compiling ever shorter starts of the text.

struct ScriptParseError {
    int line;              // 1-based
    int column;            // 1-based, counted in bytes
    std::string message;   // Duktape's, without its "(line N)": "SyntaxError: parse error"
    std::string lineText;  // the source line it is on
};

// Compiles the source as eval code under the file name; 0 when it compiles, else -1 with the
// error filled in. Leaves the stack as it found it.
int jsFindParseError(duk_context *ctx, const char *source, size_t length, const char *fileName,
                     ScriptParseError *error);
// "file:line:column: message", then the line and a caret under the column, each on its own line.
std::string jsFormatParseError(const char *fileName, const ScriptParseError &error);

#endif
