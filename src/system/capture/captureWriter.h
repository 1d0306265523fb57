#ifndef VELMORA_CAPTURE_WRITER_H
#define VELMORA_CAPTURE_WRITER_H

// The capture's frame writers: one thread per core writes the frames the main thread takes, as
// numbered PNG files in a folder or, in their order, through a pipe into ffmpeg, which adds the
// cut of the start-up song. Frame buffers go round: taken from a pool, handed over, given back.

#include <string>
#include <vector>

// What the writer makes, fixed when the capture starts.
struct CaptureOutput {
    std::string target;  // the folder, or the video file
    int video = 0;
    int framesPerSecond = 0;
    long long frameTotal = 0;
    int width = 0, height = 0;  // of every frame
    float startTime = 0.0f;     // the first captured time: where the song is cut from
    std::string songPath;       // the start-up song, empty for none
};

// 1 when the path names a video the writer makes: it ends in .mp4, .mkv or .webm after a name.
int captureIsVideoName(const std::string &path);

// Before anything is drawn: a video needs ffmpeg on the PATH; the folder of the frames, or the
// video's folder, is created when missing. 0 or -1 (logged).
int captureWriterPrepare(const std::string &target, int video);
// Starts ffmpeg for a video, then the writer threads. 0 or -1 (logged).
int captureWriterStart(const CaptureOutput &output);
// A buffer for the next frame, width * height * 3 bytes: one a writer is done with, or a new one.
std::vector<unsigned char> captureWriterBuffer();
// Hands frame index (RGB rows, bottom row first) to the writers; waits while they are behind.
// Frames are numbered from 0 up, one after the other.
void captureWriterPush(long long index, std::vector<unsigned char> pixels);
// The writers' first failure, which they cannot log themselves; empty while every frame was written.
std::string captureWriterError();
// Waits until every frame handed over is written or dropped after a failure; ends the threads.
void captureWriterStop();
// After captureWriterStop: closes ffmpeg's input and waits for the video to be complete.
// 0 (also for a folder), or -1 (logged, with what ffmpeg said) when ffmpeg failed or reported
// an error, as it does with status 0 for a disk that filled.
int captureWriterEndVideo();
// Frames written so far.
long long captureWriterWritten();

// The file of frame index in the folder being captured to.
std::string captureFramePath(long long index);
// The ffmpeg command, quoted for a shell, that makes a video of the frames written to the folder.
std::string captureFolderCommand();

// Writes 8-bit RGB rows, bottom row first as OpenGL reads them, as an upright PNG file.
// 0, or -1 with the reason in the error text (no log: the writer threads call it too).
int captureWritePng(const char *path, int width, int height, const unsigned char *rgbBottomFirst, char *error,
                    int errorSize);

// Ends the threads and ffmpeg and forgets every frame, buffer and count. For captureReset.
void captureWriterReset();

#endif
