#include "system/javascript/jsEngine.h"

#include <GL/gl.h>

#include <cstdlib>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/audio/sound.h"
#include "system/player/player.h"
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

double randomNumber(bool reseed, unsigned int seed) {
    if (reseed) {
        srand(seed);
    }
    return (rand() % 10000) / 10000.0;
}

// Scenes and time

static duk_ret_t jsGetSceneName(duk_context *ctx) {
    duk_push_string(ctx, getSceneName());
    return 1;
}

static duk_ret_t jsGetSceneStartTime(duk_context *ctx) {
    duk_push_number(ctx, getSceneStartTime());
    return 1;
}

static duk_ret_t jsGetSceneEndTime(duk_context *ctx) {
    duk_push_number(ctx, getSceneEndTime());
    return 1;
}

static duk_ret_t jsConvertTimeToSeconds(duk_context *ctx) {
    duk_push_number(ctx, convertTimeToSeconds(duk_to_string(ctx, 0)));
    return 1;
}

static duk_ret_t jsGetSceneTimeFromStart(duk_context *ctx) {
    duk_push_number(ctx, getSceneTimeFromStart());
    return 1;
}

static duk_ret_t jsGetSceneProgressPercent(duk_context *ctx) {
    duk_push_number(ctx, getSceneProgressPercent());
    return 1;
}

static const JsFunction sceneFunctions[] = {
    {"getSceneName", jsGetSceneName, 1, "", "string",
     "The name of the scene whose effect is running."},
    {"getSceneStartTime", jsGetSceneStartTime, 1, "", "number",
     "The current scene's start on the time line, in seconds."},
    {"getSceneEndTime", jsGetSceneEndTime, 1, "", "number",
     "The current scene's end on the time line, in seconds."},
    {"convertTimeToSeconds", jsConvertTimeToSeconds, 1, "text: string", "number",
     "Seconds of a time text such as \"1:02.5\" (-1 for \"N/A\", -2 for a malformed text)."},
    {"getSceneTimeFromStart", jsGetSceneTimeFromStart, 0, "", "number",
     "Seconds since the current scene started."},
    {"getSceneProgressPercent", jsGetSceneProgressPercent, 0, "", "number",
     "The current scene's progress, a fraction from 0 to 1."},
};
const JsFunctionTable sceneScriptFunctions = JS_TABLE(sceneFunctions, "Scenes and time");

// Window settings

static duk_ret_t jsSetClearColor(duk_context *ctx) {
    double r = duk_to_number(ctx, 0);
    double g = duk_to_number(ctx, 1);
    double b = duk_to_number(ctx, 2);
    double a = duk_to_number(ctx, 3);
    setClearColor(r, g, b, a);
    return 0;
}

static duk_ret_t jsWindowSetTitle(duk_context *ctx) {
    windowSetTitle(duk_to_string(ctx, 0));
    return 0;
}

static duk_ret_t jsSetWindowScreenAreaAspectRatio(duk_context *ctx) {
    double w = duk_to_number(ctx, 0);
    double h = duk_to_number(ctx, 1);
    setWindowScreenAreaAspectRatio(w, h);
    return 0;
}

static duk_ret_t jsGetWindowScreenAreaAspectRatio(duk_context *ctx) {
    duk_push_number(ctx, getWindowScreenAreaAspectRatio());
    return 1;
}

static duk_ret_t jsSetScreenDimensions(duk_context *ctx) {
    int width = duk_to_int(ctx, 0);
    int height = duk_to_int(ctx, 1);
    setScreenDimensions(width, height);
    return 0;
}

static const JsFunction windowFunctions[] = {
    {"setClearColor", jsSetClearColor, 4, "r: number, g: number, b: number, a: number", "nothing",
     "Sets the colour the screen is cleared with each frame."},
    {"windowSetTitle", jsWindowSetTitle, 1, "text: string", "nothing",
     "Sets the window's caption."},
    {"setWindowScreenAreaAspectRatio", jsSetWindowScreenAreaAspectRatio, 2, "w: number, h: number", "nothing",
     "Sets the aspect ratio of the drawn area; the window letterboxes it."},
    {"getWindowScreenAreaAspectRatio", jsGetWindowScreenAreaAspectRatio, 0, "", "number",
     "The aspect ratio of the drawn area."},
    {"setScreenDimensions", jsSetScreenDimensions, 2, "width: int, height: int", "nothing",
     "Sets the canvas size that pictures and text are placed on."},
};
const JsFunctionTable windowScriptFunctions = JS_TABLE(windowFunctions, "Window");

// Player, start-up settings and utilities

static duk_ret_t jsAddPlayerEffect(duk_context *ctx) {
    const char *name = duk_to_string(ctx, 0);
    const char *file = duk_to_string(ctx, 1);
    addPlayerEffect(name, file, NULL, NULL, NULL);
    return 0;
}

static duk_ret_t jsAddPlayerScene(duk_context *ctx) {
    const char *parentName = duk_to_string(ctx, 0);
    const char *name = duk_to_string(ctx, 1);
    const char *effectName = duk_to_string(ctx, 2);
    const char *start = duk_to_string(ctx, 3);
    const char *end = duk_to_string(ctx, 4);
    addPlayerScene(getTopLevelScene(parentName), name, effectName, start, end);
    return 0;
}

static duk_ret_t jsSetPlaylistMusic(duk_context *ctx) {
    setPlaylistMusic(duk_to_string(ctx, 0));
    return 0;
}

static duk_ret_t jsSetPlaylistLength(duk_context *ctx) {
    setPlaylistLength(duk_to_string(ctx, 0));
    return 0;
}

static duk_ret_t jsDebugPrint(duk_context *ctx) {
    duk_idx_t count = duk_get_top(ctx);
    for (duk_idx_t i = 0; i < count; i++) {
        LOG(LEVEL_PLAIN, "%s", duk_to_string(ctx, i));
    }
    return 0;
}

static duk_ret_t jsReadFile(duk_context *ctx) {
    char *text = readTextFile(duk_to_string(ctx, 0));
    if (text == NULL) {
        return 0;
    }
    duk_push_string(ctx, text);
    free(text);
    return 1;
}

static duk_ret_t jsEvalFileFunction(duk_context *ctx) {
    jsEvalFile(duk_to_string(ctx, 0));
    return 0;
}

static duk_ret_t jsGetScreenWidth(duk_context *ctx) {
    duk_push_int(ctx, getScreenWidth());
    return 1;
}

static duk_ret_t jsGetScreenHeight(duk_context *ctx) {
    duk_push_int(ctx, getScreenHeight());
    return 1;
}

static const JsFunction playerFunctions[] = {
    {"addPlayerEffect", jsAddPlayerEffect, 2, "name: string, file: string", "nothing",
     "Registers an effect: a .js file defining the constructor of that name, or a shader file."},
    {"addPlayerScene", jsAddPlayerScene, 5, "parentName: name, name: string, effectName: name, start: string, end: string", "nothing",
     "Puts a scene on the time line; the end is a duration, or an absolute time after \"#\"."},
    {"setPlaylistMusic", jsSetPlaylistMusic, 1, "file: string", "nothing",
     "Sets the music played with the demo."},
    {"setPlaylistLength", jsSetPlaylistLength, 1, "length: string", "nothing",
     "Sets the demo's length as a time text."},
    {"debugPrint", jsDebugPrint, DUK_VARARGS, "...values: string", "nothing",
     "Logs each value on its own line (shown with --verbose)."},
    {"readFile", jsReadFile, 1, "file: string", "string?",
     "The whole text of a data file, or nothing when it cannot be read or is empty."},
    {"evalFile", jsEvalFileFunction, 1, "file: string", "nothing",
     "Runs a script file of the data folder in the global scope."},
    {"getScreenWidth", jsGetScreenWidth, 0, "", "int",
     "The width of the screen area in pixels."},
    {"getScreenHeight", jsGetScreenHeight, 0, "", "int",
     "The height of the screen area in pixels."},
};
const JsFunctionTable playerScriptFunctions = JS_TABLE(playerFunctions, "Player and utilities");

static duk_ret_t jsInterpolateLinear(duk_context *ctx) {
    double t = duk_to_number(ctx, 0);
    double from = duk_to_number(ctx, 1);
    double to = duk_to_number(ctx, 2);
    duk_push_number(ctx, interpolateLinear(t, from, to));
    return 1;
}

static const JsFunction interpolateFunctions[] = {
    {"interpolateLinear", jsInterpolateLinear, 3, "t: number, from: number, to: number", "number",
     "from + (to - from) * t, t clamped to 0..1."},
};
const JsFunctionTable interpolateScriptFunctions = JS_TABLE(interpolateFunctions, "Interpolation");

static duk_ret_t jsRandom(duk_context *ctx) {
    bool reseed = duk_get_top(ctx) >= 1;
    duk_push_number(ctx, randomNumber(reseed, reseed ? duk_to_uint(ctx, 0) : 0));
    return 1;
}

static const JsFunction randomFunctions[] = {
    {"random", jsRandom, DUK_VARARGS, "seed?: uint", "number",
     "The next number of the seeded sequence, 0 to 0.9999; a seed restarts it."},
};
const JsFunctionTable randomScriptFunctions = JS_TABLE(randomFunctions, "Random numbers");

static duk_ret_t jsGlActiveTexture(duk_context *ctx) {
    glActiveTexture(duk_to_uint(ctx, 0));
    return 0;
}

static const JsFunction activeTextureFunctions[] = {
    {"glActiveTexture", jsGlActiveTexture, 1, "unit: uint", "nothing",
     "Selects the texture unit (GL_TEXTURE0 to GL_TEXTURE31)."},
};
const JsFunctionTable activeTextureScriptFunctions = JS_TABLE(activeTextureFunctions, "Texture units");
