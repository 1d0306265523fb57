#ifndef VELMORA_CAPTURE_WRITER_H
#define VELMORA_CAPTURE_WRITER_H

// The capture's frame writer: a thread writes the frames the main thread takes, as numbered PNG
// files in a folder or through a pipe into ffmpeg, which adds the cut of the start-up song.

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
// Starts ffmpeg for a video, then the writer thread. 0 or -1 (logged).
int captureWriterStart(const CaptureOutput &output);
// Hands a frame (RGB rows, bottom row first) to the thread; waits while it is behind.
void captureWriterPush(long long index, std::vector<unsigned char> pixels);
// The thread's first failure, which it cannot log itself; empty while every frame was written.
std::string captureWriterError();
// Waits until every frame handed over is written or dropped after a failure; ends the thread.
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
// 0, or -1 with the reason in the error text (no log: the writer thread calls it too).
int captureWritePng(const char *path, int width, int height, const unsigned char *rgbBottomFirst, char *error,
                    int errorSize);

// Ends the thread and ffmpeg and forgets every frame and count. For captureReset.
void captureWriterReset();

#endif
