#ifndef VELMORA_SOUND_H
#define VELMORA_SOUND_H

#include <SDL/SDL_mixer.h>

#include "system/timer/timer.h"

// The music playlist and playback through SDL_mixer's music stream.

enum {
    MAX_PLAYLIST_SONGS = 256
};

struct PlaylistSong {
    int length;        // seconds, 0 when unknown
    char *title;       // owned
    char *filename;    // resolved path, owned
    Mix_Music *music;  // loaded when played
};

// The start-up song that the scripts name (copied, at most 255 characters); "" until set.
void setPlaylistMusic(const char *name);
const char *getPlaylistMusic();

// While a function is set, soundPlaySong calls it with the song's index instead of playing
// (a capture keeps the mixer shut); NULL plays again.
void soundSetRefusal(void (*refuseSong)(int index));

// Opens the mixer unless it is open (a failed open counts as open until closed).
void soundInit();
// Halts and closes the mixer and empties the playlist.
void soundDeinit();
// Replaces the playlist with the songs of a key=value playlist file.
void soundLoadPlaylist(const char *filename);
// Adds a song; returns its index, or -1 when the playlist is full.
int soundAddSongToPlaylist(const char *filename, const char *title, int length);
void soundClearPlaylist();
// Plays song index modulo the playlist size from its start, which is timed on the demo clock. The
// song is checked first (waiting for a check under way); a refused one plays nothing. A song
// that starts late on the clock joins it where it is.
void soundPlaySong(int index);
void soundPause();
void soundStop();
void soundNextTrack();
void soundPreviousTrack();
// Moves the playing song to the position in seconds (exact; below 0 counts as 0). Past the end of a
// song whose length is known it is silent; a finished song plays again from a position within it.
void soundSetPosition(float seconds);
// Moves the playing song to where it is at the demo time: the time since it started on the demo
// clock. A time before its start makes it start over at that time. Used by the clock's seek and resume.
void soundSyncToTime(float demoTime);
// The music following the demo clock, for timerAddListener: paused and resumed with it, moved
// to the clock's time at a seek and on resume.
void soundFollowClock(TimerEvent event, float demoTime);
void soundMute(int flag);
int soundIsMute();
int soundIsPlaying();
int soundGetCurrentSong();
int soundGetPlaylistSize();
// Entry fields; 0 or "" for an index outside the playlist.
int soundGetSongLength(int index);
const char *soundGetSongFilename(int index);
const char *soundGetSongName(int index);
int soundGetTrackNumber(int index);
float soundGetSongCurrentPlayTime();
// Demo time at which the current song was at its start; 0 until a song is played.
float soundGetSongStartTime();
void soundLoadSong(int number);
// Advances to the next song once the current one has passed its length, timed on the demo clock;
// only while the scripts play the playlist (a loaded or cleared playlist is not followed).
void soundUpdate();

// The audio format: the requested one until the mixer has opened, then what the mixer reports.
void soundGetMixerFormat(int *rate, Uint16 *format, int *channels);
// 1 after soundPause paused a playing song, until it is resumed, stopped or replaced.
int soundIsPaused();
// 1 once soundInit has run since the last close, also when the open failed.
int soundIsOpened();
// 1 while the audio device is really open.
int soundIsMixerOpen();
// Seconds of the sounding song, -1 when unknown (only Ogg Vorbis and FLAC files tell). For tests.
double soundGetActiveSongLength();
// Music handles loaded and not yet freed. For tests.
int soundGetLoadedMusicCount();
// Closes the mixer, frees every song and returns to the state at program start. For tests.
void soundReset();

#endif
