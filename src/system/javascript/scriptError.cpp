#include "system/javascript/scriptError.h"

#include <cstdio>
#include <cstring>

// Whether the start of the source of that length fails before its end: Duktape says
// "end of input" when it ran out of text, so a start that stops short of the fault does not.
static bool failsBeforeEnd(duk_context *ctx, const char *source, size_t length, const char *fileName) {
    duk_push_string(ctx, fileName);
    bool fails = false;
    if (duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, source, length) != 0) {
        fails = strstr(duk_safe_to_string(ctx, -1), "end of input") == NULL;
    }
    duk_pop(ctx);
    return fails;
}

static bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// Duktape's message without the place it appends, " (line 3)" or " (line 3, end of input)".
static std::string withoutLine(const char *message) {
    std::string text = message;
    size_t place = text.rfind(" (line ");
    return place == std::string::npos ? text : text.substr(0, place);
}

int jsFindParseError(duk_context *ctx, const char *source, size_t length, const char *fileName,
                     ScriptParseError *error) {
    duk_push_string(ctx, fileName);
    if (duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, source, length) == 0) {
        duk_pop(ctx);
        return 0;
    }
    // The message's line is the parser's; the error's lineNumber can name the line of the
    // function the fault lies in instead.
    const char *message = duk_safe_to_string(ctx, -1);
    const char *place = strstr(message, " (line ");
    int line = 1;
    if (place == NULL || sscanf(place, " (line %d", &line) != 1 || line < 1) {
        line = 1;
    }
    error->message = withoutLine(message);
    duk_pop(ctx);

    // The error line's bounds; a line past the text (an error at its very end) is the last one.
    size_t lineStart = 0;
    for (int n = 1; n < line; n++) {
        const char *newline = static_cast<const char *>(memchr(source + lineStart, '\n', length - lineStart));
        if (newline == NULL) {
            break;
        }
        lineStart = static_cast<size_t>(newline - source) + 1;
    }
    const char *newline = static_cast<const char *>(memchr(source + lineStart, '\n', length - lineStart));
    size_t lineEnd = newline != NULL ? static_cast<size_t>(newline - source) : length;

    // The shortest start that already fails ends just past where the parser gave up. When even
    // the whole line does not fail by itself, the parser needed what follows (an error at the end
    // of the text, or a statement ended by the next line): the line's last token is blamed.
    size_t at = lineEnd;
    if (failsBeforeEnd(ctx, source, lineEnd, fileName)) {
        size_t low = lineStart, high = lineEnd;
        while (low < high) {
            size_t middle = low + (high - low) / 2;
            if (failsBeforeEnd(ctx, source, middle, fileName)) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        at = low;
    }
    // Duktape reads one token ahead: step back over the blanks to the token it stopped at, and to
    // that token's start when it is a word.
    at = at > lineStart ? at - 1 : lineStart;
    while (at > lineStart && (source[at] == ' ' || source[at] == '\t' || source[at] == '\r')) {
        at--;
    }
    while (at > lineStart && isWordCharacter(source[at]) && isWordCharacter(source[at - 1])) {
        at--;
    }
    error->line = line;
    error->column = static_cast<int>(at - lineStart) + 1;
    error->lineText.assign(source + lineStart, lineEnd - lineStart);
    if (!error->lineText.empty() && error->lineText.back() == '\r') {
        error->lineText.pop_back();
    }
    return -1;
}

std::string jsFormatParseError(const char *fileName, const ScriptParseError &error) {
    char place[64];
    snprintf(place, sizeof(place), ":%d:%d: ", error.line, error.column);
    // The caret keeps the line's tabs, so it stands under the column in any tab width.
    std::string caret;
    for (int i = 0; i + 1 < error.column && i < static_cast<int>(error.lineText.size()); i++) {
        caret += error.lineText[static_cast<size_t>(i)] == '\t' ? '\t' : ' ';
    }
    return std::string(fileName) + place + error.message + "\n    " + error.lineText + "\n    " + caret + "^";
}
