#ifndef VELMORA_SONG_CHECK_H
#define VELMORA_SONG_CHECK_H

#include <string>

// A song is decoded once in a child process, with a time limit and resource limits, before the
// mixer or the analysis meets it: a decoder that crashes or spins on a crafted file then takes
// only the child with it, and the song is refused with the reason.

enum SongVerdict {
    SONG_CHECKING,
    SONG_SAFE,
    SONG_REFUSED
};

// The hidden first argument that makes the program check the song named after it and exit.
#define SONG_CHECK_SWITCH "--checkSong"
// The longest a check may take, in seconds of wall time and of processor time.
const int SONG_CHECK_SECONDS = 30;

// The program started as the child (main sets its own); without one songs are not checked.
void songCheckSetProgram(const char *path);
// Starts checking the song at path unless it is known or being checked. Main thread only.
void songCheckStart(const char *path);
// The verdict on the song at path, starting its check when it has none; with wait, waits until
// the check ends (at most its time limit). Logs a refusal once. Main thread only.
SongVerdict songCheckVerdict(const char *path, bool wait);
// Waits for the verdict of a check already started, without logging; for the decoding thread.
SongVerdict songCheckAwait(const char *path);
// Ends running checks and forgets every verdict.
void songCheckReset();

// Decodes the song at path as the program would: the whole file with libsndfile (the analysis
// and the FLAC playback) and, but for FLAC, through the mixer to the end and after seeks.
// Returns "" when the song plays, else why not.
std::string songCheckDecode(const char *path);
// The child's side of the hidden argument: limits this process, decodes the song and writes the
// reason for a refusal to descriptor 3. Returns 0, or 1 when the reason cannot be written.
int songCheckRunChild(const char *path);

#endif
