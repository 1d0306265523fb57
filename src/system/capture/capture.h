#ifndef VELMORA_CAPTURE_H
#define VELMORA_CAPTURE_H

// Capture: the demo drawn at a fixed step, whatever the machine's speed, into numbered PNG
// frames or, through ffmpeg, into a video with the start-up song. Here the plan, the clock's
// fixed step and the frames taken before the player's swap; captureWriter writes them.

enum {
    CAPTURE_DEFAULT_FPS = 60,
    CAPTURE_MAX_FPS = 240
};

// Command-line values. Each returns 0, or -1 after logging why the value is refused.
// A folder, or a file ending in .mp4, .mkv or .webm for a video; relative to the working
// directory the program was started in (getLaunchPath).
int captureSetTarget(const char *path);
// Whole frames per second, 1 to CAPTURE_MAX_FPS.
int captureSetFramesPerSecond(const char *text);
// A time text above zero; without one the capture runs to the demo's end.
int captureSetLength(const char *text);
// 1 once a target is set.
int isCaptureMode();
// 1 when the target is a video file.
int isCaptureVideo();

// Before anything is drawn: a video needs ffmpeg on the PATH, a folder is created when missing;
// Math.random of the script context is seeded, so that two captures draw the same. 0 or -1 (logged).
int capturePrepare();
// With the first captured time, the demo's length (-1: no end) and the start-up song known,
// before the window opens: decides the frame count and the video's sound. 0, or -1 (logged)
// when there is nothing to capture.
int capturePlan(float startTime, float demoLength, const char *songName);
// After loading, before the clock starts: the clock goes to the fixed step, the writer starts
// (and ffmpeg for a video) and each frame of the player is taken before its swap. 0 or -1 (logged).
int captureStart();
// 1 once every planned frame is taken or writing failed; 0 outside a capture.
int captureIsFinished();
// Waits until every taken frame is written and the video is complete; prints the ffmpeg command
// for a folder of frames. 0 when every taken frame was written (also outside a capture), else -1.
int captureFinish();

// The frames per second and the planned frame count.
int getCaptureFramesPerSecond();
long long getCaptureFrameTotal();

// A script asked for a song during a capture: warns, once per capture, that the video keeps
// the start-up song. The mixer stays shut.
void captureRefuseSong(int index);

// Reads the window's back buffer, whatever frame buffer an effect left bound, as 8-bit RGB rows,
// bottom row first, into pixels (width * height * 3 bytes).
void captureReadWindow(int width, int height, unsigned char *pixels);

// Ends any capture and returns every setting to its initial value. For tests.
void captureReset();

#endif
