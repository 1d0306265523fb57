/*
 * Defines the script function tables for window settings, the playlist, script utilities,
 * interpolation, random numbers and the active texture unit, each a static JsFunction array
 * wrapped by JS_TABLE with the area title it is grouped under. Most entries bind an engine
 * function directly, with the argument converters giving each argument's coercion and reference
 * name. jsDebugPrint and jsRandom are written by hand because their behaviour depends on how many
 * arguments arrive. readFile pairs readDataFile with TextOrNothing, which decodes and frees the
 * bytes before pushing a string. The tables are only data; jsInit registers them from the list
 * given to jsSetFunctionTables.
 */
#include "system/javascript/jsEngine.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/javascript/binding.h"
#include "system/javascript/jsText.h"
#include "system/timer/timer.h"
#include "system/ui/window/window.h"
#include "system/ui/window/windowSdl.h"

double interpolateLinear(double t, double from, double to) {
    if (t < 0) {
        t = 0;
    } else if (t > 1) {
        t = 1;
    }
    return (to - from) * t + from;
}

// The remainder is at most 9999, so the result never reaches 1: a rand() of 123456 leaves 3456 and
// returns 0.3456. The sequence is the C library's process-wide rand state.
double randomNumber(bool reseed, unsigned int seed) {
    if (reseed) {
        srand(seed);
    }
    return (rand() % 10000) / 10000.0;
}

static const JsFunction windowFunctions[] = {
    JS_FN(setClearColor, "Sets the colour the screen is cleared with each frame.", Number("r"), Number("g"),
          Number("b"), Number("a")),
    JS_FN(windowSetTitle, "Sets the window's caption.", String("text")),
    JS_FN(setWindowScreenAreaAspectRatio, "Sets the aspect ratio of the drawn area; the window letterboxes it.",
          Number("w"), Number("h")),
    JS_FN(getWindowScreenAreaAspectRatio, "The aspect ratio of the drawn area."),
    JS_FN(setScreenDimensions, "Sets the canvas size that pictures and text are placed on.", Int("width"),
          Int("height")),
    JS_FN(setWindowMultisample,
          "Sets the samples per pixel (0, 2, 4 or 8) the window smooths edges with; --multisample overrides it.",
          Int("samples")),
};
// The count comes from the array's size, so an entry added above needs no other change.
const JsFunctionTable windowScriptFunctions = JS_TABLE(windowFunctions, "Window");

// One log statement per argument, however many there are.
static duk_ret_t jsDebugPrint(duk_context *ctx) {
    // The function takes a variable number of arguments, so the stack top is the argument count:
    // debugPrint(1, "a", x) logs three lines.
    duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; i++) {
        // duk_to_string converts any value in place; an object logs as "[object Object]".
        LOG(LEVEL_PLAIN, "%s", duk_to_string(ctx, i));
    }
    return 0;
}

// A data file's bytes, resolved and confined like every data path; NULL bytes when it cannot be
// read, is empty or is larger than IO_READ_LIMIT (logged, never read).
struct FileBytes {
    // Only meaningful when bytes is not NULL.
    char *bytes;  // the caller's to free
    size_t size;
};

static FileBytes readDataFile(const char *name) {
    FileBytes file = {NULL, 0};
    // The size limit is passed to the reader, so an oversized file gives NULL rather than a
    // partial read.
    file.bytes = ioReadWhole(getFilePath(name), IO_READ_LIMIT, &file.size);
    return file;
}

// The file's bytes decoded as UTF-8, NULs included, so no byte can cut the text short or make
// it a symbol; no text gives the script nothing.
struct TextOrNothing {
    template <typename Function>
    static constexpr JsResult describe(Function) {
        return jsReturns(JS_VALUE_STRING_OR_NOTHING);
    }
    template <typename Function, typename Arguments>
    static duk_ret_t push(duk_context *ctx, Function function, Arguments &arguments) {
        // Calls the bound function with the tuple of converted arguments; for readFile that is
        // readDataFile(name).
        FileBytes file = std::apply(function, arguments);
        if (file.bytes == NULL) {
            // Pushing nothing and returning 0 gives the script undefined.
            return 0;
        }
        std::string text = jsDecodeUtf8(file.bytes, file.size);
        // The decoded text is a separate std::string, so the raw bytes can be freed before
        // pushing.
        free(file.bytes);
        // The explicit length keeps embedded NULs, which a NUL-terminated push would stop at.
        duk_push_lstring(ctx, text.data(), text.size());
        return 1;
    }
};

static const JsFunction playlistFunctions[] = {
    JS_FN(setPlaylistMusic, "Sets the music played with the demo.", String("file")),
    JS_FN(setPlaylistLength, "Sets the demo's length as a time text.", String("length")),
};
const JsFunctionTable playlistScriptFunctions = JS_TABLE(playlistFunctions, "Player and utilities");

static const JsFunction utilityFunctions[] = {
    JS_WRAPPER("debugPrint", jsDebugPrint, jsReturns(JS_VALUE_NOTHING),
               "Logs each value on its own line (shown with --verbose).", Rest<String>("values")),
    JS_FN_AS("readFile", readDataFile, TextOrNothing(),
             "The whole text of a data file of the demo (at most 64 MB), or nothing when it cannot be read or is "
             "empty.",
             String("file")),
    JS_FN_AS("evalFile", jsEvalFile, ByType(), "Runs a script file of the data folder in the global scope.",
             String("file")),
    JS_FN(getScreenWidth,
          "The width of the canvas set by setScreenDimensions (1280 unless set), the units pictures and 2D text "
          "are placed in; not the window's or the drawn area's width."),
    JS_FN(getScreenHeight,
          "The height of the canvas set by setScreenDimensions (720 unless set), the units pictures and 2D text "
          "are placed in; not the window's or the drawn area's height."),
};
const JsFunctionTable utilityScriptFunctions = JS_TABLE(utilityFunctions, "Player and utilities");

static const JsFunction interpolateFunctions[] = {
    JS_FN(interpolateLinear, "from + (to - from) * t, t clamped to 0..1.", Number("t"), Number("from"), Number("to")),
};
const JsFunctionTable interpolateScriptFunctions = JS_TABLE(interpolateFunctions, "Interpolation");

// Reseeds only when a seed is given at all.
static duk_ret_t jsRandom(duk_context *ctx) {
    // Reseeding depends on the argument count, not its value: random(undefined) reseeds with
    // duk_to_uint's 0, as does a negative seed after clamping.
    bool reseed = duk_get_top(ctx) >= 1;
    duk_push_number(ctx, randomNumber(reseed, reseed ? duk_to_uint(ctx, 0) : 0));
    return 1;
}

static const JsFunction randomFunctions[] = {
    JS_WRAPPER("random", jsRandom, jsReturns(JS_VALUE_NUMBER),
               "The next number of the seeded sequence, 0 to 0.9999; a seed restarts it.", Optional<Uint>("seed")),
};
const JsFunctionTable randomScriptFunctions = JS_TABLE(randomFunctions, "Random numbers");

static const JsFunction activeTextureFunctions[] = {
    JS_FN(glActiveTexture, "Selects the texture unit (GL_TEXTURE0 to GL_TEXTURE31).", Uint("unit")),
};
const JsFunctionTable activeTextureScriptFunctions = JS_TABLE(activeTextureFunctions, "Texture units");
