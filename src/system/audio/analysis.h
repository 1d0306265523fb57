#ifndef VELMORA_ANALYSIS_H
#define VELMORA_ANALYSIS_H

// Loudness and spectrum of the soundtrack for scripts, taken from the decoded song at the
// demo time rather than from the audio device, so they follow the clock through pauses,
// seeks and refreshes, work muted and give the same values on every run.

enum {
    ANALYSIS_MAX_BANDS = 256
};

// Decodes the song once (a name that resolves to the song already held does nothing), mixed
// to mono, and counts it on the loading bar. An empty name, a missing file or a format that
// cannot be decoded (tracker modules) leaves no song; scripts that ask then get zeros and
// one warning. Returns 1 when a song is held afterwards, else 0.
int analysisLoadSong(const char *name);
// The start-up song, loaded as above the first time only: a refresh keeps the song a script
// may have played since, and the time line it follows. It is decoded on a thread of its own:
// until it is ready scripts get zeros (with one warning). Returns 1 when a song is held or
// being decoded, else 0.
int analysisLoadSoundtrack(const char *name);
// Waits until the start-up song's decoding has finished and the song is held (or its failure
// known); at once when none is being decoded.
void analysisWaitForSong();
// Frees the decoded song; the next player start loads the start-up song again.
void analysisFreeSong();

// RMS loudness, 0 to 1, around the position in seconds of the held song; 0 without a song.
float analysisGetLevelAt(double seconds);
// Magnitudes, 0 to 1, of `bands` logarithmically spaced bands from 20 Hz to half the sample
// rate around the position; bands is held to 1..ANALYSIS_MAX_BANDS. Writes that many values
// and returns the count; zeros without a song.
int analysisGetSpectrumAt(double seconds, int bands, float *magnitudes);

// The same at the current demo time, on the song's own time line (demo time less the time the
// song started), warning once per song when there is nothing to analyse.
float soundGetLevel();
int soundGetSpectrum(int bands, float *magnitudes);

// Resolved path of the held song, "" without one; its sample rate and length in seconds.
const char *analysisGetSongPath();
int analysisGetSampleRate();
double analysisGetSongLength();

#endif
