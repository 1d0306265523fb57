#include "system/javascript/jsEngine.h"

#include <GL/gl.h>

#include <cstdlib>

#include "system/debug/debugOpenGl.h"
#include "system/io/io.h"
#include "system/main.h"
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
    {"getSceneName", jsGetSceneName, 1},
    {"getSceneStartTime", jsGetSceneStartTime, 1},
    {"getSceneEndTime", jsGetSceneEndTime, 1},
    {"convertTimeToSeconds", jsConvertTimeToSeconds, 1},
    {"getSceneTimeFromStart", jsGetSceneTimeFromStart, 0},
    {"getSceneProgressPercent", jsGetSceneProgressPercent, 0},
};
const JsFunctionTable sceneScriptFunctions = JS_TABLE(sceneFunctions);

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
    {"setClearColor", jsSetClearColor, 4},
    {"windowSetTitle", jsWindowSetTitle, 1},
    {"setWindowScreenAreaAspectRatio", jsSetWindowScreenAreaAspectRatio, 2},
    {"getWindowScreenAreaAspectRatio", jsGetWindowScreenAreaAspectRatio, 0},
    {"setScreenDimensions", jsSetScreenDimensions, 2},
};
const JsFunctionTable windowScriptFunctions = JS_TABLE(windowFunctions);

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
    {"addPlayerEffect", jsAddPlayerEffect, 2},
    {"addPlayerScene", jsAddPlayerScene, 5},
    {"setPlaylistMusic", jsSetPlaylistMusic, 1},
    {"setPlaylistLength", jsSetPlaylistLength, 1},
    {"debugPrint", jsDebugPrint, DUK_VARARGS},
    {"readFile", jsReadFile, 1},
    {"evalFile", jsEvalFileFunction, 1},
    {"getScreenWidth", jsGetScreenWidth, 0},
    {"getScreenHeight", jsGetScreenHeight, 0},
};
const JsFunctionTable playerScriptFunctions = JS_TABLE(playerFunctions);

static duk_ret_t jsInterpolateLinear(duk_context *ctx) {
    double t = duk_to_number(ctx, 0);
    double from = duk_to_number(ctx, 1);
    double to = duk_to_number(ctx, 2);
    duk_push_number(ctx, interpolateLinear(t, from, to));
    return 1;
}

static const JsFunction interpolateFunctions[] = {
    {"interpolateLinear", jsInterpolateLinear, 3},
};
const JsFunctionTable interpolateScriptFunctions = JS_TABLE(interpolateFunctions);

static duk_ret_t jsRandom(duk_context *ctx) {
    bool reseed = duk_get_top(ctx) >= 1;
    duk_push_number(ctx, randomNumber(reseed, reseed ? duk_to_uint(ctx, 0) : 0));
    return 1;
}

static const JsFunction randomFunctions[] = {
    {"random", jsRandom, DUK_VARARGS},
};
const JsFunctionTable randomScriptFunctions = JS_TABLE(randomFunctions);

static duk_ret_t jsGlActiveTexture(duk_context *ctx) {
    glActiveTexture(duk_to_uint(ctx, 0));
    return 0;
}

static const JsFunction activeTextureFunctions[] = {
    {"glActiveTexture", jsGlActiveTexture, 1},
};
const JsFunctionTable activeTextureScriptFunctions = JS_TABLE(activeTextureFunctions);
