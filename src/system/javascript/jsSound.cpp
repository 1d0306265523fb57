#include "system/javascript/jsSound.h"

#include "system/audio/analysis.h"
#include "system/audio/sound.h"

// Script: soundLoadPlaylist(file)
static duk_ret_t jsSoundLoadPlaylist(duk_context *ctx) {
    const char *filename = duk_to_string(ctx, 0);
    soundLoadPlaylist(filename);
    return 0;
}

// Script: soundAddSongToPlaylist(file [, title [, length]]) returns the new song's index
static duk_ret_t jsSoundAddSongToPlaylist(duk_context *ctx) {
    duk_idx_t count = duk_get_top(ctx);
    // Without arguments the file reads as a missing argument does everywhere else.
    const char *filename = count >= 1 ? duk_to_string(ctx, 0) : "undefined";
    const char *title = count >= 2 ? duk_to_string(ctx, 1) : "";
    int length = count >= 3 ? duk_to_int(ctx, 2) : 0;
    duk_push_int(ctx, soundAddSongToPlaylist(filename, title, length));
    return 1;
}

// Script: soundLoadSong(index)
static duk_ret_t jsSoundLoadSong(duk_context *ctx) {
    int number = duk_to_int(ctx, 0);
    soundLoadSong(number);
    return 0;
}

// Script: soundGetSongCurrentPlayTime()
static duk_ret_t jsSoundGetSongCurrentPlayTime(duk_context *ctx) {
    duk_push_number(ctx, soundGetSongCurrentPlayTime());
    return 1;
}

// Script: soundPlaySong(index)
static duk_ret_t jsSoundPlaySong(duk_context *ctx) {
    int index = duk_to_int(ctx, 0);
    soundPlaySong(index);
    return 0;
}

// Script: soundPause()
static duk_ret_t jsSoundPause(duk_context *ctx) {
    soundPause();
    return 0;
}

// Script: soundStop()
static duk_ret_t jsSoundStop(duk_context *ctx) {
    soundStop();
    return 0;
}

// Script: soundMute(flag)
static duk_ret_t jsSoundMute(duk_context *ctx) {
    int flag = duk_to_int(ctx, 0);
    soundMute(flag);
    return 0;
}

// Script: soundIsMute()
static duk_ret_t jsSoundIsMute(duk_context *ctx) {
    duk_push_int(ctx, soundIsMute());
    return 1;
}

// Script: soundPreviousTrack()
static duk_ret_t jsSoundPreviousTrack(duk_context *ctx) {
    soundPreviousTrack();
    return 0;
}

// Script: soundNextTrack()
static duk_ret_t jsSoundNextTrack(duk_context *ctx) {
    soundNextTrack();
    return 0;
}

// Script: soundGetPlaylistSize()
static duk_ret_t jsSoundGetPlaylistSize(duk_context *ctx) {
    duk_push_int(ctx, soundGetPlaylistSize());
    return 1;
}

// Script: soundGetCurrentSong()
static duk_ret_t jsSoundGetCurrentSong(duk_context *ctx) {
    duk_push_int(ctx, soundGetCurrentSong());
    return 1;
}

// Script: soundGetSongLength(index)
static duk_ret_t jsSoundGetSongLength(duk_context *ctx) {
    int index = duk_to_int(ctx, 0);
    duk_push_int(ctx, soundGetSongLength(index));
    return 1;
}

// Script: soundGetSongFilename(index)
static duk_ret_t jsSoundGetSongFilename(duk_context *ctx) {
    int index = duk_to_int(ctx, 0);
    duk_push_string(ctx, soundGetSongFilename(index));
    return 1;
}

// Script: soundGetSongName(index)
static duk_ret_t jsSoundGetSongName(duk_context *ctx) {
    int index = duk_to_int(ctx, 0);
    duk_push_string(ctx, soundGetSongName(index));
    return 1;
}

// Script: soundGetTrackNumber(index)
static duk_ret_t jsSoundGetTrackNumber(duk_context *ctx) {
    int index = duk_to_int(ctx, 0);
    duk_push_int(ctx, soundGetTrackNumber(index));
    return 1;
}

// Script: soundIsPlaying()
static duk_ret_t jsSoundIsPlaying(duk_context *ctx) {
    duk_push_int(ctx, soundIsPlaying());
    return 1;
}

// Script: soundClearPlaylist()
static duk_ret_t jsSoundClearPlaylist(duk_context *ctx) {
    soundClearPlaylist();
    return 0;
}

// Script: soundSetPosition(seconds)
static duk_ret_t jsSoundSetPosition(duk_context *ctx) {
    float seconds = static_cast<float>(duk_to_number(ctx, 0));
    soundSetPosition(seconds);
    return 0;
}

static const JsFunction soundFunctions[] = {
    {"soundLoadPlaylist", jsSoundLoadPlaylist, 1, "file: string", "nothing",
     "Loads a playlist file (.pls) into the music playlist."},
    {"soundAddSongToPlaylist", jsSoundAddSongToPlaylist, DUK_VARARGS, "file?: string, title?: string, length?: int", "int",
     "Appends a song to the playlist and returns its index."},
    {"soundLoadSong", jsSoundLoadSong, 1, "index: int", "nothing",
     "Loads the playlist song of that index, ready to play."},
    {"soundGetSongCurrentPlayTime", jsSoundGetSongCurrentPlayTime, 0, "", "number",
     "Seconds played of the current song."},
    {"soundPlaySong", jsSoundPlaySong, 1, "index: int", "nothing",
     "Plays the playlist song of that index from its start."},
    {"soundPause", jsSoundPause, 0, "", "nothing",
     "Pauses the music, or resumes it when paused."},
    {"soundStop", jsSoundStop, 0, "", "nothing",
     "Stops the music."},
    {"soundMute", jsSoundMute, 1, "flag: int", "nothing",
     "Mutes the music with 1, sounds it again with 0."},
    {"soundIsMute", jsSoundIsMute, 0, "", "int",
     "1 while the music is muted, else 0."},
    {"soundPreviousTrack", jsSoundPreviousTrack, 0, "", "nothing",
     "Plays the previous song of the playlist."},
    {"soundNextTrack", jsSoundNextTrack, 0, "", "nothing",
     "Plays the next song of the playlist."},
    {"soundGetPlaylistSize", jsSoundGetPlaylistSize, 0, "", "int",
     "The number of songs in the playlist."},
    {"soundGetCurrentSong", jsSoundGetCurrentSong, 0, "", "int",
     "The index of the current song."},
    {"soundGetSongLength", jsSoundGetSongLength, 1, "index: int", "int",
     "The length in seconds given for the song of that index."},
    {"soundGetSongFilename", jsSoundGetSongFilename, 1, "index: int", "string",
     "The file of the song of that index."},
    {"soundGetSongName", jsSoundGetSongName, 1, "index: int", "string",
     "The title of the song of that index."},
    {"soundGetTrackNumber", jsSoundGetTrackNumber, 1, "index: int", "int",
     "The track number of the song of that index."},
    {"soundIsPlaying", jsSoundIsPlaying, 0, "", "int",
     "1 while music plays, else 0."},
    {"soundClearPlaylist", jsSoundClearPlaylist, 0, "", "nothing",
     "Empties the playlist; a song that is playing plays on."},
    {"soundSetPosition", jsSoundSetPosition, 1, "seconds: number", "nothing",
     "Moves the current song to that position."},
};

const JsFunctionTable soundScriptFunctions = JS_TABLE(soundFunctions, "Music");

// Script: soundGetLevel() returns the soundtrack's loudness at the demo time
static duk_ret_t jsSoundGetLevel(duk_context *ctx) {
    duk_push_number(ctx, soundGetLevel());
    return 1;
}

// Script: soundGetSpectrum(bands) returns an array of bands magnitudes at the demo time
static duk_ret_t jsSoundGetSpectrum(duk_context *ctx) {
    int bands = duk_to_int(ctx, 0);
    float magnitudes[ANALYSIS_MAX_BANDS];
    int count = soundGetSpectrum(bands, magnitudes);
    duk_push_array(ctx);
    for (int i = 0; i < count; i++) {
        duk_push_number(ctx, magnitudes[i]);
        duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
    }
    return 1;
}

static const JsFunction soundAnalysisFunctions[] = {
    {"soundGetLevel", jsSoundGetLevel, 0, "", "number",
     "The soundtrack's loudness at the demo time, 0 to 1."},
    {"soundGetSpectrum", jsSoundGetSpectrum, 1, "bands: int", "number[]",
     "The soundtrack's magnitudes in that many bands at the demo time, low to high."},
};

const JsFunctionTable soundAnalysisScriptFunctions = JS_TABLE(soundAnalysisFunctions, "Music analysis");
