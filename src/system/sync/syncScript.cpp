/*
 * Gives scripts two sync functions under the heading "Sync tracks": syncSetBpm, whose rowsPerBeat
 * defaults to SYNC_DEFAULT_ROWS_PER_BEAT and whose result is dropped, and syncGetValue, which
 * takes a track name.
 */
#include "system/sync/syncScript.h"

#include "system/javascript/binding.h"
#include "system/sync/sync.h"

static const JsFunction functions[] = {
    JS_FN_AS("syncSetBpm", syncSetBpm, Discard(),
             "Sets the tempo that maps sync track rows to demo time (8 rows per beat by default).", Number("bpm"),
             OrDefault<Int>("rowsPerBeat", SYNC_DEFAULT_ROWS_PER_BEAT)),
    JS_FN(syncGetValue, "The sync track's value at the demo time.", String("trackName")),
};
const JsFunctionTable syncScriptFunctions = JS_TABLE(functions, "Sync tracks");
