/*
 * Registers the music calls and the soundtrack analysis calls for scripts as two tables, "Music"
 * and "Music analysis". Most rows bind an engine function directly through JS_FN, with its
 * documentation text and typed arguments. The spectrum call has its own wrapper because the engine
 * fills a C buffer that scripts must receive as an array.
 */
#include "system/javascript/jsSound.h"

#include "system/audio/analysis.h"
#include "system/audio/sound.h"
#include "system/javascript/binding.h"

// Each row gives the engine function, the text that documents it and its arguments in order;
// arguments marked Optional may be left out by the script.
static const JsFunction soundFunctions[] = {
    JS_FN(soundLoadPlaylist, "Loads a playlist file (.pls) into the music playlist.", String("file")),
    JS_FN(soundAddSongToPlaylist, "Appends a song to the playlist and returns its index.", String("file"),
          Optional<String>("title", ""), Optional<Int>("length")),
    JS_FN(soundLoadSong, "Loads the playlist song of that index, ready to play.", Int("index")),
    JS_FN(soundGetSongCurrentPlayTime, "Seconds played of the current song."),
    JS_FN(soundPlaySong, "Plays the playlist song of that index from its start.", Int("index")),
    JS_FN(soundPause, "Pauses the music, or resumes it when paused."),
    JS_FN(soundStop, "Stops the music."),
    JS_FN(soundMute, "Mutes the music with 1, sounds it again with 0.", Int("flag")),
    JS_FN(soundIsMute, "1 while the music is muted, else 0."),
    JS_FN(soundPreviousTrack, "Plays the previous song of the playlist."),
    JS_FN(soundNextTrack, "Plays the next song of the playlist."),
    JS_FN(soundGetPlaylistSize, "The number of songs in the playlist."),
    JS_FN(soundGetCurrentSong, "The index of the current song."),
    JS_FN(soundGetSongLength, "The length in seconds given for the song of that index.", Int("index")),
    JS_FN(soundGetSongFilename, "The file of the song of that index.", Int("index")),
    JS_FN(soundGetSongName, "The title of the song of that index.", Int("index")),
    JS_FN(soundGetTrackNumber, "The track number of the song of that index.", Int("index")),
    JS_FN(soundIsPlaying, "1 while music plays, else 0."),
    JS_FN(soundClearPlaylist, "Empties the playlist; a song that is playing plays on."),
    JS_FN(soundSetPosition, "Moves the current song to that position.", Number("seconds")),
};
const JsFunctionTable soundScriptFunctions = JS_TABLE(soundFunctions, "Music");

// The magnitudes come back in a buffer, which the script gets as an array.
static duk_ret_t jsSoundGetSpectrum(duk_context *ctx) {
    // The band count is coerced from the first argument; the buffer has room for
    // ANALYSIS_MAX_BANDS values, and the loop below pushes only as many as soundGetSpectrum
    // reports.
    int bands = duk_to_int(ctx, 0);
    float magnitudes[ANALYSIS_MAX_BANDS];
    int count = soundGetSpectrum(bands, magnitudes);
    duk_push_array(ctx);
    for (int i = 0; i < count; i++) {
        duk_push_number(ctx, magnitudes[i]);
        // The array stays at -2 under each pushed number, and duk_put_prop_index pops that number
        // into slot i: a count of 3 gives [m0, m1, m2].
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    // The array on top of the stack is the single return value.
    return 1;
}

static const JsFunction soundAnalysisFunctions[] = {
    JS_FN(soundGetLevel, "The soundtrack's loudness at the demo time, 0 to 1."),
    JS_WRAPPER("soundGetSpectrum", jsSoundGetSpectrum, jsReturns(JS_VALUE_NUMBER_ARRAY),
               "The soundtrack's magnitudes in that many bands at the demo time, low to high.", Int("bands")),
};
const JsFunctionTable soundAnalysisScriptFunctions = JS_TABLE(soundAnalysisFunctions, "Music analysis");
