#include "system/timer/timer.h"

#include <SDL/SDL.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/debug/debugOpenGl.h"

struct TimerState {
    float startOffset = 0.0f;  // tick time at which demo time 0 lies
    int paused = 0;
    float pauseTime = 0.0f;
    float currentTime = 0.0f;
    float endTime = 0.0f;  // -1: no end
    int frameCount = 0;
    float lastMeasurementTime = 1.0f;
    unsigned int (*ticks)() = NULL;  // NULL: SDL_GetTicks
    int stepFps = 0;                 // above 0: fixed step, the clock follows stepFrame instead of the ticks
    long long stepFrame = 0;
    int frameCap = 0;                    // above 0: live frames per second are held to it
    double frameStart = -1.0;            // tick at which the current capped frame began; below 0: not yet
    void (*sleep)(unsigned int) = NULL;  // NULL: SDL_Delay
    std::vector<TimerListener> listeners;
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

static unsigned int currentTicks() { return timer.ticks ? timer.ticks() : sdlTicks(); }

// In double, so that a fixed step's frame k lies at start + k / fps without float rounding in between.
static double tickTime() {
    if (timer.stepFps > 0) {
        return static_cast<double>(timer.stepFrame) / timer.stepFps;
    }
    return static_cast<float>(currentTicks()) / 1000.0f;
}

static void sleepFor(unsigned int milliseconds) {
    if (timer.sleep != NULL) {
        timer.sleep(milliseconds);
    } else {
        SDL_Delay(milliseconds);
    }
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

// A listener may add or remove listeners, so the walk goes over a copy.
static void tell(TimerEvent event, float value) {
    const std::vector<TimerListener> listeners = timer.listeners;
    for (TimerListener listener : listeners) {
        listener(event, value);
    }
}

void timerAddListener(TimerListener listener) {
    for (TimerListener known : timer.listeners) {
        if (known == listener) {
            return;
        }
    }
    timer.listeners.push_back(listener);
}

void timerRemoveListener(TimerListener listener) {
    for (size_t i = 0; i < timer.listeners.size(); i++) {
        if (timer.listeners[i] == listener) {
            timer.listeners.erase(timer.listeners.begin() + static_cast<long>(i));
            return;
        }
    }
}

static void computeCurrentTime() {
    if (timer.paused) {
        return;
    }
    float time = static_cast<float>(tickTime() - timer.startOffset);
    // Everything that draws, plays and ends the demo reads this time: a value past float's
    // range would stop all of them, so the clock stays where it was.
    if (!std::isfinite(time)) {
        return;
    }
    timer.currentTime = time < 0.0f ? 0.0f : time;
}

void setPlaylistLength(const char *timeText) {
    float length = convertTimeToSeconds(timeText);
    if (length == timer.endTime) {
        return;
    }
    timer.endTime = length;
    tell(TIMER_LENGTH_SET, length);
}

float getPlaylistLength() { return timer.endTime; }

void timerStart(float length) {
    timer.endTime = length;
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
    float frameRate = elapsed > 0.0f ? static_cast<float>(timer.frameCount) / elapsed : 0.0f;
    timer.lastMeasurementTime = timer.currentTime;
    timer.frameCount = 0;
    if (elapsed > 0.0f) {
        tell(TIMER_FRAME_RATE, frameRate);
    }
}

// Sleeps out the rest of the frame's share of a second. The frames keep their pace from one
// to the next, so whole-millisecond sleeps average out; after a stall of more than a frame the
// pace starts again from now rather than rushing frames to catch up.
static void waitForFrameCap() {
    const double frame = 1000.0 / timer.frameCap;
    const double now = currentTicks();
    // The first frame's start is not known: the pace begins at its end.
    if (timer.frameStart < 0.0) {
        timer.frameStart = now;
        return;
    }
    double due = timer.frameStart + frame;
    if (now >= due + frame) {
        due = now;
    } else if (now < due) {
        sleepFor(static_cast<unsigned int>(due - now));
    }
    timer.frameStart = due;
}

void timerWaitFrame() {
    if (timer.paused) {
        sleepFor(TIMER_PAUSED_PASS_MILLISECONDS);
        return;
    }
    // A fixed step draws as fast as it can.
    if (timer.stepFps > 0) {
        return;
    }
    if (timer.frameCap > 0) {
        waitForFrameCap();
        return;
    }
    float before = timer.currentTime;
    computeCurrentTime();
    long long passed = static_cast<long long>((timer.currentTime - before) * 1000.0f);
    if (passed < 0) {
        passed = 0;
    }
    if (passed <= 1) {
        sleepFor(static_cast<unsigned int>(2 - passed));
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
        tell(TIMER_RESUMED, timer.currentTime);
    } else {
        timer.pauseTime = timer.currentTime;
        LOG(LEVEL_PLAIN, "Demo paused.");
        tell(TIMER_PAUSED, timer.currentTime);
    }
}

void timerSeek(float delta) {
    float target = timer.currentTime + delta;
    if (!std::isfinite(target)) {
        LOG(LEVEL_WARNING, "Seek by %g seconds refused: the demo time would not be a finite number", delta);
        return;
    }
    if (target < 0.0f) {
        delta += fabsf(target);
    }
    if (timer.paused) {
        timer.pauseTime += delta;
        timer.currentTime += delta;
    }
    timer.startOffset -= delta;
    timerUpdate();
    tell(TIMER_SEEKED, timer.currentTime);
}

void timerFormatTime(char *buffer, size_t size) { timerFormatSeconds(timer.currentTime, buffer, size); }

void timerFormatSeconds(float time, char *buffer, size_t size) { timerFormatClock(time, 3, buffer, size); }

void timerFormatClock(double seconds, int fractionDigits, char *buffer, size_t size) {
    if (buffer == NULL || size == 0) {
        return;
    }
    if (!(seconds >= 0.0) || std::isinf(seconds)) {
        snprintf(buffer, size, "-");
        return;
    }
    static const int scales[] = {1, 10, 100, 1000};
    int digits = fractionDigits < 0 ? 0 : (fractionDigits > 3 ? 3 : fractionDigits);
    long long whole = wholeSeconds(static_cast<float>(seconds));
    int fraction = static_cast<int>((seconds - floor(seconds)) * scales[digits]);
    int written = snprintf(buffer, size, "%d:%02d", clampToInt(whole / 60), clampToInt(whole % 60));
    if (digits > 0 && written >= 0 && static_cast<size_t>(written) < size) {
        snprintf(buffer + written, size - written, ".%0*d", digits, fraction);
    }
}

// Reads one int field of at most `width` characters (as scanf's %<width>d) at *text and moves
// past it; false when none is there.
static bool readField(const char **text, const char *format, int *value) {
    int used = 0;
    if (sscanf(*text, format, value, &used) != 1) {
        return false;
    }
    *text += used;
    return true;
}

float convertTimeToSeconds(const char *text) {
    if (text == NULL || strcmp(text, "N/A") == 0) {
        return -1.0f;
    }
    const char *time = text;
    if (*time == '#') {
        time++;
    }
    // Minutes, then optionally a colon, one or two digits of seconds, and a point with digits.
    // Anything else in the text is malformed: a time that reads only its start ("5s" as five
    // minutes) is worse than none.
    int minutes = 0;
    int seconds = 0;
    double fraction = 0.0;
    const char *at = time;
    bool wellFormed = *at == '\0' || readField(&at, "%9d%n", &minutes);
    if (wellFormed && *at == ':') {
        at++;
        wellFormed = isdigit(static_cast<unsigned char>(*at)) && readField(&at, "%2d%n", &seconds);
        if (wellFormed && *at == '.') {
            const char *digits = at + 1;
            size_t count = strspn(digits, "0123456789");
            wellFormed = count > 0;
            fraction = strtod(at, NULL);
            at = digits + count;
        }
    }
    if (!wellFormed || *at != '\0') {
        LOG(LEVEL_PLAIN, "Function convertTimeToSeconds(%%s) failed: time \"%s\" is not in format %%d:%%d.%%d", text);
        return -2.0f;
    }
    // Nine digits of minutes times 60 leave the int range, so the sum is taken in double.
    return static_cast<float>(static_cast<double>(minutes) * 60.0 + seconds + fraction);
}

void timerSetTickSource(unsigned int (*ticks)()) { timer.ticks = ticks; }

void timerSetSleep(void (*sleep)(unsigned int milliseconds)) { timer.sleep = sleep; }

void timerSetFrameCap(int framesPerSecond) {
    timer.frameCap = framesPerSecond > 0 ? framesPerSecond : 0;
    timer.frameStart = -1.0;
}

void timerSetFixedStep(int framesPerSecond) {
    timer.stepFps = framesPerSecond > 0 ? framesPerSecond : 0;
    timer.stepFrame = 0;
}

int timerGetFixedStep() { return timer.stepFps; }

void timerStepFrame() { timer.stepFrame++; }

void timerReset() {
    unsigned int (*ticks)() = timer.ticks;
    void (*sleep)(unsigned int) = timer.sleep;
    std::vector<TimerListener> listeners = timer.listeners;
    timer = TimerState();
    timer.ticks = ticks;
    timer.sleep = sleep;
    timer.listeners = listeners;
}
