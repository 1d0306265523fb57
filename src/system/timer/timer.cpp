#include "system/timer/timer.h"

#include <SDL/SDL.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/audio/sound.h"
#include "system/debug/debugOpenGl.h"
#include "system/ui/window/windowSdl.h"

static const int CAPTION_SUFFIX_SIZE = 128;

struct TimerState {
    float startOffset = 0.0f;       // tick time at which demo time 0 lies
    int paused = 0;
    float pauseTime = 0.0f;
    float currentTime = 0.0f;
    float endTime = 0.0f;           // -1: no end
    int endMinutes = 0;
    int endSeconds = 0;
    int frameCount = 0;
    float lastMeasurementTime = 1.0f;
    unsigned int (*ticks)() = NULL; // NULL: SDL_GetTicks
    int stepFps = 0;                // above 0: fixed step, the clock follows stepFrame instead of the ticks
    long long stepFrame = 0;
};

static TimerState timer;

static unsigned int sdlTicks() {
    // SDL starts its tick counter with any subsystem, so the window's video start is enough. Without
    // one (tests) the counter alone is started: the timer subsystem would add a thread that wakes
    // every millisecond, and the clock needs no timers.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) {
        SDL_InitSubSystem(0);
    }
    return SDL_GetTicks();
}

// In double, so that a fixed step's frame k lies at start + k / fps without float rounding in between.
static double tickTime() {
    if (timer.stepFps > 0) {
        return static_cast<double>(timer.stepFrame) / timer.stepFps;
    }
    unsigned int ticks = timer.ticks ? timer.ticks() : sdlTicks();
    return static_cast<float>(ticks) / 1000.0f;
}

// Whole seconds of a time as an int; times beyond the int range (a huge seek) are clamped
// instead of overflowing the conversion.
static long long wholeSeconds(float time) {
    const double limit = 1e15;
    double value = time;
    if (!(value < limit)) {
        value = limit;
    } else if (value < -limit) {
        value = -limit;
    }
    return static_cast<long long>(value);
}

static int clampToInt(long long value) {
    if (value > 2147483647LL) {
        return 2147483647;
    }
    if (value < -2147483647LL) {
        return -2147483647;
    }
    return static_cast<int>(value);
}

static void computeCurrentTime() {
    if (timer.paused) {
        return;
    }
    float time = static_cast<float>(tickTime() - timer.startOffset);
    timer.currentTime = time < 0.0f ? 0.0f : time;
}

void timerStart(float length) {
    timer.endTime = length;
    long long seconds = wholeSeconds(length);
    timer.endMinutes = clampToInt(seconds / 60);
    timer.endSeconds = clampToInt(seconds % 60);
    timer.startOffset += static_cast<float>(tickTime());
    // A time read before the start (a song played while loading) must not count as demo time.
    computeCurrentTime();
}

void timerUpdate() {
    computeCurrentTime();
    timer.frameCount++;

    float elapsed = timer.currentTime - timer.lastMeasurementTime;
    if (fabsf(elapsed) < 0.5f) {
        return;
    }
    // Time went backwards (a seek, or the first update at 0 before the first measurement at 1 s):
    // no frame rate can be measured over it, so the measurement starts again from here.
    if (elapsed > 0.0f) {
        float frameRate = static_cast<float>(timer.frameCount) / elapsed;
        if (isVerbose()) {
            long long seconds = wholeSeconds(timer.currentTime);
            char captionSuffix[CAPTION_SUFFIX_SIZE];
            snprintf(captionSuffix, sizeof(captionSuffix), "- Time: %d:%02d/%d:%02d FPS: %.f",
                     clampToInt(seconds / 60), clampToInt(seconds % 60), timer.endMinutes, timer.endSeconds, frameRate);
            windowSetTitleSuffix(captionSuffix);
        }
    }
    timer.lastMeasurementTime = timer.currentTime;
    timer.frameCount = 0;
}

void timerWaitFrame() {
    // A fixed step draws as fast as it can; only a paused one idles instead of spinning.
    if (timer.stepFps > 0 && !timer.paused) {
        return;
    }
    float before = timer.currentTime;
    computeCurrentTime();
    long long passed = static_cast<long long>((timer.currentTime - before) * 1000.0f);
    if (passed < 0) {
        passed = 0;
    }
    if (passed <= 1) {
        SDL_Delay(static_cast<Uint32>(2 - passed));
    }
}

float timerGetTime() { return timer.currentTime; }

int timerIsPaused() { return timer.paused; }

int timerIsEnd() { return timer.endTime != -1.0f && timer.currentTime >= timer.endTime; }

void timerPause() {
    int wasPaused = timer.paused;
    timer.paused = !timer.paused;
    if (wasPaused) {
        float time = static_cast<float>(tickTime() - timer.startOffset);
        if (time < 0.0f) {
            time = 0.0f;
        }
        // Negative: the time spent paused, which the offset swallows so the demo continues from the pause.
        float lost = timer.pauseTime - time;
        timer.startOffset -= lost;
        timerUpdate();
        LOG(LEVEL_PLAIN, "Demo unpaused.");
        // The mixer ran up to a buffer ahead of the clock before it paused; it resumes at the clock.
        soundSyncToTime(timer.currentTime);
    } else {
        timer.pauseTime = timer.currentTime;
        LOG(LEVEL_PLAIN, "Demo paused.");
    }
    soundPause();
}

void timerSeek(float delta) {
    float target = timer.currentTime + delta;
    if (target < 0.0f) {
        delta += fabsf(target);
    }
    if (timer.paused) {
        timer.pauseTime += delta;
        timer.currentTime += delta;
    }
    timer.startOffset -= delta;
    timerUpdate();
    soundSyncToTime(timer.currentTime);
}

void timerFormatTime(char *buffer, size_t size) { timerFormatSeconds(timer.currentTime, buffer, size); }

void timerFormatSeconds(float time, char *buffer, size_t size) {
    if (buffer == NULL || size == 0) {
        return;
    }
    long long seconds = wholeSeconds(time);
    int milliseconds = static_cast<int>((time - floorf(time)) * 1000.0f);
    char millisecondText[16];
    snprintf(millisecondText, sizeof(millisecondText), "%03d", milliseconds);
    snprintf(buffer, size, "%d:%02d.%s", clampToInt(seconds / 60), clampToInt(seconds % 60), millisecondText);
}

float convertTimeToSeconds(const char *text) {
    if (text == NULL || strcmp(text, "N/A") == 0) {
        return -1.0f;
    }
    const char *time = text;
    if (*time == '#') {
        time++;
    }
    int minutes = 0;
    int seconds = 0;
    char rest[8] = "";
    sscanf(time, "%9d:%2d%7s", &minutes, &seconds, rest);
    if (rest[0] != '\0' && rest[0] != '.') {
        LOG(LEVEL_PLAIN, "Function convertTimeToSeconds(%%s) failed: time \"%s\" is not in format %%d:%%d.%%d", text);
        return -2.0f;
    }
    // Nine digits of minutes times 60 leave the int range, so the sum is taken in double.
    double total = static_cast<double>(minutes) * 60.0 + seconds;
    if (rest[0] != '\0') {
        total += strtod(rest, NULL);
    }
    return static_cast<float>(total);
}

void timerSetTickSource(unsigned int (*ticks)()) { timer.ticks = ticks; }

void timerSetFixedStep(int framesPerSecond) {
    timer.stepFps = framesPerSecond > 0 ? framesPerSecond : 0;
    timer.stepFrame = 0;
}

int timerGetFixedStep() { return timer.stepFps; }

void timerStepFrame() { timer.stepFrame++; }

void timerReset() {
    unsigned int (*ticks)() = timer.ticks;
    timer = TimerState();
    timer.ticks = ticks;
}
