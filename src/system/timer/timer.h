#ifndef VELMORA_TIMER_H
#define VELMORA_TIMER_H

#include <cstddef>

// The demo clock: float seconds since the demo started, from SDL's millisecond ticks.

// What the clock tells its listeners: a pause or resume (value: the demo time), a seek (value:
// the new demo time), twice a second or so while time runs the measured frame rate (value:
// frames per second), and a new demo length (value: the length, -1 for none).
enum TimerEvent {
    TIMER_PAUSED,
    TIMER_RESUMED,
    TIMER_SEEKED,
    TIMER_FRAME_RATE,
    TIMER_LENGTH_SET
};
typedef void (*TimerListener)(TimerEvent event, float value);
// Adds a listener (once; adding it again changes nothing) or removes it.
void timerAddListener(TimerListener listener);
void timerRemoveListener(TimerListener listener);

// Sets the demo length (-1: no end) and makes the current tick demo time 0; the clock then reads 0.
void timerStart(float length);
// The demo length as a time text (converted with convertTimeToSeconds), for the scripts; it
// takes effect at once, also on a running clock, and a changed length is told to the listeners.
void setPlaylistLength(const char *timeText);
// The demo length in seconds, -1 for none; 0 until set.
float getPlaylistLength();
// Brings the current time up to date and counts a frame; reports the frame rate to listeners.
void timerUpdate();
// End-of-pass wait: with a frame cap, sleeps out the rest of the frame's share of a second;
// otherwise sleeps so that a pass lasts at least about 2 ms; while paused, for
// TIMER_PAUSED_PASS_MILLISECONDS, since a paused demo only looks for changes. A fixed step does
// not wait.
void timerWaitFrame();
const unsigned int TIMER_PAUSED_PASS_MILLISECONDS = 20;
// Holds live frames to that many per second (0: no cap) by sleeping in timerWaitFrame.
void timerSetFrameCap(int framesPerSecond);
// The current demo time as of the last update, never negative.
float timerGetTime();
int timerIsPaused();
// 1 once a demo with an end has reached it.
int timerIsEnd();
// Toggles pause of the clock and the music; on resume the music goes to the clock's time.
void timerPause();
// Moves demo time by delta seconds (never below 0) and the music to the new time. A seek whose
// target is not a finite number is refused with a log line; the clock never takes such a time.
void timerSeek(float delta);
// Writes the current time as "m:ss.mmm".
void timerFormatTime(char *buffer, size_t size);
// Writes a time in seconds the same way.
void timerFormatSeconds(float time, char *buffer, size_t size);
// The one time format of the engine: "M:SS" and, with fraction digits (0 to 3, truncated), a
// fraction: 65.25 s is "1:05.250" with 3 digits, "1:05.2" with 1, "1:05" with 0. A negative or
// infinite time (no length) is "-". A small buffer gets the text cut short.
void timerFormatClock(double seconds, int fractionDigits, char *buffer, size_t size);
// Minutes, then optionally colon, seconds and a fraction (an optional leading '#' skipped): seconds;
// 0 for the empty text, -1 for a missing text or "N/A", -2 (logged) for a malformed one, that is
// any text with more or other characters than that form ("garbage", "1e9", "5s", "1:3x").
float convertTimeToSeconds(const char *text);

// Replaces the tick source (milliseconds); NULL restores SDL_GetTicks. For tests.
void timerSetTickSource(unsigned int (*ticks)());
// Replaces the sleep (milliseconds); NULL restores SDL_Delay. For tests.
void timerSetSleep(void (*sleep)(unsigned int milliseconds));
// Fixed step (capture): above 0, the clock no longer reads the ticks but counts frames, so that
// frame k (0 first) shows demo time start + k / framesPerSecond, and timerWaitFrame does not wait.
// 0 returns to the ticks. Set before timerStart.
void timerSetFixedStep(int framesPerSecond);
// The fixed step's frames per second, 0 when the clock follows the ticks.
int timerGetFixedStep();
// The fixed step moves on to the next frame; read by the next timerUpdate.
void timerStepFrame();
// Returns the clock to its state before timerStart. For tests.
void timerReset();

#endif
