#ifndef VELMORA_SONG_DECODE_H
#define VELMORA_SONG_DECODE_H

#include <cstdio>
#include <string>
#include <vector>

// Reading song files ourselves: the WAV header walk the mixer needs and the FLAC decode that
// replaces the mixer's own (which spins for ever on a seek in some valid files).

// The longest song decoded into memory: 20 minutes, 212 MB of 16-bit stereo at 44.1 kHz.
const int SONG_DECODE_MAX_SECONDS = 20 * 60;

// A song decoded to interleaved 16-bit samples.
struct SongPcm {
    std::vector<short> samples;
    int rate;
    int channels;
};

// "" when the mixer may have the file (it is no WAV file, or its chunks lie within it in a format
// the mixer plays); else why not. Reads from the start of the stream.
std::string songWavProblem(FILE *file);
// Whether the file at path starts as a FLAC stream.
bool songIsFlac(const char *path);
// Decodes the whole song at path, all channels, with libsndfile, cut at SONG_DECODE_MAX_SECONDS.
// Returns "" and fills pcm, or why it cannot be decoded.
std::string songDecodePcm(const char *path, SongPcm *pcm);
// The decoded song as a WAV file in memory, for the mixer's own loader and converter.
std::vector<unsigned char> songPcmToWav(const SongPcm &pcm);

#endif
