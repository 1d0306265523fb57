/*
 * Binds the sync tracks' tempo setting and track value lookup for scripts through hand-written
 * wrappers, collected in the "Sync tracks" table.
 */
#include "system/javascript/jsSync.h"

#include "system/sync/sync.h"

// Script: syncSetBpm(bpm [, rowsPerBeat]); rows per beat left out are 8
static duk_ret_t jsSyncSetBpm(duk_context *ctx) {
    double bpm = duk_to_number(ctx, 0);
    // A second argument that is undefined, including one left out, falls back to
    // SYNC_DEFAULT_ROWS_PER_BEAT; any other value is coerced to an int.
    int rowsPerBeat = duk_is_undefined(ctx, 1) ? SYNC_DEFAULT_ROWS_PER_BEAT : duk_to_int(ctx, 1);
    syncSetBpm(bpm, rowsPerBeat);
    return 0;
}

// Script: syncGetValue(trackName) returns the track's value now
static duk_ret_t jsSyncGetValue(duk_context *ctx) {
    // A name that is not a string is coerced, so the number 5 looks up the track "5".
    const char *name = duk_to_string(ctx, 0);
    duk_push_number(ctx, syncGetValue(name));
    return 1;
}

static const JsFunction functions[] = {
    {"syncSetBpm", jsSyncSetBpm, 2, "bpm: number, rowsPerBeat?: int", "nothing",
     "Sets the tempo that maps sync track rows to demo time (8 rows per beat by default)."},
    {"syncGetValue", jsSyncGetValue, 1, "trackName: string", "number",
     "The sync track's value at the demo time."},
};

const JsFunctionTable syncScriptFunctions = JS_TABLE(functions, "Sync tracks");
